/*
 * Recognises a book refill in one pass over its encoded fields and keeps its bytes, so that
 * decoding can wait. The pass checks the topic, counts asks and bids and locates the id without
 * building a message. Decoding later goes through decodeAlone, which puts the message on a fresh
 * arena and bounds its strings.
 */
#include "module/protocolbuff/tcp/HeldRefill.h"

#include "marketdata.pb.h"
#include "module/protocolbuff/tcp/InboundStrings.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"
#include "module/protocolbuff/tcp/WireFields.h"

#include <google/protobuf/arena.h>

#include <cstddef>
#include <cstring>

namespace {

// One refill's arena and its first block in one allocation: a five-level book takes about
// 1.4 KB decoded, and a block allocated apart was a second malloc and free per refill. Larger
// refills get more blocks as usual.
struct OwnArena {
    static constexpr std::size_t kInlineBlock = 2048;
    alignas(std::max_align_t) char block[kInlineBlock];
    google::protobuf::Arena arena;

    static google::protobuf::ArenaOptions options(char* block) {
        google::protobuf::ArenaOptions o;
        o.initial_block = block;
        o.initial_block_size = kInlineBlock;
        return o;
    }
    OwnArena() : arena(options(block)) {}
    // The arena keeps a raw pointer to block inside this same object, so a copy would point into
    // the original.
    OwnArena(const OwnArena&) = delete;
    OwnArena& operator=(const OwnArena&) = delete;
};

}  // namespace

std::shared_ptr<const HeldRefill> HeldRefill::of(std::string_view frame) {
    const auto topic = TopicIdentifierHV::ofFrame(frame);
    if (!topic || topic->value() != TopicIdentifierHV::IncrementalBook)
        return nullptr;
    const std::string_view payload = frame.substr(1);
    std::size_t at = 0;
    WireFields::Field field;
    int asks = 0;
    int bids = 0;
    // Offsets into the whole frame, not into payload: an id whose value starts at payload byte 2
    // is kept as 3, because the topic id byte comes first. Offsets, unlike views, still hold once
    // the bytes are copied.
    std::size_t idAt = 0;
    std::size_t idSize = 0;
    bool id = false;
    while (at < payload.size()) {
        if (!WireFields::next(payload, at, field))
            return nullptr;
        if (field.type != WireFields::kBytes)
            continue;
        if (field.number == messages::IncrementalBook::kAsksFieldNumber)
            ++asks;
        else if (field.number == messages::IncrementalBook::kBidsFieldNumber)
            ++bids;
        else if (field.number == messages::IncrementalBook::kIdFieldNumber) {
            // The last occurrence wins, as it does when decoding.
            idAt = 1 + static_cast<std::size_t>(field.value.data() - payload.data());
            idSize = field.value.size();
            id = true;
        }
    }
    // An id that is present but empty passes; only a missing one is refused.
    if (!id)
        return nullptr;
    // The holder, its count and (most often) the bytes in one allocation.
    auto held = std::make_shared<HeldRefill>(Made{});
    // This size also tells frame() where the bytes are: up to 512 in inline_, from 513 in apart_.
    // The test below must stay the same as the one there.
    held->size_ = frame.size();
    if (frame.size() <= kInline)
        std::memcpy(held->inline_.data(), frame.data(), frame.size());
    else
        held->apart_.assign(frame);
    held->idAt_ = idAt;
    held->idSize_ = idSize;
    held->asks_ = asks;
    held->bids_ = bids;
    return held;
}

std::shared_ptr<const messages::IncrementalBook> HeldRefill::decode() const { return decode(frame()); }

MessagePtr HeldRefill::decodeAlone(std::string_view frame) {
    auto own = std::make_shared<OwnArena>();
    const auto* message = MessageUtilHV::onDeserializeMessage(frame, own->arena);
    if (message == nullptr)
        return nullptr;
    // The returned pointer owns the arena but points at the message in it, so both go together.
    // The test for empty is needed because substr(1) throws on an empty view.
    return InboundStrings::admit(MessagePtr(std::move(own), message), frame.empty() ? frame : frame.substr(1));
}

std::shared_ptr<const messages::IncrementalBook> HeldRefill::decode(std::string_view frame) {
    auto kept = decodeAlone(frame);
    // decodeAlone takes a frame of any topic, so the descriptor is compared before the cast.
    const auto* book = kept && kept->GetDescriptor() == messages::IncrementalBook::descriptor()
                           ? static_cast<const messages::IncrementalBook*>(kept.get())
                           : nullptr;
    if (book == nullptr)
        return nullptr;
    return std::shared_ptr<const messages::IncrementalBook>(std::move(kept), book);
}
