/*
 * Runs the order ticket: fills its lists, turns user edits into signals and copies instruments or
 * orders into its controls. The lists carry enum numbers as item data, and the selected...() and
 * select...() methods work on those numbers, not on the shown names. Typing goes through
 * onTicketEdited(), which upper-cases the symbol before it is announced. setFormByStatistic() and
 * presele() raise updatingFromPortfolio_ while they write, so their changes do not count as
 * typing. setCompact() hides the extra terms but also sets their values, since hidden controls can
 * still be read.
 */
#include "blotter/controller/LanzadorController.h"

#include "blotter/controller/StyleSheet.h"
#include "ui_Lanzador.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QVariant>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.LanzadorController");
    return l;
}

// A QPointer becomes null by itself when the ticket is destroyed, so current() does not return a
// dangling pointer.
QPointer<LanzadorController>& registered() {
    static QPointer<LanzadorController> p;
    return p;
}

// Each item shows the enum's name and stores its number, which selectedValue() and selectValue()
// rely on. The old items and the selection are dropped first.
template <typename E, typename NameFn>
void fill(QComboBox* combo, const std::vector<E>& values, NameFn name) {
    combo->clear();
    for (E v : values)
        combo->addItem(QString::fromStdString(name(v)), static_cast<int>(v));
}

// The routing destination that trades an instrument quoted on a market-data source.
std::optional<messages::SecurityExchangeRouting> routingOf(messages::SecurityExchangeMarketData source) {
    switch (source) {
    case messages::BCS:
        return messages::XSGO;
    case messages::BVC:
        return messages::XBOG;
    case messages::BVL:
        return messages::XLIM;
    case messages::FH_IBKR:
        return messages::IB_SMART;
    case messages::MEXC_MKD:
        return messages::MEXC;
    case messages::ALPACA_MKD:
        return messages::ALPACA;
    case messages::BINANCE_MKD:
        return messages::BINANCE;
    case messages::CRYPTO_MARKET_MKD:
        return messages::CRYPTO_MARKET;
    // For a source without a destination the caller leaves the ticket's present one selected.
    default:
        return std::nullopt;
    }
}

// Zero counts as no price and gives an empty text. Otherwise four decimals are written and
// trailing zeros cut: 12.5 becomes "12.5000", then "12.5"; 100 becomes "100.0000", then "100". The
// fixed decimals protect the zeros of whole numbers, as the pattern only matches at the end of the
// text.
QString priceText(double price) {
    return price == 0 ? QString()
                      : QString::number(price, 'f', 4).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

}  // namespace

LanzadorController::LanzadorController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Lanzador>()) {
    ui_->setupUi(this);
    // A failure is logged and construction still completes, with the steps done before it in
    // effect.
    try {
        initialize();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

LanzadorController::~LanzadorController() {
    // Cleared at the start of destruction, so nobody gets a half-destroyed ticket through
    // current(). The test leaves another ticket's registration alone.
    if (registered() == this)
        registered() = nullptr;
}

LanzadorController* LanzadorController::current() { return registered().data(); }
// Registers without taking ownership; null removes the registration.
void LanzadorController::setCurrent(LanzadorController* ticket) { registered() = ticket; }

void LanzadorController::initialize() {
    struct Range {
        QSpinBox* spin;
        int min, max, value;
    };
    // The defaults are 09:30 for the start, 15:44 for the expiry and 1 for the slice.
    for (const Range& r : {Range{ui_->hourSpinnerEffective, 0, 23, 9}, Range{ui_->minuteSpinnerEffective, 0, 59, 30},
                           Range{ui_->hourSpinnerExpire, 0, 23, 15}, Range{ui_->minuteSpinnerExpire, 0, 59, 44},
                           Range{ui_->slice, 1, 10, 1}}) {
        // The range comes before the value, because setValue() clamps to the range in force.
        r.spin->setRange(r.min, r.max);
        r.spin->setValue(r.value);
        // Without wrapping the arrows stop at the ends, so 23 does not step on to 0.
        r.spin->setWrapping(false);
    }
    ui_->vboxTimeEffective->hide();
    ui_->vboxTimeExpire->hide();

    // textEdited fires for the user's edits but not for setText(), so filling the ticket from code
    // does not announce a typed symbol.
    connect(ui_->ticket, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Exceptions are caught inside the slot because they must not pass through Qt's signal
        // delivery.
        try {
            onTicketEdited(text);
        } catch (const std::exception& e) {
            BLOG_ERROR(log(), "{}", e.what());
        }
    });
    // activated fires only on a choice by the user, even when the same item is picked again;
    // selectDestination() does not trigger it.
    connect(ui_->secExchOrder, &QComboBox::activated, this, [this](int) {
        try {
            emit destinationChosen();
        } catch (const std::exception& e) {
            BLOG_ERROR(log(), "{}", e.what());
        }
    });

    StyleSheet::setClass(ui_->clean, QStringLiteral("replaceButton"));
    StyleSheet::setClass(ui_->unlock, QStringLiteral("replaceButton"));
    for (QPushButton* b : {ui_->routeOrder, ui_->bestR, ui_->hitR})
        StyleSheet::setClass(b, QStringLiteral("buyButton"));
    StyleSheet::setClass(ui_->ticket, QStringLiteral("ticket"));
    // Reaches the combo boxes that exist now; one added to the ticket later needs its class set
    // separately.
    for (QComboBox* c : findChildren<QComboBox*>())
        StyleSheet::setClass(c, QStringLiteral("white-background"));

    auto currencyName = [](messages::Currency c) { return messages::Currency_Name(c); };
    fill(ui_->currency,
         std::vector<messages::Currency>{messages::NO_CURRENCY, messages::CLP, messages::USD, messages::CAD,
                                         messages::COP, messages::PEN, messages::GBP, messages::USDC, messages::USDT,
                                         messages::BTC, messages::ETH, messages::EUR},
         currencyName);
    // Filling a list can make its first item current. Resetting it leaves the currency unselected,
    // so selectedValue() gives none until one is chosen.
    ui_->currency->setCurrentIndex(-1);
    fill(ui_->typeOrder, std::vector<messages::OrdType>{messages::MARKET, messages::LIMIT, messages::MARKET_CLOSE},
         [](messages::OrdType t) { return messages::OrdType_Name(t); });
    ui_->chkIndivisible->setEnabled(false);
    fill(ui_->tifOrder,
         std::vector<messages::Tif>{messages::DAY, messages::GOOD_TIL_CANCEL, messages::AT_THE_OPENING,
                                    messages::IMMEDIATE_OR_CANCEL, messages::FILL_OR_KILL},
         [](messages::Tif t) { return messages::Tif_Name(t); });
    selectValue(ui_->tifOrder, messages::DAY, QStringLiteral("DAY"));
    fill(ui_->securityType, std::vector<messages::SecurityType>{messages::CS, messages::CFI, messages::MON},
         [](messages::SecurityType t) { return messages::SecurityType_Name(t); });
    selectValue(ui_->securityType, messages::CS, QStringLiteral("CS"));
    fill(ui_->handInstOrder,
         std::vector<messages::HandlInst>{messages::PRIVATE_ORDER, messages::EXECUTION_ORDER, messages::MANUAL,
                                          messages::ISOLATED_MARGIN, messages::CROSS_MARGIN},
         [](messages::HandlInst h) { return messages::HandlInst_Name(h); });
    // The texts are for display only; presele() finds the side by the stored number.
    ui_->sideOrder->addItem(QStringLiteral("Compra"), static_cast<int>(messages::BUY));
    ui_->sideOrder->addItem(QStringLiteral("Venta"), static_cast<int>(messages::SELL));
    setSettlTypeChoices(defaultSettlTypes(), messages::T2);
    // Chosen explicitly, as filling the list may leave its first item, MARKET, current.
    selectValue(ui_->typeOrder, messages::LIMIT, QStringLiteral("LIMIT"));
    ui_->brokerOrder->setPlaceholderText(QStringLiteral("Seleccione"));
}

void LanzadorController::onTicketEdited(const QString& text) {
    // Changes made by the program are ignored here, including the upper-casing below.
    if (updatingFromPortfolio_ || programmaticChange_)
        return;
    const QString upper = text.toUpper();
    if (upper != text) {
        programmaticChange_ = true;
        // setText() moves the cursor to the end, which would disturb typing in the middle. Typing
        // b between A and C gives "AbC" with the cursor at 2; the text becomes "ABC" and the
        // cursor returns from 3 to 2.
        const int cursor = ui_->ticket->cursorPosition();
        ui_->ticket->setText(upper);
        ui_->ticket->setCursorPosition(cursor);
        programmaticChange_ = false;
    }
    // Emptying the field sends no signal, so listeners are not told that the symbol is gone.
    if (!upper.isEmpty())
        emit symbolEdited(upper);
}

// These accessors return the form's own widgets, which the caller must not delete. Setting the
// symbol text through ticket() does not emit symbolEdited.
QLineEdit* LanzadorController::ticket() const { return ui_->ticket; }
QComboBox* LanzadorController::secExchOrder() const { return ui_->secExchOrder; }
QComboBox* LanzadorController::settltypeOrder() const { return ui_->settltypeOrder; }
QComboBox* LanzadorController::securityType() const { return ui_->securityType; }
QComboBox* LanzadorController::typeOrder() const { return ui_->typeOrder; }
QComboBox* LanzadorController::tifOrder() const { return ui_->tifOrder; }
QComboBox* LanzadorController::brokerOrder() const { return ui_->brokerOrder; }
QComboBox* LanzadorController::currency() const { return ui_->currency; }
QComboBox* LanzadorController::sideOrder() const { return ui_->sideOrder; }
QComboBox* LanzadorController::acAccount() const { return ui_->acAccount; }
QLineEdit* LanzadorController::quantity() const { return ui_->quantity; }
QLineEdit* LanzadorController::priceOrder() const { return ui_->priceOrder; }
QPushButton* LanzadorController::routeOrder() const { return ui_->routeOrder; }
QPushButton* LanzadorController::bestR() const { return ui_->bestR; }
QPushButton* LanzadorController::hitR() const { return ui_->hitR; }
QPushButton* LanzadorController::clean() const { return ui_->clean; }
QPushButton* LanzadorController::addpreselect() const { return ui_->addpreselect; }
QCheckBox* LanzadorController::chkIndivisible() const { return ui_->chkIndivisible; }
QGridLayout* LanzadorController::gpLauncherLayout() const { return ui_->gpLauncherLayout; }

// Accepts a null combo and gives none for it, as it does for no selection and for item data that
// is not a number.
std::optional<int> LanzadorController::selectedValue(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0)
        return std::nullopt;
    bool ok = false;
    const int v = combo->currentData().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// The combo must not be null. An added item stays in the list until the list is filled again, so
// selecting the same value later finds it instead of adding a duplicate.
void LanzadorController::selectValue(QComboBox* combo, int value, const QString& name) {
    int at = combo->findData(value);
    if (at < 0) {
        combo->addItem(name, value);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

std::optional<messages::SecurityExchangeRouting> LanzadorController::selectedDestination() const {
    const auto v = selectedValue(ui_->secExchOrder);
    // Item data is a plain int, so it is checked against the enum before the cast; the settlement
    // and security type getters do the same.
    if (!v || !messages::SecurityExchangeRouting_IsValid(*v))
        return std::nullopt;
    return static_cast<messages::SecurityExchangeRouting>(*v);
}

std::optional<messages::SettlType> LanzadorController::selectedSettlType() const {
    const auto v = selectedValue(ui_->settltypeOrder);
    if (!v || !messages::SettlType_IsValid(*v))
        return std::nullopt;
    return static_cast<messages::SettlType>(*v);
}

std::optional<messages::SecurityType> LanzadorController::selectedSecurityType() const {
    const auto v = selectedValue(ui_->securityType);
    if (!v || !messages::SecurityType_IsValid(*v))
        return std::nullopt;
    return static_cast<messages::SecurityType>(*v);
}

void LanzadorController::selectDestination(messages::SecurityExchangeRouting destination) {
    selectValue(ui_->secExchOrder, destination,
                QString::fromStdString(messages::SecurityExchangeRouting_Name(destination)));
}

void LanzadorController::selectSettlType(messages::SettlType settlType) {
    selectValue(ui_->settltypeOrder, settlType, QString::fromStdString(messages::SettlType_Name(settlType)));
}

void LanzadorController::selectSecurityType(messages::SecurityType securityType) {
    selectValue(ui_->securityType, securityType, QString::fromStdString(messages::SecurityType_Name(securityType)));
}

std::vector<messages::SettlType> LanzadorController::defaultSettlTypes() {
    return {messages::CASH, messages::NEXT_DAY, messages::T2, messages::T5};
}

// A selected value that is not among the choices is appended: choices CASH and T2 with T5 selected
// give a list of three.
void LanzadorController::setSettlTypeChoices(const std::vector<messages::SettlType>& choices,
                                             messages::SettlType selected) {
    fill(ui_->settltypeOrder, choices, [](messages::SettlType t) { return messages::SettlType_Name(t); });
    selectSettlType(selected);
}

void LanzadorController::setFormByStatistic(const messages::Statistic& statistic) {
    // Stays raised until the fields are written, so isUpdatingFromPortfolio() tells handlers that
    // run meanwhile where the change comes from.
    updatingFromPortfolio_ = true;
    try {
        ui_->ticket->setText(QString::fromStdString(statistic.symbol()).toUpper());
        // A message can carry enum numbers this build does not know; such a field leaves the
        // present selection as it is.
        if (messages::SettlType_IsValid(statistic.settltype()))
            selectSettlType(statistic.settltype());
        if (messages::SecurityType_IsValid(statistic.securitytype()))
            selectSecurityType(statistic.securitytype());
        if (const auto destination = routingOf(statistic.securityexchange()))
            selectDestination(*destination);
    } catch (...) {
        // The flag is lowered on failure too; left raised, it would make onTicketEdited() ignore
        // all later typing.
        updatingFromPortfolio_ = false;
        throw;
    }
    // Lowered before the signal, so listeners of instrumentFilled already see the update as
    // finished. After an exception the signal is not sent.
    updatingFromPortfolio_ = false;
    emit instrumentFilled();
}

void LanzadorController::presele(const messages::Order& order) {
    updatingFromPortfolio_ = true;
    try {
        // The old price is removed first, so nothing that reacts to the new side or quantity sees
        // it.
        ui_->priceOrder->clear();
        // Unlike the fields set through selectValue(), an unlisted side is not added; the present
        // one stays.
        const int side = ui_->sideOrder->findData(static_cast<int>(order.side()));
        if (side >= 0)
            ui_->sideOrder->setCurrentIndex(side);
        // A zero quantity shows as empty. The 'f' format avoids exponents: 1500000 stays
        // "1500000", where the default format would give "1.5e+06".
        ui_->quantity->setText(order.orderqty() == 0 ? QString() : QString::number(order.orderqty(), 'f', 0));
        ui_->priceOrder->setText(priceText(order.price()));
        ui_->ticket->setText(QString::fromStdString(order.symbol()).toUpper());
        if (messages::OrdType_IsValid(order.ordtype()))
            selectValue(ui_->typeOrder, order.ordtype(),
                        QString::fromStdString(messages::OrdType_Name(order.ordtype())));
        if (messages::SettlType_IsValid(order.settltype()))
            selectSettlType(order.settltype());
        if (messages::SecurityType_IsValid(order.securitytype()))
            selectSecurityType(order.securitytype());
        if (messages::SecurityExchangeRouting_IsValid(order.securityexchange()))
            selectDestination(order.securityexchange());
        // An order without an account keeps the account already selected.
        if (!order.account().empty()) {
            const QString account = QString::fromStdString(order.account());
            // In a combo that cannot be edited, setCurrentText() only selects an item that exists,
            // so a missing account is added first.
            if (ui_->acAccount->findText(account) < 0)
                ui_->acAccount->addItem(account);
            ui_->acAccount->setCurrentText(account);
        }
    } catch (...) {
        updatingFromPortfolio_ = false;
        throw;
    }
    updatingFromPortfolio_ = false;
}

// ---- compact layout ----------------------------------------------------------------------------

void LanzadorController::setCompact(bool compact) {
    // May be called again in either mode. Each compact call sets the fixed terms anew, replacing
    // whatever was selected.
    compact_ = compact;
    for (QWidget* node : std::initializer_list<QWidget*>{
             ui_->labelBroker, ui_->pane9, ui_->pane8, ui_->brokerOrder, ui_->VboxTmoneda, ui_->VboxLiquidacion,
             ui_->VboxSecurityType, ui_->VboxEstrategia, ui_->VboxCodOperador, ui_->VboxTipo, ui_->VboxSpread,
             ui_->VboxLimit, ui_->VboxSecExc, ui_->paste, ui_->chkIndivisible, ui_->lblAgreement})
        node->setVisible(!compact);
    setButtonWidths(compact);
    // The cash cell fills the gap the hidden terms leave.
    ui_->gpLauncherLayout->removeWidget(ui_->VboxCash);
    // removeWidget() takes the cell out of the grid without deleting it, so it can be placed
    // again: row 2, column 2 when compact, row 1, column 3 when full.
    if (compact)
        ui_->gpLauncherLayout->addWidget(ui_->VboxCash, 2, 2);
    else
        ui_->gpLauncherLayout->addWidget(ui_->VboxCash, 1, 3);
    // Runs after the cash cell has moved, because a newly added grid item starts without the
    // compact alignment.
    alignCells(compact);
    if (compact) {
        // The controls hidden above keep answering through their accessors, so their values are
        // set here and not merely hidden. Returning to the full ticket does not bring back the
        // earlier type, validity, broker, currency or destination.
        selectValue(ui_->typeOrder, messages::LIMIT, QStringLiteral("LIMIT"));
        selectValue(ui_->tifOrder, messages::DAY, QStringLiteral("DAY"));
        selectValue(ui_->brokerOrder, messages::NQ, QStringLiteral("NQ"));
        selectValue(ui_->currency, messages::CLP, QStringLiteral("CLP"));
        selectDestination(messages::XSGO);
        setSettlTypeChoices({messages::CASH, messages::NEXT_DAY, messages::T2}, messages::T2);
        ui_->vboxNemo->setFixedWidth(390);
    } else {
        // The selection is read while the arguments are evaluated, before the refill clears the
        // list, so the user's settlement survives the change; with none selected T2 is used.
        setSettlTypeChoices(defaultSettlTypes(), selectedSettlType().value_or(messages::T2));
        // setFixedWidth() sets both the minimum and the maximum, so both have to be released.
        ui_->vboxNemo->setMinimumWidth(0);
        ui_->vboxNemo->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void LanzadorController::setButtonWidths(bool compact) {
    struct Width {
        QPushButton* button;
        int compact;
        int full;
    };
    for (const Width& w : {Width{ui_->routeOrder, 75, 120}, Width{ui_->bestR, 60, 75}, Width{ui_->hitR, 60, 75},
                           Width{ui_->clean, 80, 100}, Width{ui_->addpreselect, 98, 108}}) {
        if (compact) {
            // Never narrower than its own text in the sheet's font.
            w.button->setMinimumWidth(0);
            // The listed width is a lower bound. For clean it is 80: a size hint of 92 gives 92, a
            // hint of 70 gives 80.
            w.button->setFixedWidth(std::max(w.compact, w.button->sizeHint().width()));
        } else {
            // Here the listed width is only a minimum and the button may grow; the maximum is
            // lifted because the compact mode fixed it.
            w.button->setMinimumWidth(w.full);
            w.button->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
}

void LanzadorController::alignCells(bool compact) {
    QGridLayout* grid = ui_->gpLauncherLayout;
    const Qt::Alignment align = compact ? (Qt::AlignTop | Qt::AlignLeft) : Qt::AlignCenter;
    // Places the grid as a whole inside its area; the loop then treats the cells one by one.
    grid->setAlignment(align);
    for (int i = 0; i < grid->count(); ++i)
        if (QWidget* cell = grid->itemAt(i)->widget())
            if (qobject_cast<QVBoxLayout*>(cell->layout())) {
                // Only widgets laid out by a QVBoxLayout are touched; spacers, nested layouts and
                // other widgets keep their alignment. An empty alignment lets the cell fill its
                // grid area again, which undoes the compact setting.
                grid->setAlignment(cell, compact ? align : Qt::Alignment());
                cell->layout()->setAlignment(compact ? align : Qt::Alignment());
            }
}
