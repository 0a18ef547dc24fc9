/*
 * Builds the bid and offer tables once and then moves the same two tables between a stacked and a
 * side-by-side arrangement. The constructor makes the tables and their proxies; arrange() stores
 * the orientation, builds a new container around the tables and sets both sides again, so that
 * offerModelFor() can choose the proxy chain that fits. arrangeColumns() leaves price and size
 * showing and follows the offer model's rows, which decide the width of the quantity column. The
 * ticket is held by a guarded pointer and is not owned here.
 */
#include "blotter/controller/desktop/DesktopBookController.h"

#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/controller/widgets/LinkNotice.h"
#include "blotter/model/HeaderTextProxy.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/model/ReversedRowsProxy.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QPointer>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QVBoxLayout>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.MarketDataViewerController");
    return l;
}

}  // namespace

DesktopBookController::DesktopBookController(LanzadorController* ticket, QWidget* parent)
    : BookViewController(parent), ticket_(ticket) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    bid_ = new BookTableView(this);
    bid_->setObjectName(QStringLiteral("bidViewTable"));
    bid_->setAccessibleName(QStringLiteral("Compras"));
    offer_ = new BookTableView(this);
    offer_->setObjectName(QStringLiteral("offerViewTable"));
    offer_->setAccessibleName(QStringLiteral("Ventas"));
    for (BookTableView* table : {bid_, offer_}) {
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->setProperty("class", QStringLiteral("book-table"));
    }
    // The proxies live as long as the widget and are only given new sources later, so a change of
    // orientation or instrument creates no further models.
    reversed_ = new ReversedRowsProxy(this);
    offerHeaders_ = new HeaderTextProxy({{BookSideModel::PriceColumn, QStringLiteral("Venta")}}, this);
    bidHeaders_ = new HeaderTextProxy({{BookSideModel::PriceColumn, QStringLiteral("Compra")}}, this);
    attachTables(offer_, bid_, BookLevelDelegate::Layout::Vertical);
    // While the link is down the levels are the last known, and say so above the tables, as the
    // main window's books do.
    LinkNotice::install(
        this, root, 0,
        [guarded = QPointer<QWidget>(this)](bool lastKnown) { LinkNotice::markLastKnown(guarded, lastKnown); },
        LinkNotice::kShortText);
}

// The row connections run a lambda that reads this object's tables. They are cut here, before the
// base destructors start, so that a model changing during teardown cannot call into a
// half-destroyed widget.
DesktopBookController::~DesktopBookController() {
    for (const auto& c : offerRows_)
        disconnect(c);
}

// Null once the ticket has been deleted, since ticket_ is a QPointer.
LanzadorController* DesktopBookController::pickTicket() const { return ticket_.data(); }

void DesktopBookController::noSelection() { BLOG_WARN(log(), "Selected item is null."); }

// Stacked, the chain is ask, reversed_, offerHeaders_; side by side, reversed_ is left out. With
// three levels the best offer, first in the side-by-side table, stands third when stacked. It
// reads vertical_, so the orientation must be stored before the sides are set.
QAbstractItemModel* DesktopBookController::offerModelFor(BookSideModel* ask) {
    // Vertical: the best offer at the bottom of the offer table, right above the best bid.
    if (vertical_) {
        reversed_->setSourceModel(ask);
        offerHeaders_->setSourceModel(reversed_);
    } else {
        offerHeaders_->setSourceModel(ask);
    }
    return offerHeaders_;
}

QAbstractItemModel* DesktopBookController::bidModelFor(BookSideModel* bid) {
    bidHeaders_->setSourceModel(bid);
    return bidHeaders_;
}

// The order matters: the tables leave the old container before it is deleted, and the sides are
// set last, when vertical_ and the new container are in place.
void DesktopBookController::arrange(bool vertical, bool titled) {
    vertical_ = vertical;
    const auto cells = vertical ? BookLevelDelegate::Layout::Vertical : BookLevelDelegate::Layout::Horizontal;
    for (BookTableView* table : {bid_, offer_}) {
        // A view does not own its item delegate, so the old one is deleted by hand, and only after
        // the new one has taken its place.
        QAbstractItemDelegate* old = table->itemDelegate();
        table->setItemDelegate(new BookLevelDelegate(cells, table));
        delete old;
        // Deleting the old container also deletes its children. Taking the tables back first keeps
        // them, with their selection and settings, through the rebuild.
        table->setParent(this);
    }
    delete arrangement_.data();
    titlePane_ = nullptr;
    offer_->setBottomAligned(vertical);
    bid_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    bid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    offer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* holder = nullptr;
    if (vertical) {
        holder = new QWidget(this);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(offer_);
        column->addWidget(bid_);
        // Undoes the minimum widths of the side-by-side arrangement, which would otherwise still
        // hold after a switch. The 240-pixel cap just holds the offer columns: 130 + 109 = 239.
        for (BookTableView* table : {bid_, offer_}) {
            table->setMinimumWidth(0);
            table->setMaximumWidth(240);
        }
    } else {
        // Made without a parent because its owner depends on the case: the title pane's layout
        // adopts it, or this widget does.
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        line->addWidget(bid_, 1);
        line->addWidget(offer_, 1);
        bid_->setMinimumWidth(220);
        offer_->setMinimumWidth(240);
        // Lifts the 240-pixel cap that the stacked arrangement may have left on the tables.
        for (BookTableView* table : {bid_, offer_})
            table->setMaximumWidth(QWIDGETSIZE_MAX);
        if (titled) {
            auto* pane = new QGroupBox(QStringLiteral("Libro de mercado"), this);
            pane->setObjectName(QStringLiteral("libroDeMercadoPane"));
            auto* inner = new QVBoxLayout(pane);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(row);
            titlePane_ = pane;
            holder = pane;
        } else {
            row->setParent(this);
            holder = row;
        }
    }
    arrangement_ = holder;
    // Appended at the end of the root layout, so the link notice, installed at position 0, stays
    // above the tables.
    layout()->addWidget(holder);
    // The offer table shows its side through the model this orientation asks for.
    setSides(askSide(), bidSide());
}

void DesktopBookController::arrangeColumns() {
    for (QTableView* table : {offerViewTable(), bidViewTable()}) {
        // Hidden column by column, so a column added to BookSideModel stays out of sight here
        // unless it is named in this test.
        for (int column = 0; column < BookSideModel::ColumnCount; ++column)
            table->setColumnHidden(column, column != BookSideModel::PriceColumn && column != BookSideModel::SizeColumn);
        // The bids share their width; the offer columns keep the widths of their rule.
        const bool offer = table == offerViewTable();
        table->horizontalHeader()->setSectionResizeMode(offer ? QHeaderView::Fixed : QHeaderView::Stretch);
        table->horizontalHeader()->setStretchLastSection(!offer);
    }
    followOfferRows();
    applyOfferWidths();
}

// Called again whenever the columns are arranged. The earlier connections go first, or each
// further call would add another set and the widths would be applied several times per change.
void DesktopBookController::followOfferRows() {
    for (const auto& c : offerRows_)
        disconnect(c);
    offerRows_.clear();
    QAbstractItemModel* model = offerViewTable()->model();
    if (!model)
        return;
    // The widths follow the rows, never the painting of a cell.
    auto apply = [this] { applyOfferWidths(); };
    offerRows_ << connect(model, &QAbstractItemModel::rowsInserted, this, apply)
               << connect(model, &QAbstractItemModel::rowsRemoved, this, apply)
               << connect(model, &QAbstractItemModel::modelReset, this, apply)
               << connect(model, &QAbstractItemModel::layoutChanged, this, apply);
}

// A table without a model counts as zero rows and takes the short-book width. For example, 12 rows
// give 109 pixels for the quantity and 13 rows give 107.
void DesktopBookController::applyOfferWidths() {
    QTableView* offer = offerViewTable();
    QAbstractItemModel* model = offer->model();
    const int rows = model ? model->rowCount() : 0;
    offer->setColumnWidth(BookSideModel::PriceColumn, kOfferPriceWidth);
    offer->setColumnWidth(BookSideModel::SizeColumn,
                          rows >= kLongBookRows ? kOfferQuantityWidthLong : kOfferQuantityWidthShort);
}
