#pragma once

#include "blotter/base/FrameTick.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

// Runs the work the UI thread has handed itself: posted events and tasks, zero-time timers,
// deferred deletes and the frame tick's pending requests, with what each of them posts in
// turn, `rounds` hand-offs deep. A test calls it where the screen must have finished reacting
// to what the test or a handled message did, instead of waiting a fixed time.
inline void settleUi(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (FrameTick::hasPendingForTests())
            FrameTick::tick();
    }
}
