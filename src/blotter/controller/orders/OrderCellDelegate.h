#pragma once

#include "blotter/controller/widgets/LaidOutTexts.h"

#include <QtWidgets/QStyledItemDelegate>

// Draws a live or large table's cells as the item style does (selection, focus frame, the
// model's background, text colour, font and alignment, elided text) without laying the text out
// on every repaint: each text is laid out once and drawn from its cached glyph positions
// afterwards. The orders tables of thousands of rows and the tapes and watch lists under a
// burst repaint within a display frame this way.
class OrderCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit OrderCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int cachedTexts() const { return laidOut_.size(); }

protected:
    // What a cell drawn another way changes: the fill of an unselected cell and the text colour.
    struct Look {
        QBrush background;
        QColor text;
    };
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const Look* look) const;

private:
    mutable LaidOutTexts laidOut_;
};
