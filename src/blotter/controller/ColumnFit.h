#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

class QTableView;

// Keeps each visible column of a table at least as wide as its header and the widest value it
// has shown, and spreads the room left over the columns, so the table fills its width and
// scrolls sideways only when its texts would not fit. Widths only grow while the rows stay;
// a reset of the model or a new model starts again. UI thread only; owned by the table.
class ColumnFit : public QObject {
    Q_OBJECT
public:
    static ColumnFit* install(QTableView* table);

    // The widths now needed by the columns (0 for hidden ones).
    const QList<int>& needed() const { return needed_; }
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

    QPointer<QTableView> table_;
    QList<int> needed_;
    QList<QMetaObject::Connection> modelConnections_;
    bool pending_ = false;
    bool fitting_ = false;
};
