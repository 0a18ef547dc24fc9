#include "module/protocolbuff/tcp/ParseMessageActor.h"

#include "module/protocolbuff/tcp/ActorMessageTypes.h"
#include "module/protocolbuff/tcp/HeldRefill.h"
#include "marketdata.pb.h"
#include "module/protocolbuff/tcp/InboundStrings.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/SupersedeMarks.h"
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"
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

// The encoding behind a frame's topic id.
std::string_view payloadOf(std::string_view frame) { return frame.empty() ? frame : frame.substr(1); }

// A book refill is kept by its book until a view reads it, which for a book nobody shows can be
// long: on an arena of its own it is kept as decoded, where on the batch's it would be copied out.
bool keptAlone(std::string_view frame) {
    const auto topic = TopicIdentifierHV::ofFrame(frame);
    return topic && topic->value() == TopicIdentifierHV::IncrementalBook;
}

bool isStatistic(std::string_view frame) {
    const auto topic = TopicIdentifierHV::ofFrame(frame);
    return topic && topic->value() == TopicIdentifierHV::Statistic;
}

}  // namespace

ParseMessageActor::ParseMessageActor(caf::actor_config& cfg, caf::actor clientActor, Decoder decoder,
                                     std::shared_ptr<BatchArenas> arenas, Refills refills)
    : HandoffOrderedActor(cfg),
      clientActor_(std::move(clientActor)),
      onArena_(!decoder),
      decoder_(decoder ? std::move(decoder) : Decoder(&defaultDecode)),
      arenas_(arenas ? std::move(arenas) : BatchArenas::create()),
      holdRefills_(refills == Refills::Held) {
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
        MessagePtr message = InboundStrings::admit(decoder_(frame.view()), payloadOf(frame.view()));
        if (!message)
            return;
        DecodedMessage decoded{frame.seq, std::move(message)};
        decoded.serviceState = frame.serviceState;
        caf::anon_send(clientActor_, std::move(decoded));
    });
}

void ParseMessageActor::onBatch(const FrameBatch& batch) noexcept {
    logAndContinue(logger(), "Error al procesar un lote de frames", [&] {
        DecodedBatch decoded;
        decoded.messages.reserve(batch.frames.size());
        // Looked up once per batch: the registry lookup costs more than decoding a small frame.
        const auto log = logger();
        // A refill or statistic a newer one read since has overtaken is not decoded: the newer
        // one replaces it before a display frame could show it. Asked just before its turn.
        std::uint64_t skipped = 0;
        const auto overtaken = [&](const Frame& frame) {
            if (!batch.marks || !batch.marks->overtaken(frame.mark, frame.seq))
                return false;
            ++skipped;
            return true;
        };
        if (onArena_)
            decodeOnArena(batch, overtaken, decoded, log);
        else
            for (const Frame& frame : batch.frames) {
                if (overtaken(frame))
                    continue;
                // One bad frame costs only itself.
                logAndContinue(log, "Error al procesar un frame del lote", [&] {
                    if (MessagePtr message = InboundStrings::admit(decoder_(frame.view()), payloadOf(frame.view()))) {
                        decoded.messages.push_back(DecodedMessage{frame.seq, std::move(message), false, frame.mark});
                        decoded.messages.back().serviceState = frame.serviceState;
                    }
                });
            }
        if (skipped > 0)
            batch.marks->countSkippedUndecoded(skipped);
        decoded.credit = batch.credit;
        decoded.marks = batch.marks;
        if (!decoded.messages.empty()) {
            caf::anon_send(clientActor_, std::move(decoded));
        }
    });
}

void ParseMessageActor::decodeOnArena(const FrameBatch& batch, const std::function<bool(const Frame&)>& skip,
                                      DecodedBatch& decoded, const std::shared_ptr<spdlog::logger>& log) {
    // The batch's messages share one arena: a few blocks to allocate and free per batch instead
    // of every field of every message. Each message holds the arena, so whoever keeps one keeps
    // its arena (the books copy what they keep); a refill gets one of its own (keptAlone). The
    // arena comes from the pool's spares and goes back to them, emptied, once the batch's last
    // message is let go.
    std::shared_ptr<google::protobuf::Arena> arena;
    for (const Frame& frame : batch.frames) {
        if (skip(frame))
            continue;
        logAndContinue(log, "Error al procesar un frame del lote", [&] {
            const std::string_view view = frame.view();
            if (keptAlone(view)) {
                if (holdRefills_)
                    if (auto held = HeldRefill::of(view)) {
                        decoded.messages.push_back(
                            DecodedMessage{frame.seq, nullptr, true, frame.mark, std::move(held)});
                        return;
                    }
                if (auto book = HeldRefill::decode(view))
                    decoded.messages.push_back(DecodedMessage{frame.seq, std::move(book), true, frame.mark});
                return;
            }
            // Its statistic model keeps it until the next one: on an arena of its own, without a copy.
            if (holdRefills_ && isStatistic(view)) {
                if (auto kept = HeldRefill::decodeAlone(view))
                    decoded.messages.push_back(DecodedMessage{frame.seq, std::move(kept), true, frame.mark});
                return;
            }
            if (!arena)
                arena = arenas_->take();
            if (const auto* message = MessageUtilHV::onDeserializeMessage(view, *arena))
                if (auto kept = InboundStrings::admit(MessagePtr(arena, message), payloadOf(view))) {
                    decoded.messages.push_back(DecodedMessage{frame.seq, std::move(kept), false, frame.mark});
                    decoded.messages.back().serviceState = frame.serviceState;
                }
        });
    }
}

caf::actor ParseMessageActor::createPool(caf::actor_system& system, caf::actor clientActor, std::size_t routees,
                                         Refills refills) {
    if (routees == 0)
        routees = 1;
    auto factory = [&system, clientActor = std::move(clientActor), arenas = BatchArenas::create(), refills] {
        return system.spawn<ParseMessageActor>(clientActor, Decoder{}, arenas, refills);
    };
    return caf::actor_pool::make(system.dummy_execution_unit(), routees, factory, caf::actor_pool::round_robin());
}

caf::actor ParseMessageActor::createPool(caf::actor_system& system, caf::actor clientActor, std::size_t routees,
                                         Decoder decoder) {
    if (routees == 0)
        routees = 1;
    // One set of arenas for the routees: what the batches in flight need, not twenty actors' worth.
    auto factory = [&system, clientActor = std::move(clientActor), decoder = std::move(decoder),
                    arenas = BatchArenas::create()] {
        return system.spawn<ParseMessageActor>(clientActor, decoder, arenas);
    };
    auto pool = caf::actor_pool::make(system.dummy_execution_unit(), routees, factory, caf::actor_pool::round_robin());
    return pool;
}

void ParseMessageActor::stopPool(const caf::actor& pool) {
    if (pool)
        caf::anon_send_exit(pool, caf::exit_reason::user_shutdown);
}
