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

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.OrderLauncherController");
    return l;
}

// A level's price or size with every decimal it has, grouped: "1.500", "12,5", "10.000.000".
QString levelText(double value) {
    static const DecimalFormat format = GridFormats::make("#,##0.##########", QLocale());
    return QString::fromStdString(format.format(value));
}

}  // namespace

OrderLauncherController::OrderLauncherController(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::OrderLauncherView>()) {
    ui_->setupUi(this);
    logAndContinue(log(), "initialize", [this] { initialize(); });
}

OrderLauncherController::~OrderLauncherController() = default;

void OrderLauncherController::initialize() {
    ui_->sideComboBox->addItems({QStringLiteral("Compra"), QStringLiteral("Venta")});
    ui_->sideComboBox->setCurrentIndex(0);

    if (const auto user = Repository::user())
        for (const auto& account : user->account())
            ui_->accountComboBox->addItem(QString::fromStdString(account));
    ui_->accountComboBox->setCurrentIndex(ui_->accountComboBox->count() > 0 ? 0 : -1);

    const auto* types = messages::OrdType_descriptor();
    for (int i = 0; i < types->value_count(); ++i) {
        const auto* value = types->value(i);
        if (value->number() != messages::NONE)
            ui_->orderTypeComboBox->addItem(QString::fromStdString(value->name()), value->number());
    }
    ui_->orderTypeComboBox->setCurrentIndex(ui_->orderTypeComboBox->findData(static_cast<int>(messages::LIMIT)));

    const auto follow = [this](const QString&) {
        logAndContinue(log(), "calculateAmount", [&] { calculateAmount(); });
    };
    connect(ui_->quantityField, &QLineEdit::textChanged, this, follow);
    connect(ui_->priceField, &QLineEdit::textChanged, this, follow);
}

void OrderLauncherController::initData(const messages::DataBook& dataBook) {
    dataBook_ = dataBook;
    ui_->symbolField->setText(QString::fromStdString(dataBook.symbol()));
    ui_->priceField->setText(levelText(dataBook.price()));
    ui_->quantityField->setText(levelText(dataBook.size()));
    calculateAmount();
}

void OrderLauncherController::calculateAmount() {
    const auto quantity = readNumber(ui_->quantityField->text());
    const auto price = readNumber(ui_->priceField->text());
    ui_->amountField->setText(quantity && price ? amountText(*quantity * *price) : QString());
}

std::optional<double> OrderLauncherController::readNumber(const QString& text) {
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString OrderLauncherController::amountText(double value) {
    static const DecimalFormat format = [] {
        DecimalFormat f = GridFormats::make("#,##0.00", QLocale());
        f.setRoundingMode(RoundingMode::HALF_UP);
        return f;
    }();
    const auto shortest = Decimal::fromDouble(value);
    if (!shortest)
        return {};
    return QString::fromStdString(format.format(*shortest));
}

QLineEdit* OrderLauncherController::symbolField() const { return ui_->symbolField; }
QComboBox* OrderLauncherController::sideComboBox() const { return ui_->sideComboBox; }
QLineEdit* OrderLauncherController::priceField() const { return ui_->priceField; }
QLineEdit* OrderLauncherController::quantityField() const { return ui_->quantityField; }
QLineEdit* OrderLauncherController::amountField() const { return ui_->amountField; }
QComboBox* OrderLauncherController::accountComboBox() const { return ui_->accountComboBox; }
QComboBox* OrderLauncherController::orderTypeComboBox() const { return ui_->orderTypeComboBox; }
