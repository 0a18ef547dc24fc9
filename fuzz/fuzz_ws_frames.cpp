// The link's own WebSocket frame reader, the first code that sees the server's bytes.
//
// The first byte picks the agreed settings (deflate, context takeover, small message limits) and
// the mode; the second how the reads split the bytes.
//  - Raw mode: the rest is what the server sent. Whatever it holds, the reader's messages and
//    its fault must not depend on where the reads split it, no message may exceed its limit,
//    control payloads stay small and nothing follows a close.
//  - Built mode: the rest describes messages (kind, fragments, compression, pings between the
//    fragments). They are framed as a server frames them, deflated with zlib when asked, and
//    the reader must give back exactly those payloads, in order, with no fault.
#include "FuzzSupport.h"

#include "blotter/ws/FrameReader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = FrameReader::Kind;

struct Outcome {
    bool ok = true;
    int code = 0;
    std::string reason;
    std::vector<FrameReader::Message> messages;
};

// Feeds bytes in reads of `chunk` bytes (0: all at once), alternating the two ways bytes come in.
Outcome feed(const FrameReader::Settings& settings, std::string_view bytes, std::size_t chunk) {
    FrameReader reader(settings);
    Outcome out;
    // Tiny reads of a large input would only make each run slow.
    if (chunk != 0 && bytes.size() / chunk > 20'000)
        chunk = bytes.size() / 20'000 + 1;
    const std::size_t step = chunk == 0 ? std::max<std::size_t>(bytes.size(), 1) : chunk;
    bool viaSpace = true;
    std::size_t spared = 0;
    for (std::size_t at = 0; at < bytes.size() && out.ok; at += step) {
        const auto part = bytes.substr(at, step);
        if (viaSpace) {
            auto [room, size] = reader.space();
            fuzz::check(size >= FrameReader::kReadSize, "a read with less room than promised");
            const std::size_t n = std::min(size, part.size());
            std::copy(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n), room);
            reader.commit(n);
            reader.append(part.substr(n));
        } else {
            reader.append(part);
        }
        viaSpace = !viaSpace;
        out.ok = reader.drain(out.messages);
        // A payload handed back is reused for a later message; what it held must not leak in.
        // One for every third message, once (a copy per read would copy it again at every
        // byte of a split stream).
        if (out.messages.size() >= spared + 3) {
            spared = out.messages.size();
            reader.addSpare(std::string(out.messages.back().payload));
        }
    }
    out.code = reader.failure().code;
    out.reason = reader.failure().reason;
    fuzz::check(out.ok == (out.code == 0), "a fault without its code, or a code without a fault");
    return out;
}

void checkBounds(const FrameReader::Settings& settings, const Outcome& o) {
    for (std::size_t i = 0; i < o.messages.size(); ++i) {
        const auto& m = o.messages[i];
        switch (m.kind) {
        case Kind::Text:
            fuzz::check(m.payload.size() <= settings.maxText, "a text message over its limit");
            break;
        case Kind::Binary:
            fuzz::check(m.payload.size() <= settings.maxBinary, "a binary message over its limit");
            break;
        case Kind::Close:
            fuzz::check(i + 1 == o.messages.size(), "a message after a close");
            [[fallthrough]];
        case Kind::Ping:
        case Kind::Pong:
            fuzz::check(m.payload.size() <= 125, "a control payload over 125 bytes");
            break;
        }
    }
}

std::string header(std::uint8_t b0, std::size_t n) {
    std::string out(1, static_cast<char>(b0));
    if (n < 126) {
        out.push_back(static_cast<char>(n));
    } else if (n <= 0xffff) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xff));
    } else {
        out.push_back(static_cast<char>(127));
        for (int i = 7; i >= 0; --i)
            out.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xff));
    }
    return out;
}

// A server's deflate stream: each message sync-flushed with its 00 00 ff ff tail left off.
// One per window size for the whole run (its set-up is most of a short input's cost), started
// afresh for each input.
class Deflater {
public:
    explicit Deflater(int bits) { ok_ = deflateInit2(&zs_, 6, Z_DEFLATED, -bits, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    static Deflater& fresh(int bits) {
        static std::array<std::unique_ptr<Deflater>, 16> byBits;
        auto& d = byBits[static_cast<std::size_t>(bits)];
        if (!d)
            d = std::make_unique<Deflater>(bits);
        else if (d->ok_)
            deflateReset(&d->zs_);
        return *d;
    }
    ~Deflater() {
        if (ok_)
            deflateEnd(&zs_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    std::string compress(const std::string& in, bool reset) {
        fuzz::check(ok_, "zlib refused to start a stream");
        if (reset)
            deflateReset(&zs_);
        std::string out(deflateBound(&zs_, static_cast<uLong>(in.size())) + 16, '\0');
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs_.avail_in = static_cast<uInt>(in.size());
        zs_.next_out = reinterpret_cast<Bytef*>(out.data());
        zs_.avail_out = static_cast<uInt>(out.size());
        const int rc = deflate(&zs_, Z_SYNC_FLUSH);
        out.resize(out.size() - zs_.avail_out);
        // Nothing new to flush after an empty message: it goes as an empty payload.
        if (rc == Z_BUF_ERROR && in.empty() && out.empty())
            return out;
        fuzz::check(rc == Z_OK && zs_.avail_in == 0, "zlib could not deflate");
        fuzz::check(out.size() >= 4, "a sync flush without its tail");
        out.resize(out.size() - 4);
        return out;
    }

private:
    z_stream zs_{};
    bool ok_ = false;
};

// Reads the fuzzer's bytes one at a time; zeros once they run out.
struct Bytes {
    std::string_view data;
    std::uint8_t next() {
        if (data.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(data.front());
        data.remove_prefix(1);
        return b;
    }
    std::string take(std::size_t n) {
        n = std::min(n, data.size());
        std::string out(data.substr(0, n));
        data.remove_prefix(n);
        return out;
    }
};

void builtMode(const FrameReader::Settings& settings, Bytes in, std::size_t chunk) {
    Deflater& deflater = Deflater::fresh(settings.windowBits);
    std::string wire;
    std::vector<FrameReader::Message> expected;
    for (int count = 0; !in.data.empty() && count < 64; ++count) {
        const std::uint8_t spec = in.next();
        const bool text = (spec & 1) != 0;
        const bool compress = settings.deflate && (spec & 2) != 0;
        const std::size_t fragments = 1 + ((spec >> 2) & 3);
        const bool pings = (spec & 0x10) != 0;
        std::size_t size = in.next();
        if ((spec & 0x20) != 0)
            size = size * 257 + in.next();  // up to about 64 KB
        std::string payload = in.take(size);
        // Long runs compress well, so large messages reach the output-growing paths cheaply.
        if ((spec & 0x40) != 0)
            payload.append(payload.size() * 3, payload.empty() ? 'x' : payload.back());
        const std::size_t limit = text ? settings.maxText : settings.maxBinary;
        if (payload.size() > limit)
            payload.resize(limit);

        std::string body = compress ? deflater.compress(payload, settings.noContextTakeover) : payload;
        const std::size_t per = std::max<std::size_t>(1, (body.size() + fragments - 1) / fragments);
        std::size_t at = 0;
        for (std::size_t f = 0; f < fragments; ++f) {
            const bool last = f + 1 == fragments;
            const std::string part = last ? body.substr(std::min(at, body.size())) : body.substr(at, per);
            at += part.size();
            std::uint8_t b0 = f == 0 ? (text ? 1 : 2) : 0;
            if (last)
                b0 |= 0x80;
            if (f == 0 && compress)
                b0 |= 0x40;
            wire += header(b0, part.size()) + part;
            if (pings && !last) {
                const std::string ping = payload.substr(0, std::min<std::size_t>(payload.size(), 125));
                wire += header(0x89, ping.size()) + ping;
                expected.push_back({Kind::Ping, ping});
            }
        }
        expected.push_back({text ? Kind::Text : Kind::Binary, std::move(payload)});
    }
    const auto got = feed(settings, wire, chunk);
    if (!got.ok)
        std::fprintf(stderr, "refused with %d: %s\n", got.code, got.reason.c_str());
    fuzz::check(got.ok, "a well-formed stream was refused");
    fuzz::check(got.messages.size() == expected.size(), "messages lost or added");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        fuzz::check(got.messages[i].kind == expected[i].kind, "a message of another kind");
        if (got.messages[i].payload != expected[i].payload)
            std::fprintf(stderr, "message %zu: %zu bytes instead of %zu\n", i, got.messages[i].payload.size(),
                         expected[i].payload.size());
        fuzz::check(got.messages[i].payload == expected[i].payload, "a payload changed on the way");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0];
    const std::size_t chunks[] = {1, 2, 3, 7, 64, 1000, 65'537, 0};
    const std::size_t chunk = chunks[data[1] & 7];
    FrameReader::Settings settings;
    settings.deflate = (mode & 1) != 0;
    settings.noContextTakeover = (mode & 2) != 0;
    settings.windowBits = 9 + ((mode >> 2) & 7) % 7;
    if ((mode & 0x20) != 0) {
        settings.maxText = 300;
        settings.maxBinary = 5000;
    }
    Bytes rest{fuzz::bytes(data + 2, size - 2)};
    if ((mode & 0x80) != 0) {
        builtMode(settings, rest, chunk);
        return 0;
    }
    const auto whole = feed(settings, rest.data, 0);
    checkBounds(settings, whole);
    const auto split = feed(settings, rest.data, chunk);
    fuzz::check(split.ok == whole.ok && split.code == whole.code, "the fault depends on how the reads split");
    fuzz::check(split.messages.size() == whole.messages.size(), "the messages depend on how the reads split");
    for (std::size_t i = 0; i < whole.messages.size(); ++i)
        fuzz::check(split.messages[i].kind == whole.messages[i].kind &&
                        split.messages[i].payload == whole.messages[i].payload,
                    "a message depends on how the reads split");
    return 0;
}
