#pragma once

#include "module/protocolbuff/tcp/DecodedMessage.h"

#include <caf/allowed_unsafe_message_type.hpp>

#include <cstdint>
#include <memory>
#include <string>

// Immutable envelope of one protocol message and an optional opaque context, passed between
// actors. The server link wraps a locally built Notification in it for the client actor, whose
// first receive case re-tells the wrapped message to itself.
class TransportingObjects {
public:
    using Context = std::shared_ptr<const void>;

    TransportingObjects() = default;
    explicit TransportingObjects(MessagePtr message) : message_(std::move(message)) {}
    TransportingObjects(Context ctx, MessagePtr message) : ctx_(std::move(ctx)), message_(std::move(message)) {}

    const Context& ctx() const { return ctx_; }
    const MessagePtr& message() const { return message_; }

    // Both fields equal: an absent field equals only an absent one; a context compares by
    // identity, a message by value (same type, MessageUtils::equals).
    bool operator==(const TransportingObjects& other) const;

    // 59 * (59 + h(ctx)) + h(message), 32-bit wrapping; h(absent) = 43. Equal envelopes hash equal.
    std::int32_t hashCode() const;
    // Hash of a message by value (type and deterministic encoding); consistent with equality.
    static std::int32_t hashOf(const google::protobuf::Message& message);

    // "TransportingObjects(ctx=<ctx or null>, message=<message or null>)", the message in its
    // redacted one-line text form (no secret reaches a log through it).
    std::string toString() const;

private:
    Context ctx_;
    MessagePtr message_;
};

// Local messaging only.
CAF_ALLOW_UNSAFE_MESSAGE_TYPE(TransportingObjects)
