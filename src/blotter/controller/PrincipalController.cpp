/*
 * Builds the main window around the order ticket, the books, the trades, the orders, the positions
 * and one tab per market-data portfolio. Model signals enter through connectModels, user actions
 * through the connections made in initialize. Portfolio answers pass through
 * applyPortfolioResponse, which keeps the tabs and the name-to-grid map grids_ in step while
 * suppressAddDialog_ stops those tab changes from opening the new-portfolio dialog. Changes of the
 * ticket's instrument end in subscribeSymbol, which points the books and the trade list at one
 * instrument. The child views must exist before the signals are connected, and the signals before
 * the first request is sent.
 */
#include "blotter/controller/PrincipalController.h"

#include "blotter/Repository.h"
#include "blotter.pb.h"
#include "blotter/controller/BookHorizontalController.h"
#include "blotter/controller/BookVerticalController.h"
#include "blotter/controller/FooterController.h"
#include "blotter/controller/LanzadorController.h"
#include "blotter/controller/MarketDataPortfolioViewController.h"
#include "blotter/controller/PortfolioStatisticsModel.h"
#include "blotter/controller/PositionsController.h"
#include "blotter/controller/PreDigitadosController.h"
#include "blotter/controller/RoutingController.h"
#include "blotter/controller/StyleSheet.h"
#include "blotter/controller/TradeGeneralesController.h"
#include "blotter/controller/TradeMKDController.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/model/BookVO.h"
#include "blotter/model/StatisticVO.h"
#include "blotter/model/UiThread.h"
#include "sessions.pb.h"
#include "ui_PrincipalView.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/utils/Notifier.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <set>

namespace {

// An included view: its controller built inside the host, named by its include id, laid out.
template <typename Controller>
Controller* include(QWidget* host, QLayout* layout, const char* id) {
    // The host becomes the Qt parent and so owns the controller. The object name lets findChild
    // and style sheets reach it.
    auto* controller = new Controller(host);
    controller->setObjectName(QString::fromLatin1(id));
    layout->addWidget(controller);
    return controller;
}

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.PrincipalController");
    return l;
}

// A QPointer turns null by itself when the window is destroyed, so current() never hands out a
// dangling pointer. The function-local static is created on first use, which avoids any dependence
// on start-up order between files.
QPointer<PrincipalController>& registered() {
    static QPointer<PrincipalController> p;
    return p;
}

// Holds the replacement for the name dialog. While it is empty, newPortfolioDialog uses
// defaultNamePrompt.
PrincipalController::NamePrompt& namePrompt() {
    static PrincipalController::NamePrompt p;
    return p;
}

// Name of the dynamic property that stores a portfolio's id on its tab page. tabId reads it back.
constexpr const char* kPortfolioId = "portfolioId";

// Every slot and handler goes through here: a failure is logged and goes no further.
template <typename Fn>
void guarded(const char* what, Fn&& fn) {
    // Qt does not support exceptions that leave a slot through its event loop, so both kinds end
    // here. There is no rollback: what fn changed before the throw stays changed.
    try {
        fn();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}: {}", what, e.what());
    } catch (...) {
        BLOG_ERROR(log(), "{}: error desconocido", what);
    }
}

// The ticket nodes the compact layout hides, in order.
constexpr const char* kCompactHidden[] = {"labelBroker", "pane9",         "pane8",           "brokerOrder",
                                          "VboxTmoneda", "VboxLiquidacion", "VboxSecurityType", "VboxEstrategia",
                                          "VboxCodOperador", "VboxTipo",  "VboxSpread",      "VboxLimit",
                                          "VboxSecExc",  "paste",         "chkIndivisible",  "lblAgreement"};

// Widths in pixels by object name. The compact value is a fixed width that applyCompact may
// enlarge to fit the text; the full value is a minimum without an upper limit.
struct ButtonWidth {
    const char* name;
    int compact;
    int full;
};
constexpr ButtonWidth kButtonWidths[] = {
    {"routeOrder", 75, 120}, {"bestR", 60, 75}, {"hitR", 60, 75}, {"clean", 80, 100}, {"addpreselect", 98, 108}};

// Runs a modal dialog and blocks until it closes, while events keep being handled. Cancelling or
// closing it returns nullopt, which callers must tell apart from a name; on OK the text comes back
// as typed, without trimming.
std::optional<QString> defaultNamePrompt(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Nuevo Portafolio"));
    try {
        // A sheet that cannot be loaded costs only the styling; the dialog still opens.
        dialog.setStyleSheet(StyleSheet::night());
    } catch (const std::exception& e) {
        BLOG_WARN(log(), "{}", e.what());
    }
    auto* layout = new QVBoxLayout(&dialog);
    auto* header = new QLabel(QStringLiteral("Agregar nuevo portafolio"), &dialog);
    header->setTextFormat(Qt::PlainText);
    QFont bold = header->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    header->setFont(bold);
    auto* content = new QLabel(QStringLiteral("Ingrese el nombre del portafolio:"), &dialog);
    content->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("portfolioName"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(header);
    layout->addWidget(content);
    layout->addWidget(field);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

// A missing combo box is skipped, so applyCompact can pass the ticket's getters without testing
// them.
void setSelectValue(QComboBox* combo, int value, const std::string& name) {
    if (combo)
        LanzadorController::selectValue(combo, value, QString::fromStdString(name));
}

}  // namespace

// ---- construction and start-up ----------------------------------------------------------------

PrincipalController::PrincipalController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PrincipalView>()), id_(IDGenerator::getID()) {
    ui_->setupUi(this);
    buildIncludedViews();
    // Connected before anything is asked of the server, so every answer finds the window.
    connectModels();
    // A throw inside initialize skips its remaining steps but leaves the window built. The pending
    // data below is still applied.
    try {
        initialize();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    // What arrived before the window existed.
    guarded("pendientes", [this] {
        for (const auto& response : Repository::takePendingPortfolioResponses())
            applyPortfolioResponse(response);
        for (const auto& snapshot : Repository::allPositions())
            addSnpashot(snapshot);
        // Without a user record the layout stays as built; the lightChanged signal can still
        // switch it later.
        if (Repository::user())
            isLight(Repository::isLight.load());
    });
}

PrincipalController::~PrincipalController() {
    housekeeping_.stop();
}

void PrincipalController::connectModels() {
    // The models emit on this thread; the window as context ends each connection with it.
    auto& market = MarketModel::instance();
    connect(&market, &MarketModel::tradeGeneralesAppended, this,
            [this](std::size_t first, std::size_t count) { tradeGeneralesAppended(first, count); });
    connect(&market, &MarketModel::tradeGeneralArrived, this,
            [this](std::size_t total) { setTradesGeneralesText(QStringLiteral("Trades Generales (%1)").arg(total)); });
    connect(&market, &MarketModel::portfolioResponse, this,
            [this](const messages::PortfolioResponse& response) { addDatosDeMercado(response); });
    connect(&AccountModel::instance(), &AccountModel::positionsChanged, this,
            [this](const messages::SnapshotPositions& snapshot) { addSnpashot(snapshot); });
    connect(&UserModel::instance(), &UserModel::lightChanged, this, [this](bool light) { isLight(light); });
    connect(&UserModel::instance(), &UserModel::dayModeChanged, this, [this](bool day) {
        if (day)
            setDayMode();
        else
            setNightMode();
    });
}

// Null until initialize has registered the window, and null again once the window is destroyed.
PrincipalController* PrincipalController::current() { return registered().data(); }

// The argument is ignored and the window has no Qt parent, so the caller has to see to its
// deletion.
QWidget* PrincipalController::createMainWindow(QWidget*) { return new PrincipalController(); }

// On the UI thread the task runs before this returns and its exceptions reach the caller. From
// another thread it is queued on the application object and its exceptions are only logged.
// Callers must therefore not count on the work being finished on return.
void PrincipalController::runFx(std::function<void()> task) {
    if (UiThread::isUiThread()) {
        task();
        return;
    }
    UiThread::post(qApp, [task = std::move(task)] { guarded("runFx", task); });
}

void PrincipalController::buildIncludedViews() {
    // The hosts and layouts used here are made by setupUi, so this must run after it. The ticket
    // is added by hand because, unlike the views built with include, it is given no object name
    // here.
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
    // Both books are built and kept bound; applyCompact only swaps which one is visible, so a
    // layout change needs no new binding. The full layout with the vertical book is the starting
    // state.
    tableViewBookHController_->hide();

    tradeController_ = include<TradeMKDController>(ui_->tabTrade, ui_->tabTradeLayout, "trade");
    ui_->tabTradeLayout->setContentsMargins(0, 0, 5, 0);
    tradeGeneralesController_ =
        include<TradeGeneralesController>(ui_->tabGenerales, ui_->tabGeneralesLayout, "tradeGenerales");
    preselectOrdersController_ =
        include<PreDigitadosController>(ui_->tabPreDigitadas, ui_->tabPreDigitadasLayout, "preselectOrders");
    routingViewController_ = include<RoutingController>(ui_->ruteo, ui_->ruteoLayout, "routingView");
    positionsViewController_ = include<PositionsController>(ui_->positions, ui_->positionsLayout, "positionsView");
    footerController_ = include<FooterController>(ui_->footerHost, ui_->footerLayout, "footer");

    // The same width that applyCompact sets for the full layout; change the two together.
    ui_->TabPaneLanzador->setFixedWidth(695);
    ui_->TabPaneLanzador->setMinimumHeight(183);
    StyleSheet::setClass(ui_->splid, QStringLiteral("wide-divider"));
    addLaunchButton(ui_->tabPaneBook, ui_->tabLibros, QStringLiteral("abrirBoook"), &PrincipalController::abrirBoook);
    addLaunchButton(ui_->TabPaneTrade, ui_->tabTrade, QStringLiteral("abrirTradeMKD"), &PrincipalController::abrirTradeMKD);
    addLaunchButton(ui_->tabPaneTradeGeneral, ui_->tabGenerales, QStringLiteral("abrirTradeGeneral"),
                    &PrincipalController::abrirTradeGeneral);
    addLaunchButton(ui_->tabPrincipa, ui_->mkd, QStringLiteral("datosMercadoFlotante"),
                    &PrincipalController::datosMercadoFlotante);
    // Stores the full layout's share. The splitter does not have its final height yet, so
    // showEvent applies the stored share once more.
    setDivider(0.40);
}

void PrincipalController::addLaunchButton(QTabWidget* pane, QWidget* page, const QString& name,
                                          QWidget* (PrincipalController::*action)()) {
    // The button is wrapped in a widget of its own so that the tab bar gets one item that carries
    // the layout and the style class. The name serves both as object name and as the label in the
    // log.
    auto* wrap = new QWidget(pane);
    StyleSheet::setClass(wrap, QStringLiteral("launch-wrap hint-host"));
    auto* layout = new QHBoxLayout(wrap);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* button = new QPushButton(QString::fromUtf8("↗"), wrap);
    button->setObjectName(name);
    button->setFixedSize(18, 18);
    button->setFlat(true);
    StyleSheet::setClass(button, QStringLiteral("launch-btn"));
    layout->addWidget(button);
    // The button is attached to the tab that holds the page at this moment, so the page must
    // already be in the pane. For an unknown page indexOf gives -1 and no tab would get the
    // button.
    pane->tabBar()->setTabButton(pane->indexOf(page), QTabBar::RightSide, wrap);
    connect(button, &QPushButton::clicked, this, [this, action, name] {
        // The temporary byte array lives until the whole call has ended, so the label pointer
        // stays valid while the action runs. The window that the action returns is not needed
        // here.
        guarded(name.toUtf8().constData(), [this, action] { (this->*action)(); });
    });
}

// The steps run in order and a throw ends the sequence. The sends catch their own failures, so a
// request that cannot be sent does not keep the timer, the style or the later connections from
// being set up.
void PrincipalController::initialize() {
    // 1-2. Publish the ticket and the window.
    LanzadorController::setCurrent(lanzadorController_);
    registered() = this;
    // 3. The two trade panes share what the ticket and the book leave.
    for (QTabWidget* pane : {ui_->TabPaneTrade, ui_->tabPaneTradeGeneral}) {
        // The Ignored policy drops the size hint from the width calculation. With no minimum and a
        // stretch of 1 each, the two panes divide the free width evenly instead of by their
        // contents.
        pane->setMinimumWidth(0);
        pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        ui_->topRow->setStretchFactor(pane, 1);
    }
    // 4-6. The pre-typed orders layout follows the selected tab.
    connect(ui_->tabPaneTradeGeneral, &QTabWidget::currentChanged, this,
            [this](int) { guarded("applyPreDigitadosLayout", [this] { applyPreDigitadosLayout(); }); });
    // The tab already selected raises no currentChanged, so the first layout is applied by hand.
    applyPreDigitadosLayout();
    // 8. Text dragged over the lower tabs shows a move; dropping changes nothing.
    ui_->tabPrincipa->setAcceptDrops(true);
    // The drag events are delivered to the tab widget, not to this window, and reach eventFilter
    // only through this installation.
    ui_->tabPrincipa->installEventFilter(this);
    // 10. The user's watch lists.
    requestPortfolio();
    // 11. The ticket's instrument follows its settlement type, symbol and destination.
    connect(lanzadorController_->settltypeOrder(), &QComboBox::activated, this,
            [this](int) { guarded("subscribeSymbol", [this] { subscribeSymbol(); }); });
    // A new symbol goes through onTicketInstrument, which may drop the order chosen earlier.
    // Settlement type and destination call subscribeSymbol directly and leave that order in force.
    connect(lanzadorController_, &LanzadorController::symbolEdited, this,
            [this](const QString& symbol) { guarded("subscribeSymbol", [this, symbol] { onTicketInstrument(symbol); }); });
    connect(lanzadorController_, &LanzadorController::destinationChosen, this,
            [this] { guarded("subscribeSymbol", [this] { subscribeSymbol(); }); });
    connect(lanzadorController_, &LanzadorController::instrumentFilled, this, [this] {
        guarded("subscribeSymbol", [this] { onTicketInstrument(lanzadorController_->ticket()->text()); });
    });
    // 12. Choosing "+" asks for a new portfolio (after the tab change has finished).
    connect(ui_->tpMkData, &QTabWidget::currentChanged, this, [this](int index) {
        // The index is -1 when the last tab has gone. The flag is set while code rearranges the
        // tabs, so that landing on "+" by that route opens no dialog.
        if (suppressAddDialog_ || index < 0 || ui_->tpMkData->tabText(index) != QLatin1String(kPlus))
            return;
        // Before the queued call runs, the window may be gone, the flag may be set or another tab
        // may be selected, so these conditions are tested again there. The second test compares
        // the page itself rather than the tab's text.
        QPointer<PrincipalController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && !self->suppressAddDialog_ && self->ui_->tpMkData->currentWidget() == self->ui_->add)
                    guarded("newPortfolioDialog", [&] { self->newPortfolioDialog(); });
            },
            Qt::QueuedConnection);
    });
    // 13. Connect.
    messages::Connect connect;
    // Without a user name the field is sent as an empty string.
    connect.set_username(Repository::username().value_or(QString()).toStdString());
    sendSafely(connect, "Connect");
    // 14. Housekeeping: hand freed memory back to the system now and then.
    housekeeping_.setInterval(10000);
    QObject::connect(&housekeeping_, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        // This function exists only in glibc; in other builds the tick does nothing. The argument
        // 0 asks for no extra spare memory to be kept at the top of the heap.
        malloc_trim(0);
#endif
    });
    housekeeping_.start();
    // 16. The style of the user's preferences.
    if (Repository::dayMode())
        setDayMode();
    else
        setNightMode();
    // 17. A pre-typed order chosen in its table.
    QObject::connect(preselectOrdersController_, &PreDigitadosController::orderChosen, this,
                     [this](const messages::Order& order) { guarded("preseleChoice", [&] { preseleChoice(order); }); });
}

// The failure is logged under the given label and the caller is not told, so nothing may depend on
// the message having left.
void PrincipalController::sendSafely(const google::protobuf::Message& message, const char* what) {
    try {
        Repository::sendMessage(message);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}: {}", what, e.what());
    }
}

void PrincipalController::requestPortfolio() {
    // Nothing is returned or awaited here. Portfolio answers come in later through the
    // portfolioResponse signal and are dispatched by applyPortfolioResponse.
    try {
        messages::PortfolioRequest request;
        request.set_statusportfolio(messages::SNAPSHOT_PORTFOLIO);
        request.set_marketdatacontrollerid(IDGenerator::getID());
        request.set_username(Repository::username().value_or(QString()).toStdString());
        Repository::sendMessage(request);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void PrincipalController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show applies the share, because the splitter has a real height by then. Later
    // shows, for example after hiding, keep the position the user dragged the divider to. The pane
    // layout is queued so that it runs after the show has been processed.
    if (!dividerApplied_) {
        dividerApplied_ = true;
        setDivider(divider_);
        QMetaObject::invokeMethod(this, [this] { guarded("layout", [this] { applyPreDigitadosLayout(); }); },
                                  Qt::QueuedConnection);
    }
}

bool PrincipalController::eventFilter(QObject* watched, QEvent* event) {
    // QDragEnterEvent derives from QDragMoveEvent, so the one cast below holds for both event
    // types.
    if (watched == ui_->tabPrincipa && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        QObject* source = drag->source();
        // Drags that start in the tab widget or its bar are left to Qt. For a drag from another
        // application the source is null, which counts as not from here.
        const bool fromSelf = source == ui_->tabPrincipa || source == ui_->tabPrincipa->tabBar();
        if (!fromSelf && drag->mimeData() && drag->mimeData()->hasText()) {
            // The action is set before accept() because accept() confirms whatever action is
            // current. Returning true keeps the tab widget from handling the event and changing
            // that answer.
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
    // The index is looked up by page at each call, so the title stays on the right tab even if the
    // tabs change places.
    ui_->tabPaneTradeGeneral->setTabText(ui_->tabPaneTradeGeneral->indexOf(ui_->tabGenerales), text);
}

void PrincipalController::addDatosDeMercado(const messages::PortfolioResponse& response) {
    try {
        // The answer travels with the task: a later answer never replaces what this one applies.
        QPointer<PrincipalController> self(this);
        // The lambda holds its own copy of the answer and a guarded pointer to the window, since
        // from another thread it runs after this method has returned. On the UI thread it runs at
        // once.
        runFx([self, response] {
            if (self)
                self->applyPortfolioResponse(response);
        });
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void PrincipalController::addSnpashot(const messages::SnapshotPositions& snapshot) {
    guarded("addSnpashot", [&] { positionsViewController_->addSnpashot(snapshot); });
}

// ---- portfolio tabs -----------------------------------------------------------------------------

QTabWidget* PrincipalController::tpMkData() const { return ui_->tpMkData; }
QTabWidget* PrincipalController::tabPrincipa() const { return ui_->tabPrincipa; }
QTabWidget* PrincipalController::tabPaneLanzador() const { return ui_->TabPaneLanzador; }
QTabWidget* PrincipalController::tabPaneBook() const { return ui_->tabPaneBook; }
QTabWidget* PrincipalController::tabPaneTrade() const { return ui_->TabPaneTrade; }
QTabWidget* PrincipalController::tabPaneTradeGeneral() const { return ui_->tabPaneTradeGeneral; }
QWidget* PrincipalController::tabTrade() const { return ui_->tabTrade; }
QWidget* PrincipalController::tabGenerales() const { return ui_->tabGenerales; }
QWidget* PrincipalController::tabPreDigitadas() const { return ui_->tabPreDigitadas; }
QWidget* PrincipalController::addTab() const { return ui_->add; }
QSplitter* PrincipalController::splid() const { return ui_->splid; }

// Gives an empty string for a null page and for a page without the property, such as "+". An empty
// id therefore identifies no portfolio, and applySnapshot and removePortfolioTab test for it
// before comparing.
QString PrincipalController::tabId(const QWidget* page) {
    return page ? page->property(kPortfolioId).toString() : QString();
}

// Exact, case-sensitive match; with equal titles the leftmost tab wins, and -1 means none.
int PrincipalController::findTabByText(const QString& text) const {
    for (int i = 0; i < ui_->tpMkData->count(); ++i)
        if (ui_->tpMkData->tabText(i) == text)
            return i;
    return -1;
}

// Built from the tabs, not from grids_, and in tab order. The "+" page fails the cast and is left
// out. The list is a copy, so the caller may add or remove tabs while walking it.
std::vector<MarketDataPortfolioViewController*> PrincipalController::portfolioGrids() const {
    std::vector<MarketDataPortfolioViewController*> out;
    for (int i = 0; i < ui_->tpMkData->count(); ++i)
        if (auto* grid = qobject_cast<MarketDataPortfolioViewController*>(ui_->tpMkData->widget(i)))
            out.push_back(grid);
    return out;
}

void PrincipalController::subscribeInstrument(const messages::Statistic& s) {
    Repository::createSuscripcion(s.symbol(), s.securityexchange(), s.settltype(), s.securitytype());
}

// The grid has no parent until addTab takes it over. The day mode is set here because applyStyle
// reaches only grids that are already in a tab.
MarketDataPortfolioViewController* PrincipalController::newGrid(const QString& name) {
    auto* grid = new MarketDataPortfolioViewController();
    grid->setObjectName(QStringLiteral("portfolio_") + name);
    grid->setPortfolioName(name);
    grid->model()->setDayMode(isDayMode_);
    return grid;
}

void PrincipalController::applyPortfolioResponse(const messages::PortfolioResponse& response) {
    // The earlier value is restored rather than false, because these sections nest. When
    // applySnapshot calls removeTabs, the inner section saves true and restores true, so the outer
    // one stays protected until it ends here.
    const bool wasSuppressed = suppressAddDialog_;
    suppressAddDialog_ = true;
    try {
        switch (response.statusportfolio()) {
            case messages::SNAPSHOT_PORTFOLIO: applySnapshot(response); break;
            case messages::REMOVE_ASSET: applyRemoveAsset(response); break;
            case messages::NEW_PORTFOLIO: applyNewPortfolio(response); break;
            case messages::ADD_ASSET: applyAddAsset(response); break;
            case messages::DELETE_PORTFOLIO: applyDeletePortfolio(response); break;
            // Other status values are ignored without a log entry.
            default: break;
        }
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    suppressAddDialog_ = wasSuppressed;
}

// Brings the tabs in line with the list: a known portfolio keeps its tab and is refilled, a new
// one gets a tab, and one that is not listed loses its tab. Afterwards the answer's own asset is
// handled and the main portfolio is selected.
void PrincipalController::applySnapshot(const messages::PortfolioResponse& response) {
    MarketDataPortfolioViewController* remembered = nullptr;
    // Pages already given to a portfolio of this snapshot. If one tab "A" exists and two listed
    // portfolios with new ids are both named "A", the first takes the tab and the second gets a
    // new one instead of overwriting it.
    std::set<QWidget*> claimed;
    for (const auto& portfolio : response.postfolio()) {
        try {
            const QString name = QString::fromStdString(portfolio.nameportfolio());
            const QString id = QString::fromStdString(portfolio.id());
            // The same portfolio again (by id, else by its exact name) keeps its tab.
            MarketDataPortfolioViewController* grid = nullptr;
            for (auto* candidate : portfolioGrids()) {
                if (claimed.count(candidate))
                    continue;
                // The id is tried over all the tabs before any name, so a renamed portfolio is
                // still recognised. An empty id would equal that of a page without the property,
                // hence the first test.
                if (!id.isEmpty() && tabId(candidate) == id) {
                    grid = candidate;
                    break;
                }
            }
            // The name is needed for a tab made by applyNewPortfolio, which stores the name in
            // place of the id. The first snapshot after that finds the tab here and gives it the
            // real id below.
            if (!grid)
                for (auto* candidate : portfolioGrids())
                    if (!claimed.count(candidate) && candidate->portfolioName() == name) {
                        grid = candidate;
                        break;
                    }
            if (grid) {
                // The rows are dropped and filled again from the listed assets, so an asset no
                // longer listed does not linger. The title is set again because a tab found by id
                // may carry an older name.
                grid->clearData();
                ui_->tpMkData->setTabText(ui_->tpMkData->indexOf(grid), name);
            } else {
                grid = newGrid(name);
                ui_->tpMkData->addTab(grid, name);
            }
            grid->setPortfolioName(name);
            grid->setIdController(id);
            grid->setProperty(kPortfolioId, id);
            claimed.insert(grid);
            if (name == QLatin1String(kPrincipal))
                remembered = grid;
            // Answers for a single asset find their grid by this name. With two portfolios of the
            // same name, the later one in the list holds the entry.
            grids_[name] = grid;
            for (const auto& asset : portfolio.asset()) {
                // Exceptions are caught per asset and again per portfolio, so a failing asset
                // costs only its own row and the loop goes on.
                try {
                    const auto book = Repository::createBook(asset.statistic());
                    if (!book)
                        continue;
                    // The same book object goes to the tab and to the floating copy, so both show
                    // one set of data. The subscription comes last, when the row is already there
                    // for the prices.
                    grid->addModelVo(book.get());
                    addToFloating(book.get());
                    subscribeInstrument(asset.statistic());
                } catch (const std::exception& e) {
                    BLOG_ERROR(log(), "{}", e.what());
                }
            }
        } catch (const std::exception& e) {
            BLOG_ERROR(log(), "{}", e.what());
        }
    }
    // The snapshot lists every portfolio of the user: tabs it no longer lists go.
    std::vector<std::string> leaving;
    // The topics are gathered inside the match, while the leaving grid still has its rows. They
    // are handed to removeFromFloating only after the tabs are gone, because that method keeps a
    // topic which a remaining tab still lists.
    removeTabs([&](int, QWidget* page) {
        auto* grid = qobject_cast<MarketDataPortfolioViewController*>(page);
        if (!grid || claimed.count(grid))
            return false;
        for (auto* row : grid->data())
            leaving.push_back(MarketDataPortfolioViewController::topicOf(row));
        return true;
    });
    for (const auto& topic : leaving)
        removeFromFloating(topic);

    // The answer's own asset, when it names a portfolio shown.
    const auto& stat = response.asset().statistic();
    // The lookup must come after the loop above, which may have created the grid. The pointer is
    // tested as well, since an entry can outlive its grid.
    const auto own = grids_.find(QString::fromStdString(response.nameportfolio()));
    if (own != grids_.end() && own->second && !stat.symbol().empty()) {
        // A book that already exists is reused and the grid is refreshed to show it; otherwise one
        // is made from the statistic. The subscription follows in both cases.
        if (const auto existing = Repository::book(stat.id())) {
            own->second->addModelVo(existing.get());
            own->second->refresh();
        } else if (const auto book = Repository::createBook(stat)) {
            own->second->addModelVo(book.get());
        }
        subscribeInstrument(stat);
    }

    // removeTabs has erased the entries of the tabs it dropped, so a main portfolio that was just
    // removed is not found and the selection is left alone.
    const auto principal = grids_.find(QString::fromLatin1(kPrincipal));
    if (principal != grids_.end() && principal->second) {
        MarketDataPortfolioViewController* grid = principal->second.data();
        // The first row is selected and treated as clicked, so the views that follow the selection
        // have an instrument without the user doing anything. An empty grid gives a null row,
        // which is passed to onClick but not read here.
        StatisticVO* row = grid->selectFirstRow();
        grid->onClick(row);
        if (row)
            if (const auto statistic = row->getStatistic())
                MarketDataPortfolioViewController::replayStatistic(*statistic);
        MarketDataPortfolioViewController* select = remembered ? remembered : grid;
        // The page must still be in the tab widget to be made current.
        if (ui_->tpMkData->indexOf(select) >= 0)
            ui_->tpMkData->setCurrentWidget(select);
    }
}

void PrincipalController::applyRemoveAsset(const messages::PortfolioResponse& response) {
    // Rows are compared by topic, the same key abrirBoook uses to look up a book. A portfolio that
    // is not shown ends the method without a change.
    const std::string topic = TopicGenerator::getTopicMKD(response.asset().statistic());
    const auto it = grids_.find(QString::fromStdString(response.nameportfolio()));
    if (it == grids_.end() || !it->second)
        return;
    MarketDataPortfolioViewController* grid = it->second.data();
    for (StatisticVO* row : grid->data()) {
        if (MarketDataPortfolioViewController::topicOf(row) != topic)
            continue;
        grid->removeModelVo(row);
        removeFromFloating(topic);
    }
}

void PrincipalController::applyNewPortfolio(const messages::PortfolioResponse& response) {
    const QString name = QString::fromStdString(response.nameportfolio());
    // The same answer twice (two client actors) shows one tab.
    const auto existing = grids_.find(name);
    // An entry counts only if its grid is alive and still in a tab. Then the tab is just selected,
    // and its rows stay as they are.
    if (existing != grids_.end() && existing->second && ui_->tpMkData->indexOf(existing->second.data()) >= 0) {
        ui_->tpMkData->setCurrentWidget(existing->second.data());
        return;
    }
    auto* grid = newGrid(name);
    // The name stands in for the id, as no portfolio id is read from this answer.
    // applyDeletePortfolio can find the tab by it, and the next snapshot replaces it.
    grid->setProperty(kPortfolioId, name);
    ui_->tpMkData->addTab(grid, name);
    grids_[name] = grid;
    ui_->tpMkData->setCurrentWidget(grid);
    grid->refresh();
}

void PrincipalController::applyAddAsset(const messages::PortfolioResponse& response) {
    const auto it = grids_.find(QString::fromStdString(response.nameportfolio()));
    const auto& stat = response.asset().statistic();
    if (stat.symbol().empty())
        return;
    // The book is made before the portfolio is checked, so it is requested even when no tab has
    // that name. The row, the floating copy and the subscription need both the tab and the book.
    const auto book = Repository::createBook(stat);
    if (it == grids_.end() || !it->second || !book)
        return;
    it->second->addModelVo(book.get());
    addToFloating(book.get());
    subscribeInstrument(stat);
}

void PrincipalController::applyDeletePortfolio(const messages::PortfolioResponse& response) {
    const QString name = QString::fromStdString(response.nameportfolio());
    // Stays null when the map has no such entry. The tab can still be found by id or title below,
    // but then no topics are collected for the floating copy.
    QPointer<MarketDataPortfolioViewController> grid;
    const auto it = grids_.find(name);
    if (it != grids_.end()) {
        grid = it->second;
        grids_.erase(it);
    }
    std::vector<std::string> leaving;
    if (grid)
        for (auto* row : grid->data())
            leaving.push_back(MarketDataPortfolioViewController::topicOf(row));
    removeTabs([&](int index, QWidget* page) {
        // The answer names the portfolio only by text, so three marks are tried: the mapped grid,
        // the stored id, which equals the name for a freshly made portfolio, and the title. A null
        // grid matches no page.
        return page == grid.data() || tabId(page) == name || ui_->tpMkData->tabText(index) == name;
    });
    for (const auto& topic : leaving)
        removeFromFloating(topic);
    // "+" goes to the end before the selection is made. Removing the current tab may have left "+"
    // selected, and the next call moves away from it.
    movePlusToEnd();
    selectPrincipalOrFirst();
}

void PrincipalController::removeTabs(const std::function<bool(int, QWidget*)>& match) {
    const bool wasSuppressed = suppressAddDialog_;
    suppressAddDialog_ = true;
    // Goes from the last tab to the first, because removing a tab shifts only those to its right.
    // With tabs 0 to 3, removing 2 leaves 0 and 1 where they were, so no tab is skipped or visited
    // twice.
    for (int i = ui_->tpMkData->count() - 1; i >= 0; --i) {
        QWidget* page = ui_->tpMkData->widget(i);
        // "+" is how the user creates portfolios: it never goes.
        if (page == ui_->add || !match(i, page))
            continue;
        // removeTab takes the page out without deleting it, so the page is released below. A
        // callback that needs the page's data must read it in match, which has already run.
        ui_->tpMkData->removeTab(i);
        // Erases whichever names point to this page, not just the current one. erase returns the
        // following entry, so the loop does not advance from an erased one.
        for (auto entry = grids_.begin(); entry != grids_.end();)
            entry = entry->second.data() == page ? grids_.erase(entry) : std::next(entry);
        // Deletion waits for the event loop, since the removal may have been started by a signal
        // from the page itself.
        page->deleteLater();
    }
    suppressAddDialog_ = wasSuppressed;
}

void PrincipalController::removePortfolioTab(const std::optional<QString>& idText, const std::optional<QString>& titleText) {
    // May be called from another thread; the arguments are copied for that reason. A tab goes if
    // either the id or the title matches. A missing or empty argument matches nothing, so an empty
    // id does not remove the pages that have none.
    runFx([self = QPointer<PrincipalController>(this), idText, titleText] {
        if (!self)
            return;
        self->removeTabs([&](int index, QWidget* page) {
            return (idText && !idText->isEmpty() && tabId(page) == *idText) ||
                   (titleText && !titleText->isEmpty() && self->ui_->tpMkData->tabText(index) == *titleText);
        });
        self->movePlusToEnd();
        self->selectPrincipalOrFirst();
    });
}

void PrincipalController::movePlusToEnd() {
    const int at = ui_->tpMkData->indexOf(ui_->add);
    // Nothing to do when the tab is missing or already last.
    if (at < 0 || at == ui_->tpMkData->count() - 1)
        return;
    const bool wasSuppressed = suppressAddDialog_;
    suppressAddDialog_ = true;
    // Moving through the tab bar lets the tab widget reorder its pages with it. With three tabs
    // and "+" at 0, it ends at 2 and the others shift one place left. The flag is set because the
    // move can change the current index.
    ui_->tpMkData->tabBar()->moveTab(at, ui_->tpMkData->count() - 1);
    suppressAddDialog_ = wasSuppressed;
}

void PrincipalController::selectPrincipalOrFirst() {
    const bool wasSuppressed = suppressAddDialog_;
    suppressAddDialog_ = true;
    const int principal = findTabByText(QString::fromLatin1(kPrincipal));
    if (principal >= 0) {
        ui_->tpMkData->setCurrentIndex(principal);
    } else {
        // Without the main portfolio, the first tab that is not "+" is taken. If only "+" is left,
        // the selection stays on it, and the flag keeps the dialog closed.
        for (int i = 0; i < ui_->tpMkData->count(); ++i)
            if (ui_->tpMkData->tabText(i) != QLatin1String(kPlus)) {
                ui_->tpMkData->setCurrentIndex(i);
                break;
            }
    }
    suppressAddDialog_ = wasSuppressed;
}

// ---- the new-portfolio dialog and the pre-typed choice -------------------------------------------

void PrincipalController::setNamePrompt(NamePrompt prompt) { namePrompt() = std::move(prompt); }

void PrincipalController::newPortfolioDialog() {
    // Either prompt may block while the user types. nullopt means the user gave up, and nothing is
    // sent.
    const auto name = namePrompt() ? namePrompt()(this) : defaultNamePrompt(this);
    if (!name)
        return;
    // The comparison is exact and runs over the titles of all tabs, so "+" is refused as a name
    // too, while "abc" and "ABC" count as different.
    for (int i = 0; i < ui_->tpMkData->count(); ++i) {
        if (ui_->tpMkData->tabText(i) == *name) {
            Notifier::INSTANCE().notifyError(QStringLiteral("Error"), QStringLiteral("El nombre del portafolio ya existe"));
            return;
        }
    }
    // No tab is made here. It appears when the answer reaches applyNewPortfolio, so a request that
    // fails leaves no empty tab behind.
    messages::PortfolioRequest request;
    request.set_statusportfolio(messages::NEW_PORTFOLIO);
    request.set_username(Repository::username().value_or(QString()).toStdString());
    request.set_marketdatacontrollerid(id_);
    request.set_nameportfolio(name->toStdString());
    sendSafely(request, "NEW_PORTFOLIO");
}

void PrincipalController::preseleChoice(const messages::Order& order) {
    // The ticket is filled first because subscribeSymbol below reads the symbol, destination and
    // settlement type from it, unless an order chosen in the blotter is set.
    lanzadorController_->presele(order);
    RoutingController* routing = RoutingController::current();
    // The routing view may not be registered; the ticket is then still filled and its order button
    // enabled.
    if (routing) {
        routing->hit()->setEnabled(true);
        routing->best()->setEnabled(true);
    }
    subscribeSymbol();
    lanzadorController_->routeOrder()->setEnabled(true);
    if (routing)
        routing->replaceOrder()->setEnabled(false);
}

// ---- floating windows ---------------------------------------------------------------------------

QWidget* PrincipalController::floatingWindow(QWidget* content, const QString& title) {
    // A top-level window without a parent, which does not inherit the main window's style sheet.
    // The layout makes it the owner of the content, and closing it deletes both, so the returned
    // pointer must not be kept past the close.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The floating windows always carry the night sheet.
    try {
        window->setStyleSheet(StyleSheet::night());
    } catch (const std::exception& e) {
        BLOG_WARN(log(), "{}", e.what());
    }
    return window;
}

QWidget* PrincipalController::abrirBoook() {
    // The window is for the row last selected in a portfolio grid. With no selection, or no book
    // under that topic, null is returned and no window is built.
    const auto statistic = MarketDataPortfolioViewController::lastSelectedStatistic();
    if (!statistic)
        return nullptr;
    const auto book = Repository::book(TopicGenerator::getTopicMKD(*statistic));
    if (!book)
        return nullptr;
    auto* view = new BookVerticalController();
    view->setMaximumWidth(360);
    view->bind(*book);
    QWidget* window = floatingWindow(view, QStringLiteral("Book ") + book->getSymbol());
    // The fixed width decides over the wider maximum given to the view; the resize that follows
    // effectively sets only the height.
    window->setFixedWidth(265);
    window->resize(265, 500);
    window->show();
    return window;
}

QWidget* PrincipalController::abrirTradeMKD() {
    const auto statistic = MarketDataPortfolioViewController::lastSelectedStatistic();
    if (!statistic)
        return nullptr;
    const auto book = Repository::book(TopicGenerator::getTopicMKD(*statistic));
    if (!book)
        return nullptr;
    // A separate view on this book's own trade list. It stays with the instrument when
    // subscribeSymbol moves the docked list to another one.
    auto* view = new TradeMKDController();
    view->bindTrades(book->getTradesVO());
    view->sortByTimeDesc();
    QWidget* window = floatingWindow(view, QStringLiteral("Trade ") + book->getSymbol());
    window->show();
    return window;
}

QWidget* PrincipalController::abrirTradeGeneral() {
    auto* view = new TradeGeneralesController();
    QWidget* window = floatingWindow(view, QStringLiteral("Trade General"));
    window->show();
    return window;
}

// Opens a copy of the main portfolio's grid in its own window. It starts with that portfolio's
// rows and later receives the assets added to other portfolios as well. If the main portfolio is
// not found, an empty window still opens.
QWidget* PrincipalController::datosMercadoFlotante() {
    auto* copy = new MarketDataPortfolioViewController();
    copy->reduceToTable(QString::fromUtf8("Cargando…"));
    copy->setPortfolioName(QString::fromLatin1(kPrincipal));
    copy->clearData();
    const auto principal = grids_.find(QString::fromLatin1(kPrincipal));
    if (principal == grids_.end() || !principal->second) {
        BLOG_WARN(log(), "No se encontró el controller del portafolio 'Principal'; el flotante quedará vacío.");
    } else {
        for (StatisticVO* row : principal->second->data()) {
            try {
                // The copy is given the book found by the row's topic rather than the row itself.
                // A row without a book is left out, and a failure costs only that row.
                const auto book = Repository::book(MarketDataPortfolioViewController::topicOf(row));
                if (book)
                    copy->addModelVo(book.get());
            } catch (const std::exception& e) {
                BLOG_ERROR(log(), "Error copiando símbolo al flotante {}", e.what());
            }
        }
    }
    QWidget* window = floatingWindow(copy, QStringLiteral("Datos de Mercado"));
    window->resize(1500, 800);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window on the free part of the primary screen. For a free area of 1920 by
        // 1080 at the origin, the top left corner lands at (210, 140).
        QRect frame(QPoint(0, 0), QSize(1500, 800));
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // The newest copy is mirrored; closing a copy deletes it, so an older copy's close leaves
    // the newer one mirrored.
    floatingMDTable_ = copy;
    window->show();
    if (copy->model()->rowCount() > 0)
        copy->marketDataStatisticsTable()->selectRow(0);
    return window;
}

MarketDataPortfolioViewController* PrincipalController::floatingMDTable() const { return floatingMDTable_.data(); }

void PrincipalController::addToFloating(const BookVO* book) {
    if (!floatingMDTable_ || !book)
        return;
    // The row is added in a posted task, by which time the floating window may be closed or the
    // book gone. Guarded pointers make that visible, and both are tested again inside the task.
    // The test above only saves posting for nothing.
    QPointer<const BookVO> guardedBook(book);
    UiThread::post(this, [this, guardedBook] {
        guarded("addToFloating", [&] {
            if (floatingMDTable_ && guardedBook)
                floatingMDTable_->addModelVo(guardedBook.data());
        });
    });
}

void PrincipalController::removeFromFloating(const std::string& topic) {
    if (!floatingMDTable_ || topic.empty())
        return;
    // The topic is copied into the task because the caller's string may be gone when it runs. The
    // tabs are examined then, not now, so they reflect the state after the removal. For example,
    // an instrument that left one portfolio but is still in another keeps its row.
    UiThread::post(this, [this, topic] {
        guarded("removeFromFloating", [&] {
            if (!floatingMDTable_)
                return;
            // The copy shows every portfolio's instruments: one still listed somewhere stays.
            for (auto* grid : portfolioGrids())
                if (grid->containsTopic(topic))
                    return;
            for (StatisticVO* row : floatingMDTable_->data())
                if (MarketDataPortfolioViewController::topicOf(row) == topic) {
                    // Returns at once, as the list being walked has just changed.
                    floatingMDTable_->removeModelVo(row);
                    return;
                }
        });
    });
}

// ---- layout and style ---------------------------------------------------------------------------

void PrincipalController::setDivider(double share) {
    // Remembered so that showEvent can apply it again, including the compact share if that was set
    // before the first show.
    divider_ = share;
    // Before the first layout the height may be tiny, so at least 1000 is used to get a usable
    // ratio: a share of 0.40 gives 400 and 600. QSplitter scales the sizes to the space it really
    // has.
    const int total = std::max(ui_->splid->height(), 1000);
    const int top = static_cast<int>(total * share);
    ui_->splid->setSizes({top, total - top});
    // The same ratio in whole percent, so that later resizing of the window divides the new height
    // in about the same way.
    ui_->splid->setStretchFactor(0, static_cast<int>(share * 100));
    ui_->splid->setStretchFactor(1, static_cast<int>((1 - share) * 100));
}

void PrincipalController::applyPreDigitadosLayout() {
    QTabWidget* general = ui_->tabPaneTradeGeneral;
    QTabWidget* trade = ui_->TabPaneTrade;
    // With the pre-typed orders selected, the trade pane is hidden and its stretch goes to 0,
    // which leaves the width to the general pane. With another tab both panes are shown with equal
    // stretch. The method sets the whole state each time, so repeated calls do no harm.
    const bool preDigitados = general->currentWidget() == ui_->tabPreDigitadas;
    trade->setMinimumWidth(0);
    general->setMinimumWidth(0);
    if (preDigitados) {
        trade->hide();
        ui_->topRow->setStretchFactor(general, 1);
        ui_->topRow->setStretchFactor(trade, 0);
    } else {
        trade->show();
        ui_->topRow->setStretchFactor(general, 1);
        ui_->topRow->setStretchFactor(trade, 1);
    }
    if (preselectOrdersController_)
        preselectOrdersController_->setVisible(preDigitados);
    // Makes the row compute its geometry again with the new stretch factors.
    ui_->topRow->invalidate();
}

void PrincipalController::isLight(bool light) {
    try {
        // The full layout comes back only for a window that was compact.
        if (light || isLightMode_)
            applyCompact(light);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// Switches the window and the ticket between the two layouts. Ticket parts are looked up by object
// name and skipped when absent, so renaming a widget in the form silently takes it out of the
// switch.
void PrincipalController::applyCompact(bool compact) {
    isLightMode_ = compact;
    ui_->TabPaneLanzador->setFixedWidth(compact ? 410 : 695);
    tableViewBookHController_->setVisible(compact);
    tableViewBookVController_->setVisible(!compact);
    ui_->tabPaneBook->show();
    if (compact) {
        // setFixedWidth sets both the minimum and the maximum, so the other branch has to release
        // both. QWIDGETSIZE_MAX is Qt's value for no upper limit.
        ui_->tabPaneBook->setFixedWidth(500);
    } else {
        ui_->tabPaneBook->setMinimumWidth(0);
        ui_->tabPaneBook->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    ui_->topRow->setStretchFactor(ui_->tabPaneBook, 0);
    // The button needs both conditions: the full layout and an administrator. It is found by name,
    // and a footer without it is accepted.
    if (footerController_)
        if (auto* admin = footerController_->findChild<QWidget*>(QStringLiteral("btnAdminUser")))
            admin->setVisible(!compact && Repository::isAdmin.load());
    setDivider(compact ? 0.35 : 0.40);

    LanzadorController* ticket = lanzadorController_;
    for (const char* name : kCompactHidden)
        if (auto* node = ticket->findChild<QWidget*>(QString::fromLatin1(name)))
            node->setVisible(!compact);
    for (const auto& b : kButtonWidths)
        if (auto* button = ticket->findChild<QWidget*>(QString::fromLatin1(b.name))) {
            if (compact) {
                // Never narrower than its own text in the sheet's font.
                button->setMinimumWidth(0);
                // With a compact width of 75, a text that needs 82 gives 82, and one that needs 60
                // gives 75.
                button->setFixedWidth(std::max(b.compact, button->sizeHint().width()));
            } else {
                button->setMinimumWidth(b.full);
                button->setMaximumWidth(QWIDGETSIZE_MAX);
            }
        }
    QGridLayout* grid = ticket->gpLauncherLayout();
    if (auto* cash = ticket->findChild<QWidget*>(QStringLiteral("VboxCash"))) {
        // The cell is taken out of the grid before it gets its new place, so the grid does not
        // hold it twice. The widget keeps its parent and stays alive in between.
        grid->removeWidget(cash);
        if (compact)
            grid->addWidget(cash, 2, 2);
        else
            grid->addWidget(cash, 1, 3);
    }
    const Qt::Alignment align = compact ? (Qt::AlignTop | Qt::AlignLeft) : Qt::AlignCenter;
    grid->setAlignment(align);
    // Only cells whose own layout is a vertical box are aligned. An empty alignment makes a cell
    // fill its space again, which undoes the compact setting.
    for (int i = 0; i < grid->count(); ++i)
        if (QWidget* cell = grid->itemAt(i)->widget())
            if (qobject_cast<QVBoxLayout*>(cell->layout())) {
                grid->setAlignment(cell, compact ? align : Qt::Alignment());
                cell->layout()->setAlignment(compact ? align : Qt::Alignment());
            }
    if (compact) {
        // Some of these controls, such as the broker box, are hidden in this layout, so their
        // values are set here where the user cannot choose them. On the way back only the list of
        // settlement types is restored; the other choices stay as they are.
        setSelectValue(ticket->typeOrder(), messages::LIMIT, "LIMIT");
        setSelectValue(ticket->tifOrder(), messages::DAY, "DAY");
        setSelectValue(ticket->brokerOrder(), messages::NQ, "NQ");
        setSelectValue(ticket->currency(), messages::CLP, "CLP");
        ticket->selectDestination(messages::XSGO);
        ticket->setSettlTypeChoices({messages::CASH, messages::NEXT_DAY, messages::T2}, messages::T2);
    } else {
        // The current choice is read as an argument, before the call replaces the list, so it
        // survives the change. Without a choice T2 is used.
        ticket->setSettlTypeChoices(LanzadorController::defaultSettlTypes(),
                                    ticket->selectedSettlType().value_or(messages::T2));
    }
    if (auto* nemo = ticket->findChild<QWidget*>(QStringLiteral("vboxNemo"))) {
        if (compact) {
            // Chosen to fit within the compact ticket pane, which is 410 wide.
            nemo->setFixedWidth(390);
        } else {
            nemo->setMinimumWidth(0);
            nemo->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
}

void PrincipalController::setDayMode() { applyStyle(true); }
void PrincipalController::setNightMode() { applyStyle(false); }

void PrincipalController::applyStyle(bool day) {
    // The sheet is loaded completely before anything is changed. If that fails, the method returns
    // with the old sheet, icon and mode still matching each other.
    QString sheet;
    try {
        sheet = day ? StyleSheet::day() : StyleSheet::night();
    } catch (const std::exception&) {
        BLOG_ERROR(log(), "{}", day ? "No se pudo cargar el archivo CSS para el modo día."
                                    : "No se pudo cargar el archivo CSS para el modo noche.");
        return;
    }
    // Exactly one sheet on the root: the new one replaces the old.
    setStyleSheet(sheet);
    if (footerController_)
        if (auto* modo = footerController_->findChild<QAbstractButton*>(QStringLiteral("modo"))) {
            // The icon shows the mode that a click would lead to: the moon by day, the sun by
            // night.
            modo->setIcon(QIcon(QString::fromLatin1(day ? ":/blotter/img/moon.png" : ":/blotter/img/sun.png")));
            modo->setIconSize(QSize(30, 30));
        }
    // Stored for the grids that newGrid makes later; the loop below covers those already in tabs.
    // A floating copy is not a tab, so it is not reached here.
    isDayMode_ = day;
    for (auto* grid : portfolioGrids())
        grid->model()->setDayMode(day);
}

// ---- the ticket's instrument --------------------------------------------------------------------

void PrincipalController::onTicketInstrument(const QString& symbol) {
    // The ticket no longer shows the order chosen in the blotter: follow the ticket.
    if (orderSelected_ && QString::fromStdString(orderSelected_->symbol()).compare(symbol, Qt::CaseInsensitive) != 0)
        orderSelected_.reset();
    subscribeSymbol();
}

void PrincipalController::subscribeSymbol() {
    // Builds a market-data request from the order chosen in the blotter or, without one, from the
    // ticket, and moves the books and the trade list to it. Incomplete input returns before
    // anything is cleared, so the views keep the instrument they show.
    try {
        LanzadorController* ticket = lanzadorController_;
        const QString symbolText = ticket->ticket()->text();
        // While the symbol is empty or no destination is selected, as during start-up or typing,
        // there is nothing to subscribe to, and that is not logged as an error.
        if (symbolText.isEmpty() || ticket->secExchOrder()->currentIndex() < 0)
            return;
        auto securityType = ticket->selectedSecurityType();
        if (!securityType) {
            BLOG_ERROR(log(), "No security type selected.");
            return;
        }
        // A ticket set to CFI asks for its market data as CS. An order chosen in the blotter
        // passes its own type on unchanged further down.
        if (*securityType == messages::CFI)
            securityType = messages::CS;
        messages::Subscribe request;
        // The chosen order wins over the ticket's fields. onTicketInstrument clears it when the
        // symbol no longer matches.
        if (orderSelected_) {
            const auto exchange = IDGenerator::conversorExdestination(orderSelected_->securityexchange());
            // The throw is caught at the end of this method and logged, so a failed conversion has
            // the same effect as the return in the ticket's branch: the current subscription
            // stays.
            if (!exchange)
                throw std::runtime_error("Security Exchange conversion failed for: " +
                                         messages::SecurityExchangeRouting_Name(orderSelected_->securityexchange()));
            request.set_settltype(orderSelected_->settltype());
            request.set_securitytype(orderSelected_->securitytype());
            request.set_symbol(orderSelected_->symbol());
            request.set_securityexchange(*exchange);
        } else {
            const auto destination = ticket->selectedDestination();
            const auto settlType = ticket->selectedSettlType();
            if (!destination || !settlType) {
                BLOG_ERROR(log(), "No security exchange or settlement type selected.");
                return;
            }
            const auto exchange = IDGenerator::conversorExdestination(*destination);
            if (!exchange) {
                BLOG_ERROR(log(), "Security Exchange conversion failed for: {}",
                           messages::SecurityExchangeRouting_Name(*destination));
                return;
            }
            request.set_settltype(*settlType);
            request.set_securitytype(*securityType);
            request.set_symbol(symbolText.toStdString());
            request.set_securityexchange(*exchange);
        }
        request.set_depth(messages::FULL_BOOK);
        request.set_book(true);
        request.set_statistic(true);
        request.set_trade(true);
        // The topic is made from the request itself, so the instrument fields must be filled in
        // before this line.
        request.set_id(TopicGenerator::getTopicMKD(request));
        // Several signals may report the same instrument. An equal topic ends here, so the books
        // are not emptied and bound again without need.
        if (request.id() == subscribe_.id())
            return;

        // The old instrument is cleared before the new book is looked up. If there is no book yet,
        // the views stay empty rather than showing prices of the previous instrument under the new
        // ticket.
        tableViewBookVController_->clear();
        tableViewBookHController_->clear();
        tradeController_->setTrades(nullptr);
        subscribeBook_ = request.id();
        subscribe_ = request;
        const auto topic = Repository::createSuscripcion(subscribe_.symbol(), subscribe_.securityexchange(),
                                                         subscribe_.settltype(), subscribe_.securitytype());
        // The subscription is created first, so that a book it brings about can be found. The
        // lookup uses this request's topic and then, if that finds nothing, the topic the
        // repository returned.
        auto book = Repository::book(subscribeBook_);
        if (!book && topic)
            book = Repository::book(*topic);
        if (!book)
            return;
        // Both books are bound although one of them is hidden, so applyCompact can swap them
        // without coming back here.
        tableViewBookVController_->bind(*book);
        tableViewBookHController_->bind(*book);
        tradeController_->setTrades(book->getTradesVO());
        // A book made from the request has no symbol until its first message.
        QString symbol = book->getSymbol();
        if (symbol.isEmpty())
            symbol = QString::fromStdString(subscribe_.symbol()).toUpper();
        // The number is the count of trades at the time of binding: a symbol "ABC" with 12 trades
        // gives a title ending in "ABC (12)".
        ui_->TabPaneTrade->setTabText(ui_->TabPaneTrade->indexOf(ui_->tabTrade),
                                      QString::fromUtf8("Últimas Operaciones Nemo ") + symbol +
                                          QStringLiteral(" (") + QString::number(book->getTradesVO()->size()) +
                                          QStringLiteral(")"));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}
