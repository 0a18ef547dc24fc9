#pragma once

// What the terminal knows of the user's orders at the broker, as the outgoing gate reads it.
enum class OrdersKnowledge {
    Known,        // this session's replay of the orders has ended
    Replaying,    // from a drop or a new session until that session's replay has ended
    ServiceDown,  // the broker announced its order service down
};
