/*
 * Captures log lines, fills protobuf messages by reflection and gathers what an actor is sent, so
 * that a test can assert on all three. A `LogCapture` hangs one shared sink on several loggers,
 * and its readers take the sink's own mutex. `collector` runs on an actor thread and hands what
 * arrives to a shared `Received`; the test thread blocks in `waitFor` and then reads copies.
 * `fillSample` needs only a message's descriptor, so it serves generated types without code for
 * each.
 */
#pragma once
// Helpers shared by the codec and parse actor tests: a log capture, a message filler and an
// actor that collects what the parse actors tell.

#include "module/protocolbuff/tcp/DecodedMessage.h"

#include "support/LogSinks.h"
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <caf/event_based_actor.hpp>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace codectest {

// Records what the named loggers write while it lives. Attach and detach only while no other
// thread logs through them (before an actor system starts, after it ends).
class LogCapture {
public:
    // Owns its strings, because a spdlog message only points at text that may be gone once the log
    // call returns.
    struct Line {
        spdlog::level::level_enum level;
        std::string logger;
        std::string text;
    };

    explicit LogCapture(std::vector<std::string> names) : sink_(std::make_shared<Sink>()) {
        for (const auto& n : names) {
            auto log = LogConfig::get(n);
            logsinks::add(log, sink_);
            // The pointers are kept so that the destructor detaches the sink from these same
            // logger objects, without a second lookup by name.
            loggers_.push_back(log);
        }
    }
    ~LogCapture() {
        for (auto& log : loggers_)
            logsinks::remove(log, sink_);
    }
    // A copy would share the sink, and the first of the two to be destroyed would detach it from
    // loggers the other still listens to.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy taken under the lock, so the caller can walk it while other threads go on
    // logging.
    std::vector<Line> lines() const {
        std::lock_guard lock(sink_->mutex_);
        return sink_->lines;
    }
    // With the default empty `part` the level alone decides, since an empty string is found at
    // position 0 of any text.
    std::size_t count(spdlog::level::level_enum level, const std::string& part = "") const {
        auto all = lines();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Line& l) {
            return l.level == level && l.text.find(part) != std::string::npos;
        }));
    }
    bool anyContains(const std::string& part) const {
        auto all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const Line& l) { return l.text.find(part) != std::string::npos; });
    }
    void clear() {
        std::lock_guard lock(sink_->mutex_);
        sink_->lines.clear();
    }

private:
    // `base_sink` locks `mutex_` before it calls `sink_it_`. The using-declaration makes that
    // mutex public here, so `lines()` and `clear()` guard the vector with the lock the writers
    // hold.
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::vector<Line> lines;
        using spdlog::sinks::base_sink<std::mutex>::mutex_;

    protected:
        // Runs with `mutex_` already held; locking it again here would deadlock. The payload is
        // the bare message, without the pattern's time or level.
        void sink_it_(const spdlog::details::log_msg& msg) override {
            lines.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                             std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_;
    std::vector<std::shared_ptr<spdlog::logger>> loggers_;
};

// Sets every field of a message to a value other than its default, nested messages to a few
// levels, two elements per repeated field, and adds one unknown field at the top.
inline void fillSample(google::protobuf::Message& m, int depth = 0) {
    using google::protobuf::FieldDescriptor;
    const auto* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        const int copies = f->is_repeated() ? 2 : 1;
        for (int k = 0; k < copies; ++k) {
            // Varies signed numbers, floating-point values and strings by position and element, so
            // swapped fields or elements show up. A repeated int32 at index 4 gets -5 and then -6.
            const int n = i + k + 1;
            switch (f->cpp_type()) {
            case FieldDescriptor::CPPTYPE_INT32:
                f->is_repeated() ? r->AddInt32(&m, f, -n) : r->SetInt32(&m, f, -n);
                break;
            case FieldDescriptor::CPPTYPE_INT64:
                // Too large for 32 bits even when `n` is 1, so a path that narrows to int32
                // changes the value.
                f->is_repeated() ? r->AddInt64(&m, f, -1234567890123LL * n) : r->SetInt64(&m, f, -1234567890123LL * n);
                break;
            case FieldDescriptor::CPPTYPE_UINT32:
                // Above the int32 maximum of 2147483647, so treating the field as signed would
                // turn it negative. The uint64 value below likewise exceeds the int64 maximum.
                f->is_repeated() ? r->AddUInt32(&m, f, 4000000000u) : r->SetUInt32(&m, f, 4000000000u);
                break;
            case FieldDescriptor::CPPTYPE_UINT64:
                f->is_repeated() ? r->AddUInt64(&m, f, 18000000000000000000ull)
                                 : r->SetUInt64(&m, f, 18000000000000000000ull);
                break;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                // The fraction .5625 is 9/16, exact in binary, so equality checks need no
                // tolerance. Single fields are negative and repeated ones positive, which covers
                // both signs; the float case does the same.
                f->is_repeated() ? r->AddDouble(&m, f, 1234.5625 * n) : r->SetDouble(&m, f, -1234.5625 * n);
                break;
            case FieldDescriptor::CPPTYPE_FLOAT:
                f->is_repeated() ? r->AddFloat(&m, f, 2.5f * n) : r->SetFloat(&m, f, -2.5f * n);
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                f->is_repeated() ? r->AddBool(&m, f, true) : r->SetBool(&m, f, true);
                break;
            case FieldDescriptor::CPPTYPE_ENUM: {
                const auto* e = f->enum_type();
                // Takes the last declared value: in proto3 the first one is zero, the default, and
                // a field left at it is not written to the wire.
                const int number = e->value(e->value_count() - 1)->number();
                f->is_repeated() ? r->AddEnumValue(&m, f, number) : r->SetEnumValue(&m, f, number);
                break;
            }
            case FieldDescriptor::CPPTYPE_STRING: {
                // The ñ takes two bytes in UTF-8, so code that confuses characters with bytes gets
                // the length wrong. A field `id` at index 0 becomes "id-ñ-1".
                const std::string v = f->name() + "-ñ-" + std::to_string(n);
                f->is_repeated() ? r->AddString(&m, f, v) : r->SetString(&m, f, v);
                break;
            }
            case FieldDescriptor::CPPTYPE_MESSAGE:
                // Stops the recursion for types that contain themselves. The top message is depth
                // 0 and messages down to depth 3 are filled; message fields of those at depth 3
                // stay unset.
                if (depth < 3)
                    fillSample(f->is_repeated() ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), depth + 1);
                break;
            }
        }
    }
    // Nested messages pass through this same function, so without the check they would get the
    // unknown field too.
    if (depth == 0)
        r->MutableUnknownFields(&m)->AddVarint(1999, 42);
}

// What a collector actor received, readable from the test thread.
class Received {
public:
    // The lock is released before the notify, so the woken thread does not run straight into a
    // mutex still held here.
    void add(DecodedMessage m) {
        {
            std::lock_guard lock(mutex_);
            decoded_.push_back(std::move(m));
        }
        cv_.notify_all();
    }
    void add(MessagePtr m) {
        {
            std::lock_guard lock(mutex_);
            bare_.push_back(std::move(m));
        }
        cv_.notify_all();
    }
    // Waits until `n` messages have arrived; false if they did not within a generous deadline
    // (a hang guard, not a timing check).
    bool waitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        // Counts both kinds together, and the predicate is checked before sleeping, so messages
        // that came before the call are not missed.
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return decoded_.size() + bare_.size() >= n; });
    }
    std::vector<DecodedMessage> decoded() const {
        std::lock_guard lock(mutex_);
        return decoded_;
    }
    // What arrived, no longer held here.
    std::vector<DecodedMessage> takeDecoded() {
        // Leaves the list empty, which also lowers what `waitFor` counts: after taking three
        // messages, `waitFor(4)` needs four held again, not one more.
        std::lock_guard lock(mutex_);
        return std::exchange(decoded_, {});
    }
    // Messages that came with a sender (the parse actors tell with none).
    std::size_t withSender() const {
        std::lock_guard lock(mutex_);
        return withSender_;
    }
    void noteSender(bool present) {
        std::lock_guard lock(mutex_);
        withSender_ += present ? 1 : 0;
    }
    std::vector<MessagePtr> bare() const {
        std::lock_guard lock(mutex_);
        return bare_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<DecodedMessage> decoded_;
    std::vector<MessagePtr> bare_;
    std::size_t withSender_ = 0;
};

// The handlers share ownership of `into`, so the results stay valid whichever of the test and the
// actor ends first.
inline caf::behavior collector(HandoffOrderedActor* self, std::shared_ptr<Received> into) {
    return {
        [self, into](const DecodedMessage& m) {
            // Noted before `add`, as `add` is what wakes the test: once `waitFor` returns, the
            // sender of a counted message has been recorded too.
            into->noteSender(self->current_sender() != nullptr);
            into->add(m);
        },
        [self, into](const MessagePtr& m) {
            into->noteSender(self->current_sender() != nullptr);
            into->add(m);
        },
        [self, into](const DecodedBatch& b) {
            // The sender belongs to the batch, so a batch of five adds at most one to
            // `withSender()` but five to what `waitFor` counts.
            into->noteSender(self->current_sender() != nullptr);
            for (const auto& m : b.messages)
                into->add(m);
        },
    };
}

}  // namespace codectest
