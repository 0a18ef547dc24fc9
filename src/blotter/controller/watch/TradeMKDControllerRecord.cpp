// The screen's record form (text form, equality, hash), kept apart from its wiring.
#include "blotter/controller/watch/TradeMKDController.h"

#include "blotter/model/market/TradeSortProxy.h"
#include "blotter/utils/FieldHash.h"
#include "ui_TradeMkd.h"

#include <QtWidgets/QTableView>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The column names of the record, in the order of its fields.
constexpr std::pair<const char*, int> kColumns[] = {
    {"time", TradeListModel::TimeColumn},        {"symboltrades", TradeListModel::SymbolColumn},
    {"priceTrade", TradeListModel::PriceColumn}, {"qtyTrade", TradeListModel::QtyColumn},
    {"buyer", TradeListModel::BuyerColumn},      {"seller", TradeListModel::SellerColumn},
    {"idgenerado", TradeListModel::IdColumn},
};

// Depends on the order of the trades and wraps at 32 bits. No trades give 1; trades hashing to 5
// and 7 give 31 * (31 * 1 + 5) + 7 = 1123, and in the other order 1183. Each pointer must be set,
// as it is followed unchecked.
std::uint32_t tradesHash(const std::vector<TradeListModel::TradePtr>& trades) {
    std::uint32_t h = 1;
    for (const auto& t : trades)
        h = 31u * h + static_cast<std::uint32_t>(std::hash<std::string>{}(t->SerializeAsString()));
    return h;
}

QString tradesText(const std::vector<TradeListModel::TradePtr>& trades) {
    QStringList items;
    for (const auto& t : trades)
        items << QString::fromStdString(t->ShortDebugString());
    return QStringLiteral("[") + items.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// A null list gives no trades, so a list that is gone reads like an empty one: hash 1, text [].
std::vector<TradeListModel::TradePtr> listTrades(const TradeListModel* list) {
    std::vector<TradeListModel::TradePtr> out;
    if (list)
        for (int r = 0; r < list->size(); ++r)
            out.push_back(list->tradeAt(r));
    return out;
}

}  // namespace

// The trades in the order the table shows them. Row numbers from the proxy are used on backing_,
// which works because each place that changes backing_ also gives the proxy that list as its
// source.
std::vector<TradeMKDController::TradePtr> TradeMKDController::shownTrades() const {
    std::vector<TradePtr> out;
    const auto* list = backing_.data();
    if (!list)
        return out;
    // With the newest trade at source row 2 and the view sorted newest first, view row 0 maps to 2
    // and that trade comes out first.
    for (int r = 0; r < sorted_->rowCount(); ++r)
        out.push_back(list->tradeAt(sorted_->mapToSource(sorted_->index(r, 0)).row()));
    return out;
}

bool TradeMKDController::equals(const TradeMKDController& other) const {
    // The table counts by identity and each view builds its own, so two copies of the view never
    // match: a view equals only itself.
    return &other == this;
}

// Both lists go in by content, so the value changes as trades arrive, and sortedTrades also makes
// it depend on the sort. Don't keep the tape under this hash in a container while it is live.
std::int32_t TradeMKDController::hashCode() const {
    FieldHash h;
    const QTableView* table = ui_->marketDataTradeTable;
    h.identity(table);
    // The columns have no identity of their own here, so the table's hash plus the column number
    // stands for each: a table hash of 1000 and column 3 add 1003.
    for (const auto& [name, column] : kColumns)
        h.add(FieldHash::identityHash(table) + static_cast<std::uint32_t>(column));
    h.empty();  // the client actor
    h.map(allbrokercode_);
    h.add(tradesHash(listTrades(backing_.data())));
    h.add(tradesHash(shownTrades()));
    return h.value();
}

// Writes the trades out twice, first in list order and then in view order, so its cost grows with
// the tape. The column values are the header titles read through the proxy.
QString TradeMKDController::toString() const {
    const QString table = QStringLiteral("QTableView(marketDataTradeTable)");
    QString s = QStringLiteral("TradeMKDController(marketDataTradeTable=") + table;
    for (const auto& [name, column] : kColumns)
        s += QStringLiteral(", ") + QLatin1String(name) + QStringLiteral("=") +
             sorted_->headerData(column, Qt::Horizontal).toString();
    QStringList brokers;
    // The map sorts codes as text, so "12" comes before "7".
    for (const auto& [code, name] : allbrokercode_)
        brokers << QString::fromStdString(code) + QStringLiteral("=") + QString::fromStdString(name);
    s += QStringLiteral(", clientActor=null, allbrokercode={") + brokers.join(QStringLiteral(", ")) +
         QStringLiteral("}, tradesBacking=") + tradesText(listTrades(backing_.data())) +
         QStringLiteral(", sortedTrades=") + tradesText(shownTrades()) + QStringLiteral(")");
    return s;
}
