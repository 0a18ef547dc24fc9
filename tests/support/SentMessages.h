#pragma once

#include "blotter/Repository.h"

#include <google/protobuf/message.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Records what the terminal sends instead of sending it, from any thread, while it lives.
// `linkUp = false` makes each send fail as a dropped link would.
class SentMessages {
public:
    SentMessages() {
        Repository::setSenderForTests([this](const google::protobuf::Message& m) {
            if (!linkUp)
                return false;
            std::shared_ptr<google::protobuf::Message> copy(m.New());
            copy->CopyFrom(m);
            std::lock_guard lock(mutex_);
            sent_.push_back(std::move(copy));
            return true;
        });
    }
    ~SentMessages() { Repository::setSenderForTests(nullptr); }
    SentMessages(const SentMessages&) = delete;
    SentMessages& operator=(const SentMessages&) = delete;

    std::atomic<bool> linkUp{true};

    std::vector<std::shared_ptr<google::protobuf::Message>> all() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Copies of the sent messages of type T, in order.
    template <typename T>
    std::vector<T> of() const {
        std::vector<T> out;
        std::lock_guard lock(mutex_);
        for (const auto& m : sent_)
            if (const auto* t = dynamic_cast<const T*>(m.get()))
                out.push_back(*t);
        return out;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return sent_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<google::protobuf::Message>> sent_;
};
