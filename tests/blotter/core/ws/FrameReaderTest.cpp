/*
 * Builds WebSocket server frames by hand and checks what FrameReader makes of them: the messages
 * it hands out, the close code of a fault, and how it parses an extension header and a close
 * payload. cases() makes a table whose rows hold raw bytes, the settings to read them under and
 * the messages due before any fault; the first test replays each row through space(), commit(),
 * append() and drain() at several read sizes. Order matters in compressed rows: a Deflater may
 * carry its window between messages, so they are compressed in the order they are read.
 */
#include "blotter/ws/FrameReader.h"
#include "support/WsFrames.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using Kind = FrameReader::Kind;

// Letters in steps of 7 through the alphabet: a, h, o, v, then 28 % 26 = 2 gives c. 7 and 26 share
// no factor, so the run repeats after 26 letters: a lost or doubled byte shows, and long texts
// compress well.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

// A raw deflate stream as a server writes one: each message sync-flushed, its last four bytes
// (00 00 ff ff) left off; a fresh stream per message without context takeover.
class Deflater {
public:
    explicit Deflater(bool takeover) : takeover_(takeover) { init(); }
    ~Deflater() { deflateEnd(&zs_); }
    std::string compress(const std::string& in) {
        // The reset drops the window but keeps the parameters, so the next message refers to
        // nothing before it.
        if (!takeover_)
            deflateReset(&zs_);
        // deflate() is called once per message, so all its output must fit here; the 64 spare
        // bytes cover the block headers and the flush marker when the input does not shrink.
        std::string out(in.size() + 64, '\0');
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs_.avail_in = static_cast<uInt>(in.size());
        zs_.next_out = reinterpret_cast<Bytef*>(out.data());
        zs_.avail_out = static_cast<uInt>(out.size());
        // A sync flush ends the output on a byte boundary with an empty stored block and keeps the
        // window for the next message.
        EXPECT_EQ(deflate(&zs_, Z_SYNC_FLUSH), Z_OK);
        out.resize(out.size() - zs_.avail_out);
        // The explicit length is needed: the literal starts with a NUL, and without it the string
        // would be empty.
        EXPECT_EQ(out.substr(out.size() - 4), std::string("\0\0\xff\xff", 4));
        out.resize(out.size() - 4);
        return out;
    }

private:
    // Negative window bits ask zlib for raw deflate, with no header or checksum, over a window of
    // 2^15 = 32768 bytes. It runs in the constructor's body, once zs_ is zeroed, as zlib reads the
    // allocator fields.
    void init() { deflateInit2(&zs_, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
    bool takeover_;
    z_stream zs_{};
};

// One message that drain() must hand out, in this order; pings, pongs and closes count as messages
// too.
struct Expected {
    Kind kind;
    std::string payload;
};

struct Case {
    const char* name;
    std::string bytes;
    // What is complete before the fault, if there is one: a failing case must still deliver these.
    std::vector<Expected> messages;
    int failure = 0;  // the close code of a fault, 0 for none
    FrameReader::Settings settings{};
};

// The flag must match that of the Deflater behind the bytes: with takeover the reader needs the
// window left by earlier messages, without it each message starts from an empty one.
FrameReader::Settings deflated(bool takeover) {
    FrameReader::Settings s;
    s.deflate = true;
    s.noContextTakeover = !takeover;
    return s;
}

FrameReader::Settings limitedTo(std::size_t n) {
    FrameReader::Settings s;
    s.maxBinary = n;
    return s;
}

std::vector<Case> cases() {
    // 300 bytes is over the 125 that fit the short header and under 65536, so the length takes 16
    // bits; 200,000 needs the 64-bit form. The short frame after each shows that the reader found
    // the exact end.
    const std::string big16 = pattern(300);
    const std::string big64 = pattern(200'000);
    std::vector<Case> all;
    all.push_back(
        {"two frames", serverFrame(2, "uno") + serverFrame(1, "dos"), {{Kind::Binary, "uno"}, {Kind::Text, "dos"}}});
    all.push_back({"empty payload", serverFrame(2, ""), {{Kind::Binary, ""}}});
    all.push_back(
        {"16-bit length", serverFrame(2, big16) + serverFrame(2, "x"), {{Kind::Binary, big16}, {Kind::Binary, "x"}}});
    all.push_back(
        {"64-bit length", serverFrame(2, big64) + serverFrame(2, "y"), {{Kind::Binary, big64}, {Kind::Binary, "y"}}});
    // The first fragment carries the opcode and the later ones carry 0; the third argument marks
    // all but the last as unfinished.
    all.push_back({"fragmented",
                   serverFrame(2, "ab", false) + serverFrame(0, "cd", false) + serverFrame(0, "ef"),
                   {{Kind::Binary, "abcdef"}}});
    // The ping comes out before the text although the text began first, because a message is
    // handed out when its last fragment is in.
    all.push_back({"ping between fragments, then pong",
                   serverFrame(1, "ho", false) + serverFrame(9, "p1") + serverFrame(0, "la") + serverFrame(10, "p2"),
                   {{Kind::Ping, "p1"}, {Kind::Text, "hola"}, {Kind::Pong, "p2"}}});
    // The payload is the code 0x03e8 = 1000 and the reason. The literal is split because "f" is a
    // hex digit and would be read as part of the escape. The frame after the close is not
    // delivered, and that is no fault.
    all.push_back({"close ends the reading",
                   serverFrame(2, "a") +
                       serverFrame(8, std::string("\x03\xe8"
                                                  "fin",
                                                  5)) +
                       serverFrame(2, "b"),
                   {{Kind::Binary, "a"},
                    {Kind::Close, std::string("\x03\xe8"
                                              "fin",
                                              5)}}});
    all.push_back(
        {"masked frame", serverFrame(2, "a") + serverFrame(2, "b", true, false, true), {{Kind::Binary, "a"}}, 1002});
    // The limit is inclusive: 100 bytes pass and 101 fail with 1009, after the first message was
    // delivered.
    all.push_back({"above the limit",
                   serverFrame(2, pattern(100)) + serverFrame(2, pattern(101)),
                   {{Kind::Binary, pattern(100)}},
                   1009,
                   limitedTo(100)});
    // Each fragment is under the limit, but 60 + 60 = 120 is over it: the sum counts.
    all.push_back({"fragments above the limit",
                   serverFrame(2, pattern(60), false) + serverFrame(0, pattern(60)),
                   {},
                   1009,
                   limitedTo(100)});
    // A control frame carries at most 125 bytes, so 126 is the first length refused.
    all.push_back({"long control frame", serverFrame(9, pattern(126)), {}, 1002});
    all.push_back({"fragmented control frame", serverFrame(9, "p", false), {}, 1002});
    all.push_back({"unknown opcode", serverFrame(3, "x"), {}, 1002});
    all.push_back({"reserved bit without deflate", serverFrame(2, "x", true, true), {}, 1002});
    all.push_back({"continuation without a message", serverFrame(0, "x"), {}, 1002});
    // A new data opcode while a message is still open; a continuation would have been opcode 0.
    all.push_back({"message inside a fragmented one", serverFrame(2, "x", false) + serverFrame(2, "y"), {}, 1002});
    // One byte cannot hold the two-byte close code.
    all.push_back({"malformed close", serverFrame(8, "x"), {}, 1002});
    {
        Deflater d(true);
        const std::string m = pattern(5000);
        // The second message is mostly references into the first.
        const std::string c1 = d.compress(m), c2 = d.compress(m + "!");
        // The plain frame in the middle was not seen by the Deflater, so the reader must leave its
        // window untouched: the references in c2 count back into m.
        all.push_back({"compressed with context takeover",
                       serverFrame(2, c1, true, true) + serverFrame(2, "plano") + serverFrame(2, c2, true, true),
                       {{Kind::Binary, m}, {Kind::Binary, "plano"}, {Kind::Binary, m + "!"}},
                       0,
                       deflated(true)});
    }
    {
        Deflater d(false);
        const std::string m = pattern(3000);
        const std::string c1 = d.compress(m), c2 = d.compress("otro");
        all.push_back({"compressed without context takeover",
                       serverFrame(2, c1, true, true) + serverFrame(1, c2, true, true),
                       {{Kind::Binary, m}, {Kind::Text, "otro"}},
                       0,
                       deflated(false)});
    }
    {
        Deflater d(true);
        const std::string c = d.compress(big64);
        const std::size_t half = c.size() / 2;
        // The compression bit is set on the first fragment alone, and the ping between the halves
        // is plain. The split falls inside the compressed bytes, so neither half is a whole
        // stream.
        all.push_back(
            {"compressed in fragments",
             serverFrame(2, c.substr(0, half), false, true) + serverFrame(9, "") + serverFrame(0, c.substr(half)),
             {{Kind::Ping, ""}, {Kind::Binary, big64}},
             0,
             deflated(true)});
    }
    {
        // Bytes that do not compress: far more compressed input than a small message has, then a
        // small message on the same stream.
        std::string noise(40'000, '\0');
        // A fixed seed gives the same noise on each run. The unsigned product wraps modulo 2^32,
        // and the top byte is taken because the low bits of such a generator repeat quickly.
        std::uint32_t x = 12345;
        for (auto& ch : noise) {
            x = x * 1103515245u + 12345u;
            ch = static_cast<char>(x >> 24);
        }
        Deflater d(true);
        const std::string c1 = d.compress(noise), c2 = d.compress("corto");
        // Guards the premise: if the noise shrank, the row would no longer feed a large compressed
        // input.
        EXPECT_GT(c1.size(), 32'000u);
        all.push_back({"large compressed input",
                       serverFrame(2, c1, true, true) + serverFrame(2, c2, true, true),
                       {{Kind::Binary, noise}, {Kind::Binary, "corto"}},
                       0,
                       deflated(true)});
        // At its limit, the message comes compressed in a few more bytes than the limit.
        Deflater atLimit(true);
        const std::string c3 = atLimit.compress(noise);
        // The compressed form exceeds the 40,000-byte limit while the message equals it, so the
        // row passes only if the limit is held against the inflated size.
        EXPECT_GT(c3.size(), noise.size());
        FrameReader::Settings s = deflated(true);
        s.maxBinary = noise.size();
        all.push_back({"a message that does not compress, at its limit",
                       serverFrame(2, c3.substr(0, 100), false, true) + serverFrame(0, c3.substr(100)),
                       {{Kind::Binary, noise}},
                       0,
                       s});
    }
    {
        // An empty compressed message between two others of one stream.
        Deflater d(true);
        // The declarators run left to right, which fixes the order on the stream. The empty frame
        // did not come from the Deflater, so it must leave the window as "antes" left it.
        const std::string before = d.compress("antes"), after = d.compress("despues");
        all.push_back(
            {"an empty compressed message",
             serverFrame(2, before, true, true) + serverFrame(2, "", true, true) + serverFrame(2, after, true, true),
             {{Kind::Binary, "antes"}, {Kind::Binary, ""}, {Kind::Binary, "despues"}},
             0,
             deflated(true)});
    }
    {
        Deflater d(true);
        FrameReader::Settings s = deflated(true);
        s.maxBinary = 1000;
        // 1001 repeating letters compress to far less than 1000 bytes, so the limit is crossed
        // only while inflating.
        all.push_back({"inflated above the limit", serverFrame(2, d.compress(pattern(1001)), true, true), {}, 1009, s});
    }
    {
        // Sizes either side of the room a message first inflates into, in order on one stream,
        // the largest at the limit; then one a byte above a limit at that room's size.
        constexpr std::size_t kRoom = 64 * 1024;
        Deflater d(true);
        std::string bytes;
        std::vector<Expected> messages;
        // That is 1, 65535, 65536, 2 and 65537 bytes: the 2 checks that a short message after a
        // full room keeps its own length.
        for (std::size_t n : {std::size_t{1}, kRoom - 1, kRoom, std::size_t{2}, kRoom + 1}) {
            // Dropping three letters makes each message start with "v" rather than "a", with n
            // letters left.
            const std::string m = pattern(n + 3).substr(3);
            bytes += serverFrame(2, d.compress(m), true, true);
            messages.push_back({Kind::Binary, m});
        }
        FrameReader::Settings s = deflated(true);
        s.maxBinary = kRoom + 1;
        all.push_back({"compressed messages from one byte to the limit", bytes, messages, 0, s});
        // A new stream, because the reader of the next row starts with an empty window too.
        Deflater over(true);
        const std::string atLimit = over.compress(pattern(kRoom)), above = over.compress(pattern(kRoom + 1));
        // The row above holds its own copy of s, so lowering the limit here does not touch it.
        s.maxBinary = kRoom;
        all.push_back({"inflated a byte above a limit of the first room",
                       serverFrame(2, atLimit, true, true) + serverFrame(2, above, true, true),
                       {{Kind::Binary, pattern(kRoom)}},
                       1009,
                       s});
    }
    // The low three bits of 0xff mark a final block of type 3, which deflate reserves, so
    // inflating fails at the first block and the fault is 1007.
    all.push_back({"corrupt compressed data",
                   serverFrame(2, std::string("\xff\xff\xff\xff", 4), true, true),
                   {},
                   1007,
                   deflated(true)});
    {
        // With the default bounds (the link once took 100 MB of either): the header of a frame
        // above the largest message is enough to refuse it, before its bytes are waited for.
        const auto header = [](std::uint8_t opcode, std::uint64_t length) {
            // 0x80 marks the frame as final; 127 says that eight length bytes follow, and leaves
            // the mask bit clear.
            std::string h{static_cast<char>(0x80 | opcode), static_cast<char>(127)};
            // The length goes most significant byte first: 65536 becomes 00 00 00 00 00 01 00 00.
            for (int i = 7; i >= 0; --i)
                h += static_cast<char>((length >> (8 * i)) & 0xff);
            return h;
        };
        all.push_back({"binary above the largest message", header(2, InboundLimits::kMaxBinaryMessage + 1), {}, 1009});
        all.push_back({"text above the largest text", header(1, InboundLimits::kMaxTextMessage + 1), {}, 1009});
        // Both bounds are inclusive; this row sends as many letters as the text bound allows.
        all.push_back({"a text at its bound",
                       serverFrame(1, pattern(InboundLimits::kMaxTextMessage)),
                       {{Kind::Text, pattern(InboundLimits::kMaxTextMessage)}}});
    }
    return all;
}

}  // namespace

// Every case is fed whole, a byte at a time and in uneven reads, with and without spare strings
// holding an earlier message's bytes: the messages and the fault must not depend on where the
// reads split the frames, nor on what a reused string held.
TEST(FrameReaderTest, SplitsFramesWhereverTheReadsEnd) {
    for (const auto& c : cases()) {
        for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{70'001}}) {
            for (bool spares : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk) + (spares ? ", spares" : ""));
                FrameReader reader(c.settings);
                if (spares) {
                    // Spares longer and shorter than the messages to come: a leftover Z in a
                    // payload would show a reused string that was not cut to size.
                    for (std::size_t n : {std::size_t{3000}, std::size_t{40}, std::size_t{1}, std::size_t{70'000}})
                        reader.addSpare(std::string(n, 'Z'));
                    // clear() sets the length to 0 and leaves the buffer: a spare with room but no
                    // text.
                    std::string emptied(500, 'Y');
                    emptied.clear();
                    reader.addSpare(std::move(emptied));
                }
                std::vector<FrameReader::Message> got;
                bool ok = true;
                // A chunk of 0 stands for one read of the whole input.
                const std::size_t step = chunk == 0 ? c.bytes.size() : chunk;
                for (std::size_t at = 0; at < c.bytes.size() && ok; at += step) {
                    const std::string_view part = std::string_view(c.bytes).substr(at, step);
                    auto [room, size] = reader.space();
                    ASSERT_GE(size, FrameReader::kReadSize);
                    // What fits goes straight into the reader's own room and the rest through
                    // append(), so both ways in are used. commit() comes first, since its bytes
                    // precede the rest in the stream.
                    const std::size_t n = std::min(size, part.size());
                    std::copy(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n), room);
                    reader.commit(n);
                    reader.append(part.substr(n));
                    // Messages add up in got over the reads; the loop stops at the first fault.
                    ok = reader.drain(got);
                }
                EXPECT_EQ(ok, c.failure == 0);
                EXPECT_EQ(reader.failure().code, c.failure);
                // Fatal, because the loop below indexes both lists by the same number.
                ASSERT_EQ(got.size(), c.messages.size());
                for (std::size_t i = 0; i < got.size(); ++i) {
                    EXPECT_EQ(got[i].kind, c.messages[i].kind) << i;
                    EXPECT_EQ(got[i].payload, c.messages[i].payload) << i;
                }
            }
        }
    }
}

TEST(FrameReaderTest, ReadsTheAgreedDeflateSettings) {
    struct Row {
        const char* header;
        bool deflate;
        bool noTakeover;
        int bits;
    };
    // The name matches in any case, spaces around it are dropped, and a quoted number counts. 99
    // lies beyond the 8 to 15 the extension allows and leaves 15; 08 is read as 8.
    const Row rows[] = {
        {"", false, false, 15},
        {"x-other", false, false, 15},
        {"permessage-deflate", true, false, 15},
        {"permessage-deflate; server_no_context_takeover; server_max_window_bits=10", true, true, 10},
        {"x-other; a=1, Permessage-Deflate ;server_max_window_bits=\"12\"", true, false, 12},
        {"permessage-deflate; client_no_context_takeover; server_max_window_bits=99", true, false, 15},
        // Values no int holds, signs and stray characters keep the largest window.
        {"permessage-deflate; server_max_window_bits=99999999999", true, false, 15},
        {"permessage-deflate; server_max_window_bits=4294967306", true, false, 15},  // 2^32 + 10
        {"permessage-deflate; server_max_window_bits=000000000000000000012", true, false, 15},
        {"permessage-deflate; server_max_window_bits=-9", true, false, 15},
        {"permessage-deflate; server_max_window_bits=1x", true, false, 15},
        {"permessage-deflate; server_max_window_bits=08", true, false, 8},
        {"permessage-deflate; server_max_window_bits=", true, false, 15},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header);
        // Fresh settings for each row, so that nothing carries over from the header before.
        FrameReader::Settings s;
        FrameReader::applyExtensions(r.header, s);
        EXPECT_EQ(s.deflate, r.deflate);
        EXPECT_EQ(s.noContextTakeover, r.noTakeover);
        EXPECT_EQ(s.windowBits, r.bits);
    }
}

TEST(FrameReaderTest, CloseFramesCarryTheirCodeOrNone) {
    int code = 0;
    std::string reason;
    // An empty payload is valid and stands for "no code given", reported as 1005.
    EXPECT_TRUE(FrameReader::parseClose("", code, reason));
    EXPECT_EQ(code, 1005);
    EXPECT_TRUE(FrameReader::parseClose(std::string("\x0f\xa1"
                                                    "x",
                                                    3),
                                        code, reason));
    // 0x0fa1 is 15 * 256 + 161 = 4001, in the range left to applications.
    EXPECT_EQ(code, 4001);
    EXPECT_EQ(reason, "x");
    // One byte is half a code; 0x03ee = 1006 is reserved and may not be sent; 1 is below the first
    // valid code, 1000. The last needs its length, as it starts with a NUL.
    for (const std::string& bad : {std::string("\x03"), std::string("\x03\xee", 2), std::string("\x00\x01", 2)})
        EXPECT_FALSE(FrameReader::parseClose(bad, code, reason));
}
