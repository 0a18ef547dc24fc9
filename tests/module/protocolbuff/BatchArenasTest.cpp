#include "module/protocolbuff/tcp/BatchArenas.h"

#include "marketdata.pb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A message on the arena, held as a client actor holds a decoded one.
std::shared_ptr<const messages::Trade> tradeOn(const std::shared_ptr<google::protobuf::Arena>& arena,
                                               const std::string& id) {
    auto* trade = google::protobuf::Arena::CreateMessage<messages::Trade>(arena.get());
    trade->set_idgenerico(id + std::string(200, 'x'));  // past the string's own room: on the arena
    return std::shared_ptr<const messages::Trade>(arena, trade);
}

}  // namespace

// An arena is emptied and used again only once the last message on it is let go: a message still
// held keeps its arena, and its values, whatever later batches decode.
TEST(BatchArenasTest, AnArenaIsReusedOnlyOnceEveryMessageOnItIsLetGo) {
    auto arenas = BatchArenas::create();
    std::shared_ptr<const messages::Trade> held;
    google::protobuf::Arena* first = nullptr;
    {
        auto arena = arenas->take();
        first = arena.get();
        held = tradeOn(arena, "A");
        auto other = tradeOn(arena, "B");
    }
    EXPECT_EQ(arenas->spares(), 0u);
    {
        auto arena = arenas->take();
        EXPECT_NE(arena.get(), first);
        for (int i = 0; i < 100; ++i)
            tradeOn(arena, "C");
    }
    EXPECT_EQ(held->idgenerico(), "A" + std::string(200, 'x'));
    EXPECT_EQ(arenas->made(), 2u);
    EXPECT_EQ(arenas->spares(), 1u);
    held.reset();
    EXPECT_EQ(arenas->spares(), 2u);
    // Taken again, emptied, and within its first block for a batch's worth.
    for (int round = 0; round < 3; ++round) {
        auto arena = arenas->take();
        EXPECT_EQ(arena->SpaceUsed(), 0u);
        for (int i = 0; i < 100; ++i)
            tradeOn(arena, "D");
        EXPECT_GT(arena->SpaceUsed(), 0u);
        EXPECT_LE(arena->SpaceAllocated(), BatchArenas::kFirstBlock);
    }
    EXPECT_EQ(arenas->made(), 2u);
    // An arena let go after its pool is gone is freed, not given back.
    auto late = arenas->take();
    arenas.reset();
    late.reset();
}
