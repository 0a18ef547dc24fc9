#pragma once

#include "module/protocolbuff/tcp/InboundLimits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Splits the server's WebSocket frames out of the bytes read from the link: large reads land in
// one reused buffer and every complete frame in it is taken in place. Server frames are never
// masked; data messages may come in fragments, with control frames between them; with
// permessage-deflate, compressed messages are inflated here. Not thread-safe: the io thread's.
class FrameReader {
public:
    // What the upgrade response agreed to, and the largest message accepted of each kind.
    struct Settings {
        bool deflate = false;
        int windowBits = 15;
        bool noContextTakeover = false;
        std::size_t maxText = InboundLimits::kMaxTextMessage;
        std::size_t maxBinary = InboundLimits::kMaxBinaryMessage;
    };
    enum class Kind : std::uint8_t { Text, Binary, Ping, Pong, Close };
    struct Message {
        Kind kind;
        std::string payload;
    };
    // Why the link must close: the close code to send and a short reason.
    struct Failure {
        int code = 0;
        std::string reason;
    };

    // The reads are at least this large.
    static constexpr std::size_t kReadSize = 64 * 1024;

    explicit FrameReader(Settings settings);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The free room at the end of the buffer, at least kReadSize bytes, for the next read.
    std::pair<char*, std::size_t> space();
    // The next read put this many bytes into space().
    void commit(std::size_t n);
    // Copies bytes in (those read past the upgrade response, tests).
    void append(std::string_view bytes);
    // A string whose room later data messages may reuse; what it holds is never read.
    void addSpare(std::string&& spare);

    // Takes every complete frame out of the buffer and adds the complete messages to `out`, in
    // order. False on a fault of the peer (failure() says which); nothing is read after one, nor
    // after a close frame.
    bool drain(std::vector<Message>& out);
    const Failure& failure() const { return failure_; }

    // A close frame's code and reason; 1005 when it carries none, none for a malformed one.
    static bool parseClose(std::string_view payload, int& code, std::string& reason);

    // The agreed deflate settings from a Sec-WebSocket-Extensions response value (none
    // negotiated: deflate false).
    static void applyExtensions(std::string_view header, Settings& settings);

private:
    bool fail(int code, std::string reason);
    std::string takeSpare();
    // `tailFollows`: the four bytes behind `compressed` hold the tail the sender left off.
    bool inflateInto(std::string_view compressed, std::size_t limit, std::string& out, bool tailFollows = false);

    Settings settings_;
    std::vector<char> buf_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    // The data message in fragments so far.
    bool inMessage_ = false;
    bool messageCompressed_ = false;
    Kind messageKind_ = Kind::Binary;
    std::string partial_;
    // Strings handed back after their messages were used: payloads reuse their room instead of
    // allocating (and another thread freeing) one per message.
    std::vector<std::string> spares_;
    std::size_t spareRoom_ = 0;
    // A small compressed message and its tail, joined for one call to zlib.
    static constexpr std::size_t kJoinedInput = 16 * 1024;
    std::string joined_;
    // Where a message up to this size inflates before it is copied to its payload.
    static constexpr std::size_t kScratch = 64 * 1024;
    std::string scratch_;
    Failure failure_;
    bool closed_ = false;
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
};
