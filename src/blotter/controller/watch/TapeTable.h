#pragma once

class ColumnFit;
class QTableView;

// What both trade tapes' tables share, on a table already showing its tape's sorted view: the
// id column hidden, fixed rows 22 pixels high, cells drawn as the orders tables draw them,
// every header and value whole (a narrow pane scrolls sideways rather than cut them, the time
// at least 90 pixels wide) and live rows paced by the frame clock. The fitting is returned for
// a tape's own floors.
ColumnFit* setUpTapeTable(QTableView* table);
