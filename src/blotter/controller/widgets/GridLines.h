#pragma once

class QPainter;
class QRect;
class QTableView;

// A live table draws its grid once per paint, as one-pixel fills over the painted area. The view
// strokes every grid line again for each rectangle of the region it repaints, and a live table
// repaints its changed cells as many rectangles, many times a second. Only for a table with the
// usual solid grid, left to right (any other keeps the view's own); the lines fall where the
// view puts them, in the colour the style gives. Install it before any other event filter on
// the table's viewport: it paints the viewport itself and ends the paint event there.
// Whether it was installed.
bool drawGridOnce(QTableView* table);

// The grid lines of `table` over `area` (viewport coordinates), as the view places them.
void paintGridLines(const QTableView& table, QPainter& painter, const QRect& area);
