/*
 * Runs a small order dialog around a TicketModel: what is typed or chosen goes into the model, and
 * the model's changes come back to the controls. The connections are made before the selectors are
 * filled, so the first selections reach the model as well. A change of the amount rewrites the
 * amount field, which is never read back. A caller can fill instrument, quantity and price from
 * one book level, and the other terms stay as they were.
 */
#include "blotter/controller/ticket/OrderLauncherController.h"

#include "blotter/Repository.h"
#include "blotter/utils/GridFormats.h"
#include "ui_OrderLauncherView.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "routing.pb.h"

#include <QtCore/QLocale>

#include <cmath>

namespace {

// The static local looks the logger up on the first call and keeps it for later ones.
std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.OrderLauncherController");
    return l;
}

// A level's price or size with every decimal it has, grouped: "1.500", "12,5", "10.000.000".
QString levelText(double value) {
    // Built once, with the default locale at the first call; a later change of that locale does
    // not reach it. Each # prints a digit only where there is one, so 12.5 gets one decimal and
    // 1500 none.
    static const DecimalFormat format = GridFormats::make("#,##0.##########", QLocale());
    return QString::fromStdString(format.format(value));
}

}  // namespace

// The model is a child of the dialog, which deletes it. setupUi has to come before initialize,
// which connects the controls it creates.
OrderLauncherController::OrderLauncherController(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::OrderLauncherView>()), model_(new TicketModel(this)) {
    ui_->setupUi(this);
    logAndContinue(log(), "initialize", [this] { initialize(); });
}

// Defaulted here because unique_ptr needs the complete form type to delete it.
OrderLauncherController::~OrderLauncherController() = default;

void OrderLauncherController::initialize() {
    model_->setNumberStyle(TicketModel::AmountStyle::Terminal);
    // Each control writes into the model, read from the control itself.
    const auto pulling = [this](auto write) {
        // The slot takes no arguments, so one wrapper fits signals that carry a text and signals
        // that carry an index.
        return [this, write] { logAndContinue(log(), "model", [&] { write(*model_); }); };
    };
    connect(ui_->symbolField, &QLineEdit::textChanged, this,
            pulling([this](TicketModel& m) { m.setSymbol(ui_->symbolField->text()); }));
    connect(ui_->quantityField, &QLineEdit::textChanged, this,
            pulling([this](TicketModel& m) { m.setQuantity(ui_->quantityField->text()); }));
    connect(ui_->priceField, &QLineEdit::textChanged, this,
            pulling([this](TicketModel& m) { m.setPrice(ui_->priceField->text()); }));
    // Index -1 means nothing is selected and is stored as no value, not as an empty text.
    connect(ui_->sideComboBox, &QComboBox::currentIndexChanged, this, pulling([this](TicketModel& m) {
                m.setSide(ui_->sideComboBox->currentIndex() < 0 ? std::nullopt
                                                                : std::optional(ui_->sideComboBox->currentText()));
            }));
    connect(ui_->accountComboBox, &QComboBox::currentIndexChanged, this, pulling([this](TicketModel& m) {
                m.setAccount(ui_->accountComboBox->currentIndex() < 0
                                 ? std::nullopt
                                 : std::optional(ui_->accountComboBox->currentText()));
            }));
    // With no row selected the data is an invalid QVariant, toInt leaves ok false and the model
    // gets no type. The number is checked against the enum before the cast.
    connect(ui_->orderTypeComboBox, &QComboBox::currentIndexChanged, this, pulling([this](TicketModel& m) {
                bool ok = false;
                const int type = ui_->orderTypeComboBox->currentData().toInt(&ok);
                m.setOrderType(ok && messages::OrdType_IsValid(type)
                                   ? std::optional(static_cast<messages::OrdType>(type))
                                   : std::nullopt);
            }));
    connect(model_, &TicketModel::changed, this,
            [this](TicketModel::Field field) { logAndContinue(log(), "model", [&] { push(field); }); });
    connect(model_, &TicketModel::amountChanged, this,
            [this](const QString&) { logAndContinue(log(), "calculateAmount", [&] { calculateAmount(); }); });

    ui_->sideComboBox->addItems({QStringLiteral("Compra"), QStringLiteral("Venta")});
    ui_->sideComboBox->setCurrentIndex(0);

    // The accounts the user's record offers.
    if (const auto user = Repository::user()) {
        model_->setRoles(*user, false);
        ui_->accountComboBox->addItems(model_->accounts());
    }
    ui_->accountComboBox->setCurrentIndex(ui_->accountComboBox->count() > 0 ? 0 : -1);

    // The choices come from the enum's descriptor, so a type added to the protocol appears here by
    // itself. The number stored with each row is what the slot above and push look up.
    const auto* types = messages::OrdType_descriptor();
    for (int i = 0; i < types->value_count(); ++i) {
        const auto* value = types->value(i);
        if (value->number() != messages::NONE)
            ui_->orderTypeComboBox->addItem(QString::fromStdString(value->name()), value->number());
    }
    // Goes through the model, whose change selects the row in push; the rows must be loaded by
    // then or findData finds none.
    model_->setOrderType(messages::LIMIT);
}

// Writes one model field into its control. Typing comes back here through the model, and setText
// would move the cursor to the end, so an equal text is left alone. Selecting the row already
// current emits nothing, which ends the round trip.
void OrderLauncherController::push(TicketModel::Field field) {
    const TicketModel& m = *model_;
    const auto show = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    switch (field) {
    case TicketModel::Field::Symbol:
        return show(ui_->symbolField, m.symbol());
    case TicketModel::Field::Quantity:
        return show(ui_->quantityField, m.quantity());
    case TicketModel::Field::Price:
        return show(ui_->priceField, m.price());
    case TicketModel::Field::Side:
        // A side the list lacks gives -1 and clears the selection; if a row was selected, that
        // change goes back into the model as no side.
        return ui_->sideComboBox->setCurrentIndex(m.side() ? ui_->sideComboBox->findText(*m.side()) : -1);
    case TicketModel::Field::Account:
        return ui_->accountComboBox->setCurrentIndex(m.account() ? ui_->accountComboBox->findText(*m.account()) : -1);
    case TicketModel::Field::OrderType:
        return ui_->orderTypeComboBox->setCurrentIndex(
            m.orderType() ? ui_->orderTypeComboBox->findData(static_cast<int>(*m.orderType())) : -1);
    // Other model fields have no control in this dialog.
    default:
        return;
    }
}

void OrderLauncherController::initData(const messages::DataBook& dataBook) {
    dataBook_ = dataBook;
    model_->setSymbol(QString::fromStdString(dataBook.symbol()));
    model_->setQuantityAndPrice(levelText(dataBook.size()), levelText(dataBook.price()));
}

void OrderLauncherController::calculateAmount() { ui_->amountField->setText(model_->amountText()); }

QString OrderLauncherController::amountText(double value) { return TicketModel::terminalAmountText(value); }

// These hand out the live controls: a text or choice set through them reaches the model as the
// user's own would. The amount field is the exception, and the next change of the amount
// overwrites it.
QLineEdit* OrderLauncherController::symbolField() const { return ui_->symbolField; }
QComboBox* OrderLauncherController::sideComboBox() const { return ui_->sideComboBox; }
QLineEdit* OrderLauncherController::priceField() const { return ui_->priceField; }
QLineEdit* OrderLauncherController::quantityField() const { return ui_->quantityField; }
QLineEdit* OrderLauncherController::amountField() const { return ui_->amountField; }
QComboBox* OrderLauncherController::accountComboBox() const { return ui_->accountComboBox; }
QComboBox* OrderLauncherController::orderTypeComboBox() const { return ui_->orderTypeComboBox; }
