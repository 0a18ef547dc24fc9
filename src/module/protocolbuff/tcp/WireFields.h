#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The fields of a Protocol Buffers encoding read one by one without decoding the message: the
// link's reader and the parse pool read a frame's key this way.
namespace WireFields {

// The wire types the readers look for.
constexpr std::uint64_t kVarint = 0;
constexpr std::uint64_t kBytes = 2;

// A base-128 varint at `at`; none past the end or beyond ten bytes.
inline std::optional<std::uint64_t> varint(std::string_view bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
        const auto b = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if ((b & 0x80) == 0)
            return value;
    }
    return std::nullopt;
}

// One field: its number, wire type and value bytes (a varint's own bytes, a length-delimited
// field's payload, a fixed field's four or eight).
struct Field {
    std::uint64_t number = 0;
    std::uint64_t type = 0;
    std::string_view value;
};

// The field at `at`, moving past it; false at the end or on bytes that are no field.
inline bool next(std::string_view bytes, std::size_t& at, Field& field) {
    if (at >= bytes.size())
        return false;
    const auto tag = varint(bytes, at);
    if (!tag)
        return false;
    field.number = *tag >> 3;
    field.type = *tag & 7;
    const std::size_t start = at;
    std::size_t length = 0;
    switch (field.type) {
    case 0:
        if (!varint(bytes, at))
            return false;
        length = at - start;
        at = start;
        break;
    case 1:
        length = 8;
        break;
    case 2: {
        const auto n = varint(bytes, at);
        if (!n || *n > bytes.size() - std::min(at, bytes.size()))
            return false;
        length = static_cast<std::size_t>(*n);
        break;
    }
    case 5:
        length = 4;
        break;
    default:
        return false;
    }
    if (length > bytes.size() - std::min(at, bytes.size()))
        return false;
    field.value = bytes.substr(at, length);
    at += length;
    return true;
}

}  // namespace WireFields
