#pragma once

#include <caf/allowed_unsafe_message_type.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SupersedeMarks;

// One binary frame of the server link as read by the listener: the arrival sequence number the
// listener gave it (increasing in reading order) and the frame's bytes (topic id byte, then the
// encoded message). The bytes are shared, never copied, on the way to a parse actor.
struct Frame {
    std::uint64_t seq = 0;
    std::shared_ptr<const std::string> bytes;
    // Its place among the refills and statistics the reader noted (SupersedeMarks); 0: none.
    std::uint32_t mark = 0;
    // A Connect or Disconnect of a service on the connection kept (DecodedMessage::serviceState).
    bool serviceState = false;

    std::string_view view() const { return bytes ? std::string_view(*bytes) : std::string_view(); }
};

// Frames handed to a parse actor in one message, in reading order. `credit` stays with the
// batch's messages until the client actor has handled them: the inbound queue hands out no
// more batches than it has credits, so a slow consumer holds frames in the queue (where
// superseded refills can be dropped) rather than in the actors' mailboxes.
//
// `marks` tells which of its frames a newer one read since has overtaken (null: none is known).
struct FrameBatch {
    std::vector<Frame> frames;
    std::shared_ptr<void> credit;
    std::shared_ptr<SupersedeMarks> marks;
};

// Local messaging only: the frame never leaves the process.
CAF_ALLOW_UNSAFE_MESSAGE_TYPE(Frame)
CAF_ALLOW_UNSAFE_MESSAGE_TYPE(FrameBatch)
