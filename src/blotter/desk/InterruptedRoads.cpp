#include "blotter/desk/InterruptedRoads.h"

#include "blotter/model/OrdersModel.h"
#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <algorithm>
#include <unordered_map>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.desk.InterruptedRoads");
    return logger;
}

QString panicText(std::size_t working) {
    return working == 1 ? QStringLiteral("Pánico: 1 orden sigue trabajando")
                        : QStringLiteral("Pánico: %1 órdenes siguen trabajando").arg(working);
}

QString cancelAllText(std::size_t working) {
    return working == 1 ? QStringLiteral("Cxl All: 1 orden sigue trabajando")
                        : QStringLiteral("Cxl All: %1 órdenes siguen trabajando").arg(working);
}

QString execAllText(std::size_t unanswered) {
    return unanswered == 1 ? QStringLiteral("Exec All: 1 orden no llegó al servidor")
                           : QStringLiteral("Exec All: %1 órdenes no llegaron al servidor").arg(unanswered);
}

}  // namespace

InterruptedRoads::InterruptedRoads(OrdersModel& orders, QObject* parent) : QObject(parent), orders_(orders) {
    connect(&orders, &OrdersModel::workingOrderApplied, this,
            [this](const messages::Order& order) { logAndContinue(log(), "answered", [&] { answered(order); }); });
    connect(&orders, &OrdersModel::workingOrdersApplied, this, [this](const std::vector<messages::Order>& rows) {
        logAndContinue(log(), "answered", [&] {
            for (const auto& order : rows)
                answered(order);
        });
    });
    connect(&orders, &OrdersModel::linkDropped, this, [this] { logAndContinue(log(), "dropped", [&] { dropped(); }); });
    connect(&orders, &OrdersModel::replayEnded, this,
            [this] { logAndContinue(log(), "replayEnded", [&] { replayEnded(); }); });
    // Another user's session: what the previous user sent is not this user's to be told of.
    connect(&orders, &OrdersModel::ordersCleared, this, [this] { roads_.clear(); });
}

void InterruptedRoads::sent(Road road, const std::vector<std::string>& ids) {
    if (ids.empty())
        return;
    roads_.push_back({road, ids, {ids.begin(), ids.end()}, false});
}

void InterruptedRoads::answered(const messages::Order& order) {
    for (auto& road : roads_) {
        // The replay of a cut road says what works: it is counted at its end.
        if (road.cut)
            continue;
        if (road.road == Road::ExecAll || !OrdersModel::isLive(order.ordstatus()))
            road.unanswered.erase(order.id());
    }
    std::erase_if(roads_, [](const InFlight& r) { return !r.cut && r.unanswered.empty(); });
}

void InterruptedRoads::dropped() {
    for (auto& road : roads_)
        road.cut = true;
}

void InterruptedRoads::replayEnded() {
    if (std::none_of(roads_.begin(), roads_.end(), [](const InFlight& r) { return r.cut; }))
        return;
    std::unordered_map<std::string, const OrdersModel::OrderRow*> byId;
    const auto rows = orders_.workingOrders();
    for (const auto& row : rows)
        byId.emplace(row.order.id(), &row);
    for (const auto& road : roads_) {
        if (!road.cut)
            continue;
        std::size_t left = 0;
        for (const auto& id : road.ids) {
            const auto it = byId.find(id);
            const bool reported = it != byId.end() && !it->second->unreported;
            if (road.road == Road::ExecAll)
                left += road.unanswered.count(id) != 0 && !reported ? 1 : 0;
            else
                left += reported && OrdersModel::isLive(it->second->order.ordstatus()) ? 1 : 0;
        }
        if (left == 0)
            continue;
        QString title;
        QString text;
        switch (road.road) {
        case Road::Panic:
            title = QStringLiteral("Pánico");
            text = panicText(left);
            break;
        case Road::CancelAll:
            title = QStringLiteral("Cxl All");
            text = cancelAllText(left);
            break;
        case Road::ExecAll:
            title = QStringLiteral("Exec All");
            text = execAllText(left);
            break;
        }
        BLOG_WARN(log(), "{}", text.toStdString());
        Notifier::INSTANCE().notifyNotDone(title, text);
        emit told(text);
    }
    std::erase_if(roads_, [](const InFlight& r) { return r.cut; });
}
