#pragma once

#include <atomic>

// Whether anything listens to a model's signals, kept so that Qt (which takes its signal lock to
// answer) is asked again only after a connection came or went. Any thread marks a change: the
// model's connectNotify, and its disconnectNotify, which may run with that lock held and so only
// marks. The model's own thread asks again at its next look.
class FollowerMark {
public:
    // Any thread: a connection came or went.
    void changed() { changed_.store(true); }
    // Any thread: whether one came or went since the last look.
    bool changedSinceLook() const { return changed_.load(); }
    // Any thread: true from a connection until the model's thread finds none left.
    bool mayBeFollowed() const { return changed_.load() || followed_.load(); }
    // Any thread: the answer of the last look.
    bool followed() const { return followed_.load(); }
    // The model's thread: `ask()` asks Qt again if a connection came or went; the answer.
    template <typename Ask>
    bool look(const Ask& ask) {
        if (changed_.exchange(false))
            followed_.store(ask());
        return followed_.load();
    }

private:
    std::atomic<bool> changed_{true};
    std::atomic<bool> followed_{false};
};
