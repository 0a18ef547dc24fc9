/*
 * Turns raw bytes read from a WebSocket server into whole messages. A reader takes room from
 * space(), reports what it wrote with commit(), then calls drain(), which walks the frames between
 * begin_ and end_ and leaves an incomplete one there for the next round. Fragments gather in
 * partial_, and compressed payloads pass through inflateInto(), whose zlib window may carry over
 * from message to message, so order matters. Any fault goes through fail(), which records the
 * close code and makes later drain() calls return false. applyExtensions() reads the deflate terms
 * out of the upgrade response.
 */
#include "blotter/ws/FrameReader.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace {

constexpr std::uint8_t kFin = 0x80;
constexpr std::uint8_t kRsv1 = 0x40;
constexpr std::uint8_t kRsv23 = 0x30;
// Same value as kFin, but tested on the second header byte, where the other seven bits are the
// length.
constexpr std::uint8_t kMasked = 0x80;
constexpr std::size_t kMaxControl = 125;
// Every compressed message ends in an empty stored block the sender left off.
constexpr char kTail[4] = {0x00, 0x00, static_cast<char>(0xff), static_cast<char>(0xff)};

// The buffer keeps this much room when idle; a large frame grows it only while it is read.
constexpr std::size_t kKeptBuffer = 2 * FrameReader::kReadSize;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter: tolower on a negative char is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A server_max_window_bits value: 8 to 15 written in one or two digits.
std::optional<int> windowBitsOf(std::string_view value) {
    // Capping the text at two digits also keeps the sum below from overflowing. "12" gives 1 * 10
    // + 2 = 12, "08" gives 8, and "7" or "16" is refused by the range check.
    if (value.empty() || value.size() > 2 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int bits = 0;
    for (char c : value)
        bits = bits * 10 + (c - '0');
    if (bits < 8 || bits > 15)
        return std::nullopt;
    return bits;
}

// The header length and payload length of the frame at `p`, or false while its header is not
// all there.
bool frameSize(const unsigned char* p, std::size_t avail, std::size_t& header, std::uint64_t& length) {
    if (avail < 2)
        return false;
    // Seven bits hold lengths up to 125; 126 and 127 announce a big-endian length in the next two
    // or eight bytes. The bytes 82 7e 01 00 give header 4 and length 256. On a false return the
    // two outputs may be half set and must not be used.
    length = p[1] & 0x7f;
    header = 2;
    if (length == 126) {
        if (avail < 4)
            return false;
        length = (std::uint64_t{p[2]} << 8) | p[3];
        header = 4;
    } else if (length == 127) {
        if (avail < 10)
            return false;
        length = 0;
        for (int i = 2; i < 10; ++i)
            length = (length << 8) | p[i];
        header = 10;
    }
    return true;
}

}  // namespace

struct FrameReader::Inflater {
    z_stream zs{};
    bool ok = false;
    // Negative window bits ask zlib for raw deflate, without the zlib header and checksum that
    // permessage-deflate does not send. inflateEnd runs only if this succeeded.
    explicit Inflater(int windowBits) { ok = inflateInit2(&zs, -windowBits) == Z_OK; }
    ~Inflater() {
        if (ok)
            inflateEnd(&zs);
    }
};

FrameReader::FrameReader(Settings settings) : settings_(settings), buf_(kKeptBuffer) {
    // A window larger than the sender's inflates its data just as well, so raising 8 to 9 loses
    // nothing.
    settings_.windowBits = std::clamp(settings_.windowBits, 9, 15);
}

// Defaulted here because unique_ptr needs the complete Inflater to delete it, and the header only
// declares it.
FrameReader::~FrameReader() = default;

// The pointer returned holds until the next call, which may move the bytes held, or reallocate or
// shrink the buffer.
std::pair<char*, std::size_t> FrameReader::space() {
    if (begin_ == end_) {
        begin_ = end_ = 0;
        // With nothing held, a buffer grown for a large frame is swapped for one of the idle size;
        // resizing it down would keep its memory.
        if (buf_.size() > kKeptBuffer)
            std::vector<char>(kKeptBuffer).swap(buf_);
    }
    std::size_t need = kReadSize;
    std::size_t header = 0;
    std::uint64_t length = 0;
    const std::size_t held = end_ - begin_;
    // Once a frame's header is in, room is made for all the rest of it, so a large frame does not
    // grow the buffer step by step. With 4,106 bytes held of a frame of 100,010, need becomes
    // 95,904. The bound on length keeps header + length from wrapping and a wild claim from
    // driving the allocation.
    if (frameSize(reinterpret_cast<const unsigned char*>(buf_.data() + begin_), held, header, length) &&
        length < (std::uint64_t{1} << 40)) {
        const std::uint64_t whole = header + length;
        if (whole > held)
            need = std::max<std::size_t>(need, static_cast<std::size_t>(whole - held));
    }
    if (buf_.size() - end_ < need) {
        // Moving the held bytes to the front comes before growing, as it may free enough room. The
        // ranges can overlap, hence memmove.
        if (begin_ > 0) {
            std::memmove(buf_.data(), buf_.data() + begin_, held);
            begin_ = 0;
            end_ = held;
        }
        if (buf_.size() - end_ < need)
            buf_.resize(end_ + need);
    }
    return {buf_.data() + end_, buf_.size() - end_};
}

void FrameReader::commit(std::size_t n) { end_ = std::min(buf_.size(), end_ + n); }

void FrameReader::append(std::string_view bytes) {
    // space() gives at least kReadSize bytes, so each pass makes progress. Nothing is drained in
    // between: the buffer grows to hold everything passed in.
    while (!bytes.empty()) {
        auto [at, room] = space();
        const std::size_t n = std::min(room, bytes.size());
        std::memcpy(at, bytes.data(), n);
        commit(n);
        bytes.remove_prefix(n);
    }
}

bool FrameReader::fail(int code, std::string reason) {
    // A nonzero code is what drain() tests to refuse further work, so every caller passes one. The
    // false result lets callers return this call directly.
    failure_ = Failure{code, std::move(reason)};
    begin_ = end_ = 0;
    partial_.clear();
    return false;
}

bool FrameReader::drain(std::vector<Message>& out) {
    if (failure_.code != 0)
        return false;
    // Bytes arriving after a close frame are dropped, and this is no fault.
    if (closed_) {
        begin_ = end_ = 0;
        return true;
    }
    while (end_ > begin_) {
        const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + begin_);
        const std::size_t avail = end_ - begin_;
        std::size_t header = 0;
        std::uint64_t length = 0;
        if (!frameSize(p, avail, header, length))
            break;
        const std::uint8_t b0 = p[0];
        const std::uint8_t opcode = b0 & 0x0f;
        const bool fin = (b0 & kFin) != 0;
        const bool rsv1 = (b0 & kRsv1) != 0;
        // These checks need just the header, so a bad or oversized frame is refused before its
        // payload has arrived.
        if ((p[1] & kMasked) != 0)
            return fail(1002, "Masked frame from the server");
        if ((b0 & kRsv23) != 0)
            return fail(1002, "Reserved bits set");
        if (length >> 63)
            return fail(1002, "Invalid frame length");
        const bool control = opcode >= 8;
        Kind kind = Kind::Binary;
        bool compressed = false;
        if (control) {
            switch (opcode) {
            case 8:
                kind = Kind::Close;
                break;
            case 9:
                kind = Kind::Ping;
                break;
            case 10:
                kind = Kind::Pong;
                break;
            default:
                return fail(1002, "Unknown opcode");
            }
            // Control frames may not be fragmented or compressed, and their length must fit the
            // seven-bit field.
            if (!fin || length > kMaxControl || rsv1)
                return fail(1002, "Invalid control frame");
        } else {
            if (opcode > 2)
                return fail(1002, "Unknown opcode");
            // A continuation needs an open message and a new data frame needs none open; otherwise
            // partial_ would mix two messages.
            if (opcode == 0 && !inMessage_)
                return fail(1002, "Continuation without a message");
            if (opcode != 0 && inMessage_)
                return fail(1002, "Message inside a fragmented message");
            if (rsv1 && (!settings_.deflate || opcode == 0))
                return fail(1002, "Compressed bit without deflate");
            // A continuation carries neither type nor compression bit, so both come from the first
            // fragment.
            kind = opcode == 0 ? messageKind_ : (opcode == 1 ? Kind::Text : Kind::Binary);
            compressed = opcode == 0 ? messageCompressed_ : rsv1;
            const std::size_t limit = kind == Kind::Text ? settings_.maxText : settings_.maxBinary;
            // Deflate makes data that does not compress a little larger: a message within its
            // limit may come in a few more bytes (the inflated size is checked as it grows).
            const std::size_t wireLimit = compressed ? limit + limit / 1024 + 64 : limit;
            // partial_ is empty unless fragments are waiting, so the second test bounds their
            // total. The first test runs before the sum and keeps it from wrapping.
            if (length > wireLimit || partial_.size() + length > wireLimit)
                return fail(1009, "Message too big");
        }
        // No underflow: frameSize() returned true, so avail is at least header.
        if (avail - header < length)
            break;
        // A view into buf_, which is not resized while draining, so it stays good after begin_
        // moves past the frame.
        const std::string_view payload(reinterpret_cast<const char*>(p) + header, static_cast<std::size_t>(length));
        begin_ += header + static_cast<std::size_t>(length);

        if (control) {
            if (kind == Kind::Close) {
                int code = 0;
                std::string reason;
                // Parsed here to reject a malformed close; the message keeps the raw payload, code
                // bytes included.
                if (!parseClose(payload, code, reason))
                    return fail(1002, "Invalid close frame");
                out.push_back(Message{kind, std::string(payload)});
                // Nothing follows a close.
                closed_ = true;
                begin_ = end_ = 0;
                return true;
            }
            // Delivered at once, even between fragments, without touching the state of the open
            // message.
            out.push_back(Message{kind, std::string(payload)});
            continue;
        }
        const std::size_t limit = kind == Kind::Text ? settings_.maxText : settings_.maxBinary;
        // A message in one frame skips partial_ and goes straight from the buffer to its payload.
        if (fin && opcode != 0) {
            Message m{kind, takeSpare()};
            if (compressed) {
                // For one call to zlib the tail goes over the four bytes behind the payload (the
                // next frame's, or free room), which are put back after.
                const bool tailFits = !payload.empty() && begin_ + sizeof kTail <= buf_.size();
                char behind[sizeof kTail];
                if (tailFits) {
                    std::memcpy(behind, buf_.data() + begin_, sizeof kTail);
                    std::memcpy(buf_.data() + begin_, kTail, sizeof kTail);
                }
                const bool inflated = inflateInto(payload, limit, m.payload, tailFits);
                // After a failure begin_ is 0 and the buffered bytes are given up, so there is
                // nothing to put back.
                if (tailFits && failure_.code == 0)
                    std::memcpy(buf_.data() + begin_, behind, sizeof kTail);
                if (!inflated)
                    return false;
            } else {
                m.payload.assign(payload);
            }
            out.push_back(std::move(m));
            continue;
        }
        if (opcode != 0) {
            inMessage_ = true;
            messageKind_ = kind;
            messageCompressed_ = rsv1;
            partial_.clear();
        }
        partial_.append(payload);
        if (fin) {
            inMessage_ = false;
            Message m{kind, {}};
            if (messageCompressed_) {
                // Fragments are inflated together once the last is in, because the left-off tail
                // belongs after the whole message, not after each piece.
                if (!inflateInto(partial_, limit, m.payload))
                    return false;
                partial_.clear();
            } else {
                m.payload = std::move(partial_);
                // A moved-from string has unspecified contents; the limit check above relies on
                // partial_ being empty between messages.
                partial_ = std::string();
            }
            out.push_back(std::move(m));
        }
    }
    return true;
}

void FrameReader::addSpare(std::string&& spare) {
    // Bounded: a few reads' worth of ordinary messages, none of them large.
    constexpr std::size_t kMaxSpares = 4096;
    constexpr std::size_t kMaxSpareSize = 64 * 1024;
    constexpr std::size_t kMaxSpareRoom = 8 * 1024 * 1024;
    // Read before the move, which takes the room away. A refused string is left untouched with the
    // caller. At 64 KiB each, 128 spares reach the 8 MiB bound.
    const std::size_t room = spare.capacity();
    if (spares_.size() < kMaxSpares && room <= kMaxSpareSize && room > 15 && spareRoom_ + room <= kMaxSpareRoom) {
        spares_.push_back(std::move(spare));
        spareRoom_ += room;
    }
}

std::string FrameReader::takeSpare() {
    if (spares_.empty())
        return {};
    std::string spare = std::move(spares_.back());
    spares_.pop_back();
    // Keeps the total in step with addSpare(); the min stops it wrapping below zero. clear() then
    // drops the old text but keeps the room.
    spareRoom_ -= std::min(spareRoom_, spare.capacity());
    spare.clear();
    return spare;
}

// With context takeover a message may refer back to data of earlier ones, so each must pass
// through here once, in arrival order. On false, fail() has already been called.
bool FrameReader::inflateInto(std::string_view compressed, std::size_t limit, std::string& out, bool tailFollows) {
    // An empty message whose sender had nothing to flush: no block, and no tail to add (alone,
    // the tail would open a stored block and swallow the next message).
    if (compressed.empty()) {
        out.clear();
        return true;
    }
    if (!inflater_)
        inflater_ = std::make_unique<Inflater>(settings_.windowBits);
    if (!inflater_->ok)
        return fail(1011, "Cannot inflate");
    z_stream& zs = inflater_->zs;
    std::size_t used = 0;
    // An ordinary message inflates into the kept scratch room and is copied out at its size:
    // no fresh room to clear per message, and payloads no larger than they are. One that
    // outgrows it moves to `out`, which grows as it inflates.
    if (scratch_.size() < kScratch)
        scratch_.resize(kScratch);
    std::string* into = &scratch_;
    // One byte more than the limit: with a limit of 100, a 101st byte proves the message too big
    // without inflating the rest.
    std::size_t room = std::min(limit + 1, scratch_.size());
    // A message whose tail follows it goes to zlib in one call; else a small one with its tail
    // joined (a copy of it is cheaper than a second call), a large one in two parts, uncopied.
    std::string_view parts[2] = {compressed, std::string_view(kTail, sizeof kTail)};
    std::size_t partCount = 2;
    if (tailFollows) {
        // Extends the view over the four tail bytes the caller placed right behind the payload.
        parts[0] = std::string_view(compressed.data(), compressed.size() + sizeof kTail);
        partCount = 1;
    } else if (compressed.size() <= kJoinedInput) {
        joined_.assign(compressed);
        joined_.append(parts[1]);
        parts[0] = joined_;
        partCount = 1;
    }
    bool ended = false;
    for (std::size_t part = 0; part < partCount && !ended; ++part) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(parts[part].data()));
        zs.avail_in = static_cast<uInt>(parts[part].size());
        for (;;) {
            // The room is full and output may be left: stop if the extra byte was used, else move
            // out of the scratch room and double, from 65,536 to 131,072 and so on up to limit +
            // 1.
            if (used == room) {
                if (used > limit)
                    return fail(1009, "Message too big");
                if (into == &scratch_) {
                    out.assign(scratch_.data(), used);
                    into = &out;
                }
                room = std::min(limit + 1, used * 2);
                out.resize(room);
            }
            zs.next_out = reinterpret_cast<Bytef*>(into->data() + used);
            // zlib counts in uInt, so one call is offered at most 1 GiB; the loop goes round for
            // the rest.
            zs.avail_out = static_cast<uInt>(std::min<std::size_t>(room - used, 1u << 30));
            const std::size_t before = zs.avail_out;
            const int rc = inflate(&zs, Z_SYNC_FLUSH);
            used += before - zs.avail_out;
            if (rc == Z_STREAM_END) {
                // A sender that ended its stream starts the next message afresh.
                inflateReset(&zs);
                ended = true;
                break;
            }
            // No progress was possible, for instance when the output had ended exactly at the old
            // room. It marks the end of this input, not a fault.
            if (rc == Z_BUF_ERROR)
                break;
            if (rc != Z_OK)
                return fail(1007, "Invalid compressed data");
            // Input used up with output room to spare means zlib holds nothing back.
            if (zs.avail_in == 0 && zs.avail_out > 0)
                break;
        }
    }
    // Catches a stream that ends on the very byte that passes the limit, leaving the loop before
    // the check at its top.
    if (used > limit)
        return fail(1009, "Message too big");
    if (into == &scratch_)
        out.assign(scratch_.data(), used);
    else
        out.resize(used);
    // Each message then starts with an empty window; a stream that ended was already reset.
    if (settings_.noContextTakeover && !ended)
        inflateReset(&zs);
    return true;
}

bool FrameReader::parseClose(std::string_view payload, int& code, std::string& reason) {
    reason.clear();
    if (payload.empty()) {
        code = 1005;
        return true;
    }
    if (payload.size() < 2)
        return false;
    // Big-endian: bytes 03 e8 give 3 * 256 + 232 = 1000. The ranges leave out 1005 and 1006, which
    // are for local reporting and may not appear in a frame.
    code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
    const bool valid =
        (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
    if (!valid)
        return false;
    reason.assign(payload.substr(2));
    return true;
}

// Takes the first permessage-deflate offer in the comma-separated list and ignores the rest.
// "permessage-deflate; server_no_context_takeover; server_max_window_bits=12" sets deflate,
// noContextTakeover and windowBits 12; parameters with other names are passed over.
void FrameReader::applyExtensions(std::string_view header, Settings& settings) {
    settings.deflate = false;
    while (!header.empty()) {
        const auto comma = header.find(',');
        std::string_view ext = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const auto semi = ext.find(';');
        if (!equalsNoCase(trim(ext.substr(0, semi)), "permessage-deflate"))
            continue;
        settings.deflate = true;
        // Back to the defaults first, so values already in settings do not pass for negotiated
        // ones.
        settings.windowBits = 15;
        settings.noContextTakeover = false;
        std::string_view params = semi == std::string_view::npos ? std::string_view() : ext.substr(semi + 1);
        while (!params.empty()) {
            const auto next = params.find(';');
            const std::string_view param = trim(params.substr(0, next));
            params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
            const auto eq = param.find('=');
            const std::string_view name = trim(param.substr(0, eq));
            std::string_view value = eq == std::string_view::npos ? std::string_view() : trim(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (equalsNoCase(name, "server_no_context_takeover")) {
                settings.noContextTakeover = true;
            } else if (equalsNoCase(name, "server_max_window_bits")) {
                // One or two digits; anything else (a long run of digits included) keeps the
                // largest window, which inflates whatever the server sends.
                if (const auto bits = windowBitsOf(value))
                    settings.windowBits = *bits;
            }
        }
        return;
    }
}
