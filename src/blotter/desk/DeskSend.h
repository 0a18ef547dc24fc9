#pragma once

#include "blotter/desk/Sender.h"

#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace desk {

// Hands the request to the sender: true when the link took it. A sender that throws (no link
// at all) counts as not sent; the reason is logged under `what` and, when asked, kept in
// `reason`. Never throws.
bool send(const RequestSender& sender, const google::protobuf::Message& request,
          const std::shared_ptr<spdlog::logger>& log, std::string_view what, std::string* reason = nullptr);

}  // namespace desk
