/*
 * Binds a book's two sides to a pair of tables and turns a mouse click on them into a filled
 * ticket. A view hands over its tables once through attachTables(); after that bind(), clear() and
 * setSides() swap the models and let the view arrange its columns through virtual hooks. On the
 * click path, eventFilter() keeps the level painted under the press and gives it to pick() at the
 * release, and pick() calls fillTicket(). The side pointers are borrowed, except while they point
 * to the two empty models owned here.
 */
#include "blotter/controller/book/BookViewController.h"
#include "blotter/utils/Notifier.h"

#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/model/market/BookVO.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/ProtoConverter.h"

#include <QtCore/QAbstractProxyModel>
#include <QtCore/QEvent>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>

#include <stdexcept>
#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.BookViewController");
    return l;
}

}  // namespace

BookViewController::BookViewController(QWidget* parent)
    : QWidget(parent),
      emptyAsk_(std::make_unique<BookSideModel>(BookSideModel::Side::Ask)),
      emptyBid_(std::make_unique<BookSideModel>(BookSideModel::Side::Bid)) {}

BookViewController::~BookViewController() = default;

QTableView* BookViewController::offerViewTable() const { return offer_; }
QTableView* BookViewController::bidViewTable() const { return bidTable_; }

// Comes before setSides(), bind() or clear(), which need both tables in place. It ends in clear(),
// so the view's own offerModelFor() and arrangeColumns() have to be usable when it is called.
void BookViewController::attachTables(BookTableView* offer, BookTableView* bid, BookLevelDelegate::Layout layout) {
    offer_ = offer;
    bidTable_ = bid;
    for (QTableView* table : {static_cast<QTableView*>(offer_), static_cast<QTableView*>(bidTable_)}) {
        // One delegate for each table: it remembers the rows painted on a single table and forgets
        // them when it paints for another. The table is its parent, as setItemDelegate() takes no
        // ownership.
        table->setItemDelegate(new BookLevelDelegate(layout, table));
        // Live tables: fixed row heights, no resizing to contents, no sorting (row 0 is the best).
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(22);
        table->setSortingEnabled(false);
        // Mouse events reach a table's viewport rather than the table, so the viewport is what
        // eventFilter() watches.
        table->viewport()->installEventFilter(this);
    }
    clear();
}

// Leaves the instrument as it was; bind() and clear() set it together with the sides.
void BookViewController::setSides(BookSideModel* ask, BookSideModel* bid) {
    ask_ = ask ? ask : emptyAsk_.get();
    bid_ = bid ? bid : emptyBid_.get();
    offer_->setModel(offerModelFor(ask_));
    bidTable_->setModel(bidModelFor(bid_));
    arrangeColumns();
}

// Takes effect only after attachTables(), since the setting lives in the delegates; false means
// not the day style.
void BookViewController::keepNightStyle() {
    for (const QTableView* table : {offerViewTable(), bidViewTable()})
        if (BookLevelDelegate* delegate = levelDelegate(table))
            delegate->keepStyle(false);
}

BookLevelDelegate* BookViewController::levelDelegate(const QTableView* table) const {
    return table ? qobject_cast<BookLevelDelegate*>(table->itemDelegate()) : nullptr;
}

void BookViewController::bind(const BookVO& book) {
    instrument_ = book.getSymbol();
    setSides(book.getAskBook(), book.getBidBook());
}

void BookViewController::clear() {
    instrument_.clear();
    setSides(nullptr, nullptr);
}

BookSideModel* BookViewController::sideOf(const QTableView* table) {
    QAbstractItemModel* model = table ? table->model() : nullptr;
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return qobject_cast<BookSideModel*>(model);
}

// Follows the row down through each proxy to the side model: in a reversed table of five levels,
// view row 4 leads to entry 0. An index without a model gives null.
BookSideModel::Row BookViewController::levelAt(const QTableView* table, int row) {
    if (!table || !table->model())
        return nullptr;
    QModelIndex index = table->model()->index(row, 0);
    for (auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model()); proxy;
         proxy = qobject_cast<const QAbstractProxyModel*>(index.model()))
        index = proxy->mapToSource(index);
    const auto* side = qobject_cast<const BookSideModel*>(index.model());
    return side ? side->entryAt(index.row()) : nullptr;
}

BookSideModel::Row BookViewController::selectedLevel(const QTableView* table) {
    if (!table || !table->selectionModel())
        return nullptr;
    // selectedRows() lists just the rows selected across all their columns; of several, the first
    // listed is taken.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : levelAt(table, rows.first().row());
}

QString BookViewController::ticketQuantity(const OrderBookEntry& level) {
    // "1.250" becomes "1250"; a level without a size gives an empty text.
    QString text = level.getSize().value_or(QString());
    text.remove(QLatin1Char('.'));
    return text;
}

void BookViewController::fillTicket(LanzadorController& ticket, const OrderBookEntry& level, BookSideModel::Side side,
                                    const QString& instrument) {
    // Each write is an ordinary change: the ticket's own reactions follow at once.
    TicketModel& model = ticket.model();
    // Read before the ticket takes the instrument: taking it may rebind this book.
    const QString price = level.getTicketPrice().value_or(QString());
    const QString quantity = ticketQuantity(level);
    const auto destination = level.getSecurityExchangeRouting();
    // A level of another instrument's book never prices this ticket; a ticket without a
    // symbol becomes the ticket of the book's instrument.
    if (const QString why = model.takeInstrument(instrument.isEmpty() ? level.getSymbol() : instrument);
        !why.isEmpty()) {
        // A refusal ends the fill before price, quantity or side is written.
        Notifier::INSTANCE().notifyError(QStringLiteral("Error"), why);
        return;
    }
    model.setPrice(price);
    model.setQuantity(quantity);
    const QString label =
        QString::fromStdString(ProtoConverter::routingDecryptStatus(side == BookSideModel::Side::Bid ? "SELL" : "BUY"));
    // A ticket that does not offer this side keeps the one it has.
    if (ticket.offersSide(label))
        model.setSide(label);
    if (destination)
        model.setDestination(*destination);
    model.setIceberg(QString());
    // The level's numbers are its book's, on the destination and settlement now held.
    model.takenFromBook();
}

BookSideModel::Row BookViewController::paintedLevelAt(const QTableView* table, const QPoint& at) const {
    const BookLevelDelegate* delegate = levelDelegate(table);
    return delegate ? delegate->paintedLevel(table, at) : nullptr;
}

void BookViewController::pick(QTableView* table, const BookSideModel::Row& level) {
    if (!level) {
        noSelection();
        return;
    }
    // Exceptions stop here: this runs inside an event filter, and Qt does not support throwing
    // through its event delivery.
    try {
        LanzadorController* ticket = pickTicket();
        if (!ticket)
            throw std::runtime_error("no ticket to fill");
        // A table other than the bid one counts as the offer.
        fillTicket(*ticket, *level, table == bidTable_ ? BookSideModel::Side::Bid : BookSideModel::Side::Ask,
                   instrument_);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// Held in a QPointer: once the ticket is destroyed pickTicket() gives null here, and a pick is
// only logged.
void BookViewController::setTicket(LanzadorController* ticket) { ticket_ = ticket; }

LanzadorController* BookViewController::pickTicket() const { return ticket_.data(); }

bool BookViewController::eventFilter(QObject* watched, QEvent* event) {
    // Any button. The press reads what is on screen under it; the release takes it.
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease) {
        for (QTableView* table : {static_cast<QTableView*>(offer_), static_cast<QTableView*>(bidTable_)}) {
            if (!table || watched != table->viewport())
                continue;
            // Qt reports a double click as press, release, double click, release. The third event
            // is therefore read as a new press, and the level painted at that moment is picked as
            // well.
            if (type != QEvent::MouseButtonRelease) {
                pressedTable_ = table;
                pressedLevel_ = paintedLevelAt(table, static_cast<QMouseEvent*>(event)->position().toPoint());
            } else {
                // Moved out, so that one press serves one release. A release without a press on
                // the same table passes null to pick(), which reports it through noSelection().
                BookSideModel::Row level = pressedTable_ == table ? std::exchange(pressedLevel_, nullptr) : nullptr;
                pressedTable_ = nullptr;
                pick(table, level);
            }
        }
    }
    // The event is not consumed here, so the table still handles its own selection.
    return QWidget::eventFilter(watched, event);
}
