#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>
#include <cstdint>
#include <utility>

// The hand-over to the UI thread (the application object's thread). Tasks posted from one
// thread run there in the order they were posted; a task whose context object is destroyed
// before it runs is dropped.
class UiThread {
public:
    UiThread() = delete;

    // True on the application's thread, and also when no application exists (plain
    // single-threaded use, where there is nowhere else to run).
    static bool isUiThread() {
        const auto* app = QCoreApplication::instance();
        return app == nullptr || QThread::currentThread() == app->thread();
    }

    // Queues fn on the UI thread behind everything already posted, also when called there.
    // Every hand-off of the process goes through here.
    template <typename Fn>
    static void post(QObject* context, Fn&& fn) {
        if (QCoreApplication::instance() == nullptr) {
            std::forward<Fn>(fn)();
            return;
        }
        // Orders the hand-off for the thread sanitizer: Qt's event queue synchronises inside a
        // library it cannot see.
        handoff().fetch_add(1, std::memory_order_release);
        QMetaObject::invokeMethod(
            context,
            [fn = std::forward<Fn>(fn)]() mutable {
                (void)handoff().load(std::memory_order_acquire);
                fn();
            },
            Qt::QueuedConnection);
    }

    // Runs fn at once on the UI thread, else posts it there.
    template <typename Fn>
    static void run(QObject* context, Fn&& fn) {
        if (isUiThread())
            std::forward<Fn>(fn)();
        else
            post(context, std::forward<Fn>(fn));
    }

    // Gives an object created on another thread to the UI thread (call right after creating
    // it, on the creating thread; the object must have no parent).
    static void adopt(QObject* object) {
        const auto* app = QCoreApplication::instance();
        if (app != nullptr && object->thread() != app->thread())
            object->moveToThread(app->thread());
    }

private:
    static std::atomic<std::uint64_t>& handoff() {
        static std::atomic<std::uint64_t> counter{0};
        return counter;
    }
};
