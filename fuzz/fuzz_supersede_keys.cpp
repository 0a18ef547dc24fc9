// Three arbitrary book refills or statistics as the link's reader notes them. The key it reads
// from the encoding decides which of them is skipped undecoded, so whenever two frames read the
// same key (and candle) and the terminal's decoder takes both, they must decode to the same
// instrument (and candle time); otherwise a skipped frame was another instrument's newest value.
// The marks must skip exactly the middle frame of one run.
#include "FuzzSupport.h"
#include "marketdata.pb.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/SupersedeMarks.h"
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"

#include <spdlog/sinks/null_sink.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace {

bool inside(std::string_view part, std::string_view frame) {
    return part.empty() || (part.data() >= frame.data() && part.data() + part.size() <= frame.data() + frame.size());
}

// What the decoded message names: the instrument and the candle time, as values.
using Named = std::tuple<std::string, int, std::string, int, int, bool, std::int64_t, std::int32_t>;

std::optional<Named> decodedName(const std::string& frame) {
    const MessagePtr message = MessageUtilHV::onDeserializeMessage(frame);
    if (!message)
        return std::nullopt;
    if (const auto* refill = dynamic_cast<const messages::IncrementalBook*>(message.get()))
        return Named{refill->id(), 0, {}, 0, 0, false, 0, 0};
    if (const auto* s = dynamic_cast<const messages::Statistic*>(message.get())) {
        const bool candle = s->has_ohlcv() && s->ohlcv().has_t();
        return Named{{},
                     s->securityexchange(),
                     s->symbol(),
                     s->settltype(),
                     s->securitytype(),
                     candle,
                     candle ? s->ohlcv().t().seconds() : 0,
                     candle ? s->ohlcv().t().nanos() : 0};
    }
    return std::nullopt;
}

bool sameKey(const SupersedeKey& a, const SupersedeKey& b) {
    return a.topic == b.topic && a.instrument == b.instrument;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto log = LogConfig::get(MessageUtilHV::kLoggerName);
    log->sinks() = {std::make_shared<spdlog::sinks::null_sink_mt>()};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // First byte: each frame's kind (bit i); then two lengths; then the three payloads.
    const std::uint8_t kinds = data[0];
    std::string_view rest = fuzz::bytes(data + 3, size - 3);
    std::array<std::string, 3> frames;
    for (int i = 0; i < 3; ++i) {
        const std::size_t n = i < 2 ? std::min<std::size_t>(data[1 + i], rest.size()) : rest.size();
        const auto topic = (kinds >> i) & 1 ? TopicIdentifierHV::Statistic : TopicIdentifierHV::IncrementalBook;
        frames[i].assign(1, static_cast<char>(TopicIdentifierHV(topic).id()));
        frames[i].append(rest.substr(0, n));
        rest.remove_prefix(n);
    }

    std::array<std::optional<SupersedeKey>, 3> keys;
    std::array<std::optional<Named>, 3> names;
    for (int i = 0; i < 3; ++i) {
        keys[i] = SupersedeKey::of(frames[i]);
        if (keys[i]) {
            for (const auto& part : keys[i]->instrument)
                fuzz::check(inside(part, frames[i]), "a key's part points outside its frame");
            fuzz::check(inside(keys[i]->candle, frames[i]), "a key's candle points outside its frame");
        }
        names[i] = decodedName(frames[i]);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (keys[i] && keys[j] && sameKey(*keys[i], *keys[j]) && names[i] && names[j]) {
                const Named& x = *names[i];
                const Named& y = *names[j];
                fuzz::check(std::get<0>(x) == std::get<0>(y) && std::get<1>(x) == std::get<1>(y) &&
                                std::get<2>(x) == std::get<2>(y) && std::get<3>(x) == std::get<3>(y) &&
                                std::get<4>(x) == std::get<4>(y),
                            "one key read for two instruments");
                if (keys[i]->candle == keys[j]->candle)
                    fuzz::check(std::get<5>(x) == std::get<5>(y) && std::get<6>(x) == std::get<6>(y) &&
                                    std::get<7>(x) == std::get<7>(y),
                                "one candle read for two candle times");
            }

    SupersedeMarks marks;
    std::array<std::uint32_t, 3> mark{};
    for (int i = 0; i < 3; ++i)
        mark[i] = marks.note(frames[i], static_cast<std::uint64_t>(i + 1));
    const auto sameRun = [&](int i, int j) {
        return keys[i] && keys[j] && sameKey(*keys[i], *keys[j]) && keys[i]->candle == keys[j]->candle;
    };
    fuzz::check(!marks.overtaken(mark[0], 1), "the first of a run was skipped");
    fuzz::check(!marks.overtaken(mark[2], 3), "the newest was skipped");
    fuzz::check(marks.overtaken(mark[1], 2) == (sameRun(0, 1) && sameRun(1, 2)),
                "the middle frame of one run is skipped, and nothing else");
    return 0;
}
