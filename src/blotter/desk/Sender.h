#pragma once

#include <functional>

namespace google::protobuf {
class Message;
}

// How a desk hands a built request to the server link: true when the link took it. The
// terminal's desks send through the session's link; a test gives its own recorder.
using RequestSender = std::function<bool(const google::protobuf::Message&)>;
