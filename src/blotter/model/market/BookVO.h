#pragma once

#include <functional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/protocolbuff/generator/DecimalFormat.h"
#include "marketdata.pb.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/CandleHistory.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/model/market/TradeIdWindow.h"
#include "blotter/model/market/TradeListModel.h"
#include "module/protocolbuff/utils/Decimal.h"

class HeldRefill;

// The market-data model of one subscription (one instrument on one source, settlement type
// and security type), keyed by its market-data topic: the two book sides, the trades and the
// formatted statistic that the book, trade and portfolio screens bind to.
//
// The client actors call update/updateStatistic/addtrade from their own threads; every
// change to the models happens on the UI thread. Each update carries the arrival sequence
// number of its message: a book refill (incremental book or snapshot) older than the newest
// one handed over is dropped, the statistic likewise, and trades are kept in arrival order.
// The hand-over is coalesced so a burst of market data cannot flood the UI thread: the book
// keeps only its newest pending refill and the pending trades of every message, and the next
// display frame (FrameTick) applies them together, so its views repaint once per frame. A book
// that no view shows and whose trades nothing follows waits for the hidden models' tick
// instead (a few frames apart), and catches up at the next frame once a view takes it. Tick,
// price format, symbol, the seen trade ids and the pending hand-over are guarded, so several threads may
// call in at once. The object and its models live on the UI thread and are destroyed there.
class BookVO : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString settlType READ getSettlType CONSTANT)
    Q_PROPERTY(QString securityType READ getSecurityType CONSTANT)
    Q_PROPERTY(QString securityExchange READ getSecurityExchange CONSTANT)
    Q_PROPERTY(QString symbol READ getSymbol NOTIFY symbolChanged)
public:
    static constexpr const char* kPatternBkp = "#,##0.0000";

    explicit BookVO(const messages::Subscribe& subscribe);
    explicit BookVO(const messages::Statistic& statistic, std::uint64_t seq = 0);
    BookVO(const messages::Snapshot& snapshot, std::uint64_t seq);
    ~BookVO() override;

    // Any thread. Both sides become the message's levels, in the order received (no sorting,
    // merging or cut), unless a newer refill was applied already. A book a view follows has its
    // rows made here, on the calling thread, and the UI thread swaps them in; any other book's
    // are built on the UI thread only when read.
    void update(const messages::IncrementalBook& book, std::uint64_t seq);
    // `alone`: the message shares its memory with no other (an arena of its own), so a book no
    // view shows may keep it unbuilt; one on a shared arena is built within a display frame.
    void update(std::shared_ptr<const messages::IncrementalBook> book, std::uint64_t seq, bool alone = false);
    // The same for a refill passed on undecoded: decoded here when a view follows the book, else
    // when something reads a side, so one overtaken before that is never decoded. One that does
    // not decode leaves the sides as they were, with a log line.
    void update(std::shared_ptr<const HeldRefill> held, std::uint64_t seq);
    // Any thread. The snapshot's trades join the trade list (unless seen), then both sides are
    // refilled (unless a newer refill was applied) and its statistic is applied.
    void update(const messages::Snapshot& snapshot, std::uint64_t seq);
    // Any thread. Fills the symbol while it is blank, derives the price format while none is
    // set, and hands the statistic to the StatisticVO.
    void updateStatistic(const messages::Statistic& statistic, std::uint64_t seq);
    // The same, keeping this message (one that holds no other message's memory) without a copy.
    void updateStatistic(std::shared_ptr<const messages::Statistic> statistic, std::uint64_t seq);
    // Any thread. A trade whose idGenerico was already taken is dropped (an empty id counts
    // as an id); the others are inserted by arrival order. The ids are remembered over the
    // trade list's window (TradeListModel::kCapacity and kSlack), not all day.
    void addtrade(const messages::Trade& trade, std::uint64_t seq);
    // Any thread. Empties both sides on the UI thread (queued); trades, statistic, symbol and
    // format stay. A refill handed over before it is dropped, one handed over after it shows.
    void creanBook();

    const std::string& getId() const { return id_; }
    Decimal getTick() const;
    std::optional<DecimalFormat> getDecimalFormat() const;
    const DecimalFormat& getDecimalFormatBkp() const { return decimalFormatBkp_; }
    const QString& getSettlType() const { return settlType_; }
    const QString& getSecurityType() const { return securityType_; }
    const QString& getSecurityExchange() const { return securityExchange_; }
    std::optional<messages::SecurityExchangeMarketData> getSecurityExchangeObj() const { return securityExchangeObj_; }
    // Any thread; no text until a message brings a non-blank symbol (unless built from a
    // statistic).
    QString getSymbol() const;

    // The models (UI thread): bind views to them; they live as long as the book.
    BookSideModel* getBidBook() const { return bidBook_.get(); }
    BookSideModel* getAskBook() const { return askBook_.get(); }
    TradeListModel* getTradesVO() const { return tradesVO_.get(); }
    StatisticVO* getStatisticVO() const { return statisticVO_.get(); }
    // Any thread: the instrument's candles (CandleHistory's series of its topic).
    CandleHistory::Series& candles() const { return *candles_; }

    // Any thread: whether a view follows either side, so that a refill handed over is built
    // into rows by the next display frame and then let go.
    bool isShown() const;
    // UI thread: applies now what the book keeps for the hidden models' tick (FrameTick's unseen
    // requests), for a reader that prices from a book no view shows.
    void catchUp();
    // Any thread: whether both sides are empty as last applied on the UI thread.
    bool isBookEmpty() const { return bidCount_.load() == 0 && askCount_.load() == 0; }
    // Any thread: whether a trade with this idGenerico was taken.
    bool hasTradeId(const std::string& idGenerico) const;
    std::size_t tradeIdCount() const;
    // UI thread: sequence number of the refill the sides show; none before the first.
    std::optional<std::uint64_t> appliedBookSeq() const { return appliedBookSeq_; }

    // "BookVO(id=..., tick=..., ...)" for logs.
    QString toString() const;

signals:
    void symbolChanged(const QString& symbol);

private:
    struct Candidate {
        double price;
        messages::SecurityExchangeMarketData exchange;
    };
    using Rows = std::vector<BookSideModel::Row>;

    BookVO();
    // Sets tick and format from the first positive candidate while no format is set; returns
    // the format rows are built with from now on. Throws when the tick look-up fails.
    std::optional<DecimalFormat> deriveFormat(const std::vector<Candidate>& candidates);
    // A snapshot's first candidates: its best bid and offer, then its statistic's bid, all at
    // the snapshot's exchange.
    static std::vector<Candidate> snapshotCandidates(const messages::Snapshot& snapshot);
    std::optional<DecimalFormat> currentFormat() const;
    // Symbol fill on the calling thread; the change signal goes out on the UI thread.
    void fillSymbol(const std::string& symbol);
    // The rows of these levels; a level equal to one of `shown` (UI thread) takes its row.
    Rows buildRows(const google::protobuf::RepeatedPtrField<messages::DataBook>& levels,
                   const std::shared_ptr<const DecimalFormat>& format, bool guardEachRow,
                   const Rows* shown = nullptr) const;
    std::shared_ptr<const DecimalFormat> currentRowFormat() const;
    // Records the trades not seen before, or seen only in a copy that arrived later, and
    // returns them, in order, as the trade list takes them.
    TradeListModel::Batch takeNewTrades(const google::protobuf::RepeatedPtrField<messages::Trade>& trades,
                                        std::uint64_t seq);
    // Under mutex_: whether this copy of a trade id is to be listed (the first, or one that
    // arrived before the copy taken, whose number goes to `replaces`; else it is set to 0).
    bool takeTradeIdLocked(const std::string& idGenerico, std::uint64_t seq, std::uint64_t& replaces);
    struct Refill;
    // UI thread: applies a refill unless a newer one is shown; one prepared by a worker against
    // the rows the sides show is swapped in with the changes it brings.
    bool applyRefill(std::uint64_t seq, Rows bids, Rows asks, const Refill* prepared = nullptr);
    // Any thread, for a shown book: the refill's rows and their changes against the last refill
    // prepared so, made on the calling thread (the one that decoded it) and handed over ready.
    void prepare(const messages::IncrementalBook& book, std::uint64_t seq);
    // Drops, on the calling thread, the rows the UI thread replaced since the last call.
    void releaseReplacedRows();
    // UI thread: hands the refill kept unbuilt (decoded or not) to the next hand-over to release.
    void releaseUnbuilt();
    void countSides();
    // As applyRefill, for a book no view shows: the sides build their rows when read.
    // `held`: the refill undecoded (book null), decoded when a side is read.
    void applyUnbuiltRefill(std::uint64_t seq, std::shared_ptr<const messages::IncrementalBook> book,
                            std::shared_ptr<const DecimalFormat> format,
                            std::shared_ptr<const HeldRefill> held = nullptr);

    // What was handed over for the UI thread and not applied yet.
    struct Refill {
        std::uint64_t seq;
        Rows bids;
        Rows asks;
        // An incremental book's levels, made into rows when applied.
        std::shared_ptr<const messages::IncrementalBook> book = nullptr;
        // The message holds no other message's memory: it may be kept unbuilt.
        bool alone = false;
        // Or the refill undecoded (book null).
        std::shared_ptr<const HeldRefill> held = nullptr;
        // Or rows made ready by prepare, with their changes against the refill numbered baseSeq.
        bool prepared = false;
        std::optional<std::uint64_t> baseSeq = std::nullopt;
        std::vector<BookSideModel::ChangedCells> bidChanges = {};
        std::vector<BookSideModel::ChangedCells> askChanges = {};
    };
    // The last refill prepared: the rows the next one reuses and is compared with.
    struct PreparedRows {
        std::uint64_t seq;
        Rows bids;
        Rows asks;
    };
    struct SnapshotStatistic {
        std::uint64_t seq;
        std::shared_ptr<const messages::Statistic> statistic;
    };
    struct Pending {
        bool clear = false;                          // creanBook, before the refill
        std::optional<std::uint64_t> clearedSeq;     // newest refill the clear dropped
        std::optional<Refill> refill;                // the newest only
        std::vector<TradeListModel::Batch> trades;   // every message's, in hand-over order
        std::optional<SnapshotStatistic> statistic;  // the newest snapshot's
    };
    enum class Delivery { Queued, AtOnceOnUiThread };
    // Whether a refill with this number would still be shown (none newer was handed over).
    bool isFresh(std::uint64_t seq) const;
    // Runs add(pending_) under the lock; when it added something, has the pending hand-over
    // applied: by the next frame tick (one request while one is pending) or, on the UI thread when
    // `delivery` allows, at once.
    template <typename Add>
    void handOver(Add&& add, Delivery delivery);
    // Under pendingMutex_: takes a refill unless a newer one was handed over.
    bool offerRefillLocked(Pending& pending, std::uint64_t seq, Rows& bids, Rows& asks,
                           std::shared_ptr<const messages::IncrementalBook> book = nullptr, bool alone = false,
                           std::shared_ptr<const HeldRefill> held = nullptr);
    // Any thread: whether a view shows a side or follows the trades; a book that is not hands
    // its changes over at the hidden models' tick.
    bool isSeen() const;
    // UI thread: applies everything pending; `queued` when run by the queued call.
    void applyPending(bool queued);

    // The instrument's key and names, from whichever message created the book.
    template <typename M>
    void identify(const M& message);
    void guarded(const std::function<void()>& fill);

    std::string id_;
    const DecimalFormat decimalFormatBkp_;
    QString settlType_;
    QString securityType_;
    QString securityExchange_;
    std::optional<messages::SecurityExchangeMarketData> securityExchangeObj_;

    mutable std::mutex mutex_;  // tick_, decimalFormat_, symbol_, tradesListId_
    Decimal tick_{1, 0};
    std::optional<DecimalFormat> decimalFormat_;
    std::shared_ptr<const DecimalFormat> rowFormat_;  // the same, shared by the rows
    QString symbol_;
    std::atomic<bool> symbolSet_{false};  // symbol_ is not blank: it stays as it is
    // The ids taken, each with its earliest copy's arrival, over the trade list's window.
    TradeIdWindow tradesListId_{TradeListModel::kCapacity, TradeListModel::kSlack};

    std::unique_ptr<BookSideModel> bidBook_;
    std::unique_ptr<BookSideModel> askBook_;
    std::unique_ptr<TradeListModel> tradesVO_;
    std::unique_ptr<StatisticVO> statisticVO_;
    std::shared_ptr<CandleHistory::Series> candles_;  // set once the topic is known

    mutable std::mutex pendingMutex_;  // pending_, posted_, handedBookSeq_, prepared_, released_, releasedBooks_
    Rows released_;                    // replaced on the UI thread, to be released by the next update
    // The message of the refill left unbuilt, and the ones it replaced, to be released as the
    // rows are: freeing a whole book message costs the UI thread more than keeping it did.
    std::shared_ptr<const messages::IncrementalBook> unbuilt_;  // UI thread
    std::shared_ptr<const HeldRefill> unbuiltHeld_;             // UI thread: unbuilt_ before it is decoded
    std::shared_ptr<const DecimalFormat> unbuiltFormat_;        // UI thread: its rows' format
    // Book messages and undecoded refills.
    std::vector<std::shared_ptr<const void>> releasedBooks_;
    Pending pending_;
    bool posted_ = false;  // a queued call will apply pending_
    std::optional<std::uint64_t> handedBookSeq_;
    std::shared_ptr<const PreparedRows> prepared_;

    std::atomic<int> bidCount_{0};
    std::atomic<int> askCount_{0};
    // UI thread only.
    std::optional<std::uint64_t> appliedBookSeq_;
    // The prepared refill the sides show as it was made; none once anything else changed them.
    std::optional<std::uint64_t> shownPrepared_;
};
