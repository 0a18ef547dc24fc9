#include "module/protocolbuff/tcp/ParseMessageActor.h"

#include "module/protocolbuff/tcp/ActorMessageTypes.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <caf/actor_pool.hpp>
#include <caf/send.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

std::shared_ptr<spdlog::logger> logger() { return LogConfig::get(ParseMessageActor::kLoggerName); }

MessagePtr defaultDecode(std::string_view frame) { return MessageUtilHV::onDeserializeMessage(frame); }

}  // namespace

ParseMessageActor::ParseMessageActor(caf::actor_config& cfg, caf::actor clientActor, Decoder decoder)
    : HandoffOrderedActor(cfg),
      clientActor_(std::move(clientActor)),
      onArena_(!decoder),
      decoder_(decoder ? std::move(decoder) : Decoder(&defaultDecode)) {
    // Messages other than frames are dropped with a trace instead of the runtime's print.
    set_default_handler([](caf::scheduled_actor*, caf::message_view& x) -> caf::result<caf::message> {
        BLOG_WARN(logger(), "Mensaje no manejado por el actor de parseo: ({})", ActorMessageTypes::describe(x));
        return caf::sec::unexpected_message;
    });
    // Last resort only: every handler catches what it throws, since CAF ends an actor whose
    // handler lets an exception out.
    set_exception_handler([](caf::scheduled_actor*, std::exception_ptr& eptr) -> caf::error {
        try {
            if (eptr)
                std::rethrow_exception(eptr);
        } catch (const std::exception& e) {
            BLOG_ERROR(logger(), "Excepcion no controlada en el actor de parseo: {}", e.what());
        } catch (...) {
            BLOG_ERROR(logger(), "Excepcion no controlada en el actor de parseo");
        }
        return caf::sec::runtime_error;
    });
}

caf::behavior ParseMessageActor::make_behavior() {
    return {
        [this](const Frame& frame) { onByteBuffer(frame); },
        [this](const FrameBatch& batch) { onBatch(batch); },
    };
}

void ParseMessageActor::onByteBuffer(const Frame& frame) noexcept {
    // The frame's number in the log without an allocation that could throw here.
    char where[64];
    const auto end = fmt::format_to_n(where, sizeof where, "Error al procesar el frame {}", frame.seq);
    logAndContinue(logger(), std::string_view(where, end.out - where), [&] {
        MessagePtr message = decoder_(frame.view());
        if (!message)
            return;
        caf::anon_send(clientActor_, DecodedMessage{frame.seq, std::move(message)});
    });
}

void ParseMessageActor::onBatch(const FrameBatch& batch) noexcept {
    logAndContinue(logger(), "Error al procesar un lote de frames", [&] {
        DecodedBatch decoded;
        decoded.messages.reserve(batch.frames.size());
        // Looked up once per batch: the registry lookup costs more than decoding a small frame.
        const auto log = logger();
        if (onArena_)
            decodeOnArena(batch, decoded, log);
        else
            for (const Frame& frame : batch.frames) {
                // One bad frame costs only itself.
                logAndContinue(log, "Error al procesar un frame del lote", [&] {
                    if (MessagePtr message = decoder_(frame.view()))
                        decoded.messages.push_back(DecodedMessage{frame.seq, std::move(message)});
                });
            }
        decoded.credit = batch.credit;
        if (!decoded.messages.empty()) {
            caf::anon_send(clientActor_, std::move(decoded));
        }
    });
}

void ParseMessageActor::decodeOnArena(const FrameBatch& batch, DecodedBatch& decoded,
                                      const std::shared_ptr<spdlog::logger>& log) {
    // The batch's messages share one arena: a few blocks to allocate and free per batch instead
    // of every field of every message. Each message holds the arena, so whoever keeps one keeps
    // its arena (the books copy what they keep).
    std::size_t bytes = 0;
    for (const Frame& frame : batch.frames)
        bytes += frame.view().size();
    google::protobuf::ArenaOptions options;
    options.start_block_size = std::clamp<std::size_t>(bytes * kArenaBytesPerFrameByte, kMinArenaBlock, kMaxArenaBlock);
    options.max_block_size = kMaxArenaBlock;
    auto arena = std::make_shared<google::protobuf::Arena>(options);
    for (const Frame& frame : batch.frames) {
        logAndContinue(log, "Error al procesar un frame del lote", [&] {
            if (const auto* message = MessageUtilHV::onDeserializeMessage(frame.view(), *arena))
                decoded.messages.push_back(DecodedMessage{frame.seq, MessagePtr(arena, message)});
        });
    }
}

caf::actor ParseMessageActor::createPool(caf::actor_system& system, caf::actor clientActor, std::size_t routees) {
    return createPool(system, std::move(clientActor), routees, Decoder{});
}

caf::actor ParseMessageActor::createPool(caf::actor_system& system, caf::actor clientActor, std::size_t routees,
                                         Decoder decoder) {
    if (routees == 0)
        routees = 1;
    auto factory = [&system, clientActor = std::move(clientActor), decoder = std::move(decoder)] {
        return system.spawn<ParseMessageActor>(clientActor, decoder);
    };
    auto pool = caf::actor_pool::make(system.dummy_execution_unit(), routees, factory, caf::actor_pool::round_robin());
    return pool;
}

void ParseMessageActor::stopPool(const caf::actor& pool) {
    if (pool)
        caf::anon_send_exit(pool, caf::exit_reason::user_shutdown);
}
