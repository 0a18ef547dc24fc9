#pragma once

#include "module/protocolbuff/tcp/DecodedMessage.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The server link's codec. A frame is one topic id byte (TopicIdentifierHV) followed by the
// message's standard Protocol Buffers binary encoding, with no length field or trailer.
// Stateless; every operation may be called from any thread at the same time.
class MessageUtilHV {
public:
    // The message framed behind its topic id, or none when its type has no topic (logged at
    // error level "error al procesar el mensaje no esta mapeado {}" with the schema name).
    // A message too large to encode throws std::length_error.
    static std::optional<std::string> serializeMessageByteBuffer(const google::protobuf::Message& message);

    // Decodes one whole frame into a new message of its topic's type, or null. Never throws:
    // an empty frame, an unknown topic id, the PreConnect topic and a payload that does not
    // parse are logged at error level and give null. Fields the type does not declare are kept
    // as unknown fields.
    static MessagePtr onDeserializeMessage(std::string_view frame) noexcept;
    static MessagePtr onDeserializeMessage(const std::uint8_t* data, std::size_t size) noexcept;
    // Same, the message built on `arena` and owned by it (valid while the arena lives), or null.
    static const google::protobuf::Message* onDeserializeMessage(std::string_view frame,
                                                                 google::protobuf::Arena& arena) noexcept;

    // The default instance of the message type of a topic id; null for PreConnect and for ids
    // outside the table.
    static const google::protobuf::Message* prototypeFor(std::int8_t id) noexcept;

    static constexpr const char* kLoggerName = "cl.nq.module.protocolbuff.ws.halvane.MessageUtilHV";
};
