#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace google::protobuf {
class Message;
}
namespace spdlog {
class logger;
}

class OutGate;

namespace desk {

// Hands the request to the gate: true when the link took it. When a sender threw (no link at
// all) its reason is kept in `reason` when asked. Never throws.
bool send(const OutGate& gate, const google::protobuf::Message& request, const std::shared_ptr<spdlog::logger>& log,
          std::string_view what, std::string* reason = nullptr);

}  // namespace desk
