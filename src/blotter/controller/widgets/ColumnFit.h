#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

class QTableView;
class QWidget;

// Keeps each visible column of a table at least as wide as its header and the widest value it
// has shown, and spreads the room left over the columns, so the table fills its width and
// scrolls sideways only when its texts would not fit. Widths only grow while the rows stay;
// a reset of the model or a new model starts again. Live tables change many cells a second:
// the rows on screen are measured (a hidden table waits until it is shown), and a cell whose
// text and font were measured before is not measured again. UI thread only; owned by the table.
class ColumnFit : public QObject {
    Q_OBJECT
public:
    static ColumnFit* install(QTableView* table);
    static constexpr int kChangeRefitMs = 1000;

    // The widths now needed by the columns (0 for hidden ones).
    const QList<int>& needed() const { return needed_; }
    // A width a column keeps at least (0: none), e.g. one the user gave it.
    void setFloor(int column, int width);
    int floor(int column) const { return floors_.value(column, 0); }
    // True while the fitting itself is resizing columns.
    bool fitting() const { return fitting_; }
    // Measures what is shown now and sets the widths.
    void refit();

    // Each column's width: its need, plus an even share of what total leaves (the last columns
    // take the remainder); the needs alone when they do not fit.
    static QList<int> share(const QList<int>& needed, int total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ColumnFit(QTableView* table);
    void watchModel();
    void restart();
    void schedule();
    void scheduleSoon();
    // The widest cell of the column among the rows on screen (as QTableView::sizeHintForColumn).
    int contentWidth(int column);

    QPointer<QTableView> table_;
    QPointer<QWidget> viewport_;
    QList<int> needed_;
    QList<int> floors_;
    QList<QHash<QString, int>> measured_;  // per column: text (and font) -> width
    QList<QMetaObject::Connection> modelConnections_;
    QTimer changeTimer_;
    bool pending_ = false;
    bool fitting_ = false;
};
