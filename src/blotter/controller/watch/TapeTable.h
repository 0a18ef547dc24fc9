#pragma once

class ColumnFit;
class QTableView;

// What both trade tapes' tables share, on a table already showing its tape's sorted view: the
// id column hidden, fixed rows 22 pixels high, cells drawn as the orders tables draw them,
// every header and value whole (a narrow pane scrolls sideways rather than cut them; the sort
// mark's room only in the sorted column, and the sheets' tighter type for tapes) and live rows
// paced by the frame clock. The fitting is returned for
// a tape's own floors.
ColumnFit* setUpTapeTable(QTableView* table);

// The width a tape's table needs for its "Tiempo", "Precio" and "Cant." columns: each column's
// title with the sort mark, or a typical value in bold (the day style's cells), whichever is
// wider, and the table's frame. 0 without a model.
int tapeLeastWidth(const QTableView* table);

// The width a tape's table needs to show every visible column whole side by side: each title
// (the sort mark only where it shows) or a typical value in bold, whichever is wider, and the
// table's frame. 0 without a model.
int tapeWholeWidth(const QTableView* table);

// The width a tape's table needs to show its time, price, quantity, instrument and broker
// columns whole, by what the columns need rather than what a wide pane gives them, with the
// table's frame and its scroll bar. 0 without a model.
int tapeShownWidth(const QTableView* table);
