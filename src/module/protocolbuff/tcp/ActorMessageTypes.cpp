/*
 * Turns the element types of a CAF message into one comma-separated line, in element order,
 * without touching the values.
 */
#include "module/protocolbuff/tcp/ActorMessageTypes.h"

#include <caf/message.hpp>
#include <caf/type_nr.hpp>

#include <cxxabi.h>

#include <cstdlib>

std::string ActorMessageTypes::describe(caf::message_view& message) {
    std::string out;
    auto& content = message.content();
    for (std::size_t i = 0; i < content.size(); ++i) {
        const auto rtti = content.type(i);
        // Numbered types count from 1, so type n has its name at index n - 1.
        std::string name =
            rtti.first > 0 && rtti.first < caf::type_nrs ? caf::numbered_type_names[rtti.first - 1] : "?";
        if (rtti.second) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(rtti.second->name(), nullptr, nullptr, &status);
            name = status == 0 && demangled ? demangled : rtti.second->name();
            // The demangler allocates with malloc, so free releases it; null is fine.
            std::free(demangled);
        }
        out += (i ? ", " : "") + name;
    }
    return out;
}
