#pragma once

class QTableView;

// The terminal's cell texts are Latin: drawing and measuring them without complex-script
// shaping makes a repaint of a busy table several times cheaper (scripts that need shaping
// are still shaped). Sets the strategy on the table's font and its column header's.
void drawCellsWithoutShaping(QTableView* table);
