#pragma once

#include <google/protobuf/arena.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// The arenas the parse actors decode batches on, kept from one batch to the next: an arena comes
// back when the last message of its batch is let go (on whichever thread that is), is emptied
// there (Reset) and waits for the next batch with its first block kept, so that a batch that fits
// in that block allocates and frees nothing. Holds at most kMaxSpares arenas waiting; one taken
// while none waits is made. Thread-safe.
class BatchArenas : public std::enable_shared_from_this<BatchArenas> {
public:
    // A batch of 256 frames without its refills decodes into about 100 KB.
    static constexpr std::size_t kFirstBlock = 128 * 1024;
    static constexpr std::size_t kMaxBlock = 256 * 1024;
    static constexpr std::size_t kMaxSpares = 32;

    static std::shared_ptr<BatchArenas> create();

    // An empty arena, held until the last copy of the pointer goes.
    std::shared_ptr<google::protobuf::Arena> take();

    // Arenas waiting for a batch; arenas made so far.
    std::size_t spares() const;
    std::size_t made() const;

private:
    struct Pooled;
    BatchArenas() = default;
    void giveBack(Pooled* pooled);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Pooled>> spares_;
    std::size_t made_ = 0;
};
