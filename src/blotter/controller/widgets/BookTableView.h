#pragma once

#include "blotter/controller/widgets/GridLines.h"

#include <QtWidgets/QTableView>

#include <optional>

// A book table. Bottom-aligned, it draws its rows from the bottom edge up, with blank space
// above them, and keeps its last row in sight when rows come or go: the vertical book's offer
// table, whose last row (through a reversing proxy) is the best offer, next to the bids.
// It takes no spans: with a delegate that fills its cells, it draws them one by one itself.
class BookTableView : public QTableView {
    Q_OBJECT
public:
    // A delegate that paints the whole of every cell it is given, its background included. With
    // one for every column, the table fills only what lies outside its cells (filling under
    // them too would write each repainted pixel twice), and gives each cell its selection, focus
    // and enabled state, not the pointer's hover.
    class FillsCells {
    public:
        virtual ~FillsCells() = default;
    };

    explicit BookTableView(QWidget* parent = nullptr);

    // What the rows' area shows where no cell paints its own background.
    const QBrush& rowsBackground() const { return palette().brush(QPalette::Active, backgroundRole()); }

    void setBottomAligned(bool on);
    bool isBottomAligned() const { return bottomAligned_; }
    void setModel(QAbstractItemModel* model) override;
    // One column keeps the width of `text` in the table's bold (a book's longest price) or of
    // its header, whichever is wider, in any font the style gives; the other shown columns share
    // the rest. The table's least width holds them all, so a layout never squeezes a price.
    void setFittedColumn(int column, const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void updateGeometries() override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rowsMoved();
    void settle();
    void fitColumns();
    int fittedWidth() const;
    bool cellsFillThemselves(bool grid) const;
    // The style's grid, asked again after a change to the table's style, palette, font,
    // enabled or active state, or focus (not its hover).
    const GridLook& gridLook() const;
    void paintCells(QPainter& painter, const QRegion& region, const QRect& cells);

    bool ownGrid_ = false;
    mutable std::optional<GridLook> gridLook_;
    bool bottomAligned_ = false;
    int fittedColumn_ = -1;
    QString fittedText_;
    QList<QMetaObject::Connection> modelConnections_;
};
