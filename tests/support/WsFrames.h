#pragma once

#include <cstdint>
#include <string>

// One WebSocket frame as a server writes it: FIN and RSV1 (compressed) as asked, the shortest
// length encoding, unmasked unless asked (a server must not mask: a reader refuses it, so the
// payload is left as it is behind the key).
inline std::string serverFrame(std::uint8_t opcode, const std::string& payload, bool fin = true, bool rsv1 = false,
                               bool masked = false) {
    std::string out;
    out.push_back(static_cast<char>((fin ? 0x80 : 0) | (rsv1 ? 0x40 : 0) | opcode));
    const std::uint8_t maskBit = masked ? 0x80 : 0;
    const std::uint64_t n = payload.size();
    if (n < 126) {
        out.push_back(static_cast<char>(maskBit | n));
    } else if (n <= 0xffff) {
        out.push_back(static_cast<char>(maskBit | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xff));
    } else {
        out.push_back(static_cast<char>(maskBit | 127));
        for (int i = 7; i >= 0; --i)
            out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    }
    if (masked)
        out += std::string("\x01\x02\x03\x04", 4);
    return out + payload;
}
