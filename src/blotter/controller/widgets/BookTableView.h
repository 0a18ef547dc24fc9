#pragma once

#include <QtWidgets/QTableView>

// A book table. Bottom-aligned, it draws its rows from the bottom edge up, with blank space
// above them, and keeps its last row in sight when rows come or go: the vertical book's offer
// table, whose last row (through a reversing proxy) is the best offer, next to the bids.
class BookTableView : public QTableView {
    Q_OBJECT
public:
    explicit BookTableView(QWidget* parent = nullptr);

    void setBottomAligned(bool on);
    bool isBottomAligned() const { return bottomAligned_; }
    void setModel(QAbstractItemModel* model) override;

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rowsMoved();
    void settle();

    bool bottomAligned_ = false;
    QList<QMetaObject::Connection> modelConnections_;
};
