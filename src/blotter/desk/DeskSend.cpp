#include "blotter/desk/DeskSend.h"

#include "blotter/desk/OutGate.h"

namespace desk {

bool send(const OutGate& gate, const google::protobuf::Message& request, std::string_view what, std::string* reason) {
    const GateResult result = gate.pass(request, what);
    if (reason && !result.detail.empty())
        *reason = result.detail;
    return result.sent();
}

}  // namespace desk
