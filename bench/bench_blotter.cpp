// The orders blotter with 10,000 working orders on screen: the time one change of each filter
// control and one sort by each column take, painting included (a display frame is 16 ms); and
// the UI thread's share of a second spent on 100 execution reports, each painted, compared
// with refreshing the whole table on every report. And a stream of reports for orders the
// terminal has not seen, handed to the orders model as the client actor hands them, until the
// working table lists them all.
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/orders/OrdersFilter.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "OrderReports.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kOrders = 10000;
constexpr int kReportsPerSecond = 100;

std::vector<messages::Order> workingOrders() {
    std::mt19937 rng(7);
    const messages::OrderStatus statuses[] = {messages::NEW, messages::PARTIALLY_FILLED, messages::REPLACED,
                                              messages::FILLED, messages::CANCELED};
    const messages::Side sides[] = {messages::BUY, messages::SELL, messages::SELL_SHORT};
    const messages::SecurityExchangeRouting exchanges[] = {messages::XSGO, messages::NUAM, messages::RT_XP};
    std::vector<messages::Order> orders;
    orders.reserve(kOrders);
    for (int i = 0; i < kOrders; ++i) {
        messages::Order o;
        o.set_id("ID" + std::to_string(i));
        o.set_symbol("SYM" + std::to_string(rng() % 50));
        o.set_account("CTA" + std::to_string(rng() % 20));
        o.set_ordstatus(statuses[rng() % 5]);
        o.set_side(sides[rng() % 3]);
        o.set_securityexchange(exchanges[rng() % 3]);
        o.set_ordtype(messages::LIMIT);
        o.set_settltype(messages::T2);
        o.set_orderqty(100 + rng() % 10000);
        o.set_price(1 + (rng() % 1000000) / 100.0);
        o.set_leaves(o.orderqty());
        o.set_limit((rng() % 1000) / 10.0);
        o.mutable_time()->set_seconds(1760000000 + i);
        orders.push_back(o);
    }
    return orders;
}

// The working-orders table on an offscreen screen, filled.
struct Screen {
    Screen() {
        table.resize(1600, 700);
        table.show();
        table.rows()->setOrders(orders);
        paint();
    }
    // What the change asked to repaint is painted, as the event loop does it.
    void paint() { QCoreApplication::processEvents(); }
    std::vector<messages::Order> orders = workingOrders();
    ExecutionsController table;
};

std::unique_ptr<Screen> gScreen;
Screen& screen() {
    if (!gScreen)
        gScreen = std::make_unique<Screen>();
    return *gScreen;
}

// The floor: the whole table painted once.
void BM_RepaintWholeTable(benchmark::State& state) {
    auto& s = screen();
    for (auto _ : state)
        s.table.tableExecutionReports()->viewport()->repaint();
}
BENCHMARK(BM_RepaintWholeTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// One change of one control, and back: the time of each change, repainted or not.
void BM_FilterChange(benchmark::State& state) {
    auto& s = screen();
    OrdersFilter changed;
    switch (state.range(0)) {
    case 0:
        changed.status = messages::LIVE;
        state.SetLabel("Estado");
        break;
    case 1:
        changed.side = QStringLiteral("Compra");
        state.SetLabel("Tipo");
        break;
    case 2:
        changed.account = QStringLiteral("CTA7");
        state.SetLabel("Cuenta");
        break;
    case 3:
        changed.exchange = messages::NUAM;
        state.SetLabel("Destino");
        break;
    default:
        changed.symbol = QStringLiteral("SYM1");
        state.SetLabel("Instrumento");
        break;
    }
    const bool painted = state.range(1) != 0;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        s.table.shown()->setFilter(on ? changed : OrdersFilter{});
        if (painted)
            s.paint();
    }
    s.table.shown()->setFilter(OrdersFilter{});
    s.paint();
}
// Second argument 0: the rows' work alone (the view is not painted until the end).
BENCHMARK(BM_FilterChange)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A click on a column's header: sorted the other way, repainted or not.
void BM_SortByColumn(benchmark::State& state) {
    auto& s = screen();
    const int column = static_cast<int>(state.range(0));
    state.SetLabel(OrdersTableModel::columnInfo(column).header);
    const bool painted = state.range(1) != 0;
    bool ascending = false;
    for (auto _ : state) {
        ascending = !ascending;
        s.table.tableExecutionReports()->sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        if (painted)
            s.paint();
    }
    s.table.tableExecutionReports()->sortByColumn(OrdersTableModel::Time, Qt::DescendingOrder);
    s.paint();
}
BENCHMARK(BM_SortByColumn)
    ->ArgsProduct({benchmark::CreateDenseRange(0, OrdersTableModel::ColumnCount - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One second's reports: each replaces a random working order and is painted. The counter is
// the share of that second the UI thread is busy.
template <bool kWholeTable>
void reports(benchmark::State& state) {
    auto& s = screen();
    s.table.shown()->setFilter(OrdersFilter{});
    std::mt19937 rng(11);
    auto rows = s.orders;
    double busy = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReportsPerSecond; ++i) {
            // The worst case: every report changes a row on screen.
            auto* shown = s.table.shown();
            const int top = static_cast<int>(rng() % 25);
            const int at = s.table.rows()->orders().empty() ? 0 : shown->mapToSource(shown->index(top, 0)).row();
            auto& o = rows[static_cast<std::size_t>(at)];
            o.set_price(o.price() + 0.01);
            o.set_ordstatus(o.ordstatus() == messages::NEW ? messages::PARTIALLY_FILLED : messages::NEW);
            if (kWholeTable)
                s.table.rows()->setOrders(rows);
            else
                s.table.rows()->upsert(o);
            s.paint();
        }
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ui_busy_pct"] = 100.0 * busy / static_cast<double>(state.iterations());
    s.table.rows()->setOrders(s.orders);
}
void BM_ReportsPerSecond(benchmark::State& state) { reports<false>(state); }
void BM_ReportsPerSecondWholeTableRefresh(benchmark::State& state) { reports<true>(state); }
BENCHMARK(BM_ReportsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ReportsPerSecondWholeTableRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Reports of new orders, each through the orders model into a working table that follows it,
// on an empty blotter: the time until the table lists every order.
void BM_ReportsOfUnseenOrders(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<messages::Order> reports;
    reports.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        reports.push_back(newOrderReport("U" + std::to_string(i), i, "CTA104", messages::BUY, 1000));
    // The user's record is in, as after a login: its reports are filed at once.
    messages::User user;
    user.set_username("ana");
    user.add_account("CTA104");
    UserModel::instance().setUser(user);
    auto& model = OrdersModel::instance();
    ExecutionsController table;
    table.resize(1600, 700);
    table.show();
    // As Ruteo follows the model: each filed slice's rows at once.
    QObject::connect(&model, &OrdersModel::workingOrdersApplied, &table,
                     [&](const std::vector<messages::Order>& rows) { table.rows()->upsertAll(rows); });
    for (auto _ : state) {
        state.PauseTiming();
        model.resetForTests();
        table.rows()->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        std::uint64_t seq = 0;
        for (const auto& o : reports)
            model.applyOrder(o, ++seq);
        while (table.rows()->rowCount() < static_cast<int>(count))
            QCoreApplication::processEvents();
    }
    model.resetForTests();
}
BENCHMARK(BM_ReportsOfUnseenOrders)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MessageUtils::registerAllSchemas();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gScreen.reset();  // the widgets go before the application
    return 0;
}
