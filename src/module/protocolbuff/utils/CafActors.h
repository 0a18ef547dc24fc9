#pragma once

// CAF's stream headers name a member "slots", which Qt defines as a keyword macro. They are read
// here with the macro set aside, so a header that includes CAF through this one may come after
// Qt's headers.
#pragma push_macro("slots")
#undef slots
#include <caf/actor.hpp>
#include <caf/actor_system.hpp>
#include <caf/event_based_actor.hpp>
#pragma pop_macro("slots")
