#include "blotter/model/market/TradeListModel.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaObject>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "blotter/base/SessionSettings.h"

TradeListModel::TradeListModel(QObject* parent)
    : TradeTapeModel(Layout{.settlementColumn = false, .brokersSortByName = false}, SessionSettings::zone(), parent) {}

TradeTapeModel::RowTrade TradeListModel::rowTrade(int row) const {
    settle();
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return RowTrade{.trade = &r.trade, .seq = r.seq, .texts = &r.texts};
}

void TradeListModel::forEachTexts(const std::function<void(std::unique_ptr<Texts>&)>& f) const {
    settle();
    for (const Row& r : rows_)
        f(r.texts);
}

TradeListModel::Row TradeListModel::makeRow(std::uint64_t seq, CompactTrade trade) {
    return Row{seq, std::move(trade), nullptr};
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
            noteLast();
            endRemoveRows();
            return;
        }
}

void TradeListModel::noteLast() { lastSeq_ = rows_.empty() ? 0 : rows_.back().seq; }

// Asking Qt takes its signal lock, and most lists are asked at every display frame: the answer
// is kept until a connection comes or goes.
bool TradeListModel::followed() const {
    static const QMetaMethod inserted = QMetaMethod::fromSignal(&QAbstractItemModel::rowsInserted);
    return followers_.look([this] { return isSignalConnected(inserted); });
}

// Only marked here: a receiver's destruction calls this with the signal and slot lock held.
void TradeListModel::disconnectNotify(const QMetaMethod& signal) {
    TradeTapeModel::disconnectNotify(signal);
    followers_.changed();
}

void TradeListModel::connectNotify(const QMetaMethod& signal) {
    TradeTapeModel::connectNotify(signal);
    followers_.changed();
    if (onFollowed_)
        onFollowed_();
    if (held_.empty() || fileQueued_)
        return;
    fileQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fileQueued_ = false;
            fileHeld();
        },
        Qt::QueuedConnection);
}

void TradeListModel::fileHeld() {
    if (held_.empty())
        return;
    heldTrades_ = 0;
    insertNow(std::exchange(held_, {}));
}

void TradeListModel::file(std::vector<Batch> batches) {
    if (followed()) {
        insert(std::move(batches));
        return;
    }
    for (Batch& batch : batches) {
        heldTrades_ += batch.trades.size() + batch.compact.size();
        held_.push_back(std::move(batch));
    }
    // Lists fed alike would all file in the same frame: each waits a share of its own.
    const std::size_t spread = std::max<std::size_t>(slack_ / 2, 1);
    const std::size_t limit = spread + (reinterpret_cast<std::uintptr_t>(this) / alignof(std::max_align_t)) % spread;
    if (heldTrades_ >= limit)
        fileHeld();
}

void TradeListModel::setCapacity(std::size_t capacity, std::size_t slack) {
    fileHeld();
    capacity_ = capacity;
    slack_ = slack;
}

void TradeListModel::trim(std::size_t coming) {
    if (rows_.size() + coming <= capacity_ + slack_)
        return;
    const std::size_t gone = std::min(rows_.size(), rows_.size() + coming - capacity_);
    if (gone == 0)
        return;  // an empty list taking a block larger than its window: cut after the insert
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
    noteLast();
    endRemoveRows();
}

void TradeListModel::makeRoom(std::size_t more) {
    const std::size_t needed = rows_.size() + more;
    if (needed <= rows_.capacity())
        return;
    rows_.reserve(std::max(needed, std::min(rows_.capacity() * 2, capacity_ + slack_)));
}

void TradeListModel::insert(std::uint64_t seq, std::vector<TradePtr> trades) {
    fileHeld();
    std::vector<CompactTrade> admitted;
    admitted.reserve(trades.size());
    for (const TradePtr& t : trades)
        if (t && admit(seq, *t))
            admitted.emplace_back(*t);
    insertAdmitted(seq, std::move(admitted));
    trim();
}

void TradeListModel::insertAdmitted(std::uint64_t seq, std::vector<CompactTrade> trades) {
    std::vector<Row> block;
    block.reserve(trades.size());
    for (auto& t : trades)
        block.push_back(makeRow(seq, std::move(t)));
    placeRows(std::move(block));
}

void TradeListModel::placeRows(std::vector<Row> block) {
    if (block.empty())
        return;
    const std::uint64_t seq = block.front().seq;
    // Rows going at the end take the place of the oldest first: the same rows go as when they
    // are trimmed after, and the room never grows past the window.
    const bool atEnd = rows_.empty() || seq >= lastSeq_;
    if (atEnd)
        trim(block.size());
    // Almost always at the end; the search only matters for a message handled late (each probe
    // of a list no one has read since the last frame is a miss of the cache).
    const int first = atEnd
                          ? static_cast<int>(rows_.size())
                          : static_cast<int>(std::upper_bound(rows_.begin(), rows_.end(), seq,
                                                              [](std::uint64_t s, const Row& r) { return s < r.seq; }) -
                                             rows_.begin());
    makeRoom(block.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(block.size()) - 1);
    rows_.insert(rows_.begin() + first, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    noteLast();
    endInsertRows();
}

void TradeListModel::insert(std::vector<Batch> batches) {
    fileHeld();
    insertNow(std::move(batches));
}

void TradeListModel::insertNow(std::vector<Batch> batches) {
    const auto bySeq = [](const Batch& a, const Batch& b) { return a.seq < b.seq; };
    // Nearly always in order already; the sort would take a buffer for every frame.
    if (!std::is_sorted(batches.begin(), batches.end(), bySeq))
        std::stable_sort(batches.begin(), batches.end(), bySeq);
    // Every batch's trades as the rows keep them, with their replaced numbers beside. The later
    // copies that checked trades replace (their number and id): still in these batches, or
    // listed already. The book took every other checked id, so those go in as they are.
    std::vector<std::pair<std::uint64_t, std::string>> replaced;
    for (Batch& batch : batches) {
        if (!batch.trades.empty()) {
            std::vector<std::uint64_t> replaces;
            batch.compact.clear();
            for (std::size_t i = 0; i < batch.trades.size(); ++i) {
                const TradePtr& t = batch.trades[i];
                if (!t || (!batch.checked && !admit(batch.seq, *t)))
                    continue;
                batch.compact.emplace_back(*t);
                replaces.push_back(i < batch.replaces.size() ? batch.replaces[i] : 0);
            }
            batch.trades.clear();
            batch.replaces = std::move(replaces);
        }
        if (batch.checked)
            for (std::size_t i = 0; i < batch.replaces.size() && i < batch.compact.size(); ++i)
                if (batch.replaces[i] != 0)
                    replaced.emplace_back(batch.replaces[i], std::string(batch.compact[i].idgenerico()));
        batch.replaces.clear();
    }
    if (!replaced.empty()) {
        for (Batch& batch : batches) {
            if (!batch.checked)
                continue;
            std::erase_if(batch.compact, [&](const CompactTrade& t) {
                const auto it = std::find_if(replaced.begin(), replaced.end(), [&](const auto& r) {
                    return r.first == batch.seq && r.second == t.idgenerico();
                });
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
    const std::uint64_t last = lastSeq_;
    std::size_t count = 0;
    for (Batch& batch : batches) {
        if (batch.seq < last)
            insertAdmitted(batch.seq, std::move(batch.compact));
        else
            count += batch.compact.size();
    }
    appendRows(batches, last, count);
    trim();
}

void TradeListModel::appendRows(std::vector<Batch>& batches, std::uint64_t last, std::size_t count) {
    if (count == 0)
        return;
    // As placeRows() places a block at the end, with each trade moved once, straight into its row.
    trim(count);
    const int first = static_cast<int>(rows_.size());
    makeRoom(count);
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    for (Batch& batch : batches) {
        if (batch.seq < last)
            continue;
        for (CompactTrade& t : batch.compact)
            rows_.push_back(makeRow(batch.seq, std::move(t)));
    }
    noteLast();
    endInsertRows();
}

TradeListModel::TradePtr TradeListModel::tradeAt(int row) const {
    settle();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return std::make_shared<const messages::Trade>(rows_[static_cast<std::size_t>(row)].trade.toTrade());
}

std::uint64_t TradeListModel::seqAt(int row) const {
    settle();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return 0;
    return rows_[static_cast<std::size_t>(row)].seq;
}
