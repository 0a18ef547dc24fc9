#pragma once

#include "module/protocolbuff/tcp/DecodedMessage.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <string>
#include <string_view>

// Bounds every string field of a message from the server, nested ones included, to what the
// screens can show (InboundLimits): long texts are cut, with an ellipsis; a key, a name or a
// number written as text that is too long is not cut but dropped with what holds it: the entry
// of the nearest list it stands in, else the whole message. The parse actors pass every decoded
// message through admit() before it goes on to the client actor. Stateless; any thread.
class InboundStrings {
public:
    enum class Kind { Short, Line, Body, Secret };

    static constexpr const char* kLoggerName = "cl.nq.module.protocolbuff.tcp.InboundStrings";

    // The kind of a string field, by its name.
    static Kind kindOf(const google::protobuf::FieldDescriptor& field);
    static std::size_t boundOf(Kind kind);
    // Whether one above the bound is cut (else it is dropped).
    static bool cuts(Kind kind) { return kind == Kind::Line || kind == Kind::Body; }

    // Whether every string of the message is within its bound.
    static bool fits(const google::protobuf::Message& message);
    // The same, read from the encoding of a message of this type (false also for an encoding it
    // cannot follow).
    static bool fitsEncoded(const google::protobuf::Descriptor& type, std::string_view encoding);

    struct Outcome {
        bool refused = false;     // the message itself holds a string that is not cut
        std::size_t cut = 0;      // texts cut
        std::size_t dropped = 0;  // entries of lists dropped
        std::string first;        // what the first of them was
    };
    // Brings the message within the bounds, as the class comment says.
    static Outcome bound(google::protobuf::Message& message);

    // The message as the terminal takes it: itself when it fits, else a copy brought within the
    // bounds, or null when it is refused. `encoding` is what it was decoded from, where it is
    // looked at first (a message no larger than the smallest bound is taken without a look).
    // Logs what it cuts or drops, one line a burst (BurstLog). Never throws (null on a failure,
    // logged).
    static MessagePtr admit(MessagePtr message, std::string_view encoding) noexcept;
    // Writes the pending log lines now (tests, shutdown).
    static void flushLogs() noexcept;

    // A text cut to `bound` bytes with an ellipsis, on a UTF-8 character boundary.
    static std::string cutText(const std::string& text, std::size_t bound);
};
