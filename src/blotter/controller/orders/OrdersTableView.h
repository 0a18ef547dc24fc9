#pragma once

#include <QtWidgets/QTableView>

#include <vector>

// The orders tables' view. A sort or a filter change relays the whole view out; placing the
// headers and scroll bars again repaints the whole table with its scroll bars even when
// nothing moved. This view places them only when something that decides their places changed
// (rows, columns and their sizes, the viewport's size), so a change repaints just the rows;
// when only the number of rows changed, only the vertical range and the rows' offset move.
// It tells the trader's choice of a row (a press or a key it handles) from the program's and the
// model's own moves of the selection.
class OrdersTableView : public QTableView {
    Q_OBJECT
public:
    explicit OrdersTableView(QWidget* parent = nullptr);

    // Whether the view is handling the trader's press or key now: a selection that changes
    // meanwhile is the trader's choice.
    bool choosing() const { return choosing_ > 0; }

protected:
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Placement {
        int rows = -1;
        int rowLength = -1;
        int hiddenRows = -1;
        int rowSize = -1;
        std::vector<int> columnWidths;  // 0: hidden
        QSize size;
        QSize viewport;
        int headerHeight = -1;
        int headerWidth = -1;
        bool operator==(const Placement&) const = default;
    };
    Placement placement() const;
    bool onlyRowCountChanged(const Placement& now) const;
    void placeRows(const Placement& now);

    Placement placed_;
    int choosing_ = 0;
};
