#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

// The open screens of one kind, in the order they registered. A screen adds itself when it
// opens and removes itself before it is destroyed (both on the UI thread); the client actor's
// UI-thread tasks walk a copy, so a screen may unregister while the list is walked.
template <typename Screen>
class ScreenList {
public:
    void add(Screen* screen) {
        std::lock_guard lock(mutex_);
        if (screen && std::find(screens_.begin(), screens_.end(), screen) == screens_.end())
            screens_.push_back(screen);
    }
    void remove(Screen* screen) {
        std::lock_guard lock(mutex_);
        screens_.erase(std::remove(screens_.begin(), screens_.end(), screen), screens_.end());
    }
    std::vector<Screen*> snapshot() const {
        std::lock_guard lock(mutex_);
        return screens_;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return screens_.empty();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        screens_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Screen*> screens_;
};
