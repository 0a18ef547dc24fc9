#pragma once

#include "blotter/controller/book/BookLevelDelegate.h"
#include "blotter/model/market/BookSideModel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class BookTableView;
class BookVO;
class LanzadorController;
class OrderBookEntry;
class QTableView;

// What the single-instrument book views share: the offer and bid tables of their form, drawn by
// a level delegate, and the pick of a level into the ticket its holder gave. Whoever shows a view
// binds the tables to a book's sides; unbound they show an empty side. Row 0 of each side model
// is the best level of its side.
// A click takes what was on screen. A book has no hold: its levels change under a resting
// pointer many times a second. The ticket takes the level drawn where the button went down, as
// it was drawn then (the delegate remembers what it drew at each place), never the side's values
// of a later instant nor any the trader was not shown: a level changed, come or gone since the
// last paint is taken as the screen still showed it. A place whose drawing is not known (nothing
// drawn there yet, or the table scrolled, moved or took another book since) takes nothing. The
// order's question shows what is sent.
class BookViewController : public QWidget {
    Q_OBJECT
public:
    ~BookViewController() override;

    QTableView* offerViewTable() const;
    QTableView* bidViewTable() const;
    // The delegate that draws a table's level cells.
    BookLevelDelegate* levelDelegate(const QTableView* table) const;
    // Both tables draw their levels in the night style whatever the terminal's, as the window
    // that shows them keeps the night sheet.
    void keepNightStyle();
    // Both tables show these sides (null: an empty side).
    void setSides(BookSideModel* ask, BookSideModel* bid);
    void bind(const BookVO& book);
    // Both tables show a new empty side.
    void clear();
    // The sides the tables show now (the empty ones when unbound).
    BookSideModel* askSide() const { return ask_; }
    BookSideModel* bidSide() const { return bid_; }

    // The side model behind a table (through any proxy); null for none.
    static BookSideModel* sideOf(const QTableView* table);
    // The level shown on a table row (a view row, through any proxy); null when none.
    static BookSideModel::Row levelAt(const QTableView* table, int row);
    // The level the table's selection holds; null when nothing is selected.
    static BookSideModel::Row selectedLevel(const QTableView* table);
    // A level's size as the ticket reads a quantity: the book groups thousands with ".", which
    // the ticket would take for a decimal point, so the grouping goes.
    static QString ticketQuantity(const OrderBookEntry& level);
    // Fills the ticket to take the level: price and quantity, the side that takes it ("Venta" for
    // a bid, "Compra" for an offer), the level's destination (kept when its market routes
    // nowhere) and an empty visible percentage. Sends nothing. A level of another instrument
    // than the ticket's (`instrument`: the book's; else the level's own) is refused with a message.
    static void fillTicket(LanzadorController& ticket, const OrderBookEntry& level, BookSideModel::Side side,
                           const QString& instrument = {});
    // The instrument of the book bound last; empty when none is.
    const QString& instrument() const { return instrument_; }

    // A click on a table: the level drawn on the row pressed, as the press found it, goes into
    // the ticket (pickTicket). Without one nothing changes; without a ticket the pick is logged.
    void pick(QTableView* table, const BookSideModel::Row& level);
    // The level drawn on the row under `at` (viewport coordinates) at the last paint; null for
    // none.
    BookSideModel::Row paintedLevelAt(const QTableView* table, const QPoint& at) const;
    // The ticket a pick fills; the screen that shows the view sets it (none: the pick is logged).
    void setTicket(LanzadorController* ticket);

protected:
    explicit BookViewController(QWidget* parent);
    // Called once by the view after its form is set up.
    void attachTables(BookTableView* offer, BookTableView* bid, BookLevelDelegate::Layout layout);
    // After every binding: the columns the view shows, their order and widths.
    virtual void arrangeColumns() = 0;
    // The view's way of reporting a click on a table without a selected level.
    virtual void noSelection() {}
    // The ticket a pick fills: the one the holder set, unless the view belongs to a screen with its own.
    virtual LanzadorController* pickTicket() const;
    // The model the offer table shows for an offer side (the vertical view reverses it).
    virtual QAbstractItemModel* offerModelFor(BookSideModel* ask) { return ask; }
    virtual QAbstractItemModel* bidModelFor(BookSideModel* bid) { return bid; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString instrument_;
    BookTableView* offer_ = nullptr;
    BookTableView* bidTable_ = nullptr;
    BookSideModel* ask_ = nullptr;
    BookSideModel* bid_ = nullptr;
    std::unique_ptr<BookSideModel> emptyAsk_;
    std::unique_ptr<BookSideModel> emptyBid_;
    QPointer<LanzadorController> ticket_;
    // What the press under way found drawn, and on which table.
    const QTableView* pressedTable_ = nullptr;
    BookSideModel::Row pressedLevel_;
};
