#pragma once

#include "blotter/model/market/TradeTapeModel.h"

#include "blotter/base/FollowerMark.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "marketdata.pb.h"

// The trades of one instrument in arrival order, each kept as a compact value (CompactTrade),
// on the UI thread.
// Its columns, texts and look are the tapes' (TradeTapeModel).
// Trades are placed by the arrival sequence number of their message, so a trade handled late
// by the parallel pools still lands where it arrived; a block of trades (a snapshot's) goes in
// with one insert. A trade id is listed once, where its earliest copy arrived: a copy handled
// late that arrived first takes the place of the one listed.
class TradeListModel : public TradeTapeModel {
    Q_OBJECT
public:
    // The instrument tape's columns: the market-wide tape has the same in the same places, with
    // the settlement type after.
    static constexpr int ColumnCount = IdColumn + 1;

    using TradePtr = std::shared_ptr<const messages::Trade>;
    // The new trades of one message and its arrival sequence number, as messages (`trades`) or
    // as the values the rows keep (`compact`, what a book sends: no message is copied for the
    // hand-over); one of the two. A book sends them `checked`: it took their ids already
    // (BookVO), so they are listed as they come, and `replaces` holds, per trade, the number of
    // the later copy whose row it takes the place of (0, or past its end: none). Unchecked ones
    // go through this list's own duplicate check.
    struct Batch {
        std::uint64_t seq;
        std::vector<TradePtr> trades;
        std::vector<std::uint64_t> replaces = {};
        bool checked = false;
        std::vector<CompactTrade> compact = {};
    };

    // A trading day brings far more trades than anyone reads back: the list keeps the newest
    // kCapacity rows. Once it holds kSlack more, the oldest go in one block (one remove signal
    // per block, not per trade), and their ids leave the duplicate check with them, so the check
    // covers the same window as the rows.
    static constexpr std::size_t kCapacity = 500;
    static constexpr std::size_t kSlack = 50;

    explicit TradeListModel(QObject* parent = nullptr);
    // UI thread. Another window (tests); applies from the next insert on.
    void setCapacity(std::size_t capacity, std::size_t slack);

    // UI thread. Inserts the trades, in their order, after every row of an equal or lower
    // sequence number and before the higher ones: one insert signal.
    void insert(std::uint64_t seq, std::vector<TradePtr> trades);
    // UI thread. Several messages at once, each placed as insert() places it: the batches that
    // belong after every row go in with one insert signal, a batch handled late goes in alone.
    void insert(std::vector<Batch> batches);
    // UI thread. As insert(batches), but a list nothing follows (no view or model listens to its
    // rows) keeps the batches until it holds between half and all of its slack's worth of trades
    // (its own share: lists fed alike do not all file in the same frame), or is read or followed,
    // and then files them with one insert(). Most of the subscribed books' lists are shown by no
    // tape, and filing each of them at every display frame took a tenth of the UI thread.
    void file(std::vector<Batch> batches);
    // Any thread: whether a view or model may listen to the rows (true from a connection until
    // the UI thread finds none left, by followed()).
    bool mayBeFollowed() const { return followers_.mayBeFollowed(); }
    // UI thread: whether a view or a model listens to the rows' changes.
    bool followed() const;
    // UI thread: `hook` runs whenever something connects to the list.
    void setOnFollowed(std::function<void()> hook) { onFollowed_ = std::move(hook); }
    // Batches kept by file() and not yet filed (tests).
    std::size_t heldForTests() const { return held_.size(); }

    // Every reading below sees the batches file() kept as filed.
    // The row's trade as a message again (a fresh copy).
    TradePtr tradeAt(int row) const;
    std::uint64_t seqAt(int row) const;
    int size() const {
        settle();
        return static_cast<int>(rows_.size());
    }
    // Rows the list has room for without growing (its memory, whatever the rows in it).
    std::size_t room() const {
        settle();
        return rows_.capacity();
    }

protected:
    int tradeCount() const override { return size(); }
    // Something that starts listening to the rows gets the kept batches on the next turn of the
    // event loop, told as an insert (now it may be halfway through taking the list).
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;
    RowTrade rowTrade(int row) const override;
    void forEachTexts(const std::function<void(std::unique_ptr<Texts>&)>& f) const override;

private:
    struct Row {
        std::uint64_t seq;
        CompactTrade trade;
        mutable std::unique_ptr<Texts> texts;
    };
    static Row makeRow(std::uint64_t seq, CompactTrade trade);
    // Whether the trade is listed by the rule above; removes the row of a later copy.
    bool admit(std::uint64_t seq, const messages::Trade& trade);
    void insertAdmitted(std::uint64_t seq, std::vector<CompactTrade> trades);
    // Places a block where its first row's number goes: one message's rows, or rows in order
    // that all go at the end.
    void placeRows(std::vector<Row> block);
    // Places, after every row, the trades of the batches numbered at least `last` (`count` in all).
    void appendRows(std::vector<Batch>& batches, std::uint64_t last, std::size_t count);
    // Removes the row of the trade with this id listed under this number, if any.
    void removeListed(std::uint64_t seq, std::string_view id);
    // Drops the oldest rows so that `coming` more leave at most the window.
    void trim(std::size_t coming = 0);
    // Grows the room for `more` rows by doubling, but not past the window: every subscribed
    // instrument has a list, and doubling alone would leave each with room for twice the rows
    // it can ever keep.
    void makeRoom(std::size_t more);

    std::size_t capacity_ = kCapacity;
    std::size_t slack_ = kSlack;

    std::unordered_map<std::string, std::uint64_t> listed_;  // non-empty trade id -> its row's number

    // After every change of the rows: the last row's number, read beside the rows' bounds. Most
    // of the 500 lists take trades every frame and are read by no view in between, so reading
    // the last row itself each time would miss the cache.
    void noteLast();

    std::vector<Row> rows_;
    std::uint64_t lastSeq_ = 0;  // the last row's number; 0 while there is none

    mutable FollowerMark followers_;
    std::function<void()> onFollowed_;
    // Files the kept batches before a reading; only while nothing follows, so that no listener
    // is told of rows in the middle of reading them (a follower gets them queued).
    void settle() const {
        if (!held_.empty() && !followed())
            const_cast<TradeListModel*>(this)->fileHeld();
    }
    void fileHeld();
    void insertNow(std::vector<Batch> batches);
    std::vector<Batch> held_;
    std::size_t heldTrades_ = 0;
    bool fileQueued_ = false;
};
