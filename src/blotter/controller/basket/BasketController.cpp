/*
 * Keeps a window with one tab per basket and sends a basket pasted from the clipboard through the
 * order desk. Change signals from the orders model reach onBasketChanged, which reads the basket's
 * state afresh, makes the tab at first sight and hands the state on. The blotter and the day mode
 * are stored as well as pushed to the open tabs, so a tab made later starts with the same
 * settings. One guarded pointer, shared by current() and ensure(), names the window in use.
 */
#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/shell/NoticeArea.h"

#include "blotter/Repository.h"
#include "blotter/base/ShownText.h"
#include "blotter/desk/OrderDesk.h"

#include "blotter/controller/basket/BasketTabController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/widgets/Questions.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/order/BasketActions.h"
#include "blotter/order/BasketTemplate.h"
#include "blotter/order/OrdersHelper.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_BasketMainView.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.BasketController");
    return logger;
}

// The QPointer turns null when the window is destroyed, along with its parent for instance, so the
// destructor has nothing to unregister.
QPointer<BasketController>& registered() {
    static QPointer<BasketController> window;
    return window;
}

}  // namespace

BasketController::BasketController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::BasketMainView>()) {
    ui_->setupUi(this);
    // A widget with a parent is drawn inside it by default. This flag makes it a separate window
    // while the parent still owns and deletes it.
    setWindowFlag(Qt::Window, true);
    ui_->excelDownload->setIcon(QIcon(QStringLiteral(":/blotter/img/excel.png")));
    ui_->basketCopy->setIcon(QIcon(QStringLiteral(":/blotter/img/basket.png")));
    connect(ui_->excelDownload, &QToolButton::clicked, this,
            [this] { logAndContinue(log(), "exportBasketsFormat", [&] { exportBasketsFormat(); }); });
    connect(ui_->basketCopy, &QToolButton::clicked, this,
            [this] { logAndContinue(log(), "basketCopy", [&] { sendClipboardBasket(); }); });
    // With this as the context object, the connection ends when the window is destroyed, so the
    // model cannot call into a dead one.
    connect(&OrdersModel::instance(), &OrdersModel::basketChanged, this,
            [this](const std::string& id) { logAndContinue(log(), "basketChanged", [&] { onBasketChanged(id); }); });
    connect(&OrdersModel::instance(), &OrdersModel::linkDropped, this, [this] {
        for (auto& [id, tab] : tabs_)
            tab->linkDropped();
    });
    NoticeArea::attach(this);
    registered() = this;
    // What arrived before the window existed.
    for (const auto& id : OrdersModel::instance().basketIds())
        onBasketChanged(id);
}

// Defined here, where ui_BasketMainView.h makes the form's type complete: the unique_ptr needs
// that to delete it.
BasketController::~BasketController() = default;

BasketController* BasketController::current() { return registered(); }

BasketController* BasketController::ensure(QWidget* owner) {
    // A window belongs to its main window: a new main window gets its own.
    if (!registered() || registered()->parentWidget() != owner) {
        // The constructor registers the window itself, so the pointer is not stored here; the
        // owner, as parent, deletes it.
        auto* window = new BasketController(owner);
        window->setObjectName(QStringLiteral("basketWindow"));
    }
    return registered();
}

QTabWidget* BasketController::tabBasket() const { return ui_->tabBasket; }
QToolButton* BasketController::excelDownload() const { return ui_->excelDownload; }
QToolButton* BasketController::basketCopy() const { return ui_->basketCopy; }
QWidget* BasketController::menubasket() const { return ui_->menubasket; }

BasketTabController* BasketController::tabFor(const std::string& basketID) const {
    auto it = tabs_.find(basketID);
    return it == tabs_.end() ? nullptr : it->second;
}

// Runs for a new basket and for each later change. A basket with orders but totalsSeq 0 gets no
// tab; the first call that finds totals makes it and passes on the orders held so far.
void BasketController::onBasketChanged(const std::string& basketID) {
    const auto state = OrdersModel::instance().basket(basketID);
    // Orders reported before their basket's snapshot wait in the model for it.
    if (!state || state->totalsSeq == 0)
        return;
    auto* tab = tabFor(basketID);
    if (!tab) {
        tab = new BasketTabController(ui_->tabBasket);
        tab->setObjectName(QStringLiteral("basketTab"));
        tab->setDayMode(dayMode_);
        if (blotter_)
            tab->executionsOrderController()->wireTo(blotter_);
        // The id is outside text: an "&" is shown, never taken for a shortcut, and a control or
        // direction character is shown, never applied.
        QString title = ShownText::of(basketID);
        // An id "A&B" becomes "A&&B", which the tab bar draws as "A&B". Only the title changes:
        // the map below is keyed by the raw id.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        ui_->tabBasket->addTab(tab, title);
        tabs_.emplace(basketID, tab);
    }
    // The whole state goes over each time; the tab skips the rows whose sequence and mark it
    // already shows.
    tab->apply(*state);
}

// Kept in a QPointer: once the blotter is gone, new tabs are simply left unwired.
void BasketController::setBlotter(RoutingController* blotter) {
    blotter_ = blotter;
    for (auto& [id, tab] : tabs_)
        tab->executionsOrderController()->wireTo(blotter);
}

void BasketController::exportBasketsFormat() { BasketTemplate::open(); }

void BasketController::sendClipboardBasket() {
    // Each line names its basket: the server files the orders under it.
    const auto basket = OrdersHelper::pastedBasket(OrdersHelper::BasketColumn::Required);
    if (!basket)
        return;
    OrderDesk& desk = Repository::orderDesk();
    // A basket of that name already listed takes these orders too: the question says so.
    const auto existing = OrdersModel::instance().basket(basket->basketid());
    // Zero for a name not yet listed; a listed basket with 12 orders gives 12.
    const std::size_t held = existing ? existing->orders.size() : 0;
    const BatchResult result =
        desk.run(desk.proposeBasket(*basket, held), [this](const Outgoing& o) { return Questions::ask(this, o); });
    // Other outcomes, such as the user declining, raise no box. The arg() call fills only the
    // literal text, so a "%1" inside a refusal reason stays as it is.
    if (result.outcome == Sending::Refused || result.outcome == Sending::NotSent)
        Dialogs::alert(this,
                       {QMessageBox::Warning, QStringLiteral("Basket"), QString::fromUtf8("El basket no se envió"),
                        result.refused.join(u'\n') + QString::fromUtf8(" El basket \"%1\" no llegó al servidor.")
                                                         .arg(QString::fromStdString(basket->basketid()))});
}

void BasketController::setDayMode(bool day) {
    dayMode_ = day;
    StyleSheet::replace(this, day ? StyleSheet::day() : StyleSheet::night());
    // The tabs need their own call: they set chart brushes and row colours in code, outside the
    // window's style sheet.
    for (const auto& [id, tab] : tabs_)
        tab->setDayMode(day);
}
