#pragma once

#include <caf/allowed_unsafe_message_type.hpp>

#include <google/protobuf/message.h>

#include <cstdint>
#include <memory>
#include <vector>

class HeldRefill;
class SupersedeMarks;

// A built protocol message shared between threads; never changed after it is built. It may
// live on a protobuf arena that the pointer keeps alive (GetArena() says so): whoever keeps
// such a message for long copies it instead, so as not to hold the arena's other messages.
using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

// What a parse actor tells the client actor for every frame that decodes: the message and the
// arrival sequence number of its frame. The parse pool may reorder messages; the number lets
// the receiver keep state that a later message replaces from being overwritten by an older one.
struct DecodedMessage {
    std::uint64_t seq = 0;
    MessagePtr message;
    // On an arena of its own: keeping it keeps nothing else, so it is kept without a copy.
    bool alone = false;
    // Its frame's mark (Frame::mark): whether a newer one overtook it is asked with it.
    std::uint32_t mark = 0;
    // A book refill passed on undecoded for its book (message null): see HeldRefill.
    std::shared_ptr<const HeldRefill> held = nullptr;
    // A server's Connect or Disconnect of one of its services on a connection it keeps open: a
    // state of that service, not the opening or the end of the session.
    bool serviceState = false;

    // The message as its concrete type, or null when it is of another type.
    template <typename T>
    const T* as() const {
        if (message && message->GetDescriptor() == T::descriptor())
            return static_cast<const T*>(message.get());
        return nullptr;
    }
};

// The messages of one frame batch, in its order, with the batch's credit and marks (see
// FrameBatch).
struct DecodedBatch {
    std::vector<DecodedMessage> messages;
    std::shared_ptr<void> credit;
    std::shared_ptr<SupersedeMarks> marks;
};

// Local messaging only.
CAF_ALLOW_UNSAFE_MESSAGE_TYPE(DecodedMessage)
CAF_ALLOW_UNSAFE_MESSAGE_TYPE(DecodedBatch)
CAF_ALLOW_UNSAFE_MESSAGE_TYPE(MessagePtr)
