/*
 * Keeps the latest snapshot per id and rebuilds the whole table from all of them whenever one
 * arrives. Each cell carries two values: the text shown and, under the user role, the value used
 * for sorting.
 */
#include "blotter/controller/PositionsController.h"

#include "ui_PositionsView.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QLocale>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace {

// The caller owns the returned item until appendRow hands it to the model.
QStandardItem* textItem(const std::string& text) {
    auto* item = new QStandardItem(QString::fromStdString(text));
    item->setEditable(false);
    return item;
}

// The display text has US grouping while the raw double is kept for sorting. 1234567.891 with 2
// decimals shows as 1,234,567.89, and 900 sorts below 1,000, which as text would come first.
QStandardItem* numberItem(double value, int decimals) {
    static const QLocale numbers(QLocale::English, QLocale::UnitedStates);
    auto* item = new QStandardItem(numbers.toString(value, 'f', decimals));
    item->setData(value, Qt::UserRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

}  // namespace

PositionsController::PositionsController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PositionsView>()) {
    ui_->setupUi(this);
    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels(
        {QStringLiteral("Cuenta"), QStringLiteral("Nemo"), QStringLiteral("Sec. Exch"), QStringLiteral("Liquidación"),
         QStringLiteral("Compra"), QStringLiteral("Px Compra"), QStringLiteral("Venta"), QStringLiteral("Px Venta"),
         QStringLiteral("Neto"), QStringLiteral("Px Neto"), QStringLiteral("Monto Neto")});
    // Sorting reads this role instead of the display text, so every cell must fill it.
    model_->setSortRole(Qt::UserRole);
    ui_->tablePositions->setModel(model_);
    ui_->tablePositions->setSortingEnabled(true);
    ui_->tablePositions->verticalHeader()->setDefaultSectionSize(22);
}

PositionsController::~PositionsController() = default;

QTableView* PositionsController::tablePositions() const { return ui_->tablePositions; }

void PositionsController::addSnpashot(const messages::SnapshotPositions& snapshot) {
    snapshots_[snapshot.id()] = snapshot;
    refill();
}

void PositionsController::refill() {
    // Removes and deletes the old items but keeps the header labels, which the model's clear()
    // would drop as well.
    model_->removeRows(0, model_->rowCount());
    for (const auto& [id, snapshot] : snapshots_) {
        for (const auto& p : snapshot.positions()) {
            // The cells must stay in the order of the header labels set in the constructor.
            QList<QStandardItem*> row{textItem(p.account()),
                                      textItem(p.symbol()),
                                      textItem(MessageUtils::enumName(p.securityexchange())),
                                      textItem(p.settltype()),
                                      numberItem(p.tradebuy(), 0),
                                      numberItem(p.pxbuy(), 2),
                                      numberItem(p.tradesell(), 0),
                                      numberItem(p.pxsell(), 2),
                                      numberItem(p.qtynet(), 0),
                                      numberItem(p.pxnet(), 2),
                                      numberItem(p.amountnet(), 0)};
            // The first four cells are the text ones and have no sort value yet, so their text is
            // copied into the sort role. A text column added before the numbers must raise this
            // bound.
            for (int i = 0; i < 4; ++i)
                row[i]->setData(row[i]->text(), Qt::UserRole);
            model_->appendRow(row);
        }
    }
}
