/*
 * Assembles the trading desktop: a ticket, a book, two trade tapes, the order tables, positions,
 * pre-typed orders and a chart. The constructor creates the parts and then runs initialize(), a
 * named list of steps that makes this screen's ticket the current one, registers the screen and
 * wires the parts together. From then on the ticket leads: its callback reaches
 * showTicketInstrument(), which subscribes and points the book, the instrument tape and the chart
 * at the same instrument. The destructor hands the current-ticket role back. attachTo() supplies
 * the host and the blotter that the order tables and the stop button work with.
 */
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/shell/SessionWindows.h"
#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/widgets/LinkNotice.h"
#include "blotter/controller/watch/TapeTable.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include "blotter/Repository.h"
#include "blotter/controller/desktop/DesktopBookController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/OrderTables.h"
#include "blotter/controller/orders/OrdersFilterBar.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/desktop/GraficoController.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/desk/OrderDesk.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/model/market/TradeSortProxy.h"
#include "blotter/model/market/TradeTapeModel.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/order/TicketNumbers.h"
#include "blotter/service/Subscriptions.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/utils/Corredoras.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_MarketDataViewer.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.MarketDataViewerController");
    return l;
}

// The desktop that open() raises and the settings dialog reaches. The guarded pointer turns null
// by itself when the screen is deleted.
QPointer<MarketDataViewerController>& registered() {
    static QPointer<MarketDataViewerController> screen;
    return screen;
}

// The desktop's titles of the tapes' columns: the main window's short ones, so time, price,
// quantity, instrument and both brokers show side by side in the pane a laptop's screen leaves.
QMap<int, QString> tapeHeaders() {
    return {{TradeTapeModel::TimeColumn, QStringLiteral("Tiempo")},
            {TradeTapeModel::PriceColumn, QStringLiteral("Precio")},
            {TradeTapeModel::QtyColumn, QStringLiteral("Cant.")},
            {TradeTapeModel::SymbolColumn, QStringLiteral("Instru.")},
            {TradeTapeModel::BuyerColumn, QStringLiteral("Compra")},
            {TradeTapeModel::SellerColumn, QStringLiteral("Venta")},
            {TradeTapeModel::IdColumn, QStringLiteral("id")}};
}

}  // namespace

// The order of construction matters: the ticket comes before the book, which takes it as an
// argument, and initialize() runs only when the ticket, book, tapes, tables and filter bar it
// wires exist.
MarketDataViewerController::MarketDataViewerController(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::MarketDataViewer>()),
      symbol_(QString::fromLatin1(kInitialSymbol)),
      id_(QString::fromStdString(IDGenerator::getID())),
      allbrokercode_(Corredoras::getAll()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    // The ticket keeps its own width; the book and the tapes take what is left.
    fitTicketWidth();
    ui_->upperRow->setStretchFactor(ui_->Splid, 1);
    // When the splitter is resized, its second part takes the change in width and the first keeps
    // its size.
    ui_->Splid->setStretchFactor(0, 0);
    ui_->Splid->setStretchFactor(1, 1);
    lanzadorController_ = new LanzadorController(ui_->lanzador);
    lanzadorController_->setObjectName(QStringLiteral("lanzador"));
    ui_->lanzadorLayout->addWidget(lanzadorController_);
    book_ = new DesktopBookController(lanzadorController_, ui_->hboxMKD);
    ui_->hboxMKDLayout->addWidget(book_);
    // The ticket gets the book and a callback. The callback loads the ticket's instrument into the
    // book, instrument tape and chart; errors inside it are logged rather than passed on to the
    // ticket.
    lanzadorController_->setOwnBook(
        book_, [this] { logAndContinue(log(), "showTicketInstrument", [this] { showTicketInstrument(); }); });

    instrumentTape_ = new TradeMKDController(ui_->titelpaneMarketData);
    ui_->titelpaneMarketDataLayout->addWidget(instrumentTape_);
    marketTape_ = new TradeGeneralesController(ui_->titelpaneMarketDataMercadoGeneral);
    marketTape_->setTableName(QStringLiteral("marketDataTradeTableG"));
    ui_->titelpaneMarketDataMercadoGeneralLayout->addWidget(marketTape_);
    // Each tape keeps its time, price and quantity columns; a side pane too narrow for both
    // side by side stacks them.
    for (const auto& [pane, least] : {std::pair{ui_->titelpaneMarketData, instrumentTape_->leastWidth()},
                                      std::pair{ui_->titelpaneMarketDataMercadoGeneral, marketTape_->leastWidth()}}) {
        // The table's least width grows by the pane's own side margins, since the pane's minimum
        // covers its whole frame. With a least width of 200 and margins of 9 on each side, the
        // pane gets 200 + 18 + 12 = 230.
        const QMargins m = pane->contentsMargins();
        pane->setMinimumWidth(least + m.left() + m.right() + 12);
    }
    // While the link is down the tapes are the last known, and say so above their tables.
    for (const auto& [view, box] :
         {std::pair<QWidget*, QBoxLayout*>{instrumentTape_, ui_->titelpaneMarketDataLayout},
          std::pair<QWidget*, QBoxLayout*>{marketTape_, ui_->titelpaneMarketDataMercadoGeneralLayout}})
        LinkNotice::install(view->parentWidget(), box, 0, [guarded = QPointer<QWidget>(view)](bool lastKnown) {
            LinkNotice::markLastKnown(guarded, lastKnown);
        });
    // The scroll area can change width without this screen being resized, for instance when a
    // divider is dragged, so its own resize events are watched. The call that follows sets the
    // first arrangement.
    ui_->tabmkdScroll->installEventFilter(this);
    arrangeTapes();

    preselectOrdersController_ = new PreDigitadosController(ui_->tabPreDigitados);
    preselectOrdersController_->setObjectName(QStringLiteral("preselectOrders"));
    ui_->preselectLayout->addWidget(preselectOrdersController_);
    positionsViewController_ = new PositionsController(ui_->tabPosiciones);
    positionsViewController_->setObjectName(QStringLiteral("positionsView"));
    ui_->positionsLayout->addWidget(positionsViewController_);
    // The desktop's own custody rows fill its own ticket.
    connect(positionsViewController_, &PositionsController::custodyPicked, lanzadorController_,
            &LanzadorController::fillFromCustody);
    tables_ = new OrderTables(ui_->tabRuteo, ui_->workingLayout, ui_->tabEjecutadas, ui_->executedLayout, this);
    working_ = tables_->working();
    executed_ = tables_->executed();
    // The desktop's tables follow its own bar, as Ruteo's follow Ruteo's.
    filterBar_ = new OrdersFilterBar(ui_->accountFilter, ui_->securityExchangeFilter, ui_->statusFilter,
                                     ui_->sideFilter, ui_->symbolFilter, this);
    // The tables receive a function rather than a filter value, so they read the bar's present
    // state when they ask. The connection below tells them when to filter again.
    tables_->followFilter([this] { return filterBar_->filter(); });
    connect(filterBar_, &OrdersFilterBar::changed, this,
            [this] { logAndContinue(log(), "filterChanged", [this] { tables_->refilter(); }); });

    // Every part the steps touch must exist by now; a new step that uses a part created further
    // down would meet an unset pointer.
    initialize();

    // The chart page, offered as the screen's last tab; it follows the ticket's instrument.
    chart_ = new GraficoController(this);
    chart_->setObjectName(QStringLiteral("grafico"));
    chart_->initialize();
    ui_->tabpanel->addTab(chart_, QStringLiteral("Graficos"));
    // Under the ticket, whose column is shorter than the book and the tapes beside it: the
    // notices take none of the room the lists below need.
    NoticeArea::attach(this, ui_->lanzadorLayout);
}

// Runs while the child widgets still exist, since Qt deletes them afterwards in the base
// destructor. The shared references to this screen and its ticket are therefore dropped before the
// ticket goes.
MarketDataViewerController::~MarketDataViewerController() {
    // Only the registered screen clears the registration; if another desktop has registered since,
    // its entry and its settings target stay.
    if (registered() == this) {
        registered() = nullptr;
        FooterController::setDesktopModeTarget(nullptr);
    }
    // Other screens fill the main window's ticket again.
    if (LanzadorController::current() == lanzadorController_)
        LanzadorController::setCurrent(sharedBefore_.data());
}

// Only observes: the event goes on to the base class and still reaches the scroll area.
bool MarketDataViewerController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->tabmkdScroll && event->type() == QEvent::Resize)
        logAndContinue(log(), "arrangeTapes", [this] { arrangeTapes(); });
    return QWidget::eventFilter(watched, event);
}

void MarketDataViewerController::resizeEvent(QResizeEvent* event) {
    logAndContinue(log(), "fitTicketWidth", [this] { fitTicketWidth(); });
    QWidget::resizeEvent(event);
}

// On a laptop's screen the ticket gives the room its fields do not need to the tapes, so each
// tape shows its time, price, quantity, instrument and both brokers. The compact layout fixes
// its own.
void MarketDataViewerController::fitTicketWidth() {
    // Without this return, a resize in compact mode would replace the width that isLight() set.
    if (isLightMode_)
        return;
    // Up to kLaptopWidth the ticket shrinks to what its fields need, but never grows past
    // kTicketWidth; on a wider screen it has exactly kTicketWidth.
    const int width =
        this->width() <= kLaptopWidth ? std::min(kTicketWidth, ui_->lanzador->minimumSizeHint().width()) : kTicketWidth;
    // The width is set only when it differs, because setting it asks for a new layout and this
    // runs on every resize.
    if (ui_->lanzador->minimumWidth() != width || ui_->lanzador->maximumWidth() != width)
        ui_->lanzador->setFixedWidth(width);
}

// Side by side only where each tape shows all its columns whole, else one above the other, each
// with the page's whole width: a sideways scroll would hide a tape's brokers.
void MarketDataViewerController::arrangeTapes() {
    // The width at which a pane shows all its columns: the largest of its fixed minimum, its
    // layout's minimum and its table's full width with margins. With 200, 180 and 400 + 18 + 12,
    // the result is 430.
    const auto whole = [](const QWidget* pane, const QTableView* table) {
        const QMargins m = pane->contentsMargins();
        return std::max(
            {pane->minimumWidth(), pane->minimumSizeHint().width(), tapeWholeWidth(table) + m.left() + m.right() + 12});
    };
    const int beside = whole(ui_->titelpaneMarketData, instrumentTape_->marketDataTradeTable()) +
                       ui_->tapesLayout->spacing() +
                       whole(ui_->titelpaneMarketDataMercadoGeneral, marketTape_->marketDataTradeTable());
    // Panes needing 430 and 410 with a spacing of 6 add up to 846: at 846 pixels they stand side
    // by side, at 845 they are stacked.
    const auto direction =
        ui_->tabmkdScroll->contentsRect().width() >= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The layout is touched only when the direction changes, which also keeps the resize events it
    // causes from starting another round.
    if (ui_->tapesLayout->direction() != direction)
        ui_->tapesLayout->setDirection(direction);
}

// Null while no desktop is open.
MarketDataViewerController* MarketDataViewerController::current() { return registered().data(); }

// Called after construction. Until a blotter is given here, the stop button does nothing.
void MarketDataViewerController::attachTo(TicketHost* host, RoutingController* blotter) {
    lanzadorController_->setHost(host);
    blotter_ = blotter;
    tables_->wireTo(blotter);
}

// Keeps to one desktop: an open one is brought to the front and returned, and a new one is built
// only when none is registered.
MarketDataViewerController* MarketDataViewerController::open() {
    if (auto* open = current()) {
        open->window()->raise();
        open->window()->activateWindow();
        return open;
    }
    // The constructor registers the screen through initialize(), so current() already finds it
    // here.
    auto* screen = new MarketDataViewerController();
    // Closing deletes the screen, which runs the destructor's cleanup and lets the next open()
    // build a fresh one.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->setWindowFlag(Qt::Window);
    screen->setWindowTitle(QStringLiteral("Escritorio"));
    // Its ticket sends for the session: it goes with it.
    SessionWindows::adopt(screen);
    ScreenFit::fit(screen, QSize(1600, 1000));
    screen->show();
    return screen;
}

void MarketDataViewerController::register_() {
    registered() = this;
    // The settings dialog's "Libro Vertical" / "Libro Horizontal" reach the open desktop.
    QPointer<MarketDataViewerController> self(this);
    // The footer keeps this function after the call, so it holds a guarded pointer: once the
    // screen is gone, a call does nothing.
    FooterController::setDesktopModeTarget([self](bool vertical) {
        if (self)
            self->setConfByuser(vertical);
    });
}

// Runs the steps in the order listed, and some depend on earlier ones. A throw ends the run: if
// "blockDestinos" fails, the log names it and the four steps after it, from "sortedDataG" to
// "countTitles", are not run.
void MarketDataViewerController::initialize() {
    const std::pair<const char*, std::function<void()>> steps[] = {
        // The ticket closes its suggestions itself when its instrument field loses the focus.
        {"ticketHook", [] {}},
        {"lanzadorController",
         [this] {
             // The earlier ticket must be saved before the next line replaces it. The other way
             // round, the destructor would restore this screen's own ticket, which is about to be
             // deleted.
             sharedBefore_ = LanzadorController::current();
             LanzadorController::setCurrent(lanzadorController_);
         }},
        {"register", [this] { register_(); }},
        {"hideActionBar",
         [this] {
             // "Pánico" stays at the bar's right end after the spacer either way; the hidden
             // controls give their room up, so the screen fits a 1366-pixel display.
             for (QWidget* w : hiddenActionBar())
                 w->setVisible(false);
         }},
        {"disableReplace", [this] { ui_->replaceOrder->setEnabled(false); }},
        {"setConfByuser", [this] { setConfByuser(true); }},
        {"replaceClass", [this] { StyleSheet::setClass(ui_->replaceOrder, QStringLiteral("btn-replaceOrder-style")); }},
        // The level cells: the shared level delegate, by owner (DesktopBookController).
        {"bookColumns", [] {}},
        {"instrumentValues", [this] { instrumentTape_->getSortedTrades()->setHeaderTexts(tapeHeaders()); }},
        {"timeOrder", [] {}},
        {"instrumentCells", [] {}},
        {"instrumentValues2", [] {}},
        {"marketCells", [this] { marketTape_->sortedTrades()->setHeaderTexts(tapeHeaders()); }},
        {"marketValues",
         [this] { marketDataTradeTableG()->setColumnHidden(TradeGeneralTableModel::SettlTypeColumn, true); }},
        {"brokerCells", [] {}},
        {"preTypedTab", [this] { wirePreTypedTab(); }},
        // A click on a level fills this screen's ticket (DesktopBookController::pickTicket).
        {"bookClicks", [] {}},
        {"hideHeaders",
         [this] {
             // Must come before the "isLight" step, which shows the headers again for the compact
             // layout; in the reverse order compact books would lose their column titles.
             applyHeaderVisibility(bidViewTable(), false);
             applyHeaderVisibility(offerViewTable(), false);
         }},
        {"refresh",
         [this] {
             bidViewTable()->viewport()->update();
             offerViewTable()->viewport()->update();
         }},
        {"isLight",
         [this] {
             // The screen was first set up in the normal vertical layout; if the flag is already
             // on, the compact layout now replaces it.
             if (Repository::isLight.load())
                 isLight();
         }},
        {"blockDestinos", [this] { positionsViewController_->blockDestinos(); }},
        {"sortedDataG", [this] { wireOrders(); }},
        {"resizePolicy", [] {}},
        {"initialSort",
         [this] { marketDataTradeTableG()->sortByColumn(TradeGeneralTableModel::TimeColumn, Qt::DescendingOrder); }},
        {"countTitles", [this] { wireTapes(); }},
    };
    // Adding or removing a step stops the build until this number is changed too; the steps with
    // empty bodies count as well.
    static_assert(std::size(steps) == 25);
    // Declared outside the try block so that the handler can still read which step was running.
    std::string at;
    try {
        for (const auto& [name, step] : steps) {
            at = name;
            step();
        }
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "initialize ({}): {}", at, e.what());
    }
}

// The stop button is not in this list, so it stays visible. The best and hit buttons are hidden
// here, yet wireTapes() still connects them.
std::vector<QWidget*> MarketDataViewerController::hiddenActionBar() const {
    return {ui_->estrategiaLabel, ui_->estrategia2, ui_->spreadLabel, ui_->spread2,     ui_->limitLabel,
            ui_->limit2,          ui_->best,        ui_->hit,         ui_->tickMas,     ui_->tickMenos,
            ui_->replaceOrder,    ui_->quantity2,   ui_->priceOrder2, ui_->cancelOrder, ui_->lblquantity,
            ui_->lblpriceOrder2,  ui_->visible,     ui_->visibleid};
}

void MarketDataViewerController::wireTapes() {
    // One handler serves both tapes and renews both titles, so it does not matter which tape sent
    // the signal. It is copied into each connection.
    auto titles = [this] { logAndContinue(log(), "titles", [this] { updateTitles(); }); };
    connect(marketTape_->sortedTrades(), &QAbstractItemModel::rowsInserted, this, titles);
    connect(marketTape_->sortedTrades(), &QAbstractItemModel::modelReset, this, titles);
    // The instrument's count follows its own rows too.
    connect(instrumentTape_->getSortedTrades(), &QAbstractItemModel::rowsInserted, this, titles);
    connect(instrumentTape_->getSortedTrades(), &QAbstractItemModel::modelReset, this, titles);
    // A dropped link keeps the tapes as last known: the new session's trades follow them.
    connect(ui_->best, &QPushButton::clicked, this, [this] { bestAction2(); });
    connect(ui_->hit, &QPushButton::clicked, this, [this] { hitAction2(); });
    // The blotter is looked up at the click, not when connecting, because attachTo() sets it after
    // the constructor has finished.
    connect(ui_->StopAll, &QPushButton::clicked, this, [this] {
        logAndContinue(log(), "stopAll", [this] {
            if (blotter_)
                blotter_->stopAll();
        });
    });
    // A pre-typed order chosen in its tab fills this screen's ticket.
    connect(preselectOrdersController_, &PreDigitadosController::orderChosen, this,
            [this](const messages::Order& order) {
                logAndContinue(log(), "preseleChoice", [&] { lanzadorController_->presele(order); });
            });
    lanzadorController_->followUserRecords();
    // The signal reports only later switches, so the style in use is applied once by hand.
    applyStyle(Repository::dayMode());
    connect(&UserModel::instance(), &UserModel::dayModeChanged, this, [this](bool day) { applyStyle(day); });
}

void MarketDataViewerController::wireOrders() { tables_->followOrders(); }

// Asks the order desk for the pre-typed orders each time their tab becomes the current one.
void MarketDataViewerController::wirePreTypedTab() {
    connect(ui_->tabpanel, &QTabWidget::currentChanged, this, [this](int index) {
        logAndContinue(log(), "preTypedTab", [&] {
            // Qt reports -1 when no tab is current. The tab is known by a mark in its title rather
            // than by its position, so moving or adding tabs does not break this; renaming it
            // without the mark would.
            if (index < 0 || !ui_->tabpanel->tabText(index).contains(QLatin1String(kPreTypedTabMark)))
                return;
            Repository::orderDesk().requestPreTyped();
        });
    });
}

// The counts are the rows of the sorted models behind the tables. With no symbol shown and no rows
// the instrument title reads "Últimas Operaciones Nemo (0)"; with a symbol, its name stands before
// the count.
void MarketDataViewerController::updateTitles() {
    ui_->titelpaneMarketDataMercadoGeneral->setTitle(
        QStringLiteral("Últimas Operaciones (%1)").arg(marketTape_->sortedTrades()->rowCount()));
    const int own = instrumentTape_->getSortedTrades()->rowCount();
    ui_->titelpaneMarketData->setTitle(
        shownSymbol_.isEmpty() ? QStringLiteral("Últimas Operaciones Nemo (%1)").arg(own)
                               : QStringLiteral("Últimas Operaciones Nemo %1 (%2)").arg(shownSymbol_).arg(own));
}

// ---- the book area -----------------------------------------------------------------------------

void MarketDataViewerController::setConfByuser(bool vertical) {
    isVertical_ = vertical;
    QWidget* area = ui_->hboxMKD;
    if (vertical) {
        // The same 240 pixels that DesktopBookController::arrange() allows each stacked table.
        // Side by side, the minimums of 220 and 240 add up to 460 and fit the 482 below.
        area->setFixedWidth(240);
    } else {
        // Room for both sides in one row.
        area->setFixedWidth(482);
    }
    // The title pane appears only for the side-by-side book while the shared compact flag is on.
    book_->arrange(vertical, !vertical && Repository::isLight.load());
    // Must follow arrange(), which caps the width of the stacked bid table at 240;
    // hideVerticalScrollBar() lifts that cap, leaving the fixed width of the area as the limit.
    if (vertical)
        hideVerticalScrollBar(bidViewTable());
}

// A null table is ignored, as in hideVerticalScrollBar().
void MarketDataViewerController::applyHeaderVisibility(QTableView* table, bool show) {
    if (table)
        table->horizontalHeader()->setVisible(show);
}

void MarketDataViewerController::hideVerticalScrollBar(QTableView* table) {
    if (!table)
        return;
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setMaximumWidth(QWIDGETSIZE_MAX);
}

// Switches the screen to the compact layout: a narrower ticket, a side-by-side book with column
// titles, and the tabs on top. It can be called repeatedly, and only the first call places the
// divider.
void MarketDataViewerController::isLight() {
    logAndContinue(log(), "isLight", [this] {
        // Said again by each session's record: a divider the trader placed stays.
        if (!isLightMode_)
            ui_->Splid->setSizes({350, 650});
        // Set before the ticket's width changes, so that a resize caused by the steps below finds
        // fitTicketWidth() already switched off. It must also come after the test above, which
        // uses it to recognise the first call.
        isLightMode_ = true;
        lanzadorController_->setCompact(true);
        ui_->lanzador->setFixedWidth(kCompactTicketWidth);
        setConfByuser(false);
        // Compact books show their column titles.
        applyHeaderVisibility(bidViewTable(), true);
        applyHeaderVisibility(offerViewTable(), true);
        ui_->tabpanel->setTabPosition(QTabWidget::North);
        // The choice of operator is shown from two codes up; with one code or none there is
        // nothing to choose between.
        lanzadorController_->showOperatorChoice(lanzadorController_->model().operatorCodes().size() >= 2);
    });
}

// ---- hooks ---------------------------------------------------------------------------------------

void MarketDataViewerController::bestAction2() { lanzadorController_->bestActions(); }
void MarketDataViewerController::hitAction2() { lanzadorController_->hitActions(); }

// Queues the fill on this screen's own thread, so it may be called from another one while the
// screen exists. The closure copies the position because it runs after the caller has returned.
void MarketDataViewerController::setLauncherFromHistorical(const messages::PositionHistory& position) {
    QPointer<MarketDataViewerController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, position] {
            // The screen may be closed between the call and its turn in the queue; the guarded
            // pointer is then null and the fill is dropped.
            if (self)
                logAndContinue(log(), "setLauncherFromHistorical", [&] { self->fillFromHistorical(position); });
        },
        Qt::QueuedConnection);
}

// Takes the same route into the ticket as a click on one of this screen's custody rows.
void MarketDataViewerController::fillFromHistorical(const messages::PositionHistory& position) {
    lanzadorController_->fillFromCustody(position);
}

// Brings the book, tape, chart and title to the ticket's instrument. When the ticket yields no
// request, or one with the id already shown, everything stays as it is and no new subscription is
// made.
void MarketDataViewerController::showTicketInstrument() {
    const auto request = Subscriptions::forTicket(lanzadorController_->model());
    if (!request || request->id() == subscribe_.id())
        return;
    // Stored before subscribing, because the id kept here is what the next call compares with.
    subscribe_ = *request;
    subscribeBook_ = QString::fromStdString(request->id());
    const auto topic = Subscriptions::subscribe(subscribe_);
    // The chart follows the instrument even when no book is found below, since its candles come by
    // topic from their own history.
    chart_->showInstrument(TopicGenerator::getTopicMKD(subscribe_), QString::fromStdString(request->symbol()));
    // The book is looked up under the request's id first, then under the topic that subscribing
    // returned, if there is one.
    auto book = Repository::book(request->id());
    if (!book && topic)
        book = Repository::book(*topic);
    // With no book yet, the views are emptied so that the previous instrument's levels and trades
    // do not stand beside the new one in the ticket.
    if (!book) {
        book_->clear();
        instrumentTape_->setItems(nullptr);
        shownSymbol_.clear();
        updateTitles();
        return;
    }
    book_->bind(*book);
    // The tape receives the trades held by the book, so both views draw on the same source.
    instrumentTape_->setItems(book->getTradesVO());
    // The book's own symbol is preferred. While the book has none, the request's symbol stands in,
    // in capitals: a request for "abc" is titled "ABC".
    shownSymbol_ =
        book->getSymbol().isEmpty() ? QString::fromStdString(request->symbol()).toUpper() : book->getSymbol();
    updateTitles();
}

void MarketDataViewerController::applyStyle(bool day) {
    // A sheet that cannot be applied is logged and goes no further, so the tapes and order tables
    // below still take the new style.
    try {
        StyleSheet::replace(this, day ? StyleSheet::day() : StyleSheet::night());
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    instrumentTape_->setDayMode(day);
    marketTape_->setDayMode(day);
    tables_->setDayMode(day);
}

// ---- parts ----------------------------------------------------------------------------------------

QTableView* MarketDataViewerController::bidViewTable() const { return book_->bidViewTable(); }
// Both side tables belong to book_ and stay the same objects when the book is rearranged, so a
// pointer obtained here remains valid after a switch of orientation.
QTableView* MarketDataViewerController::offerViewTable() const { return book_->offerViewTable(); }
QTableView* MarketDataViewerController::marketDataTradeTable() const { return instrumentTape_->marketDataTradeTable(); }
// The whole market's table; the accessor above gives the table of the ticket's instrument.
QTableView* MarketDataViewerController::marketDataTradeTableG() const { return marketTape_->marketDataTradeTable(); }
QGroupBox* MarketDataViewerController::titelpaneMarketData() const { return ui_->titelpaneMarketData; }
QGroupBox* MarketDataViewerController::titelpaneMarketDataMercadoGeneral() const {
    return ui_->titelpaneMarketDataMercadoGeneral;
}
QTabWidget* MarketDataViewerController::tabpanel() const { return ui_->tabpanel; }
// The area around the book, whose fixed width setConfByuser() changes with the orientation.
QWidget* MarketDataViewerController::hboxMKD() const { return ui_->hboxMKD; }
