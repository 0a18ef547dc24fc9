#pragma once

#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/controller/widgets/LaidOutTexts.h"
#include "blotter/model/market/BookSideModel.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QStyledItemDelegate>

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <optional>
#include <vector>

// Draws the level cells of the single-instrument book tables: the owner highlight (background,
// border, text colour) by the model's side and owner roles, the layout's alignment (centred in
// the horizontal book, right-aligned in the vertical one) and, in the night style, the vertical
// book's numeric font with its padding.
// It remembers the level it drew last at each place of its table: a click takes what the trader
// saw there, not what came since (a book has no hold, and its levels change many times a second).
class BookLevelDelegate : public QStyledItemDelegate, public BookTableView::FillsCells {
    Q_OBJECT
public:
    // Pane: a ten-book window's pane (its own owner rules and colours, text to the left).
    enum class Layout { Vertical, Horizontal, Pane };

    // What paint() draws for one cell.
    struct Look {
        QColor background;  // invalid: the table's own
        QColor border;      // invalid: none
        QColor foreground;
        Qt::Alignment alignment;
        std::optional<QFont> font;  // none: the table's font
        int padding = 2;            // left and right, in pixels
    };

    explicit BookLevelDelegate(Layout layout, QObject* parent = nullptr);

    Layout layout() const { return layout_; }
    // A window that keeps one style whatever the terminal's (the floating book keeps the night
    // sheet) draws its cells in that style; none: the style in use.
    void keepStyle(std::optional<bool> day) { keptDay_ = day; }
    // The look of a cell in the style it is drawn in (the kept one, or Repository::dayMode()).
    Look lookFor(const QModelIndex& index) const;
    Look lookFor(const QModelIndex& index, bool day) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The level whose values this delegate drew last at `at` (viewport coordinates) of `table`;
    // null when none was drawn there since the table took its model, scrolled, or its rows' area
    // moved or changed size: nothing of it is on screen for sure. What is drawn stays on screen
    // until it is drawn over, whatever the model did meanwhile.
    BookSideModel::Row paintedLevel(const QAbstractItemView* table, const QPoint& at) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remember(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void watch(const QWidget* table) const;
    void forgetPainted() const;

    // The opaque colour under a cell drawn with this look: its own, or the book table's behind
    // it; invalid when the cell shows something else through.
    static QColor solidBackground(const Look& look, const QStyleOptionViewItem& option);
    // Fills a cell drawn in place with what the book table would have shown under it.
    static void fillUnder(QPainter* painter, const QStyleOptionViewItem& option);

    Layout layout_;
    std::optional<bool> keptDay_;
    mutable LaidOutTexts laidOut_;
    // The rows drawn on the table's viewport, by their place: the level drawn there last.
    struct Drawn {
        int top = 0;
        int bottom = 0;  // past the row
        BookSideModel::Row level;
    };
    mutable std::vector<Drawn> painted_;
    mutable QPointer<const QAbstractItemModel> paintedModel_;
    mutable QPointer<const QWidget> paintedTable_;
    mutable QPointer<QObject> paintedViewport_;
    mutable QMetaObject::Connection scrolled_;
};
