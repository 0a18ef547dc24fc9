#include "blotter/controller/widgets/TabTitle.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/widgets/TabLauncher.h"
#include "blotter/controller/shell/PrincipalController.h"
#include "blotter/controller/shell/SessionWindows.h"
#include "blotter/controller/widgets/LinkNotice.h"
#include "blotter/controller/widgets/ScreenFit.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/widgets/OwnBackground.h"

#include "blotter/Repository.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/MarketModel.h"
#include "blotter/desk/DeskReply.h"
#include "blotter/desk/SessionDesk.h"
#include "blotter/desk/WatchListDesk.h"
#include "blotter.pb.h"
#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/shell/StartTimes.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/base/ShownText.h"
#include "blotter/base/UiThread.h"
#include "blotter/service/Subscriptions.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "sessions.pb.h"
#include "ui_PrincipalView.h"

#include <QtCore/QHash>
#include <QtCore/QMimeData>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>

namespace {

// An included view: its controller built inside the host, named by its include id, laid out.
template <typename Controller>
Controller* include(QWidget* host, QLayout* layout, const char* id) {
    auto* controller = new Controller(host);
    controller->setObjectName(QString::fromLatin1(id));
    layout->addWidget(controller);
    return controller;
}

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.PrincipalController");
    return l;
}

QPointer<PrincipalController>& registered() {
    static QPointer<PrincipalController> p;
    return p;
}

constexpr const char* kPortfolioId = "portfolioId";

// Every slot and handler goes through here: a failure is logged and goes no further.
template <typename Fn>
void guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}: {}", what, e.what());
    } catch (...) {
        BLOG_ERROR(log(), "{}: error desconocido", what);
    }
}

// While the program changes the portfolio tabs, a change of tab never asks for a new portfolio.
class ProgramTabChange {
public:
    explicit ProgramTabChange(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~ProgramTabChange() { flag_ = was_; }
    ProgramTabChange(const ProgramTabChange&) = delete;
    ProgramTabChange& operator=(const ProgramTabChange&) = delete;

private:
    bool& flag_;
    bool was_;
};

std::optional<std::string> toStd(const std::optional<QString>& text) {
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

}  // namespace

// ---- construction and start-up ----------------------------------------------------------------

PrincipalController::PrincipalController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PrincipalView>()), id_(IDGenerator::getID()) {
    ui_->setupUi(this);
    SessionWindows::setSession(this);
    // A QWidget subclass paints its sheet's background only when asked to; without it the
    // layout's gaps show the window underneath.
    setAttribute(Qt::WA_StyledBackground, true);
    buildIncludedViews();
    // Connected before anything is asked of the server, so every answer finds the window.
    connectModels();
    try {
        initialize();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    // What arrived before the window existed.
    guarded("pendientes", [this] {
        for (const auto& [seq, response] : Repository::takePendingPortfolioResponses())
            applyPortfolioResponse(response, seq);
        for (const auto& snapshot : Repository::allPositions())
            addSnpashot(snapshot);
        if (Repository::user())
            isLight(Repository::isLight.load());
    });
}

std::optional<messages::Order> PrincipalController::orderSelected() const {
    return OrdersModel::instance().selectedOrder();
}

void PrincipalController::setOrderSelected(const std::optional<messages::Order>& order) {
    OrdersModel::instance().setSelectedOrder(order);
}

PrincipalController::~PrincipalController() {
    housekeeping_.stop();
    // The included screens go after this body: none of them may reach this window any more.
    if (registered() == this) {
        registered() = nullptr;
        // The choice was made in this window's blotter.
        OrdersModel::instance().setSelectedOrder(std::nullopt);
    }
    if (LanzadorController::current() == lanzadorController_)
        LanzadorController::setCurrent(nullptr);
}

void PrincipalController::connectModels() {
    // The models emit on this thread; the window as context ends each connection with it.
    auto& market = MarketModel::instance();
    connect(&market, &MarketModel::tradeGeneralesAppended, this,
            [this](std::size_t first, std::size_t count) { tradeGeneralesAppended(first, count); });
    connect(&market, &MarketModel::tradeGeneralArrived, this,
            [this](std::size_t total) { setTradesGeneralesText(QStringLiteral("Trades Generales (%1)").arg(total)); });
    connect(
        &market, &MarketModel::portfolioResponse, this,
        [this](const messages::PortfolioResponse& response, std::uint64_t seq) { addDatosDeMercado(response, seq); });
    connect(&market, &MarketModel::portfolioResponsesHanded, this, [this] { settlePortfolio(); });
    connect(&AccountModel::instance(), &AccountModel::positionsChanged, this,
            [this](const messages::SnapshotPositions& snapshot) { addSnpashot(snapshot); });
    connect(&UserModel::instance(), &UserModel::lightChanged, this, [this](bool light) { isLight(light); });
    connect(&UserModel::instance(), &UserModel::connectionChanged, this,
            [this](bool connected) { guarded("connectionChanged", [&] { onConnection(connected); }); });
    connect(&UserModel::instance(), &UserModel::sessionRefused, this, [this](int httpStatus) {
        guarded("sessionRefused", [&] {
            // The window goes with the session: the login takes its place on a later turn.
            QPointer<QMainWindow> stage(qobject_cast<QMainWindow*>(window()));
            QMetaObject::invokeMethod(
                qApp,
                [stage, httpStatus] {
                    if (stage)
                        guarded("sessionRefused", [&] { LoginController::loginAgain(stage, httpStatus); });
                },
                Qt::QueuedConnection);
        });
    });
    connect(&UserModel::instance(), &UserModel::dayModeChanged, this, [this](bool day) {
        if (day)
            setDayMode();
        else
            setNightMode();
    });
}

PrincipalController* PrincipalController::current() { return registered().data(); }

LoginController::MainWindow PrincipalController::createMainWindow(QWidget* stage) {
    // Built in the window that shows it: a tree moved into another window takes its whole
    // style sheet again, widget by widget.
    auto* main = new PrincipalController(stage);
    QPointer<FooterController> footer(main->footerController_);
    return {main, [footer](const QString& userText) {
                if (footer)
                    footer->showUser(userText);
            }};
}

void PrincipalController::followLinkState() {
    // While the link is down the books, the tapes and the positions are the last known, and say
    // so above their tables, as the orders tables do.
    // Each book layout has its own notice: the user shows one or the other.
    for (QWidget* book :
         {static_cast<QWidget*>(tableViewBookHController_), static_cast<QWidget*>(tableViewBookVController_)})
        LinkNotice::install(
            book, qobject_cast<QBoxLayout*>(book->layout()), 0,
            [guarded = QPointer<QWidget>(book)](bool lastKnown) { LinkNotice::markLastKnown(guarded, lastKnown); },
            LinkNotice::kShortText);
    const std::pair<QWidget*, QBoxLayout*> lists[] = {{tradeController_, ui_->tabTradeLayout},
                                                      {tradeGeneralesController_, ui_->tabGeneralesLayout},
                                                      {positionsViewController_, ui_->positionsLayout}};
    for (const auto& [view, box] : lists)
        LinkNotice::install(view->parentWidget(), box, 0, [guarded = QPointer<QWidget>(view)](bool lastKnown) {
            LinkNotice::markLastKnown(guarded, lastKnown);
        });
}

void PrincipalController::runFx(std::function<void()> task) {
    if (UiThread::isUiThread()) {
        task();
        return;
    }
    UiThread::post(qApp, [task = std::move(task)] { guarded("runFx", task); });
}

void PrincipalController::buildIncludedViews() {
    lanzadorController_ = new LanzadorController(ui_->tabLanzador);
    ui_->tabLanzadorLayout->addWidget(lanzadorController_);

    tableViewBookHController_ = new BookHorizontalController(ui_->tabLibros);
    tableViewBookHController_->setObjectName(QStringLiteral("tableViewBookH"));
    tableViewBookVController_ = new BookVerticalController(ui_->tabLibros);
    tableViewBookVController_->setObjectName(QStringLiteral("tableViewBookV"));
    ui_->tabLibrosLayout->setSpacing(10);
    ui_->tabLibrosLayout->setContentsMargins(0, 0, 7, 0);
    ui_->tabLibrosLayout->addWidget(tableViewBookHController_);
    ui_->tabLibrosLayout->addWidget(tableViewBookVController_);
    tableViewBookHController_->hide();
    tableViewBookHController_->setTicket(lanzadorController_);
    tableViewBookVController_->setTicket(lanzadorController_);

    tradeController_ = include<TradeMKDController>(ui_->tabTrade, ui_->tabTradeLayout, "trade");
    ui_->tabTradeLayout->setContentsMargins(0, 0, 5, 0);
    tradeGeneralesController_ =
        include<TradeGeneralesController>(ui_->tabGenerales, ui_->tabGeneralesLayout, "tradeGenerales");
    preselectOrdersController_ =
        include<PreDigitadosController>(ui_->tabPreDigitadas, ui_->tabPreDigitadasLayout, "preselectOrders");
    routingViewController_ = include<RoutingController>(ui_->ruteo, ui_->ruteoLayout, "routingView");
    positionsViewController_ = include<PositionsController>(ui_->positions, ui_->positionsLayout, "positionsView");
    footerController_ = include<FooterController>(ui_->footerHost, ui_->footerLayout, "footer");
    followLinkState();

    ui_->TabPaneLanzador->setFixedWidth(695);
    ui_->TabPaneLanzador->setMinimumHeight(183);
    StyleSheet::setClass(ui_->splid, QStringLiteral("wide-divider"));
    addLaunchButton(ui_->tabPaneBook, ui_->tabLibros, QStringLiteral("abrirBoook"), &PrincipalController::abrirBoook);
    addLaunchButton(ui_->TabPaneTrade, ui_->tabTrade, QStringLiteral("abrirTradeMKD"),
                    &PrincipalController::abrirTradeMKD);
    addLaunchButton(ui_->tabPaneTradeGeneral, ui_->tabGenerales, QStringLiteral("abrirTradeGeneral"),
                    &PrincipalController::abrirTradeGeneral);
    addLaunchButton(ui_->tabPrincipa, ui_->mkd, QStringLiteral("datosMercadoFlotante"),
                    &PrincipalController::datosMercadoFlotante);
    // The tapes' titles count their rows many times a second: their bars repaint alone, not the
    // panes and the window beneath them.
    for (QTabWidget* live : {ui_->tabPaneTradeGeneral, ui_->TabPaneTrade})
        paintOwnBackground(live->tabBar());
    setDivider(0.40);
    wireScreens();
}

LanzadorController* PrincipalController::sharedTicket() const { return LanzadorController::current(); }

QTableView* PrincipalController::bidBookTable() const { return tableViewBookHController_->bidViewTable(); }

QTableView* PrincipalController::offerBookTable() const { return tableViewBookVController_->offerViewTable(); }

RoutingController* PrincipalController::blotter() const { return RoutingController::current(); }

bool PrincipalController::writeReplacePrice(const QString& text) {
    auto* routing = blotter();
    if (!routing)
        return false;
    routing->writeReplacePrice(text);
    return true;
}

void PrincipalController::enableOrderActions() {
    auto* routing = blotter();
    if (!routing)
        return;
    routing->enableOrderActions(OrdersModel::instance().selectedOrder().has_value());
}

void PrincipalController::wireScreens() {
    connect(footerController_, &FooterController::desktopOpened, this, [this](MarketDataViewerController* desktop) {
        guarded("desktopOpened", [&] { desktop->attachTo(this, blotter()); });
    });
    routingViewController_->setTicketSource([this] { return sharedTicket(); });
    connect(positionsViewController_, &PositionsController::custodyPicked, this,
            [this](const messages::PositionHistory& position) {
                if (auto* ticket = sharedTicket())
                    ticket->fillFromCustody(position);
            });
}

void PrincipalController::wireGrid(MarketDataPortfolioViewController* grid) {
    connect(grid, &MarketDataPortfolioViewController::statisticPicked, this,
            [this](const messages::Statistic& statistic) {
                if (auto* ticket = sharedTicket())
                    ticket->setFormByStatistic(statistic);
                // The book and the tape follow the row picked, whatever market it is on.
                guarded("showStatistic", [&] {
                    const auto request = Subscriptions::request(statistic.symbol(), statistic.securityexchange(),
                                                                statistic.settltype(), statistic.securitytype());
                    if (request.id() != subscribe_.id())
                        showInstrument(request);
                });
            });
}

void PrincipalController::addLaunchButton(QTabWidget* pane, QWidget* page, const QString& name,
                                          QWidget* (PrincipalController::*action)()) {
    auto* button = new QPushButton(QString::fromUtf8("↗"), pane);
    button->setObjectName(name);
    button->setFixedSize(18, 18);
    button->setFlat(true);
    // What a screen reader says for the arrow, and the tip a mouse user reads.
    static const QHash<QString, QString> opens = {
        {QStringLiteral("abrirBoook"), QStringLiteral("el libro")},
        {QStringLiteral("abrirTradeMKD"), QString::fromUtf8("las últimas operaciones del instrumento")},
        {QStringLiteral("abrirTradeGeneral"), QStringLiteral("Trade General")},
        {QStringLiteral("datosMercadoFlotante"), QStringLiteral("Datos del Mercado")}};
    const QString what =
        QStringLiteral("Abrir %1 en una ventana").arg(opens.value(name, pane->tabText(pane->indexOf(page))));
    button->setAccessibleName(what);
    button->setToolTip(what);
    StyleSheet::setClass(button, QStringLiteral("launch-btn"));
    placeOnTab(pane, page, button);
    connect(button, &QPushButton::clicked, this,
            [this, action, name] { guarded(name.toUtf8().constData(), [this, action] { (this->*action)(); }); });
}

void PrincipalController::initialize() {
    publish();
    shareTradeRoom();
    connect(ui_->tabPaneTradeGeneral, &QTabWidget::currentChanged, this,
            [this](int) { guarded("applyPreDigitadosLayout", [this] { applyPreDigitadosLayout(); }); });
    applyPreDigitadosLayout();
    acceptTextDrops();
    requestPortfolio();
    wireTicket();
    wirePortfolioTabs();
    sendConnect();
    startHousekeeping();
    applyStoredStyle();
    wirePreDigitados();
    wireBaskets();
}

// The ticket and the window other screens reach.
void PrincipalController::publish() {
    LanzadorController::setCurrent(lanzadorController_);
    registered() = this;
    // From now on the ticket reaches this window's layout, blotter and books.
    lanzadorController_->setHost(this);
}

// The two trade panes share what the ticket and the book leave, in one column of the upper row
// that lays them side by side or one over the other (arrangeTapes).
void PrincipalController::shareTradeRoom() {
    QTabWidget* trade = ui_->TabPaneTrade;
    QTabWidget* general = ui_->tabPaneTradeGeneral;
    const int at = ui_->topRow->indexOf(trade);
    tapes_ = new QWidget(trade->parentWidget());
    tapes_->setObjectName(QStringLiteral("tapesColumn"));
    tapes_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tapesLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, tapes_);
    tapesLayout_->setContentsMargins(0, 0, 0, 0);
    tapesLayout_->setSpacing(kTopRowSpacing);
    for (QTabWidget* pane : {trade, general}) {
        ui_->topRow->removeWidget(pane);
        pane->setMinimumWidth(0);
        pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tapesLayout_->addWidget(pane, 1);
    }
    // The columns each tape shows grow as rows come: the arrangement follows them.
    connect(tradeController_, &TradeMKDController::columnsResized, this, [this] { arrangeTapesSoon(); });
    connect(tradeGeneralesController_, &TradeGeneralesController::columnsResized, this, [this] { arrangeTapesSoon(); });
    ui_->topRow->insertWidget(at, tapes_, 1);
    tapes_->installEventFilter(this);
}

// How wide a tape's pane must be to show its time, price, quantity, instrument and broker
// columns whole: what its table needs and the pane's own frame (0 while the tape shows nothing).
int PrincipalController::tapePaneWidth(int tableWidth) { return tableWidth > 0 ? tableWidth + kTabBarSlack : 0; }

void PrincipalController::arrangeTapesSoon() {
    postOnce(tapesArrangePosted_, "arrangeTapes", &PrincipalController::arrangeTapes);
}

// Runs `step` once however often it is asked for until it runs.
void PrincipalController::postOnce(bool& posted, const char* what, void (PrincipalController::*step)(), When when) {
    if (std::exchange(posted, true))
        return;
    auto run = [this, &posted, what, step] {
        posted = false;
        guarded(what, [this, step] { (this->*step)(); });
    };
    if (when == When::BeforePaint)
        FrameTick::beforePaint(this, std::move(run));
    else
        QMetaObject::invokeMethod(this, std::move(run), Qt::QueuedConnection);
}

// A window no wider than a laptop's screen keeps the ticket to its least width and leaves the
// rest to the tapes. The compact layout fixes its own.
void PrincipalController::fitTicketWidth() {
    if (isLightMode_)
        return;
    QTabWidget* ticket = ui_->TabPaneLanzador;
    const int most = width() <= kLaptopWidth ? ticket->minimumWidth() : kTicketWidth;
    if (ticket->maximumWidth() != most)
        ticket->setMaximumWidth(most);
}

// Side by side while the column holds both tapes' shown columns; otherwise the market tape goes
// under the instrument's, each as wide as the column.
void PrincipalController::arrangeTapes() {
    if (!tapesLayout_)
        return;
    fitTicketWidth();
    QTabWidget* trade = ui_->TabPaneTrade;
    QTabWidget* general = ui_->tabPaneTradeGeneral;
    const bool both = trade->isVisibleTo(tapes_) && general->isVisibleTo(tapes_);
    const int tradeNeeds = tapePaneWidth(tradeController_->shownWidth());
    const int generalNeeds = tapePaneWidth(tradeGeneralesController_->shownWidth());
    const int beside = tradeNeeds + generalNeeds + tapesLayout_->spacing();
    const auto direction = !both || tapes_->width() >= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (both) {
        // Side by side they share the width by what each shows. One over the other they share
        // the height evenly: the columns' widths, which grow as rows come, move no tab bar.
        const bool sideBySide = direction == QBoxLayout::LeftToRight;
        tapesLayout_->setStretchFactor(trade, sideBySide ? std::max(1, tradeNeeds) : 1);
        tapesLayout_->setStretchFactor(general, sideBySide ? std::max(1, generalNeeds) : 1);
    }
    if (tapesLayout_->direction() != direction)
        tapesLayout_->setDirection(direction);
}

// Text dragged over the lower tabs shows a move; dropping changes nothing.
void PrincipalController::acceptTextDrops() {
    ui_->tabPrincipa->setAcceptDrops(true);
    ui_->tabPrincipa->installEventFilter(this);
    ui_->TabPaneTrade->installEventFilter(this);
}

// The window's book and tapes follow the ticket's settlement type (the ticket itself asks for
// its symbol and destination); the ticket follows the user's records.
void PrincipalController::wireTicket() {
    connect(lanzadorController_, &LanzadorController::settlTypeChosen, this,
            [this] { guarded("subscribeSymbol", [this] { subscribeSymbol(); }); });
    lanzadorController_->followUserRecords();
}

// Choosing "+" asks for a new portfolio, once the tab change has finished.
void PrincipalController::wirePortfolioTabs() {
    connect(ui_->tpMkData, &QTabWidget::currentChanged, this, [this](int index) {
        if (suppressAddDialog_ || index < 0 || ui_->tpMkData->widget(index) != ui_->add)
            return;
        QPointer<PrincipalController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && !self->suppressAddDialog_ && self->ui_->tpMkData->currentWidget() == self->ui_->add)
                    guarded("newPortfolioDialog", [&] { self->askNewPortfolio(); });
            },
            Qt::QueuedConnection);
    });
}

void PrincipalController::wirePreDigitados() {
    QObject::connect(preselectOrdersController_, &PreDigitadosController::orderChosen, this,
                     [this](const messages::Order& order) { guarded("preseleChoice", [&] { preseleChoice(order); }); });
}

void PrincipalController::wireBaskets() {
    // In the lower pane's corner, where its few tabs leave room: the trade panes above have none
    // to spare at a laptop's width.
    auto* entry = new QPushButton(QStringLiteral("Baskets"), ui_->tabPrincipa);
    entry->setObjectName(QStringLiteral("openBaskets"));
    entry->setAccessibleName(QStringLiteral("Abrir ventana de baskets"));
    entry->setToolTip(QStringLiteral("Abrir ventana de baskets"));
    entry->setFlat(true);
    ui_->tabPrincipa->setCornerWidget(entry, Qt::TopRightCorner);
    connect(entry, &QPushButton::clicked, this, [this] { guarded("openBaskets", [this] { openBaskets(); }); });
    // The window takes every basket the model holds when it is made.
    connect(&OrdersModel::instance(), &OrdersModel::basketChanged, this, [this](const std::string& id) {
        guarded("basketWindow", [this, &id] {
            if (baskets_)
                return;
            // Orders of a basket the server has not reported yet wait in the model for it.
            const auto basket = OrdersModel::instance().basket(id);
            if (basket && basket->totalsSeq != 0)
                basketWindow()->setDayMode(isDayMode_);
        });
    });
}

BasketController* PrincipalController::basketWindow() {
    if (!baskets_) {
        baskets_ = BasketController::ensure(this);
        baskets_->setBlotter(blotter());
    }
    return baskets_;
}

void PrincipalController::openBaskets() {
    auto* window = basketWindow();
    window->setDayMode(isDayMode_);
    if (!window->isVisible())
        ScreenFit::fit(window, window->size());
    window->show();
    window->raise();
    window->activateWindow();
}

void PrincipalController::sendConnect() { Repository::sessionDesk().connect(); }

void PrincipalController::requestPortfolio() {
    firstConnectPending_ = !UserModel::instance().connected();
    Repository::watchListDesk().snapshot();
    StartTimes::step("listas de mercado pedidas");
}

void PrincipalController::onConnection(bool connected) {
    if (connected)
        StartTimes::step("Connect respondido");
    if (!connected) {
        firstConnectPending_ = false;
        // Every frame the dropped link read is of the old session, also those still on their
        // way: they are numbered below the drop. What the next link reads is numbered above it,
        // even when read before this runs. A drop without a number stands after all read so far.
        const std::uint64_t drop = UserModel::instance().dropArrival();
        applyWatchLists(watchLists_.clearRows(drop != 0 ? drop : SimpleWebSocketListener::lastArrival()));
        return;
    }
    if (firstConnectPending_) {
        firstConnectPending_ = false;
        return;
    }
    keepChoiceOnSnapshot_ = !watchLists_.lists().empty();
    Repository::watchListDesk().snapshot();
}

// A long session frees much memory in small pieces: hand it back to the system when much lies
// free. Trimming the few megabytes a steady stream frees and takes again within seconds only
// made the resident size saw up and down, and the pages be faulted in again.
void PrincipalController::startHousekeeping() {
    housekeeping_.setInterval(10000);
    QObject::connect(&housekeeping_, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        constexpr std::size_t kWorthTrimming = 16u << 20;
        const struct mallinfo2 heap = mallinfo2();
        if (heap.fordblks + heap.fsmblks >= kWorthTrimming)
            malloc_trim(0);
#endif
    });
    housekeeping_.start();
}

// The style the user chose last time.
void PrincipalController::applyStoredStyle() {
    if (Repository::dayMode())
        setDayMode();
    else
        setNightMode();
}

void PrincipalController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!dividerApplied_) {
        dividerApplied_ = true;
        setDivider(divider_);
        QMetaObject::invokeMethod(
            this, [this] { guarded("layout", [this] { applyPreDigitadosLayout(); }); }, Qt::QueuedConnection);
    }
}

bool PrincipalController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->TabPaneTrade && (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange))
        guarded("titleTradeTab", [this] { titleTradeTab(); });
    if (watched == tapes_ && event->type() == QEvent::Resize)
        arrangeTapesSoon();
    if (watched == ui_->tabPrincipa && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        QObject* source = drag->source();
        const bool fromSelf = source == ui_->tabPrincipa || source == ui_->tabPrincipa->tabBar();
        if (!fromSelf && drag->mimeData() && drag->mimeData()->hasText()) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- what the models tell the window ------------------------------------------------------------

void PrincipalController::tradeGeneralesAppended(std::size_t first, std::size_t count) {
    guarded("tradeGeneralesAppended", [&] { TradeGeneralesController::appended(first, count); });
}

void PrincipalController::setTradesGeneralesText(const QString& text) {
    retitleTab(ui_->tabPaneTradeGeneral, ui_->tabPaneTradeGeneral->indexOf(ui_->tabGenerales), text);
}

void PrincipalController::addDatosDeMercado(const messages::PortfolioResponse& response, std::uint64_t seq) {
    // On the UI thread (a display frame's answers) it is applied at once, without a copy;
    // from another thread the answer travels with the task, so a later one never replaces it.
    guarded("addDatosDeMercado", [&] {
        if (UiThread::isUiThread()) {
            applyPortfolioResponse(response, seq);
            return;
        }
        QPointer<PrincipalController> self(this);
        runFx([self, response, seq] {
            if (self)
                self->applyPortfolioResponse(response, seq);
        });
    });
}

void PrincipalController::addSnpashot(const messages::SnapshotPositions& snapshot) {
    guarded("addSnpashot", [&] { positionsViewController_->addSnpashot(snapshot); });
}

void PrincipalController::isLight(bool light) {
    // The full layout comes back only for a window that was compact.
    guarded("isLight", [&] {
        if (light || isLightMode_)
            applyCompact(light);
    });
}

void PrincipalController::setDayMode() { applyStyle(true); }
void PrincipalController::setNightMode() { applyStyle(false); }

// ---- portfolio tabs -----------------------------------------------------------------------------

QTabWidget* PrincipalController::tpMkData() const { return ui_->tpMkData; }

int PrincipalController::findTabByText(const QString& text) const {
    for (int i = 0; i < ui_->tpMkData->count(); ++i)
        if (ui_->tpMkData->tabText(i) == text)
            return i;
    return -1;
}

std::vector<MarketDataPortfolioViewController*> PrincipalController::portfolioGrids() const {
    std::vector<MarketDataPortfolioViewController*> out;
    for (int i = 0; i < ui_->tpMkData->count(); ++i)
        if (auto* grid = qobject_cast<MarketDataPortfolioViewController*>(ui_->tpMkData->widget(i)))
            out.push_back(grid);
    return out;
}

void PrincipalController::applyPortfolioResponse(const messages::PortfolioResponse& response, std::uint64_t seq) {
    guarded("applyPortfolioResponse", [&] {
        StartTimes::step("listas de mercado recibidas");
        // Of a frame's answers, those older than one before them are worked out once, after its
        // last answer (settlePortfolio).
        const bool frame = MarketModel::instance().handingOverPortfolio();
        auto result = watchLists_.apply(response, seq, frame ? WatchLists::Late::AtSettle : WatchLists::Late::Now);
        if (response.statusportfolio() == messages::SNAPSHOT_PORTFOLIO && keepChoiceOnSnapshot_) {
            // The lists asked for again after a reconnection: the user's tab and ticket stay.
            keepChoiceOnSnapshot_ = false;
            keepChoiceAtSettle_ = result.waits;
            result.selected.reset();
            result.firstRowChosen.reset();
        }
        // A list another session (or another window) made is added where it belongs; the tab
        // the user looks at stays in front.
        if (response.statusportfolio() == messages::NEW_PORTFOLIO && response.marketdatacontrollerid() != id_)
            result.selected.reset();
        // An answer that changes nothing shown costs the window nothing.
        if (!result.empty())
            applyWatchLists(result);
        StartTimes::step("listas de mercado en el modelo");
    });
}

void PrincipalController::settlePortfolio() {
    guarded("settlePortfolio", [&] {
        auto result = watchLists_.settle();
        if (std::exchange(keepChoiceAtSettle_, false)) {
            result.selected.reset();
            result.firstRowChosen.reset();
        }
        if (!result.empty())
            applyWatchLists(result);
    });
}

void PrincipalController::removePortfolioTab(const std::optional<QString>& idText,
                                             const std::optional<QString>& titleText) {
    runFx([self = QPointer<PrincipalController>(this), idText, titleText] {
        if (self)
            guarded("removePortfolioTab",
                    [&] { self->applyWatchLists(self->watchLists_.remove(toStd(idText), toStd(titleText))); });
    });
}

void PrincipalController::applyWatchLists(const WatchLists::Result& result) {
    ProgramTabChange programChange(suppressAddDialog_);
    const QPointer<QWidget> shown = ui_->tpMkData->currentWidget();
    applyTabs(result);
    applyInstruments(result);
    applySelection(result, shown);
}

void PrincipalController::applyTabs(const WatchLists::Result& result) {
    for (const auto& list : result.kept)
        if (auto* grid = gridOf(list.key))
            showList(grid, list);
    for (const auto& list : result.added) {
        auto* grid = newGrid(list);
        tabs_[list.key] = grid;
        // Before "+", which stays the last tab.
        const int plus = ui_->tpMkData->indexOf(ui_->add);
        ui_->tpMkData->insertTab(plus >= 0 ? plus : ui_->tpMkData->count(), grid, ShownText::of(list.name));
        addRows(grid, list.rows);
    }
    for (const auto& change : result.rows)
        if (auto* grid = gridOf(change.key))
            applyRows(grid, change);
    for (int key : result.removed)
        removeGrid(key);
    syncGridNames();
}

void PrincipalController::applyInstruments(const WatchLists::Result& result) {
    // An instrument named for a portfolio not shown still gets its book.
    for (const auto& statistic : result.books)
        guarded("createBook", [&] { Repository::createBook(statistic); });
    for (const auto& row : result.floatingAdded)
        addToFloating(row);
    for (const auto& topic : result.floatingRemoved)
        removeFromFloating(topic);
    for (const auto& statistic : result.subscribe)
        guarded("subscribe", [&] { Subscriptions::subscribe(statistic); });
}

void PrincipalController::applySelection(const WatchLists::Result& result, const QPointer<QWidget>& shown) {
    movePlusToEnd();
    // Choosing the row fills the ticket, so the window's book shows that instrument.
    if (result.firstRowChosen)
        if (auto* grid = gridOf(*result.firstRowChosen))
            grid->chooseFirstRow();
    QTabWidget* tabs = ui_->tpMkData;
    if (result.plusLast || !result.removed.empty()) {
        // A list deleted that was not in front leaves the list in front there; the one in
        // front deleted gives its place to its neighbour ("+" never), else to "Principal".
        if (shown && tabs->indexOf(shown) >= 0 && shown != ui_->add)
            tabs->setCurrentWidget(shown);
        else if (tabs->currentWidget() == ui_->add && tabs->indexOf(ui_->add) > 0)
            tabs->setCurrentIndex(tabs->indexOf(ui_->add) - 1);
        if (tabs->currentWidget() != ui_->add)
            return;
    }
    if (result.selected)
        if (auto* grid = gridOf(*result.selected))
            tabs->setCurrentWidget(grid);
}

MarketDataPortfolioViewController* PrincipalController::newGrid(const WatchLists::List& list) {
    auto* grid = new MarketDataPortfolioViewController();
    wireGrid(grid);
    // A question of the grid asks the window's lists by the list's key, which no later list
    // takes: one deleted and made again under its name is another list.
    grid->setStillListed([self = QPointer<PrincipalController>(this), key = list.key](const QString& name) {
        const WatchLists::List* now = self ? self->watchLists_.find(key) : nullptr;
        return now && QString::fromStdString(now->name) == name;
    });
    grid->setObjectName(QStringLiteral("portfolio_") + QString::fromStdString(list.name));
    grid->model()->setDayMode(isDayMode_);
    showList(grid, list);
    return grid;
}

void PrincipalController::showList(MarketDataPortfolioViewController* grid, const WatchLists::List& list) {
    const QString name = QString::fromStdString(list.name);
    const QString id = QString::fromStdString(list.id);
    const int at = ui_->tpMkData->indexOf(grid);
    // The tab shows the broker's name as text; the list keeps it as it came. Set only when it
    // changed: each change lays the tab bar out again.
    if (at >= 0) {
        const QString shown = ShownText::of(list.name);
        if (ui_->tpMkData->tabText(at) != shown)
            ui_->tpMkData->setTabText(at, shown);
    }
    grid->setPortfolioName(name);
    grid->setIdController(id);
    if (grid->property(kPortfolioId).toString() != id)
        grid->setProperty(kPortfolioId, id);
}

void PrincipalController::applyRows(MarketDataPortfolioViewController* grid, const WatchLists::RowChanges& change) {
    if (change.cleared)
        grid->clearData();
    for (const auto& topic : change.removed)
        grid->removeTopic(topic);
    addRows(grid, change.added);
}

void PrincipalController::addRows(MarketDataPortfolioViewController* grid, const std::vector<WatchLists::Row>& rows) {
    // One insert for the whole list: row by row, a list of hundreds sorts and redraws hundreds of times.
    std::vector<const BookVO*> books;
    books.reserve(rows.size());
    for (const auto& row : rows)
        guarded("addModelVo", [&] {
            if (const auto book = Repository::createBook(row.statistic))
                books.push_back(book.get());
        });
    guarded("addModelVo", [&] { grid->addModelVos(books); });
}

void PrincipalController::removeGrid(int key) {
    const auto it = tabs_.find(key);
    if (it == tabs_.end())
        return;
    QPointer<MarketDataPortfolioViewController> grid = it->second;
    tabs_.erase(it);
    if (!grid)
        return;
    const int at = ui_->tpMkData->indexOf(grid.data());
    if (at >= 0)
        ui_->tpMkData->removeTab(at);
    grid->deleteLater();
}

MarketDataPortfolioViewController* PrincipalController::gridOf(int key) const {
    const auto it = tabs_.find(key);
    return it == tabs_.end() ? nullptr : it->second.data();
}

void PrincipalController::syncGridNames() {
    grids_.clear();
    for (const auto& [name, key] : watchLists_.names())
        if (auto* grid = gridOf(key))
            grids_[QString::fromStdString(name)] = grid;
}

void PrincipalController::movePlusToEnd() {
    const int at = ui_->tpMkData->indexOf(ui_->add);
    if (at < 0 || at == ui_->tpMkData->count() - 1)
        return;
    ProgramTabChange programChange(suppressAddDialog_);
    ui_->tpMkData->tabBar()->moveTab(at, ui_->tpMkData->count() - 1);
}

void PrincipalController::askNewPortfolio() {
    const auto name = Dialogs::askText(
        this,
        {QMessageBox::Question, QStringLiteral("Nuevo Portafolio"), QStringLiteral("Agregar nuevo portafolio"), {}},
        QStringLiteral("Ingrese el nombre del portafolio:"));
    if (!name)
        return;
    const auto reply = Repository::watchListDesk().newList(watchLists_, name->toStdString(), id_);
    // Refused, or the link did not take it: the user reads why, nothing is dropped quietly.
    if (reply.status == DeskReply::Status::Refused || reply.status == DeskReply::Status::NotSent)
        Dialogs::alert(this, {QMessageBox::Critical, reply.title, {}, reply.text});
}

void PrincipalController::preseleChoice(const messages::Order& order) {
    lanzadorController_->presele(order);
    // A pre-typed order is a new order: nothing to modify.
    if (RoutingController* routing = blotter())
        routing->enableOrderActions(false);
    subscribeSymbol();
    lanzadorController_->enableRouteOrder();
}

// ---- floating windows ---------------------------------------------------------------------------

QWidget* PrincipalController::floatingWindow(QWidget* content, const QString& title) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    NoticeArea::attach(window);
    // The floating windows always carry the night sheet.
    try {
        window->setStyleSheet(StyleSheet::night());
    } catch (const std::exception& e) {
        BLOG_WARN(log(), "{}", e.what());
    }
    return window;
}

// The book of the instrument last chosen in a market data grid, when the market has one.
std::shared_ptr<BookVO> PrincipalController::selectedBook() {
    const auto statistic = MarketDataPortfolioViewController::lastSelectedStatistic();
    return statistic ? Repository::book(TopicGenerator::getTopicMKD(*statistic)) : nullptr;
}

QWidget* PrincipalController::abrirBoook() {
    const auto book = selectedBook();
    if (!book)
        return nullptr;
    auto* view = new BookVerticalController();
    view->setTicket(lanzadorController_);
    view->setMaximumWidth(360);
    view->keepNightStyle();
    view->bind(*book);
    QWidget* window = floatingWindow(view, QStringLiteral("Book ") + book->getSymbol());
    window->setFixedWidth(265);
    ScreenFit::fit(window, QSize(265, 500));
    window->show();
    return window;
}

QWidget* PrincipalController::abrirTradeMKD() {
    const auto book = selectedBook();
    if (!book)
        return nullptr;
    auto* view = new TradeMKDController();
    view->bindTrades(book->getTradesVO());
    view->sortByTimeDesc();
    QWidget* window = floatingWindow(view, QStringLiteral("Trade ") + book->getSymbol());
    // Room for every header and value of the five columns.
    ScreenFit::fit(window, QSize(520, 420));
    window->show();
    return window;
}

QWidget* PrincipalController::abrirTradeGeneral() {
    auto* view = new TradeGeneralesController();
    QWidget* window = floatingWindow(view, QStringLiteral("Trade General"));
    ScreenFit::fit(window, QSize(680, 420));
    window->show();
    return window;
}

QWidget* PrincipalController::datosMercadoFlotante() {
    auto* copy = new MarketDataPortfolioViewController();
    wireGrid(copy);
    copy->reduceToTable(QString::fromUtf8("Cargando…"));
    copy->setPortfolioName(QString::fromLatin1(kPrincipal));
    copy->clearData();
    const auto principal = grids_.find(QString::fromLatin1(kPrincipal));
    if (principal == grids_.end() || !principal->second) {
        BLOG_WARN(log(), "No se encontró el controller del portafolio 'Principal'; el flotante quedará vacío.");
    } else {
        for (StatisticVO* row : principal->second->data()) {
            try {
                const auto book = Repository::book(MarketDataPortfolioViewController::topicOf(row));
                if (book)
                    copy->addModelVo(book.get());
            } catch (const std::exception& e) {
                BLOG_ERROR(log(), "Error copiando símbolo al flotante {}", e.what());
            }
        }
    }
    QWidget* window = floatingWindow(copy, QStringLiteral("Datos de Mercado"));
    ScreenFit::fit(window, QSize(1500, 800));
    // The newest copy is mirrored; closing a copy deletes it, so an older copy's close leaves
    // the newer one mirrored.
    floatingMDTable_ = copy;
    window->show();
    copy->selectFirstRow();
    return window;
}

MarketDataPortfolioViewController* PrincipalController::floatingMDTable() const { return floatingMDTable_.data(); }

void PrincipalController::addToFloating(const WatchLists::Row& row) {
    if (!floatingMDTable_)
        return;
    guarded("addToFloating", [&] {
        if (const auto book = Repository::createBook(row.statistic))
            floatingMDTable_->addModelVo(book.get());
    });
}

void PrincipalController::removeFromFloating(const std::string& topic) {
    if (floatingMDTable_)
        guarded("removeFromFloating", [&] { floatingMDTable_->removeTopic(topic); });
}

// ---- layout and style ---------------------------------------------------------------------------

void PrincipalController::setDivider(double share) {
    divider_ = share;
    const int total = std::max(ui_->splid->height(), 1000);
    const int top = static_cast<int>(total * share);
    ui_->splid->setSizes({top, total - top});
    ui_->splid->setStretchFactor(0, static_cast<int>(share * 100));
    ui_->splid->setStretchFactor(1, static_cast<int>((1 - share) * 100));
}

void PrincipalController::applyPreDigitadosLayout() {
    if (!tapesLayout_)
        return;
    QTabWidget* general = ui_->tabPaneTradeGeneral;
    QTabWidget* trade = ui_->TabPaneTrade;
    const bool preDigitados = general->currentWidget() == ui_->tabPreDigitadas;
    trade->setMinimumWidth(0);
    fitTradeGeneralTitles();
    if (preDigitados) {
        trade->hide();
        tapesLayout_->setStretchFactor(general, 1);
        tapesLayout_->setStretchFactor(trade, 0);
    } else {
        trade->show();
    }
    if (preselectOrdersController_)
        preselectOrdersController_->setVisible(preDigitados);
    arrangeTapes();
    ui_->topRow->invalidate();
}

// Both of the pane's titles stay whole: it is never narrower than its tabs, which are never elided.
void PrincipalController::fitTradeGeneralTitles() {
    QTabWidget* general = ui_->tabPaneTradeGeneral;
    general->tabBar()->setElideMode(Qt::ElideNone);
    general->setMinimumWidth(general->tabBar()->sizeHint().width() + kTabBarSlack);
    fitTopRow();
}

// The upper row shares a laptop's width by what each pane must show: the ticket yields down to
// its own least width, the book keeps its prices and quantities, and each tape keeps its time,
// price and quantity columns; what is left goes to the tapes. The compact layout fixes its own.
void PrincipalController::fitTopRow() {
    QTabWidget* ticket = ui_->TabPaneLanzador;
    QTabWidget* trade = ui_->TabPaneTrade;
    QTabWidget* general = ui_->tabPaneTradeGeneral;
    // The title shortens itself to the pane (titleTradeTab); the bar never elides or scrolls it.
    trade->tabBar()->setElideMode(Qt::ElideNone);
    trade->tabBar()->setUsesScrollButtons(false);
    if (isLightMode_) {
        trade->setMinimumWidth(0);
        return;
    }
    const int ticketLeast = std::min(kTicketWidth, ticket->minimumSizeHint().width());
    ticket->setMinimumWidth(ticketLeast);
    fitTicketWidth();
    ui_->topRow->setSpacing(kTopRowSpacing);
    // A price and a quantity column, their cell padding, the pane's frame and padding.
    QFont bold = ui_->tabPaneBook->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int book = metrics.horizontalAdvance(QStringLiteral("00.000,0000")) +
               metrics.horizontalAdvance(QStringLiteral("000.000")) + 44;
    const int bookNeed = book;
    int tape = tradeController_->leastWidth();
    // The market tape's titles stay whole whatever the room (their own rule above).
    const int generalLeast = std::max(general->minimumWidth(), tradeGeneralesController_->leastWidth());
    // Where a laptop's screen (or a narrower one) cannot hold every need, the book and the
    // instrument tape give up the difference, so the window always fits such a screen.
    const int available = ScreenFit::available(this).width();
    const int screen = available > 0 ? std::min(available, kLaptopWidth) : kLaptopWidth;
    {
        const int room = screen - ticketLeast - generalLeast - 3 * kTopRowSpacing - kTopRowMargins;
        const int excess = book + tape - room;
        if (excess > 0) {
            const int fromBook = excess * book / std::max(1, book + tape);
            book = std::max(0, book - fromBook);
            tape = std::max(0, tape - (excess - fromBook));
        }
    }
    // The book keeps what its prices need and leaves the rest of a wide screen to the tapes.
    ui_->tabPaneBook->setMinimumWidth(book);
    ui_->tabPaneBook->setMaximumWidth(std::max(book, bookNeed));
    trade->setMinimumWidth(tape);
    general->setMinimumWidth(generalLeast);
}

void PrincipalController::applyCompact(bool compact) {
    // Each session's record says the layout again: the divider moves only when the layout
    // changes, never under a trader's mouse (nor back from where the trader dragged it).
    const bool layoutChanges = !compactKnown_ || isLightMode_ != compact;
    compactKnown_ = true;
    isLightMode_ = compact;
    ui_->TabPaneLanzador->setFixedWidth(compact ? 410 : kTicketWidth);
    tableViewBookHController_->setVisible(compact);
    tableViewBookVController_->setVisible(!compact);
    ui_->tabPaneBook->show();
    if (compact) {
        ui_->tabPaneBook->setFixedWidth(500);
    } else {
        ui_->tabPaneBook->setMinimumWidth(0);
        ui_->tabPaneBook->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    ui_->topRow->setStretchFactor(ui_->tabPaneBook, 0);
    footerController_->setAdminVisible(!compact && Repository::isAdmin.load());
    if (layoutChanges)
        setDivider(compact ? 0.35 : 0.40);
    lanzadorController_->setCompact(compact);
    fitTopRow();
}

void PrincipalController::applyStyle(bool day) {
    QString sheet;
    try {
        sheet = day ? StyleSheet::day() : StyleSheet::night();
    } catch (const std::exception&) {
        BLOG_ERROR(log(), "{}",
                   day ? "No se pudo cargar el archivo CSS para el modo día."
                       : "No se pudo cargar el archivo CSS para el modo noche.");
        return;
    }
    // Exactly one sheet on the root: the new one replaces the old.
    StyleSheet::replace(this, sheet);
    fitTradeGeneralTitles();
    footerController_->setModeIcon(day);
    isDayMode_ = day;
    for (auto* grid : portfolioGrids())
        grid->model()->setDayMode(day);
    if (routingViewController_)
        routingViewController_->setDayMode(day);
    // The floating tapes keep the night colours of their night sheet.
    tradeController_->setDayMode(day);
    tradeGeneralesController_->setDayMode(day);
    if (baskets_)
        baskets_->setDayMode(day);
    if (preselectOrdersController_)
        preselectOrdersController_->setDayMode(day);
}

// ---- the ticket's instrument --------------------------------------------------------------------

void PrincipalController::subscribeSymbol() {
    guarded("subscribeSymbol", [this] {
        const auto request = ticketRequest();
        if (request && request->id() != subscribe_.id())
            showInstrument(*request);
    });
}

std::optional<messages::Subscribe> PrincipalController::ticketRequest() const {
    const TicketModel& ticket = lanzadorController_->model();
    if (ticket.symbol().trimmed().isEmpty() || !ticket.destination())
        return std::nullopt;
    if (!ticket.securityType()) {
        BLOG_ERROR(log(), "No security type selected.");
        return std::nullopt;
    }
    // An order chosen in the blotter names its own instrument.
    if (const auto chosen = orderSelected())
        return Subscriptions::forOrder(*chosen);
    if (!ticket.settlType()) {
        BLOG_ERROR(log(), "No security exchange or settlement type selected.");
        return std::nullopt;
    }
    return Subscriptions::forTicket(ticket);
}

void PrincipalController::showInstrument(const messages::Subscribe& request) {
    tableViewBookVController_->clear();
    tableViewBookHController_->clear();
    tradeController_->setItems(nullptr);
    subscribeBook_ = request.id();
    subscribe_ = request;
    const auto topic = Subscriptions::subscribe(subscribe_);
    auto book = Repository::book(subscribeBook_);
    if (!book && topic)
        book = Repository::book(*topic);
    if (!book)
        return;
    tableViewBookVController_->bind(*book);
    tableViewBookHController_->bind(*book);
    tradeController_->setItems(book->getTradesVO());
    // A book made from the request has no symbol until its first message.
    tradeSymbol_ = book->getSymbol();
    if (tradeSymbol_.isEmpty())
        tradeSymbol_ = QString::fromStdString(subscribe_.symbol()).toUpper();
    followTradeCount(book->getTradesVO());
}

// The tape's title counts the trades it lists as they arrive, once per display frame: the rows
// come in the frame's tick, and the title is set at its end (the rows added and the oldest
// trimmed lay the bar out once) and painted in the tick's repaint, not in a repaint of its own.
void PrincipalController::followTradeCount(TradeListModel* trades) {
    for (const auto& link : tradeCountLinks_)
        disconnect(link);
    tradeCountLinks_.clear();
    titledTrades_ = trades;
    if (trades) {
        const auto recount = [this] {
            postOnce(tradeTitlePosted_, "titleTradeTab", &PrincipalController::titleTradeTab, When::BeforePaint);
        };
        tradeCountLinks_ = {connect(trades, &QAbstractItemModel::rowsInserted, this, recount),
                            connect(trades, &QAbstractItemModel::rowsRemoved, this, recount),
                            connect(trades, &QAbstractItemModel::modelReset, this, recount)};
    }
    titleTradeTab();
}

// The whole title when the pane has room for it, else a shorter one that keeps the instrument and
// the count (the whole title stays as the tab's tip): a tab never cuts its text.
void PrincipalController::titleTradeTab() {
    QTabWidget* pane = ui_->TabPaneTrade;
    // Out of sight the forms would each lay the bar out for no one: the newest count is titled
    // as the window comes back into sight.
    if (WindowsInSight::catchUpWhenSeen(pane, this, [self = QPointer<PrincipalController>(this)] {
            if (self)
                self->titleTradeTab();
        }))
        return;
    const int at = pane->indexOf(ui_->tabTrade);
    if (at < 0)
        return;
    const QString count = QStringLiteral(" (%1)").arg(titledTrades_ ? titledTrades_->size() : 0);
    const QString forms[] = {QString::fromUtf8("Últimas Operaciones Nemo ") + tradeSymbol_ + count,
                             QString::fromUtf8("Últ. Operaciones ") + tradeSymbol_ + count, tradeSymbol_ + count};
    pane->setTabToolTip(at, forms[0]);
    for (const QString& form : forms) {
        retitleTab(pane, at, form);
        // Until it is shown the pane has no width of its own: the whole title.
        if (!pane->isVisible() || pane->tabBar()->sizeHint().width() + kTabBarSlack <= pane->width() ||
            &form == &forms[2])
            break;
    }
}
