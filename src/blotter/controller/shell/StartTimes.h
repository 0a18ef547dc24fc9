#pragma once

class QWidget;

// The two waits of the start as the user sees them, written to the log once each: from the
// process's start to the login window on screen, and from "Ingresar" to the first rows of a
// watch list on screen. "On screen" is the end of the turn of the loop that painted it, so the
// paint and its flush to the display count. UI thread only.
namespace StartTimes {
// Times the first paint of the login view.
void watchLogin(QWidget* loginRoot);
// "Ingresar" (or Enter) started an attempt: the watch list is timed from the last one, for
// at most this many paints of any widget (a list shows within the first hundred or so).
constexpr int kMostPaintsWatched = 20'000;
void loginPressed();
// A step on the way from "Ingresar" to the rows, logged with its offset from it while the rows
// are not yet on screen (the split of that wait); nothing otherwise.
void step(const char* what);
// Times both again, as a fresh run does (tests).
void resetForTests();
// Whether every paint of the application is still looked at.
bool watchingEveryPaintForTests();
}  // namespace StartTimes
