#include "blotter/desk/DeskSend.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <google/protobuf/message.h>

#include <exception>

namespace desk {

bool send(const RequestSender& sender, const google::protobuf::Message& request,
          const std::shared_ptr<spdlog::logger>& log, std::string_view what, std::string* reason) {
    try {
        if (sender && sender(request))
            return true;
        BLOG_WARN(log, "{}: {} no salió", what, request.GetTypeName());
    } catch (const std::exception& e) {
        BLOG_ERROR(log, "{}: {}", what, e.what());
        if (reason)
            *reason = e.what();
    } catch (...) {
        BLOG_ERROR(log, "{}: error desconocido", what);
    }
    return false;
}

}  // namespace desk
