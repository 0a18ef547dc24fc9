#pragma once

#include <caf/message_view.hpp>

#include <string>

// Names the element types of an actor message that no handler matched. Only the types are
// given: the values may be outside text or carry secrets.
class ActorMessageTypes {
public:
    static std::string describe(caf::message_view& message);
};
