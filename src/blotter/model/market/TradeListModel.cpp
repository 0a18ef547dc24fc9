#include "blotter/model/market/TradeListModel.h"

#include <algorithm>
#include <string>
#include <utility>

#include "blotter/base/SessionSettings.h"

TradeListModel::TradeListModel(QObject* parent)
    : TradeTapeModel(Layout{.settlementColumn = false, .brokersSortByName = false}, SessionSettings::zone(), parent) {}

TradeTapeModel::RowTrade TradeListModel::rowTrade(int row) const {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return RowTrade{.trade = &r.trade, .seq = r.seq, .texts = &r.texts};
}

TradeListModel::Row TradeListModel::makeRow(std::uint64_t seq, const messages::Trade& trade) {
    return Row{seq, CompactTrade(trade), nullptr};
}

bool TradeListModel::admit(std::uint64_t seq, const messages::Trade& trade) {
    const std::string& id = trade.idgenerico();
    if (id.empty())
        return true;
    const auto [listed, added] = listed_.try_emplace(id, seq);
    if (added)
        return true;
    if (seq >= listed->second)
        return false;
    removeListed(listed->second, id);
    listed->second = seq;
    return true;
}

void TradeListModel::removeListed(std::uint64_t seq, std::string_view id) {
    auto row =
        std::lower_bound(rows_.begin(), rows_.end(), seq, [](const Row& r, std::uint64_t s) { return r.seq < s; });
    for (; row != rows_.end() && row->seq == seq; ++row)
        if (row->trade.idgenerico() == id) {
            const int at = static_cast<int>(row - rows_.begin());
            beginRemoveRows(QModelIndex(), at, at);
            rows_.erase(row);
            endRemoveRows();
            return;
        }
}

void TradeListModel::setCapacity(std::size_t capacity, std::size_t slack) {
    capacity_ = capacity;
    slack_ = slack;
}

void TradeListModel::trim() {
    if (rows_.size() <= capacity_ + slack_)
        return;
    const std::size_t gone = rows_.size() - capacity_;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(gone) - 1);
    // A book's trades come checked and never enter the list's own check.
    for (std::size_t i = 0; i < gone && !listed_.empty(); ++i) {
        const auto id = rows_[i].trade.idgenerico();
        if (id.empty())
            continue;
        if (const auto it = listed_.find(std::string(id)); it != listed_.end() && it->second == rows_[i].seq)
            listed_.erase(it);
    }
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone));
    endRemoveRows();
}

void TradeListModel::makeRoom(std::size_t more) {
    const std::size_t needed = rows_.size() + more;
    if (needed <= rows_.capacity())
        return;
    rows_.reserve(std::max(needed, std::min(rows_.capacity() * 2, capacity_ + slack_)));
}

void TradeListModel::insert(std::uint64_t seq, std::vector<TradePtr> trades) {
    std::erase_if(trades, [&](const TradePtr& t) { return !t || !admit(seq, *t); });
    insertAdmitted(seq, std::move(trades));
    trim();
}

void TradeListModel::insertAdmitted(std::uint64_t seq, std::vector<TradePtr> trades) {
    if (trades.empty())
        return;
    // Almost always at the end; the search only matters for a message handled late.
    const auto at =
        std::upper_bound(rows_.begin(), rows_.end(), seq, [](std::uint64_t s, const Row& r) { return s < r.seq; });
    const int first = static_cast<int>(at - rows_.begin());
    std::vector<Row> block;
    block.reserve(trades.size());
    for (const auto& t : trades)
        if (t)
            block.push_back(makeRow(seq, *t));
    if (block.empty())
        return;
    makeRoom(block.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(block.size()) - 1);
    rows_.insert(rows_.begin() + first, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    endInsertRows();
}

void TradeListModel::insert(std::vector<Batch> batches) {
    const auto bySeq = [](const Batch& a, const Batch& b) { return a.seq < b.seq; };
    // Nearly always in order already; the sort would take a buffer for every frame.
    if (!std::is_sorted(batches.begin(), batches.end(), bySeq))
        std::stable_sort(batches.begin(), batches.end(), bySeq);
    // The later copies that checked trades replace (their number and id): still in these batches,
    // or listed already. The book took every other checked id, so those go in as they are.
    std::vector<std::pair<std::uint64_t, std::string>> replaced;
    for (Batch& batch : batches) {
        if (!batch.checked) {
            std::erase_if(batch.trades, [&](const TradePtr& t) { return !t || !admit(batch.seq, *t); });
            continue;
        }
        for (std::size_t i = 0; i < batch.replaces.size() && i < batch.trades.size(); ++i)
            if (batch.replaces[i] != 0 && batch.trades[i])
                replaced.emplace_back(batch.replaces[i], batch.trades[i]->idgenerico());
        batch.replaces.clear();
    }
    if (!replaced.empty()) {
        for (Batch& batch : batches) {
            if (!batch.checked)
                continue;
            std::erase_if(batch.trades, [&](const TradePtr& t) {
                if (!t)
                    return true;
                const auto it = std::find(replaced.begin(), replaced.end(), std::pair{batch.seq, t->idgenerico()});
                if (it == replaced.end())
                    return false;
                replaced.erase(it);
                return true;
            });
        }
        for (const auto& [seq, id] : replaced)
            removeListed(seq, id);
    }
    // Rows go after every row of an equal or lower number, so a batch numbered at least the
    // last row's goes at the end; the late ones sit before that row and leave it last.
    const std::uint64_t last = rows_.empty() ? 0 : rows_.back().seq;
    std::vector<Row> tail;
    std::size_t count = 0;
    for (const Batch& batch : batches)
        count += batch.trades.size();
    tail.reserve(count);
    for (Batch& batch : batches) {
        if (batch.seq < last) {
            insertAdmitted(batch.seq, std::move(batch.trades));
            continue;
        }
        for (const TradePtr& t : batch.trades)
            if (t)
                tail.push_back(makeRow(batch.seq, *t));
    }
    if (!tail.empty()) {
        const int first = static_cast<int>(rows_.size());
        makeRoom(tail.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(tail.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
        endInsertRows();
    }
    trim();
}

TradeListModel::TradePtr TradeListModel::tradeAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return std::make_shared<const messages::Trade>(rows_[static_cast<std::size_t>(row)].trade.toTrade());
}

std::uint64_t TradeListModel::seqAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return 0;
    return rows_[static_cast<std::size_t>(row)].seq;
}
