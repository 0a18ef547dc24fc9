// The pre-typed orders table and its sorted view: numbers sort as numbers, the time by its
// instant, and "Eliminar" is no sort key.
#include "blotter/model/orders/PreDigitadosSortProxy.h"
#include "blotter/model/orders/PreDigitadosTableModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three orders go into the table model, the proxy over it is sorted by one column after another,
// and the resulting row order is read back as a list of symbols. The proxy holds its sort between
// calls, so the Eliminar step depends on the quantity sort just before it.
messages::Order order(const std::string& symbol, double qty, std::int64_t seconds, std::int32_t nanos = 0) {
    messages::Order o;
    o.set_id(symbol);
    o.set_symbol(symbol);
    o.set_orderqty(qty);
    o.set_price(10);
    o.set_side(messages::BUY);
    o.mutable_time()->set_seconds(seconds);
    o.mutable_time()->set_nanos(nanos);
    return o;
}

// Taking the abstract base lets the proxy be passed in, so rows come out in sorted order rather
// than in the order they were set.
QStringList symbols(const QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, PreDigitadosTableModel::Symbol).data().toString();
    return out;
}

TEST(PreDigitadosTable, SortsOnRawValuesAndNeverByTheDeleteColumn) {
    PreDigitadosTableModel model;
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Hora", "Lado", "Símbolo", "Condición", "Mercado", "Cantidad", "Precio", "Monto",
                                    "Cuenta", "Límite", "Eliminar"}));
    // Quantities whose texts sort otherwise; times a fraction of a second apart.
    model.setOrders({order("A", 1000, 100, 500'000'000), order("B", 20, 100, 0), order("C", 300, 99)});

    PreDigitadosSortProxy sorted;
    sorted.setSourceModel(&model);
    EXPECT_EQ(sorted.sortRole(), PreDigitadosTableModel::SortRole);
    sorted.sort(PreDigitadosTableModel::Qty, Qt::AscendingOrder);
    // As text, "1000" would come before "20" and "300", giving A, B, C; as numbers, 20 < 300 <
    // 1000.
    EXPECT_EQ(symbols(sorted), (QStringList{"B", "C", "A"}));
    sorted.sort(PreDigitadosTableModel::Delete, Qt::DescendingOrder);
    EXPECT_EQ(symbols(sorted), (QStringList{"B", "C", "A"})) << "a sort by Eliminar keeps the order";
    // The refused sort must also leave the active column alone, which row order by itself would
    // not show.
    EXPECT_EQ(sorted.sortColumn(), PreDigitadosTableModel::Qty);
    sorted.sort(PreDigitadosTableModel::Time, Qt::AscendingOrder);
    // C is at 99 s, B at 100.0 s and A at 100.5 s, so ordering B before A needs the nanos.
    EXPECT_EQ(symbols(sorted), (QStringList{"C", "B", "A"}));
    sorted.sort(PreDigitadosTableModel::Symbol, Qt::AscendingOrder);
    EXPECT_EQ(symbols(sorted), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(sorted.index(0, PreDigitadosTableModel::Delete).data().toString(), QString());
}

}  // namespace
