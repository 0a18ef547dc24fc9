/*
 * Lends protobuf arenas out through shared pointers whose deleter brings them back. take pops a
 * spare or makes an arena; when the last pointer goes, the deleter resets the arena and giveBack
 * stores it, or frees it when enough are waiting.
 */
#include "module/protocolbuff/tcp/BatchArenas.h"

struct BatchArenas::Pooled {
    std::unique_ptr<char[]> block;
    google::protobuf::Arena arena;

    static google::protobuf::ArenaOptions options(char* block) {
        google::protobuf::ArenaOptions o;
        // The first block is ours, so Reset keeps it.
        o.initial_block = block;
        o.initial_block_size = kFirstBlock;
        o.start_block_size = kFirstBlock;
        o.max_block_size = kMaxBlock;
        return o;
    }
    // block is declared before arena, so it is filled first and freed last, after the arena that
    // uses its memory.
    explicit Pooled(std::unique_ptr<char[]> b) : block(std::move(b)), arena(options(block.get())) {}
};

std::shared_ptr<BatchArenas> BatchArenas::create() { return std::shared_ptr<BatchArenas>(new BatchArenas()); }

std::shared_ptr<google::protobuf::Arena> BatchArenas::take() {
    std::unique_ptr<Pooled> pooled;
    {
        std::lock_guard lock(mutex_);
        if (!spares_.empty()) {
            pooled = std::move(spares_.back());
            spares_.pop_back();
        } else {
            ++made_;
        }
    }
    if (!pooled)
        pooled = std::make_unique<Pooled>(std::unique_ptr<char[]>(new char[kFirstBlock]));
    google::protobuf::Arena* arena = &pooled->arena;
    // Weak, so that arenas still out do not keep the pool alive; once it is gone, the deleter
    // frees them.
    std::weak_ptr<BatchArenas> self = weak_from_this();
    return std::shared_ptr<google::protobuf::Arena>(arena, [self, raw = pooled.release()](google::protobuf::Arena*) {
        std::unique_ptr<Pooled> back(raw);
        auto pool = self.lock();
        if (!pool)
            return;
        back->arena.Reset();
        pool->giveBack(back.release());
    });
}

void BatchArenas::giveBack(Pooled* pooled) {
    // Declared before the lock, so an arena that is not stored is freed after the mutex is
    // released.
    std::unique_ptr<Pooled> back(pooled);
    std::lock_guard lock(mutex_);
    if (spares_.size() < kMaxSpares)
        spares_.push_back(std::move(back));
}

std::size_t BatchArenas::spares() const {
    std::lock_guard lock(mutex_);
    return spares_.size();
}

std::size_t BatchArenas::made() const {
    std::lock_guard lock(mutex_);
    return made_;
}
