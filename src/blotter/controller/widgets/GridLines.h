#pragma once

#include <QtGui/QColor>

class QPainter;
class QRect;
class QTableView;

// A live table draws its grid once per paint, as one-pixel fills over the painted area. The view
// strokes every grid line again for each rectangle of the region it repaints, and a live table
// repaints its changed cells as many rectangles, many times a second. Only for a table with the
// usual solid grid, left to right (any other keeps the view's own); the lines fall where the
// view puts them, in the colour the style gives. Install it before any other event filter on
// the table's viewport: it paints the viewport itself and ends the paint event there.
void drawGridOnce(QTableView* table);
// Whether the table's grid can be drawn that way: the usual solid grid, left to right.
bool drawsGridOnce(const QTableView& table);

// What the style gives a table's grid: the lines' colour and whether a table without headers
// takes its top and left edges.
struct GridLook {
    QColor color;
    bool edges = false;
};
GridLook gridLookOf(const QTableView& table);

// The grid lines of `table` over `area` (viewport coordinates), as the view places them.
void paintGridLines(const QTableView& table, QPainter& painter, const QRect& area);
void paintGridLines(const QTableView& table, QPainter& painter, const QRect& area, const GridLook& look);
