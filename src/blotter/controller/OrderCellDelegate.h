#pragma once

#include <QtGui/QFont>
#include <QtGui/QStaticText>
#include <QtWidgets/QStyledItemDelegate>

#include <QtCore/QHash>

// Draws the orders tables' cells as the item style does (selection, focus frame, the model's
// text colour and alignment, elided text) without laying the text out on every repaint: each
// text is laid out once and drawn from its cached glyph positions afterwards. A table of
// thousands of rows repaints within a display frame this way.
class OrderCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Texts kept laid out; more than this and the cache starts again (a screen shows far fewer).
    static constexpr int kMaxCachedTexts = 8192;

    explicit OrderCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int cachedTexts() const { return static_cast<int>(laidOut_.size()); }

private:
    const QStaticText& laidOut(const QString& text, const QFont& font) const;

    mutable QHash<QString, QStaticText> laidOut_;
    mutable QFont cacheFont_;
};
