#pragma once

#include "module/protocolbuff/tcp/DecodedMessage.h"
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include "module/protocolbuff/tcp/Frame.h"

#include "module/protocolbuff/utils/CafActors.h"

#include <spdlog/logger.h>

#include <cstddef>
#include <functional>
#include <string_view>

// Decodes binary frames of the server link away from the WebSocket threads. Every Frame that
// decodes becomes one DecodedMessage{frame.seq, message} told to the client actor with no
// sender; a FrameBatch becomes one DecodedBatch of the frames that decode, in the batch's order,
// holding the batch's credit; with the default decoder a batch's messages share one protobuf
// arena, which each of them keeps alive. Every decoded message passes InboundStrings::admit (its
// strings bounded to what the screens show) on the way. A frame that does not decode is dropped (the codec logs it),
// and so is a message admit refuses. Nothing thrown
// while handling a frame leaves the actor: it is logged and the actor goes on with the next frame. Messages of any
// other type are not handled.
class ParseMessageActor : public HandoffOrderedActor {
public:
    // Frame bytes to message (or null). The default is MessageUtilHV::onDeserializeMessage.
    using Decoder = std::function<MessagePtr(std::string_view)>;

    static constexpr std::size_t kRoutees = 20;
    static constexpr const char* kLoggerName = "cl.nq.blotter.adaptor.ParseMessageActor";

    ParseMessageActor(caf::actor_config& cfg, caf::actor clientActor, Decoder decoder);

    // The round-robin pool of `routees` parse actors that forward to `clientActor`. The listener
    // tells it every Frame it reads. The caller keeps the returned handle; the pool ends when
    // the handle is released or on stopPool, and must end before the actor system is destroyed.
    static caf::actor createPool(caf::actor_system& system, caf::actor clientActor, std::size_t routees = kRoutees);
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
    // First arena block per byte of the batch's frames (a decoded message takes a few times its
    // encoding), within these bounds.
    static constexpr std::size_t kArenaBytesPerFrameByte = 4;
    static constexpr std::size_t kMinArenaBlock = 1024;
    static constexpr std::size_t kMaxArenaBlock = 256 * 1024;

    // The default decoder's batch path: the batch's messages on one arena.
    static void decodeOnArena(const FrameBatch& batch, DecodedBatch& decoded,
                              const std::shared_ptr<spdlog::logger>& log);

    caf::actor clientActor_;
    bool onArena_;
    Decoder decoder_;
};
