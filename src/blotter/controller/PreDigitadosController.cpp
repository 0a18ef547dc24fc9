/*
 * Shows a list of orders in a six-column table and announces the order whose row becomes current.
 * A new list replaces both the stored vector and the table rows, so a row number is also the index
 * of its order. Lists come from the OrdersModel signal and, once at construction, from what
 * Repository still holds.
 */
#include "blotter/controller/PreDigitadosController.h"

#include "blotter/Repository.h"
#include "ui_PreDigitadosView.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/utils/ProtoConverter.h"

#include <QtCore/QLocale>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.PreDigitadosController");
    return l;
}

// QStandardItem is editable by default; without this the user could type over an order's cell.
QStandardItem* item(const QString& text) {
    auto* i = new QStandardItem(text);
    i->setEditable(false);
    return i;
}

}  // namespace

PreDigitadosController::PreDigitadosController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PreDigitadosView>()) {
    ui_->setupUi(this);
    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Nemo"), QStringLiteral("Lado"), QStringLiteral("Cantidad"),
                                       QStringLiteral("Precio"), QStringLiteral("Cuenta"),
                                       QStringLiteral("Sec. Exch")});
    ui_->tableExecutionReports->setModel(model_);
    ui_->tableExecutionReports->verticalHeader()->setDefaultSectionSize(22);
    // Must follow setModel, which gives the view the selection model used here. The signal also
    // fires on keyboard moves.
    connect(ui_->tableExecutionReports->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                logAndContinue(log(), "orderChosen", [&] {
                    // Clearing the table makes the current index invalid, so a reload announces
                    // nothing. The upper bound keeps a row without a stored order from indexing
                    // past the vector.
                    if (!current.isValid() || current.row() >= static_cast<int>(orders_.size()))
                        return;
                    emit orderChosen(orders_[static_cast<std::size_t>(current.row())]);
                });
            });
    connectModels();
    if (auto pending = Repository::pendingPreselect())
        setPreselect(*pending);
}

// Defined here, where the Ui class is complete, as unique_ptr needs it for deletion.
PreDigitadosController::~PreDigitadosController() = default;

void PreDigitadosController::connectModels() {
    // The model emits on this thread; the view as context ends the connection with it.
    connect(&OrdersModel::instance(), &OrdersModel::preselectChanged, this,
            [this](const std::vector<messages::Order>& orders) { setPreselect(orders); });
}

QTableView* PreDigitadosController::tableExecutionReports() const { return ui_->tableExecutionReports; }

void PreDigitadosController::setPreselect(const std::vector<messages::Order>& orders) {
    // Fixed format whatever the system locale: a quantity of 1500 shows as 1,500 and a price of
    // 12.5 as 12.50.
    static const QLocale numbers(QLocale::English, QLocale::UnitedStates);
    orders_ = orders;
    model_->removeRows(0, model_->rowCount());
    for (const auto& o : orders_) {
        model_->appendRow(
            {item(QString::fromStdString(o.symbol())),
             item(QString::fromStdString(ProtoConverter::routingDecryptStatus(MessageUtils::enumName(o.side())))),
             item(numbers.toString(o.orderqty(), 'f', 0)), item(numbers.toString(o.price(), 'f', 2)),
             item(QString::fromStdString(o.account())),
             item(QString::fromStdString(MessageUtils::enumName(o.securityexchange())))});
    }
}
