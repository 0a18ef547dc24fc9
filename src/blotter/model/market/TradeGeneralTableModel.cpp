#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/base/FrameTick.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/model/MarketModel.h"

#include <algorithm>

TradeGeneralTableModel::TradeGeneralTableModel(QObject* parent)
    : TradeTapeModel(Layout{.settlementColumn = true, .brokersSortByName = true}, SessionSettings::zone(), parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &TradeGeneralTableModel::flush);
    connect(&MarketModel::instance(), &MarketModel::tradeGeneralesTrimmed, this,
            [this](std::size_t count) { trimmed(count); });
    take(MarketModel::instance().compactTradeGenerales());
}

void TradeGeneralTableModel::take(std::vector<CompactTrade> trades) {
    rows_.clear();
    rows_.reserve(trades.size());
    for (auto& t : trades)
        rows_.push_back(Row{std::move(t), nullptr});
}

TradeTapeModel::RowTrade TradeGeneralTableModel::rowTrade(int row) const {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    // The copy's row number: the shared list keeps arrival order.
    return RowTrade{.trade = &r.trade, .seq = static_cast<std::uint64_t>(row), .texts = &r.texts};
}

void TradeGeneralTableModel::forEachTexts(const std::function<void(std::unique_ptr<Texts>&)>& f) const {
    for (const Row& r : rows_)
        f(r.texts);
}

void TradeGeneralTableModel::keep(std::size_t first, std::size_t count) {
    if (count == 0)
        return;
    pendingFirst_ = pending_ ? std::min(pendingFirst_, first) : first;
    pending_ = true;
}

void TradeGeneralTableModel::appended(std::size_t first, std::size_t count) {
    if (count == 0)
        return;
    keep(first, count);
    // Reports come once per display frame from its tick: taken now, the rows are painted by
    // the tick's repaint, not by one more on the next turn of the loop.
    if (FrameTick::ticking())
        flush();
    else
        flushTimer_.start();
}

void TradeGeneralTableModel::reload() {
    pending_ = false;
    flushTimer_.stop();
    beginResetModel();
    take(MarketModel::instance().compactTradeGenerales());
    endResetModel();
}

void TradeGeneralTableModel::trimmed(std::size_t count) {
    if (count == 0)
        return;
    // Rows before the first pending one (all of them when none is) are the shared list's as
    // it was before the trim.
    const std::size_t same = pending_ ? std::min(pendingFirst_, rows_.size()) : rows_.size();
    if (count > same) {
        reload();
        return;
    }
    beginRemoveRows({}, 0, static_cast<int>(count) - 1);
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(count));
    endRemoveRows();
    if (pending_)
        pendingFirst_ -= count;
}

void TradeGeneralTableModel::flush() {
    if (!pending_)
        return;
    pending_ = false;
    const std::size_t old = rows_.size();
    if (pendingFirst_ >= old) {
        // Rows only added at the end: copy just those.
        auto added = MarketModel::instance().compactTradeGenerales(old);
        if (added.empty())
            return;
        beginInsertRows({}, static_cast<int>(old), static_cast<int>(old + added.size() - 1));
        for (auto& t : added)
            rows_.push_back(Row{std::move(t), nullptr});
        endInsertRows();
        return;
    }
    beginResetModel();
    take(MarketModel::instance().compactTradeGenerales());
    endResetModel();
}

std::optional<messages::TradeGeneral> TradeGeneralTableModel::tradeAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].trade.toTradeGeneral();
}
