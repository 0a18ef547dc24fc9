#include "blotter/desk/DeskSend.h"

#include "blotter/desk/OutGate.h"

namespace desk {

bool send(const OutGate& gate, const google::protobuf::Message& request, std::string_view what, std::string* reason,
          QString* why) {
    const GateResult result = gate.pass(request, what);
    if (reason && !result.detail.empty())
        *reason = result.detail;
    if (why)
        *why = result.reason;
    return result.sent();
}

}  // namespace desk
