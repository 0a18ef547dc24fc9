#pragma once

#include <QtCore/QString>

#include <string>
#include <string_view>

namespace google::protobuf {
class Message;
}
class OutGate;

namespace desk {

// Hands the request to the gate: true when the link took it. When a sender threw (no link at
// all) its reason is kept in `reason` when asked; the gate's own reason, the one a screen shows
// ("No hay conexión con el servidor."), in `why`. Never throws.
// The gate logs what it kept back or the link did not take, under `what`.
bool send(const OutGate& gate, const google::protobuf::Message& request, std::string_view what,
          std::string* reason = nullptr, QString* why = nullptr);

}  // namespace desk
