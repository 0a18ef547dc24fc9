#include "blotter/controller/orders/RoutingController.h"
#include "blotter/order/TicketRules.h"
#include "blotter/controller/widgets/FlowLayout.h"

#include "blotter/Repository.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/widgets/PopupClickThrough.h"
#include "blotter/controller/widgets/Questions.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/OrdersFilterBar.h"
#include "blotter/controller/orders/OrderTables.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/order/Confirmations.h"
#include "blotter/order/NumberText.h"
#include "blotter/order/TicketNumbers.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "ui_RoutingView.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtCore/QStringListModel>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <cmath>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.RoutingController");
    return logger;
}

QPointer<RoutingController>& registered() {
    static QPointer<RoutingController> p;
    return p;
}

const QString kAllAccounts = QStringLiteral("Todas");
const QString kNoOrder = QStringLiteral("No hay una orden seleccionada.");
const QString kOrderGone = QString::fromUtf8("La orden seleccionada ya no está entre las órdenes trabajando.");

bool isFinal(messages::OrderStatus s) {
    return s == messages::FILLED || s == messages::REJECTED || s == messages::CANCELED;
}

QString plainDouble(double value) { return QString::fromStdString(NumberGenerator::shortestText(value)); }
// The bar's quantity and price read as the ticket's and the tables' do: "." between thousands,
// "," before the decimals, a price with the decimals of its destination's book.
QString shownQuantity(double value) {
    const auto d = TicketNumbers::readProgram(TicketNumbers::shortestText(value));
    return d ? TicketNumbers::shownQuantity(*d) : plainDouble(value);
}
// Spread and limit as the ticket shows them: grouped, with the decimals they have ("1.234,5").
QString shownNumber(double value) { return shownQuantity(value); }
QString shownPrice(const Decimal& value, std::optional<messages::SecurityExchangeRouting> destination) {
    return TicketNumbers::shownPrice(value,
                                     destination ? IDGenerator::conversorExdestination(*destination) : std::nullopt);
}
QString shownPrice(double value, std::optional<messages::SecurityExchangeRouting> destination) {
    const auto d = TicketNumbers::readProgram(TicketNumbers::shortestText(value));
    return d ? shownPrice(*d, destination) : plainDouble(value);
}

template <typename F>
void guarded(RoutingController* self, const char* where, F&& f) {
    logAndContinue(log(), where, [&] { (self->*f)(); });
}

}  // namespace

RoutingController::RoutingController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::RoutingView>()) {
    ui_->setupUi(this);
    // The bars wrap onto a second row rather than widen the window past a laptop's screen.
    auto* bar = new QWidget(ui_->tabRuteo);
    FlowLayout::replace(ui_->actionsRow, ui_->workingLayout, bar);
    // An item the chosen order does not use is hidden with its room kept (a label and its field
    // share a cell of the flow): the bar's items keep their places whatever is chosen.
    for (QWidget* w : orderItems()) {
        for (QWidget* keep : {w, w->parentWidget() != bar ? w->parentWidget() : nullptr}) {
            if (!keep)
                continue;
            QSizePolicy policy = keep->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            keep->setSizePolicy(policy);
        }
    }
    accountFilterShim_ = new QComboBox(this);
    accountFilterShim_->setObjectName(QStringLiteral("accountFilterShim"));
    accountFilterShim_->setAccessibleName(QStringLiteral("Cuenta"));
    accountFilterShim_->hide();
    tables_ = new OrderTables(ui_->tabRuteo, ui_->workingLayout, ui_->tabEjecutadas, ui_->executedLayout, this);
    working_ = tables_->working();
    executed_ = tables_->executed();
    // The blotter's own tables follow its bar and report their clicks to it.
    tables_->wireTo(this);
    tables_->followFilter([this] { return filter(); });
    connect(this, &RoutingController::filtersChanged, tables_,
            [this] { logAndContinue(log(), "filtersChanged", [&] { tables_->refilter(); }); });
    registered() = this;
    try {
        initialize();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

RoutingController::~RoutingController() = default;

RoutingController* RoutingController::current() { return registered().data(); }

void RoutingController::initialize() {
    // The user's accounts known now; later records follow.
    if (const auto user = UserModel::instance().user()) {
        QStringList accounts;
        for (const auto& a : user->account())
            accounts << QString::fromStdString(a);
        setAccounts(accounts);
    }
    connect(&UserModel::instance(), &UserModel::userChanged, this, [this](const messages::User& user) {
        logAndContinue(log(), "userChanged", [&] {
            QStringList accounts;
            for (const auto& a : user.account())
                accounts << QString::fromStdString(a);
            setAccounts(accounts);
        });
    });
    connect(accountFilterShim_, &QComboBox::currentIndexChanged, this, [this] {
        logAndContinue(log(), "accountFilterShim", [&] {
            if (!isUpdatingFromAccount_) {
                const QString account = accountFilterShim_->currentText();
                isUpdatingFromAccount_ = true;
                ui_->accountFilter->setText(account == kAllAccounts ? QString() : account);
                isUpdatingFromAccount_ = false;
            }
            emit filtersChanged();
        });
    });

    OrdersFilterBar::fillChoices(ui_->securityExchangeFilter, ui_->statusFilter, ui_->sideFilter);

    for (QComboBox* combo : {ui_->statusFilter, ui_->sideFilter, ui_->securityExchangeFilter})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { emit filtersChanged(); });
    connect(ui_->symbolFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = ui_->symbolFilter->cursorPosition();
            ui_->symbolFilter->setText(upper);  // comes back here with the upper-case text
            ui_->symbolFilter->setCursorPosition(cursor);
            return;
        }
        emit filtersChanged();
    });

    connect(ui_->best, &QPushButton::clicked, this,
            [this] { guarded(this, "bestAction2", &RoutingController::bestAction2); });
    connect(ui_->hit, &QPushButton::clicked, this,
            [this] { guarded(this, "hitAction2", &RoutingController::hitAction2); });
    connect(ui_->tickMas, &QPushButton::clicked, this,
            [this] { guarded(this, "tickMas", &RoutingController::tickMas); });
    connect(ui_->tickMenos, &QPushButton::clicked, this,
            [this] { guarded(this, "tickMenos", &RoutingController::tickMenos); });
    connect(ui_->replaceOrder, &QPushButton::clicked, this,
            [this] { guarded(this, "replaceOrderAction", &RoutingController::replaceOrderAction); });
    connect(ui_->cancelOrder, &QPushButton::clicked, this,
            [this] { guarded(this, "cancelOrder", &RoutingController::cancelOrder); });
    connect(ui_->StopAll, &QPushButton::clicked, this,
            [this] { guarded(this, "stopAll", &RoutingController::stopAll); });

    setupAccountFilterAutocomplete();
    followOrders();
}

// ---- accounts ----------------------------------------------------------------------------------

void RoutingController::setupAccountFilterAutocomplete() {
    accountModel_ = new QStringListModel(allAccounts_, this);
    accountCompleter_ = new QCompleter(accountModel_, this);
    accountCompleter_->setCaseSensitivity(Qt::CaseInsensitive);
    accountCompleter_->setFilterMode(Qt::MatchContains);
    accountCompleter_->setMaxVisibleItems(10);
    accountCompleter_->setCompletionMode(QCompleter::PopupCompletion);
    ui_->accountFilter->setCompleter(accountCompleter_);
    StyleSheet::followCurrent(accountCompleter_->popup());
    PopupClickThrough::install(accountCompleter_->popup());
    connect(accountCompleter_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& account) {
        logAndContinue(log(), "commitAccountSuggestion", [&] { commitAccountSuggestion(account); });
    });
    connect(ui_->accountFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Accounts are upper case: what is typed turns so, the caret where it was.
        const QString upper = text.toUpper();
        if (upper != text) {
            const bool updating = isUpdatingFromAccount_;
            isUpdatingFromAccount_ = true;
            const int cursor = ui_->accountFilter->cursorPosition();
            ui_->accountFilter->setText(upper);
            ui_->accountFilter->setCursorPosition(std::min<int>(cursor, static_cast<int>(upper.size())));
            isUpdatingFromAccount_ = updating;
        }
        if (isUpdatingFromAccount_)
            return;
        // What the field reads is the filter, picked or typed: the tables never show other
        // accounts than the one the user reads there.
        const QString typed = upper.trimmed();
        if (typed.isEmpty()) {
            selectAllAccounts();
        } else {
            const QSignalBlocker quiet(accountFilterShim_);
            accountFilterShim_->setCurrentIndex(accountFilterShim_->findText(typed));
        }
        emit filtersChanged();
    });
}

void RoutingController::setAccounts(const QStringList& accounts) {
    allAccounts_ = accounts;
    if (accountModel_)
        accountModel_->setStringList(allAccounts_);
    isUpdatingFromAccount_ = true;
    accountFilterShim_->clear();
    accountFilterShim_->addItems(accounts);
    accountFilterShim_->addItem(kAllAccounts);
    accountFilterShim_->setCurrentIndex(accountFilterShim_->count() - 1);
    ui_->accountFilter->clear();
    isUpdatingFromAccount_ = false;
    emit filtersChanged();
}

void RoutingController::commitAccountSuggestion(const QString& account) {
    const int at = accountFilterShim_->findText(account);
    if (at < 0)
        return;
    isUpdatingFromAccount_ = true;
    ui_->accountFilter->setText(account);
    accountFilterShim_->setCurrentIndex(at);
    isUpdatingFromAccount_ = false;
}

void RoutingController::selectAllAccounts() {
    const int at = accountFilterShim_->findText(kAllAccounts);
    isUpdatingFromAccount_ = true;
    accountFilterShim_->setCurrentIndex(at);
    isUpdatingFromAccount_ = false;
}

OrdersFilter RoutingController::filter() const {
    OrdersFilter f;
    OrdersFilterBar::readChoices(ui_->securityExchangeFilter, ui_->statusFilter, ui_->sideFilter, f);
    // The field as it reads (upper-cased as typed); the shim follows it when it names a choice.
    const QString typed = ui_->accountFilter->text().trimmed().toUpper();
    const QString account = typed.isEmpty() ? accountFilterShim_->currentText() : typed;
    f.account = account.trimmed().isEmpty() ? kAllAccounts : account;
    f.symbol = ui_->symbolFilter->text().trimmed();
    return f;
}

void RoutingController::setDayMode(bool day) { tables_->setDayMode(day); }

// ---- the user's orders ---------------------------------------------------------------------------

void RoutingController::followOrders() {
    tables_->followOrders();
    auto& orders = OrdersModel::instance();
    // Only what still works: a filled, cancelled or rejected row is listed, not counted.
    showWorkingCount();
    connect(&orders, &OrdersModel::ordersChanged, this, [this](std::size_t) { showWorkingCount(); });
    // What the filters show changes the count too.
    const QAbstractItemModel* shown = working_->shown();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(shown, signal, this, [this] { showWorkingCount(); });
    connect(shown, &QAbstractItemModel::modelReset, this, [this] { showWorkingCount(); });
    connect(shown, &QAbstractItemModel::layoutChanged, this, [this] { showWorkingCount(); });
    connect(shown, &QAbstractItemModel::dataChanged, this, [this] { showWorkingCount(); });
    // Orders the broker works on an account taken from the user stay listed, marked; the user
    // reads once why.
    const auto tellNotHeld = [](const std::vector<std::string>& accounts) {
        if (accounts.empty())
            return;
        QStringList names;
        for (const auto& account : accounts)
            names << QString::fromStdString(account);
        Notifier::INSTANCE().notifyWarning(
            QString::fromUtf8("Órdenes"),
            QString::fromUtf8("Hay órdenes trabajando en %1 %2, que el usuario ya no tiene: siguen listadas y "
                              "\"Pánico\" las cancela.")
                .arg(QString::fromUtf8(accounts.size() == 1 ? "la cuenta" : "las cuentas"),
                     names.join(QStringLiteral(", "))));
    };
    tellNotHeld(orders.accountsNotHeld());
    connect(&orders, &OrdersModel::accountsNoLongerHeld, this, [tellNotHeld](const std::vector<std::string>& accounts) {
        logAndContinue(log(), "accountsNoLongerHeld", [&] { tellNotHeld(accounts); });
    });
    // No order chosen any more (the ticket took another instrument, the order left the table):
    // nothing on the bar acts on the one that was. "Mejor" and "Agredir" price the ticket, so
    // they keep what the ticket gave them.
    connect(&orders, &OrdersModel::selectedOrderChanged, this, [this] {
        logAndContinue(log(), "selectedOrderChanged", [&] {
            const auto selected = OrdersModel::instance().selectedOrder();
            if (selected) {
                // A newer report of the order the bar shows (a replace from another session, a
                // fill): the bar follows it. Another order chosen is filled by onOrderClicked.
                if (selected->id() == barOrderId_)
                    followReport(*selected);
                return;
            }
            barOrderId_.clear();
            for (QWidget* w : orderItems())
                if (w != ui_->best && w != ui_->hit)
                    w->setEnabled(false);
        });
    });
}

void RoutingController::showWorkingCount() {
    const std::size_t live = OrdersModel::instance().liveCount();
    const auto* shown = working_->shown();
    const auto* rows = working_->rows();
    // Every row shown: the count as the orders' list keeps it; else what the filters leave
    // (a walk over the shown rows only while some are hidden).
    std::size_t seen = live;
    if (shown->rowCount() < rows->rowCount()) {
        seen = 0;
        for (int r = 0; r < shown->rowCount(); ++r)
            if (OrdersModel::isLive(rows->orderAt(shown->mapToSource(shown->index(r, 0)).row()).ordstatus()))
                ++seen;
        seen = std::min(seen, live);
    }
    const QString count = seen == live ? QString::number(live) : QStringLiteral("%1 de %2").arg(seen).arg(live);
    const QString title = QStringLiteral("Trabajando (%1)").arg(count);
    // Called for every change of the shown rows: the tab bar is laid out again only for a new title.
    const int tab = ui_->tabRouting->indexOf(ui_->tabRuteo);
    if (ui_->tabRouting->tabText(tab) != title)
        ui_->tabRouting->setTabText(tab, title);
}

// ---- the order selection ---------------------------------------------------------------------

std::vector<QWidget*> RoutingController::orderItems() const {
    return {ui_->estrategiaLabel, ui_->estrategia2, ui_->spreadLabel, ui_->spread2,     ui_->limitLabel,
            ui_->limit2,          ui_->best,        ui_->hit,         ui_->tickMas,     ui_->tickMenos,
            ui_->replaceOrder,    ui_->quantity2,   ui_->priceOrder2, ui_->cancelOrder, ui_->lblquantity,
            ui_->lblpriceOrder2,  ui_->visible,     ui_->visibleid};
}

void RoutingController::setHoverClass(const QString& cls) {
    // Each class draws the text in its own weight and padding: the buttons take the width of the
    // widest, so that choosing a buy, a sell or nothing moves nothing on the bar.
    for (QPushButton* b : {ui_->hit, ui_->best}) {
        b->setMinimumWidth(0);
        int widest = 0;
        for (const QString& each :
             {QString(), QStringLiteral("buybutton-hoverable"), QStringLiteral("sellbutton-hoverable")}) {
            StyleSheet::setClass(b, each);
            widest = std::max(widest, b->sizeHint().width());
        }
        StyleSheet::setClass(b, cls);
        b->setMinimumWidth(widest);
        b->updateGeometry();
    }
}

bool RoutingController::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The style sheet the window shows (day, night) measures the buttons' classes.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) && !refittingButtons_) {
        refittingButtons_ = true;
        logAndContinue(log(), "refitButtons", [this] { setHoverClass(ui_->hit->property("class").toString()); });
        refittingButtons_ = false;
    }
    return handled;
}

void RoutingController::onOrderClicked(const messages::Order& order) {
    // The highlighted row, the selected order and the bar's figures change together: the
    // buttons never act on an order the table no longer highlights.
    OrdersModel::instance().setSelectedOrder(order);
    LanzadorController* ticket = this->ticket();
    if (!ticket)
        Notifier::INSTANCE().notifyError(QStringLiteral("Error"),
                                         QString::fromUtf8("La vista principal aún no está lista."));
    const QString sideClass =
        order.side() == messages::SELL ? QStringLiteral("sellbutton-hoverable") : QStringLiteral("buybutton-hoverable");
    setHoverClass(QString());
    const auto items = orderItems();
    if (isFinal(order.ordstatus())) {
        if (ticket)
            ticket->setValues(order);
        fillActionBar(order);
        for (QWidget* w : items)
            w->setEnabled(false);
    } else {
        for (QWidget* w : items)
            w->setVisible(true);
        for (QWidget* w : items)
            w->setEnabled(true);
        if (ticket)
            ticket->setValues(order);
        fillActionBar(order);
    }
    setHoverClass(sideClass);
}

void RoutingController::fillActionBar(const messages::Order& order) {
    for (QWidget* w : orderItems()) {
        if (w != ui_->lblpriceOrder2)
            w->setVisible(true);
        if (w != ui_->visible && w != ui_->visibleid)
            w->setEnabled(true);
    }
    // The bar lets the user edit exactly what the replace carries (the desk reads the same rule).
    const ReplaceFields fields = TicketRules::replaceFields(order.strategyorder());
    for (QWidget* w : {static_cast<QWidget*>(ui_->estrategiaLabel), static_cast<QWidget*>(ui_->estrategia2),
                       static_cast<QWidget*>(ui_->spreadLabel), static_cast<QWidget*>(ui_->spread2),
                       static_cast<QWidget*>(ui_->limitLabel), static_cast<QWidget*>(ui_->limit2)})
        w->setVisible(fields.strategyShown);
    ui_->priceOrder2->setEnabled(fields.price);
    ui_->spread2->setEnabled(fields.spread);
    ui_->limit2->setEnabled(fields.limit);
    const QString strategy = messages::StrategyOrder_IsValid(order.strategyorder())
                                 ? QString::fromStdString(messages::StrategyOrder_Name(order.strategyorder()))
                                 : QStringLiteral("UNRECOGNIZED");
    int at = ui_->estrategia2->findText(strategy);
    if (at < 0) {
        ui_->estrategia2->addItem(strategy, static_cast<int>(order.strategyorder()));
        at = ui_->estrategia2->count() - 1;
    }
    ui_->estrategia2->setCurrentIndex(at);
    for (const auto& [field, text] : barTexts(order))
        field->setText(text);  // clears the field's modified flag: nothing typed yet
    barOrderId_ = order.id();
}

std::vector<std::pair<QLineEdit*, QString>> RoutingController::barTexts(const messages::Order& order) const {
    return {{ui_->quantity2, shownQuantity(order.orderqty())},
            {ui_->priceOrder2, shownPrice(order.price(), order.securityexchange())},
            {ui_->spread2, shownNumber(order.spread())},
            {ui_->limit2, shownNumber(order.limit())},
            {ui_->visibleid, QString::fromStdString(order.icebergpercentage())}};
}

void RoutingController::followReport(const messages::Order& order) {
    // A field the user changed since the bar was filled (typed into, or set by "+", "-" or a
    // book price) keeps the user's value: it is what the user means to send. Every other field
    // takes the report's figure, so that a replace of one field never sends back the others'
    // old values.
    for (const auto& [field, text] : barTexts(order))
        if (!field->isModified() && field->text() != text)
            field->setText(text);
}

std::optional<messages::Order> RoutingController::findOrder(const std::optional<messages::Order>& order) const {
    if (!order) {
        BLOG_ERROR(log(), "Cannot search for a null order.");
        return std::nullopt;
    }
    const auto* shown = working_->shown();
    const auto* rows = working_->rows();
    for (int r = 0; r < shown->rowCount(); ++r) {
        const auto& row = rows->orderAt(shown->mapToSource(shown->index(r, 0)).row());
        if (row.id() == order->id())
            return row;
    }
    BLOG_INFO(log(), "Order with ID {} not found.", LogText::escaped(order->id()));
    return std::nullopt;
}

void RoutingController::showError(const QString& text) {
    Notifier::INSTANCE().notifyError(QStringLiteral("Error"), text);
}

// ---- replace ---------------------------------------------------------------------------------

void RoutingController::replaceOrderAction() {
    OrdersModel& orders = OrdersModel::instance();
    const auto selected = orders.selectedOrder();
    if (!selected) {
        BLOG_ERROR(log(), "No order selected to replace. `orderSelected` is null.");
        showError(kNoOrder);
        return;
    }
    const auto order = findOrder(selected);
    orders.setSelectedOrder(order);
    if (!order) {
        BLOG_ERROR(log(), "Order not found in the list for replacement.");
        showError(kOrderGone);
        return;
    }
    ReplaceForm form;
    form.quantity = ui_->quantity2->text();
    form.price = ui_->priceOrder2->text();
    form.spread = ui_->spread2->text();
    form.limit = ui_->limit2->text();
    form.visible = ui_->visibleid->text();
    const ReplaceResult result = Repository::orderDesk().replace(
        *order, form, [this](const Outgoing& outgoing) { return Questions::ask(this, outgoing); });
    if (result.outcome == Sending::Refused || result.outcome == Sending::NotSent)
        showError(result.error);
    // What was typed is on its way: the order's next report shows it, and the bar follows that.
    if (result.outcome == Sending::Sent)
        for (const auto& [field, text] : barTexts(*order))
            field->setModified(false);
}

// ---- ticks -----------------------------------------------------------------------------------

void RoutingController::tickMas() { tick(true); }
void RoutingController::tickMenos() { tick(false); }

void RoutingController::tick(bool up) {
    const auto selected = OrdersModel::instance().selectedOrder();
    const bool best = selected && selected->strategyorder() == messages::BEST;
    QLineEdit* field = best ? ui_->limit2 : ui_->priceOrder2;
    QPushButton* pressed = up ? ui_->tickMas : ui_->tickMenos;
    if (field->text().isEmpty()) {
        pressed->setEnabled(false);
        showError(best ? QString::fromUtf8("El campo de límite está vacío.")
                       : QString::fromUtf8("El campo de precio está vacío."));
        return;
    }
    try {
        // The limit and the price read as the bar shows them.
        const auto value = NumberText::typed(field->text());
        if (!value) {
            showError(QString::fromUtf8("Formato de límite no válido."));
            return;
        }
        // The bar holds the order's own price: stepped on its own destination's grid, whatever
        // the ticket shows meanwhile.
        const auto destination = selected && messages::SecurityExchangeRouting_IsValid(selected->securityexchange())
                                     ? std::optional(selected->securityexchange())
                                     : std::nullopt;
        if (!destination) {
            showError(kNoOrder);
            return;
        }
        // A destination without a tick table has no step: refused rather than guessed.
        if (!Ticks::hasTickTable(*destination)) {
            showError(QString::fromUtf8("El destino %1 no tiene tabla de ticks.")
                          .arg(QString::fromStdString(messages::SecurityExchangeRouting_Name(*destination))));
            return;
        }
        const Decimal step = Ticks::getTick(*destination, *value);
        const Decimal result = up ? *value + step : *value - step;
        if (!up && result.signum() <= 0) {
            showError(best ? QString::fromUtf8("El límite no puede ser negativo.")
                           : QString::fromUtf8("El precio no puede ser negativo."));
            return;
        }
        field->setText(best ? TicketNumbers::shownQuantity(result) : shownPrice(result, destination));
        field->setModified(true);  // the user's value, as if typed
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        showError(QString::fromUtf8("Ocurrió un error al procesar la orden."));
    }
}

void RoutingController::bestAction2() {
    if (auto* ticket = this->ticket())
        ticket->bestActions();
}
void RoutingController::hitAction2() {
    if (auto* ticket = this->ticket())
        ticket->hitActions();
}

// ---- cancel ----------------------------------------------------------------------------------

void RoutingController::cancelOrder() {
    OrdersModel& orders = OrdersModel::instance();
    const auto selected = orders.selectedOrder();
    if (!selected) {
        showError(kNoOrder);
        return;
    }
    const auto order = findOrder(selected);
    orders.setSelectedOrder(order);
    if (!order) {
        showError(kOrderGone);
        return;
    }
    // No question: a cancel is sent at once, as the button says.
    const BatchResult result = Repository::orderDesk().run(Repository::orderDesk().proposeCancel(*order), {});
    if (!result.refused.isEmpty())
        showError(result.refused.join(QLatin1Char('\n')));
}

void RoutingController::stopAll() {
    // The user sees what goes before it goes: every order, of which accounts. The desk's road
    // follows what the link took across a drop.
    const BatchResult result = Repository::orderDesk().panic(
        working_->shownOrders(), [this](const Outgoing& o) { return Questions::ask(this, o); });
    if (!result.refused.isEmpty())
        showError(result.refused.join(QLatin1Char('\n')));
}

// ---- controls --------------------------------------------------------------------------------

QPushButton* RoutingController::best() const { return ui_->best; }
QPushButton* RoutingController::hit() const { return ui_->hit; }
QPushButton* RoutingController::tickMasButton() const { return ui_->tickMas; }
QPushButton* RoutingController::tickMenosButton() const { return ui_->tickMenos; }
QPushButton* RoutingController::replaceOrder() const { return ui_->replaceOrder; }

void RoutingController::enableOrderActions(bool replace) {
    ui_->best->setEnabled(true);
    ui_->hit->setEnabled(true);
    ui_->replaceOrder->setEnabled(replace);
}

QPushButton* RoutingController::cancelOrderButton() const { return ui_->cancelOrder; }
QPushButton* RoutingController::stopAllButton() const { return ui_->StopAll; }
QLineEdit* RoutingController::quantity2() const { return ui_->quantity2; }
QLineEdit* RoutingController::priceOrder2() const { return ui_->priceOrder2; }

void RoutingController::writeReplacePrice(const QString& text) {
    // A book's price comes as a plain number: shown with its book's decimals.
    const auto value = TicketNumbers::readProgram(text);
    const auto selected = OrdersModel::instance().selectedOrder();
    const auto destination =
        selected ? std::optional(selected->securityexchange()) : std::optional<messages::SecurityExchangeRouting>();
    ui_->priceOrder2->setText(value ? shownPrice(*value, destination) : text);
    ui_->priceOrder2->setModified(true);  // the price the user picked
}
QLineEdit* RoutingController::visibleid() const { return ui_->visibleid; }
QLineEdit* RoutingController::spread2() const { return ui_->spread2; }
QLineEdit* RoutingController::limit2() const { return ui_->limit2; }
QComboBox* RoutingController::estrategia2() const { return ui_->estrategia2; }
QLineEdit* RoutingController::accountFilter() const { return ui_->accountFilter; }
QComboBox* RoutingController::securityExchangeFilter() const { return ui_->securityExchangeFilter; }
QComboBox* RoutingController::statusFilter() const { return ui_->statusFilter; }
QComboBox* RoutingController::sideFilter() const { return ui_->sideFilter; }
QLineEdit* RoutingController::symbolFilter() const { return ui_->symbolFilter; }
QCheckBox* RoutingController::hideIDs() const { return ui_->hideIDs; }
QTabWidget* RoutingController::tabRouting() const { return ui_->tabRouting; }
