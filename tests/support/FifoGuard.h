#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// FIFOs laid where files are expected, and a guard that runs code which must not wait on them.
// Should the code block in an open of one, the guard opens the other end after a generous
// while, so the test ends with a failure instead of hanging; run() says whether it had to.
class FifoGuard {
public:
    // Makes a FIFO at each path (its folder made too); false when one could not be made.
    static bool lay(const std::vector<std::filesystem::path>& paths) {
        for (const auto& p : paths) {
            std::error_code ec;
            std::filesystem::create_directories(p.parent_path(), ec);
            std::filesystem::remove(p, ec);
            if (::mkfifo(p.c_str(), 0600) != 0)
                return false;
        }
        return true;
    }

    // Runs `code` on this thread; true when it blocked on one of `paths` and had to be freed.
    static bool run(const std::vector<std::filesystem::path>& paths, const std::function<void()>& code) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false, freed = false;
        std::thread watchdog([&] {
            std::unique_lock lock(m);
            if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
                return;
            freed = true;
            lock.unlock();
            // Both ends, until the code returns: a reader waiting in open() gets its end-of-file.
            for (;;) {
                for (const auto& p : paths) {
                    for (int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
                        const int fd = ::open(p.c_str(), flags);
                        if (fd >= 0)
                            ::close(fd);
                    }
                }
                std::unique_lock again(m);
                if (cv.wait_for(again, std::chrono::milliseconds(100), [&] { return done; }))
                    return;
            }
        });
        code();
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_all();
        watchdog.join();
        return freed;
    }
};
