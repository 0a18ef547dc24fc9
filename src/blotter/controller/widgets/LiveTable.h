#pragma once

class QObject;
class QTableView;

// Runs now the object's timers due at the next turn of the event loop (interval zero): what an
// item view leaves for later when its rows or columns change (its layout, the resized columns'
// geometry and repaint).
void runIdleTimers(QObject* object);

// Settles now what a table leaves for the next turns of the event loop when rows come or go:
// its layout, the scroll bars shown or hidden by a queued call, its children laid out again,
// the stretched columns resized and their repaint. Done in the tick, its repaint is the only one.
void settleTable(QTableView* table);

// A live table whose rows come in a display-frame tick (a tape). When rows come or go, its
// layout and scroll bars are settled at once, so the tick's repaint is its only one (the base
// would lay the view out on the next turn of the event loop and paint it a second time); its
// scroll bars repaint only when their handle moves; and its paints are reported to the frame
// clock, which gives up its next place when a paint ran past its frame. Watches the table's
// model as set now.
void paceLiveTable(QTableView* table);
