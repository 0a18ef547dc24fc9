#pragma once

#include <QtCore/QPersistentModelIndex>
#include <QtWidgets/QTableView>

class QPainter;
class QRegion;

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
    // One column keeps the width of `text` in the table's bold (a book's longest price) or of
    // its header, whichever is wider, in any font the style gives; the other shown columns share
    // the rest. The table's least width holds them all, so a layout never squeezes a price.
    void setFittedColumn(int column, const QString& text);
    QSize minimumSizeHint() const override;
    // Tests: every book table draws its cells through the base class, to compare the two.
    static void drawCellsThroughTheBaseForTests(bool on);

protected:
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws the cells under `region` as the base class does, with the painter given (the base
    // opens one of its own and copies the whole style option for every cell); false, drawing
    // nothing, for a table it does not draw alike (alternating rows, right to left). A book
    // table spans no cells.
    bool paintCells(QPainter& painter, const QRegion& region);
    void rowsMoved();
    void settle();
    void fitColumns();
    int fittedWidth() const;

    bool bottomAligned_ = false;
    // The grid is drawn once over each paint's area, with the cells' painter.
    bool ownGrid_ = false;
    // The cell under the pointer, as the base class tracks it for the hover state.
    QPersistentModelIndex hover_;
    int fittedColumn_ = -1;
    QString fittedText_;
    QList<QMetaObject::Connection> modelConnections_;
};
