#pragma once

#include "module/protocolbuff/tcp/DecodedMessage.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace messages {
class IncrementalBook;
}

// A book refill the parse pool passed on undecoded: its frame's bytes, copied out of the read
// (keeping it keeps no other frame), and its book's id and level counts read from the encoding.
// Its book decodes it only when something reads its levels: a book nobody shows takes a newer
// refill many times a display frame and never needs the older ones. Immutable; any thread.
class HeldRefill {
public:
    // None for a frame that is no refill or whose encoding does not read as one with an id.
    static std::shared_ptr<const HeldRefill> of(std::string_view frame);

    std::string_view frame() const { return {size_ <= kInline ? inline_.data() : apart_.data(), size_}; }
    std::string_view id() const { return frame().substr(idAt_, idSize_); }
    int asks() const { return asks_; }
    int bids() const { return bids_; }

    // The refill decoded on an arena of its own, its strings bounded (InboundStrings::admit);
    // null, logged, when it does not decode or is refused.
    std::shared_ptr<const messages::IncrementalBook> decode() const;
    // The same for any refill frame.
    static std::shared_ptr<const messages::IncrementalBook> decode(std::string_view frame);
    // Any frame's message on an arena of its own (keeping it keeps nothing else), bounded as
    // above; null, logged, when it does not decode or is refused.
    static MessagePtr decodeAlone(std::string_view frame);

    // Only `of` makes one.
    class Made {
        friend class HeldRefill;
        Made() = default;
    };
    explicit HeldRefill(Made) {}

private:
    // The bytes inside the holder when they fit (a five-level refill takes about 300), so that
    // holder and bytes are one allocation; apart when larger.
    static constexpr std::size_t kInline = 512;
    std::array<char, kInline> inline_;
    std::string apart_;
    std::size_t size_ = 0;
    std::size_t idAt_ = 0;
    std::size_t idSize_ = 0;
    int asks_ = 0;
    int bids_ = 0;
};
