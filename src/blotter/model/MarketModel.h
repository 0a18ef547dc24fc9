#pragma once

#include "blotter/model/ArrivalOrder.h"
#include "blotter/model/market/CompactTrade.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "marketdata.pb.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class BookVO;

// The market as the terminal knows it: books and their subscriptions, instruments, the
// market-wide trade tape, the dollar quote, the watch-list answers, Multibook and BolsaStats.
// One instance for the process, living on the UI thread. The apply* operations may be called
// from any thread: they hand the change to the UI thread, apply it there and emit there, so a
// slot that reads the model sees the state its signal describes. The other operations are
// thread-safe reads and writes of the state itself.
class MarketModel : public QObject {
    Q_OBJECT
public:
    static MarketModel& instance();

    // ---- subscriptions and books (any thread) ----
    // Subscribes an instrument (symbol upper-cased): makes sure it has a BookVO, records the
    // Subscribe and sends it; a held topic is asked once per link (linkOpened starts a new one).
    // The topic, or nullopt after a failure (logged; what was done before it stays).
    // The request for an instrument as the market-data source names it (book, statistics and
    // trades, full depth); its id is the topic.
    static messages::Subscribe subscribeRequest(const std::string& symbol,
                                                messages::SecurityExchangeMarketData securityExchange,
                                                messages::SettlType settlType, messages::SecurityType securityType);
    std::optional<std::string> createSuscripcion(const std::string& symbol,
                                                 messages::SecurityExchangeMarketData securityExchange,
                                                 messages::SettlType settlType, messages::SecurityType securityType);
    // Gets or creates the book of the argument's topic without subscribing; null after a failure.
    std::shared_ptr<BookVO> createBook(const messages::Statistic& statistic);
    std::shared_ptr<BookVO> createBook(const messages::Subscribe& subscribe);
    // Asks every held topic not yet asked on this link.
    void enviasubscripcionAll();
    // How a subscription leaves (the gate); true when the link took it. Set once at start.
    using Subscriber = std::function<bool(const messages::Subscribe&)>;
    void setSubscriber(Subscriber subscriber);
    // A new link has answered: nothing held has been asked on it yet.
    void linkOpened();
    std::shared_ptr<BookVO> book(const std::string& topic) const;
    std::size_t bookCount() const;
    std::vector<std::shared_ptr<BookVO>> books() const;
    std::vector<messages::Subscribe> subscriptions() const;
    void clearSubscriptions();

    // ---- instruments ----
    // With its list's arrival number: an instrument's entry per market keeps the newest, and
    // the instruments stand in the arrival order of their first listing (0: last, as handled).
    void putSecurity(const messages::Security& security, std::uint64_t seq = 0);
    std::optional<messages::Security> security(const std::string& symbol, const std::string& exchange) const;
    QStringList getAllSymbols() const;

    // ---- the market-wide tape ----
    // Records a TradeGeneral id with its arrival number (one step); false when the non-empty
    // id was taken before by a copy that arrived no later.
    bool takeTradeGeneralId(const std::string& idGenerico, std::uint64_t seq = 0);
    // Any thread. `live`: one trade as it happens (tradeGeneralArrived follows), not a snapshot.
    // The next display frame lists every trade handed over by then, with one signal of each kind.
    // A live trade whose id was taken by an earlier copy is not listed; one that arrived before
    // the listed copy of its id takes that copy's place.
    void applyTradeGenerales(std::uint64_t seq, std::vector<messages::TradeGeneral> trades, bool live);
    // UI thread: inserts by arrival number and returns the first row index (no signal).
    std::size_t addTradeGenerales(std::uint64_t seq, const std::vector<messages::TradeGeneral>& trades);
    std::vector<messages::TradeGeneral> tradeGenerales(std::size_t from = 0) const;
    // The same rows as the tape keeps them (what its views copy).
    std::vector<CompactTrade> compactTradeGenerales(std::size_t from = 0) const;
    std::size_t tradeGeneralesCount() const;
    // A trading day brings far more trades than anyone reads back: the tape keeps the newest
    // kTradeGeneralesCap. Once it holds kTradeGeneralesSlack more, the oldest go in one block,
    // so the views reload once per block and not at every trade.
    static constexpr std::size_t kTradeGeneralesCap = 50000;
    static constexpr std::size_t kTradeGeneralesSlack = 5000;
    // UI thread: drops the oldest rows beyond the cap (see above); how many went.
    std::size_t trimTradeGenerales(std::size_t cap = kTradeGeneralesCap, std::size_t slack = kTradeGeneralesSlack);

    // ---- the dollar quote ----
    // With its arrival number: an older quote than the one applied is dropped.
    void applyDollarQuote(const messages::Statistic& statistic, std::uint64_t seq = 0);
    void setDolarStatistic(const messages::Statistic& statistic);
    std::optional<messages::Statistic> dolarStatistic() const;
    // Any thread: the newest quote handled, kept before its book is looked up, so that the
    // dollar's book, made by a message the pools may hand over after a newer quote, starts
    // from it (see seedDollarBook).
    void keepDollarStatistic(std::shared_ptr<const messages::Statistic> statistic, std::uint64_t seq);
    // Any thread, after the book is made: gives the book the newest quote kept.
    void seedDollarBook(BookVO& book) const;

    // ---- watch lists ----
    // Any thread: kept, added to the answers a main window applies when it opens, and emitted
    // with its own content (incremental answers must not be read back from a shared slot).
    // Watch lists kept at most, as many as the server keeps for a user: a new list beyond them
    // is refused (each list is a tab of rows).
    static constexpr std::size_t kWatchListsKept = 100;
    // Any thread: whether another watch list would still be admitted.
    bool listRoom() const;
    // Any thread: whether the answer may be applied (false: a new list beyond kWatchListsKept).
    // A snapshot names the lists afresh: its first kWatchListsKept.
    bool admitsPortfolioResponse(const messages::PortfolioResponse& response);
    // Any thread. The answers wait, coalesced, for the next display frame, which signals each
    // one left (portfolioResponse), the lists ending as every answer applied in turn leaves
    // them: an answer of a kind that changes no list (UPDATE_ASSET and the like) is dropped at
    // once; the same snapshot again right after itself is one; of an instrument added to and
    // removed from a list meanwhile, a removal leaves only itself and additions at most the
    // removal before them, the first and the newest (an instrument the window never showed asks
    // no book). A frame takes answers worth kFrameRows rows at most
    // (rowsOf), the rest wait for the next frames. A list made and deleted meanwhile leaves the
    // deletion, as an instrument does. A snapshot handed over after a newer one of the same
    // bytes that waits is that one (the client actors hand their answers over interleaved); an
    // answer older than a snapshot already signalled is in it, and dropped.
    void applyPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& response);
    // UI thread: whether a display frame is signalling its answers (portfolioResponse) now;
    // portfolioResponsesHanded follows the last of them.
    bool handingOverPortfolio() const { return handingOver_; }
    static constexpr std::size_t kFrameRows = 512;
    // Answers waiting beyond which they are folded again in arrival order (then beyond twice
    // what is left): handed over interleaved, they fold only so.
    static constexpr std::size_t kRefoldWaiting = 4096;
    // What an answer costs a frame: one (a new list sixteen), and one per asset of the lists it names.
    static std::size_t rowsOf(const messages::PortfolioResponse& response);
    // Any thread: answers waiting for a display frame (tests and benchmarks).
    std::size_t portfolioAnswersWaiting() const;
    // Answers kept for the next main window before the oldest half is folded into one snapshot.
    static constexpr std::size_t kPendingAnswersKept = 2048;
    // Keeps the answer when it is newer than the one kept; with `pending`, also adds it, in
    // arrival order, to the answers for the next main window (a snapshot answer drops the
    // ones that arrived before it, since it lists every portfolio; an answer older than that
    // snapshot is not added).
    void keepPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& response, bool pending);
    std::optional<messages::PortfolioResponse> lastPortfolioResponse() const;
    // The answers from the last snapshot answer on that no main window has taken yet, in
    // arrival order, each with its number.
    std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> takePendingPortfolioResponses();

    // ---- kept server data, the newest wins ----
    // Kept unless an older copy (by arrival number) than the one kept.
    void setStats(const messages::BolsaStats& stats, std::uint64_t seq = 0);
    std::optional<messages::BolsaStats> stats() const;
    void setMultibook(const messages::Multibook& multibook, std::uint64_t seq = 0);
    std::optional<messages::Multibook> multibook() const;

    // Tests: forgets everything (UI thread, no client actor running).
    void resetForTests();

signals:
    // The tape grew by count rows at first (tradeGenerales(first)).
    void tradeGeneralesAppended(std::size_t first, std::size_t count);
    // The oldest count rows left the tape: views take it again.
    void tradeGeneralesTrimmed(std::size_t count);
    // One live trade joined the tape, which now holds total rows.
    void tradeGeneralArrived(std::size_t total);
    void dollarQuoteChanged(const messages::Statistic& statistic);
    void portfolioResponse(const messages::PortfolioResponse& response, std::uint64_t seq);
    // After the answers of one display frame: what waited for all of them is done once.
    void portfolioResponsesHanded();

private:
    // Sends a held subscription unless this link was already asked for it.
    void ask(const messages::Subscribe& subscribe);
    MarketModel();
    // UI thread, at a frame tick: lists the trades handed over since the last one.
    void applyFrame();
    struct FrameTrades {
        std::uint64_t seq;
        std::vector<messages::TradeGeneral> trades;
        bool live;
    };
    // Hand-overs a display frame lists at most; the rest wait for the next frames.
    static constexpr std::size_t kFrameTradeBatches = 4096;
    struct Frame {
        std::vector<FrameTrades> trades;  // in hand-over order
        bool requested = false;           // a frame tick will apply this
    };
    std::mutex frameMutex_;
    Frame frame_;
    // UI thread: lists one live trade by the rules above; the first row that changed, or none.
    std::optional<std::size_t> placeLiveTradeGeneral(std::uint64_t seq, const messages::TradeGeneral& trade);

    mutable std::mutex booksMutex_;  // a look-up and its insertions are one step
    std::map<std::string, messages::Subscribe> subscribeIdsMaps_;
    std::set<std::string> asked_;  // held topics the current link has been sent
    Subscriber subscriber_;        // under booksMutex_
    std::map<std::string, std::shared_ptr<BookVO>> bookPortMaps_;

    mutable std::mutex mutex_;
    arrival::Latest dollarSeq_;                              // UI thread
    std::shared_ptr<const messages::Statistic> keptDollar_;  // under mutex_
    arrival::Latest keptDollarSeq_;
    arrival::Latest statsSeq_;  // under mutex_
    arrival::Latest multibookSeq_;
    std::map<std::string, std::map<std::string, messages::Security>> securityListMaps_;
    // symbol -> its first listing's arrival; symbol and market -> the kept entry's arrival
    std::map<std::string, std::uint64_t> securitySeq_;
    std::vector<std::pair<std::uint64_t, std::string>> symbolOrder_;  // by first listing
    // One record per market-wide trade id, its key kept once: the arrival of the copy that took
    // the id (the earliest handled so far) and of the copy listed.
    struct TradeIdRecord {
        std::optional<std::uint64_t> taken;
        std::optional<std::uint64_t> listed;
    };
    std::unordered_map<std::string, TradeIdRecord> tradeIds_;
    std::vector<std::pair<std::uint64_t, CompactTrade>> tradeGenerales_;
    std::optional<messages::Statistic> dolarStatistic_;
    std::optional<messages::PortfolioResponse> portfolioResponse_;
    // UI thread, at a frame tick: signals the answers coalesced since the last one.
    void applyPortfolioFrame();
    // Watch-list answers waiting for a display frame, in hand-over order. An edit (ADD_ASSET,
    // REMOVE_ASSET) handed over after every other folds with the edits of its list and
    // instrument waiting since the last other kind of answer or frame, which `edits` indexes:
    // what waits of one instrument is a removal, or at most a removal, the first addition after
    // it and the newest (fold).
    struct WaitingAnswer {
        std::uint64_t seq = 0;
        messages::PortfolioResponse response;
        bool live = true;
    };
    struct WaitingAnswers {
        std::deque<WaitingAnswer> answers;
        std::size_t dropped = 0;  // entries no longer live
        std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> edits;
        // The lists made and deleted since the last snapshot or frame, indexed the same way.
        std::map<std::string, std::vector<std::size_t>> lists;
        std::uint64_t newest = 0;  // the newest number handed over
        std::string lastSnapshot;  // the last entry's bytes, when it is a snapshot waiting
        // The newest snapshot waiting (by number) and its bytes; 0: none.
        std::uint64_t newestSnapshotSeq = 0;
        std::string newestSnapshot;
        // The newest snapshot a frame signalled: an answer older than it is in it.
        std::uint64_t signalledSnapshotSeq = 0;
        std::size_t refoldAt = kRefoldWaiting;  // live answers that set refoldWaiting off
        bool requested = false;                 // a frame tick will apply these
    };
    // Under watchMutex_: drops the entries no longer live, keeping the index.
    void compactWaiting();
    // Under watchMutex_: an answer joins what waits (`inOrder`: after every one handed over).
    static void keepWaiting(WaitingAnswers& w, std::uint64_t seq, messages::PortfolioResponse response, bool inOrder);
    // Under watchMutex_: what waits, handed over again in arrival order, folds as it would have.
    void refoldWaiting();
    // Under watchMutex_: drops what an addition or removal, about to wait, makes moot of what
    // waits of the same thing (`at`).
    static void fold(WaitingAnswers& w, std::vector<std::size_t>& at, messages::StatusPortfolio status);
    mutable std::mutex watchMutex_;
    WaitingAnswers waiting_;
    bool handingOver_ = false;  // UI thread
    mutable std::mutex admittedListsMutex_;
    std::unordered_set<std::string> admittedLists_;  // the lists admitsPortfolioResponse let in
    std::uint64_t portfolioSeq_ = 0;
    std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> pendingPortfolio_;
    std::uint64_t pendingSnapshotSeq_ = 0;
    std::optional<messages::BolsaStats> stats_;
    std::optional<messages::Multibook> multibook_;
};
