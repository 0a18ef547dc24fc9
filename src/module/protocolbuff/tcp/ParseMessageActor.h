#pragma once

#include "module/protocolbuff/tcp/BatchArenas.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include "module/protocolbuff/tcp/Frame.h"

#include "module/protocolbuff/utils/CafActors.h"

#include <spdlog/logger.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// Decodes binary frames of the server link away from the WebSocket threads. Every Frame that
// decodes becomes one DecodedMessage{frame.seq, message} told to the client actor with no
// sender; a FrameBatch becomes one DecodedBatch of the frames that decode, in the batch's order,
// holding the batch's credit and marks; a refill or statistic its marks say a newer one overtook
// is skipped undecoded (and counted there). With the default decoder a batch's messages share one
// protobuf arena, which each of them keeps alive and which the pool's routees reuse once the
// batch is let go (BatchArenas); a pool made with Refills::Held passes refills on undecoded. Every decoded message
// passes InboundStrings::admit (its strings bounded to what the screens show) on the way. A frame that does not decode
// is dropped (the codec logs it), and so is a message admit refuses. Nothing thrown while handling a frame leaves the
// actor: it is logged and the actor goes on with the next frame. Messages of any other type are not handled.
class ParseMessageActor : public HandoffOrderedActor {
public:
    // Frame bytes to message (or null). The default is MessageUtilHV::onDeserializeMessage.
    using Decoder = std::function<MessagePtr(std::string_view)>;

    static constexpr std::size_t kRoutees = 20;
    static constexpr const char* kLoggerName = "cl.nq.blotter.adaptor.ParseMessageActor";

    // Whether the default decoder decodes a batch's book refills as every other frame, or passes
    // them on undecoded (DecodedMessage::held) for their books to decode when something reads them,
    // and decodes each statistic on an arena of its own (alone), which its model keeps without a copy.
    enum class Refills { Decoded, Held };

    // `arenas`: the pool's batch arenas (null: the actor's own).
    ParseMessageActor(caf::actor_config& cfg, caf::actor clientActor, Decoder decoder,
                      std::shared_ptr<BatchArenas> arenas = nullptr, Refills refills = Refills::Decoded);

    // The round-robin pool of `routees` parse actors that forward to `clientActor`. The listener
    // tells it every Frame it reads. The caller keeps the returned handle; the pool ends when
    // the handle is released or on stopPool, and must end before the actor system is destroyed.
    static caf::actor createPool(caf::actor_system& system, caf::actor clientActor, std::size_t routees = kRoutees,
                                 Refills refills = Refills::Decoded);
    // Same with another decoder (tests).
    static caf::actor createPool(caf::actor_system& system, caf::actor clientActor, std::size_t routees,
                                 Decoder decoder);
    // Ends the pool and its routees.
    static void stopPool(const caf::actor& pool);

    caf::behavior make_behavior() override;

    // Decodes one frame and tells the client actor; never throws.
    void onByteBuffer(const Frame& frame) noexcept;
    // Decodes a batch and tells the client actor the decoded ones in one message; never throws.
    void onBatch(const FrameBatch& batch) noexcept;

private:
    // The default decoder's batch path: the batch's messages on one arena, less the frames
    // `skip` says to leave.
    void decodeOnArena(const FrameBatch& batch, const std::function<bool(const Frame&)>& skip, DecodedBatch& decoded,
                       const std::shared_ptr<spdlog::logger>& log);

    caf::actor clientActor_;
    bool onArena_;
    Decoder decoder_;
    std::shared_ptr<BatchArenas> arenas_;
    bool holdRefills_;
};
