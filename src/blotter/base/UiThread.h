#pragma once

#include "module/protocolbuff/utils/SanitizerHandoff.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>
#include <type_traits>
#include <utility>

// The hand-over to the UI thread (the application object's thread). Tasks posted from one
// thread run there in the order they were posted; a task whose context object is destroyed
// before it runs is dropped.
class UiThread {
public:
    UiThread() = delete;

    // True on the application's thread, and also when no application ever existed (plain
    // single-threaded use, where there is nowhere else to run). Once the application is gone no
    // thread is the UI thread: what ran there must not run anywhere else.
    static bool isUiThread() {
        const auto* app = QCoreApplication::instance();
        if (app != nullptr) {
            markSeen();
            return QThread::currentThread() == app->thread();
        }
        return !seen().load(std::memory_order_relaxed);
    }

    // Queues fn on the UI thread behind everything already posted, also when called there.
    // Every hand-off of the process goes through here. Without an application fn runs at once
    // if there never was one, and is dropped once it has gone.
    template <typename Fn>
    static void post(QObject* context, Fn&& fn) {
        if (QCoreApplication::instance() == nullptr) {
            if (!seen().load(std::memory_order_relaxed))
                std::forward<Fn>(fn)();
            return;
        }
        markSeen();
        QMetaObject::invokeMethod(context, Handoff<std::decay_t<Fn>>(std::forward<Fn>(fn)), Qt::QueuedConnection);
    }

    // fn wrapped as post() hands it to Qt, for a caller that must queue it itself (one that posts
    // under a lock its task takes, where post()'s run-at-once without an application would
    // deadlock).
    template <typename Fn>
    static auto ordered(Fn&& fn) {
        return Handoff<std::decay_t<Fn>>(std::forward<Fn>(fn));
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
    // Orders a posted task for the thread sanitizer: Qt's event queue synchronises inside a
    // library it cannot see. The task itself is the channel. Qt moves it into its call object,
    // the last write on the posting thread, so each move releases at the new place; whichever
    // thread runs or drops it acquires there first.
    template <typename F>
    struct Handoff {
        explicit Handoff(F&& f) : fn(std::move(f)) { SanitizerHandoff::release(this); }
        explicit Handoff(const F& f) : fn(f) { SanitizerHandoff::release(this); }
        Handoff(Handoff&& other) noexcept(std::is_nothrow_move_constructible_v<F>) : fn(std::move(other.fn)) {
            SanitizerHandoff::release(this);
        }
        Handoff(const Handoff&) = delete;
        Handoff& operator=(const Handoff&) = delete;
        Handoff& operator=(Handoff&&) = delete;
        ~Handoff() { SanitizerHandoff::acquire(this); }
        void operator()() {
            SanitizerHandoff::acquire(this);
            fn();
        }
        F fn;
    };

    // Whether an application was ever seen by this process.
    static std::atomic<bool>& seen() {
        static std::atomic<bool> value{false};
        return value;
    }
    // Every worker passes here many times a second: storing only once keeps the flag's cache line
    // shared, where a store each time took it from every other core (and what sits beside it).
    static void markSeen() {
        if (!seen().load(std::memory_order_relaxed))
            seen().store(true, std::memory_order_relaxed);
    }
};
