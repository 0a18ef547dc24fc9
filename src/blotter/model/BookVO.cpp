/*
 * Keeps one instrument's bids, asks, trades and statistic current from messages that may come in
 * on different threads. The calling thread does the costly part: it derives the price format,
 * drops repeated trades and builds rows. handOver then gathers the results in pending_, and
 * applyPending moves them into the models that views show. Two locks split the state: mutex_
 * guards tick, format, symbol and trade ids, pendingMutex_ guards what waits for the UI thread.
 * Arrival numbers, not the order of calls, decide which refill wins.
 */
#include "blotter/model/BookVO.h"

#include "blotter/model/ArrivalOrder.h"

#include <stdexcept>

#include <QtCore/QTimer>

#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/model/UiThread.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.BookVO");
    return logger;
}

template <typename E>
QString name(E value) {
    return QString::fromStdString(MessageUtils::enumName(value));
}

// Hands a new model to the UI thread before the book takes ownership, so it can be used directly
// in the constructor's initializer list.
template <typename T>
std::unique_ptr<T> adopted(std::unique_ptr<T> object) {
    UiThread::adopt(object.get());
    return object;
}

}  // namespace

// The message constructors delegate here first, so the side and trade models exist before a
// message is read. statisticVO_ is still null at this point; guarded fills it, and applyPending
// and updateStatistic use it without a null test.
BookVO::BookVO()
    : decimalFormatBkp_(kPatternBkp),
      bidBook_(adopted(std::make_unique<BookSideModel>(BookSideModel::Side::Bid))),
      askBook_(adopted(std::make_unique<BookSideModel>(BookSideModel::Side::Ask))),
      tradesVO_(adopted(std::make_unique<TradeListModel>())) {
    UiThread::adopt(this);
}

BookVO::~BookVO() = default;

// A message that cannot be read still leaves a usable book: the failure is logged, and the
// statistic model, never replaced after construction (views hold it), exists all the same.
void BookVO::guarded(const std::function<void()>& fill) {
    try {
        fill();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    if (!statisticVO_)
        statisticVO_ = std::make_unique<StatisticVO>(messages::Subscribe());
}

template <typename M>
void BookVO::identify(const M& message) {
    // If a step throws, the fields after it keep their defaults. securityExchangeObj_ comes last,
    // and the incremental update tests it before deriving a tick.
    id_ = TopicGenerator::getTopicMKD(message);
    settlType_ = name(message.settltype());
    securityExchange_ = name(message.securityexchange());
    securityType_ = name(message.securitytype());
    securityExchangeObj_ = message.securityexchange();
}

BookVO::BookVO(const messages::Subscribe& subscribe) : BookVO() {
    guarded([&] {
        identify(subscribe);
        statisticVO_ = std::make_unique<StatisticVO>(subscribe);
    });
}

BookVO::BookVO(const messages::Statistic& statistic, std::uint64_t seq) : BookVO() {
    guarded([&] {
        identify(statistic);
        symbol_ = QString::fromStdString(statistic.symbol());
        statisticVO_ = std::make_unique<StatisticVO>(statistic, seq);
        const auto exchange = statistic.securityexchange();
        // Order is preference: deriveFormat takes the first positive price. With bid 0, ask 0 and
        // a previous close of 101.5, the close sets the tick.
        deriveFormat({{statistic.bidpx(), exchange},
                      {statistic.askpx(), exchange},
                      {statistic.previusclose(), exchange},
                      {statistic.ohlcv().close(), exchange}});
    });
}

// Takes only identity, statistic and format from the snapshot. Its levels and trades enter through
// update.
BookVO::BookVO(const messages::Snapshot& snapshot, std::uint64_t seq) : BookVO() {
    guarded([&] {
        identify(snapshot);
        const messages::Statistic& statistic = snapshot.statistic();
        statisticVO_ = std::make_unique<StatisticVO>(statistic, seq);
        std::vector<Candidate> candidates = snapshotCandidates(snapshot);
        candidates.push_back({statistic.askpx(), statistic.securityexchange()});
        candidates.push_back({statistic.previusclose(), statistic.securityexchange()});
        candidates.push_back({statistic.ohlcv().close(), statistic.securityexchange()});
        deriveFormat(candidates);
    });
}

// The constructor and update share this start of the list: best bid, best ask, then the
// statistic's bid. Element 0 is read only after the empty test, since indexing an empty repeated
// field is undefined.
std::vector<BookVO::Candidate> BookVO::snapshotCandidates(const messages::Snapshot& snapshot) {
    std::vector<Candidate> candidates;
    if (!snapshot.bids().empty())
        candidates.push_back({snapshot.bids(0).price(), snapshot.securityexchange()});
    if (!snapshot.asks().empty())
        candidates.push_back({snapshot.asks(0).price(), snapshot.securityexchange()});
    candidates.push_back({snapshot.statistic().bidpx(), snapshot.securityexchange()});
    return candidates;
}

// Settles tick and format once for the book's life: the first caller to find a usable price wins,
// and later callers get that same format. With no positive price it returns nullopt and leaves the
// choice to a later message.
std::optional<DecimalFormat> BookVO::deriveFormat(const std::vector<Candidate>& candidates) {
    std::lock_guard lock(mutex_);
    if (decimalFormat_)
        return decimalFormat_;
    for (const Candidate& c : candidates) {
        // Written as a negation so that NaN, for which every comparison is false, is skipped along
        // with zero and negative prices.
        if (!(c.price > 0))
            continue;
        const auto decimal = Decimal::fromDouble(c.price);
        if (!decimal)
            throw std::invalid_argument("el precio " + std::to_string(c.price) + " no tiene forma decimal");
        // The format is set last because it marks the work as done: if either call throws,
        // decimalFormat_ stays empty and a later message tries again.
        tick_ = Ticks::conversorExdestination(c.exchange, *decimal);
        decimalFormat_ = NumberGenerator::shownByTicks(tick_);
        break;
    }
    return decimalFormat_;
}

std::optional<DecimalFormat> BookVO::currentFormat() const {
    std::lock_guard lock(mutex_);
    return decimalFormat_;
}

Decimal BookVO::getTick() const {
    std::lock_guard lock(mutex_);
    return tick_;
}

std::optional<DecimalFormat> BookVO::getDecimalFormat() const { return currentFormat(); }

QString BookVO::getSymbol() const {
    std::lock_guard lock(mutex_);
    return symbol_;
}

bool BookVO::hasTradeId(const std::string& idGenerico) const {
    std::lock_guard lock(mutex_);
    return tradesListId_.contains(idGenerico);
}

std::size_t BookVO::tradeIdCount() const {
    std::lock_guard lock(mutex_);
    return tradesListId_.size();
}

// The first symbol that is not blank stays; later ones are ignored, even if they differ.
void BookVO::fillSymbol(const std::string& symbol) {
    const QString candidate = QString::fromStdString(symbol);
    if (candidate.trimmed().isEmpty())
        return;
    {
        // Test and write share one lock, so of two threads bringing a symbol only one stores it
        // and signals.
        std::lock_guard lock(mutex_);
        if (!symbol_.trimmed().isEmpty())
            return;
        symbol_ = candidate;
    }
    // Runs after the lock is released, because a slot may call getSymbol, which takes mutex_
    // itself.
    UiThread::run(this, [this, candidate] { emit symbolChanged(candidate); });
}

// guardEachRow decides what one bad level costs. With it, a failing third level out of ten is
// logged and nine rows remain; without it, the exception leaves the method and the caller gives up
// the whole refill.
BookVO::Rows BookVO::buildRows(const google::protobuf::RepeatedPtrField<messages::DataBook>& levels,
                               const std::optional<DecimalFormat>& format, bool guardEachRow) const {
    Rows rows;
    rows.reserve(static_cast<std::size_t>(levels.size()));
    for (const messages::DataBook& level : levels) {
        if (!guardEachRow) {
            rows.push_back(std::make_shared<const OrderBookEntry>(OrderBookEntry::fromLevel(id_, format, level)));
            continue;
        }
        try {
            rows.push_back(std::make_shared<const OrderBookEntry>(OrderBookEntry::fromLevel(id_, format, level)));
        } catch (const std::exception& e) {
            BLOG_ERROR(log(), "{}", e.what());
        }
    }
    return rows;
}

// The caller must hold mutex_, since the id table is read and changed in one step. True means this
// copy is to be listed.
bool BookVO::takeTradeIdLocked(const std::string& idGenerico, std::uint64_t seq) {
    return arrival::takeEarliestCopy(tradesListId_, idGenerico, seq);
}

std::vector<TradeListModel::TradePtr> BookVO::takeNewTrades(
    const google::protobuf::RepeatedPtrField<messages::Trade>& trades, std::uint64_t seq) {
    std::vector<TradeListModel::TradePtr> taken;
    // One lock covers the batch, so an id repeated inside the same snapshot is judged against the
    // copy before it.
    std::lock_guard lock(mutex_);
    for (const messages::Trade& trade : trades) {
        if (takeTradeIdLocked(trade.idgenerico(), seq))
            taken.push_back(std::make_shared<const messages::Trade>(trade));
    }
    return taken;
}

// Mirrors the row counts into atomics, so a reader needs neither the models nor a lock. Call it
// after each change to the sides.
void BookVO::countSides() {
    bidCount_.store(bidBook_->rowCount());
    askCount_.store(askBook_->rowCount());
}

bool BookVO::applyRefill(std::uint64_t seq, Rows bids, Rows asks) {
    // An equal number is refused too: after 12 has been applied, 11 and 12 are dropped and 13 goes
    // in.
    if (appliedBookSeq_ && seq <= *appliedBookSeq_) {
        BLOG_DEBUG(log(), "libro {} más antiguo que {} en {}: ignorado", seq, *appliedBookSeq_, id_);
        return false;
    }
    appliedBookSeq_ = seq;
    bidBook_->replaceAll(std::move(bids));
    askBook_->replaceAll(std::move(asks));
    countSides();
    return true;
}

// ---- hand-over to the UI thread --------------------------------------------------------

bool BookVO::isFresh(std::uint64_t seq) const {
    // An early look that saves building rows in vain. The answer may be outdated once the lock is
    // released, so offerRefillLocked tests again under the lock that also stores the refill.
    std::lock_guard lock(pendingMutex_);
    return !handedBookSeq_ || seq > *handedBookSeq_;
}

// The caller must hold pendingMutex_. The rows are moved from only when the refill is accepted.
bool BookVO::offerRefillLocked(Pending& pending, std::uint64_t seq, Rows& bids, Rows& asks) {
    if (handedBookSeq_ && seq <= *handedBookSeq_) {
        BLOG_DEBUG(log(), "libro {} más antiguo que {} en {}: ignorado", seq, *handedBookSeq_, id_);
        return false;
    }
    // Recorded at hand-over, not when applied, so an older refill is already refused while the
    // newer one still waits.
    handedBookSeq_ = seq;
    // Replaces an older pending refill, which nobody will see.
    pending.refill = Refill{seq, std::move(bids), std::move(asks)};
    return true;
}

namespace {

// One pace shared by all books; 0 turns pacing off.
std::atomic<std::int64_t>& paceMicros() {
    static std::atomic<std::int64_t> micros{0};
    return micros;
}

std::int64_t steadyNs() {
    // The steady clock does not jump when the system time is changed, so a wait can't stretch or
    // vanish.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void BookVO::setFramePacing(std::chrono::microseconds frame) { paceMicros() = frame.count(); }

std::chrono::microseconds BookVO::framePacing() { return std::chrono::microseconds(paceMicros().load()); }

template <typename Add>
void BookVO::handOver(Add&& add, Delivery delivery) {
    // Runs add on the pending work, then delivers it at once or through a single queued call. add
    // runs under pendingMutex_, so it must not call anything that takes that lock; returning false
    // means nothing was added and no delivery follows.
    const bool atOnce = delivery == Delivery::AtOnceOnUiThread && UiThread::isUiThread();
    bool post = false;
    {
        std::lock_guard lock(pendingMutex_);
        if (!add(pending_))
            return;
        // posted_ keeps at most one queued call outstanding. Delivery at once leaves it alone: a
        // call already queued still comes, clears the flag itself and applies whatever it then
        // finds, possibly nothing.
        if (!atOnce) {
            post = !posted_;
            posted_ = true;
        }
    }
    if (post) {
        // Within a frame of the last apply, the apply waits for the frame's end; the refills
        // handed over meanwhile replace the pending one.
        const std::int64_t waitNs = lastAppliedNs_.load() + paceMicros().load() * 1000 - steadyNs();
        if (paceMicros().load() > 0 && waitNs > 0) {
            // Rounded up so the apply can't fall inside the frame. With a pace of 16000 µs and the
            // last apply 5.8 ms ago, waitNs is 10200000 and the wait 11 ms.
            const int waitMs = static_cast<int>((waitNs + 999'999) / 1'000'000);
            // posted_ stays true through both the post and the timer, so later hand-overs only add
            // to pending_. Passing this as context cancels the shot if the book is destroyed
            // first.
            UiThread::post(this, [this, waitMs] {
                QTimer::singleShot(waitMs, Qt::PreciseTimer, this, [this] { applyPending(true); });
            });
        } else {
            UiThread::post(this, [this] { applyPending(true); });
        }
    } else if (atOnce)
        applyPending(false);
}

// Takes everything waiting in one swap and applies it without the lock, so threads handing over
// don't wait for the models. Only a queued call clears posted_ and restarts the frame; one made at
// once does neither.
void BookVO::applyPending(bool queued) {
    Pending taken;
    {
        std::lock_guard lock(pendingMutex_);
        // Cleared while taking: whatever is handed over from now on posts a new call.
        if (queued) {
            posted_ = false;
            lastAppliedNs_ = steadyNs();
        }
        std::swap(taken, pending_);
    }
    // Trades, sides and statistic each have their own try, so a failure in one doesn't lose the
    // others, which have already left pending_.
    try {
        if (!taken.trades.empty())
            tradesVO_->insert(std::move(taken.trades));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    try {
        // The clear goes before the refill: creanBook drops the refill it finds, so one standing
        // beside a clear was handed over after it.
        if (taken.clear) {
            // The refills the clear dropped still count as seen: an older one arriving late
            // must not show after the clear.
            if (taken.clearedSeq && (!appliedBookSeq_ || *taken.clearedSeq > *appliedBookSeq_))
                appliedBookSeq_ = taken.clearedSeq;
            askBook_->clear();
            bidBook_->clear();
            countSides();
        }
        if (taken.refill)
            applyRefill(taken.refill->seq, std::move(taken.refill->bids), std::move(taken.refill->asks));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    try {
        if (taken.statistic)
            statisticVO_->update(std::move(taken.statistic->statistic), taken.statistic->seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// ---- updates ---------------------------------------------------------------------------

void BookVO::update(const messages::IncrementalBook& book, std::uint64_t seq) {
    try {
        // A refill overtaken already is not worth building.
        if (!isFresh(seq))
            return;
        std::optional<DecimalFormat> format = currentFormat();
        if (!format) {
            std::vector<Candidate> candidates;
            // A book with both sides empty needs no tick, so it passes without a data source and
            // empties the display.
            if (!book.asks().empty() || !book.bids().empty()) {
                if (!securityExchangeObj_)
                    throw std::runtime_error("libro " + id_ + " sin fuente de datos para el tick");
                if (!book.asks().empty())
                    candidates.push_back({book.asks(0).price(), *securityExchangeObj_});
                if (!book.bids().empty())
                    candidates.push_back({book.bids(0).price(), *securityExchangeObj_});
            }
            format = deriveFormat(candidates);
        }
        // Both sides are built before anything is handed over: if a level throws, the book shown
        // stays as it was.
        Rows bids = buildRows(book.bids(), format, false);
        Rows asks = buildRows(book.asks(), format, false);
        handOver([&](Pending& p) { return offerRefillLocked(p, seq, bids, asks); }, Delivery::AtOnceOnUiThread);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::update(const messages::Snapshot& snapshot, std::uint64_t seq) {
    try {
        // Once taken, these ids make later copies of the trades count as repeats. The steps that
        // follow therefore catch their own errors, so that a bad symbol, price or level doesn't
        // keep the trades from being handed over.
        auto trades = takeNewTrades(snapshot.trades(), seq);
        try {
            fillSymbol(snapshot.statistic().symbol());
        } catch (const std::exception& e) {
            BLOG_ERROR(log(), "{}", e.what());
        }

        // The sides only while no newer refill was handed over; trades and statistic count
        // all the same.
        std::optional<Rows> bids;
        std::optional<Rows> asks;
        if (isFresh(seq)) {
            std::optional<DecimalFormat> format;
            try {
                std::vector<Candidate> candidates = snapshotCandidates(snapshot);
                candidates.push_back({snapshot.statistic().askpx(), snapshot.securityexchange()});
                format = deriveFormat(candidates);
            } catch (const std::exception& e) {
                BLOG_ERROR(log(), "{}", e.what());
                // A price that can't be used doesn't stop the refill: the rows take the format
                // already settled, if there is one.
                format = currentFormat();
            }
            bids = buildRows(snapshot.bids(), format, true);
            asks = buildRows(snapshot.asks(), format, true);
        }
        auto statistic = std::make_shared<const messages::Statistic>(snapshot.statistic());
        // Always queued, also on the UI thread: the snapshot shows as a whole, trades first.
        handOver(
            [&](Pending& p) {
                if (!trades.empty())
                    p.trades.push_back({seq, std::move(trades)});
                // The result is ignored on purpose: a refill overtaken since isFresh is dropped
                // here, while the trades and the statistic still go.
                if (bids && asks)
                    offerRefillLocked(p, seq, *bids, *asks);
                // Only the newest statistic waits: with 7 pending, 5 is ignored and 9 replaces it.
                if (!p.statistic || seq > p.statistic->seq)
                    p.statistic = SnapshotStatistic{seq, std::move(statistic)};
                return true;
            },
            Delivery::Queued);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::updateStatistic(const messages::Statistic& statistic, std::uint64_t seq) {
    try {
        fillSymbol(statistic.symbol());
        if (!currentFormat())
            deriveFormat(
                {{statistic.bidpx(), statistic.securityexchange()}, {statistic.askpx(), statistic.securityexchange()}});
        // Goes straight to the model instead of through pending_, so it can get ahead of a
        // snapshot still waiting; the number passed along tells the two apart.
        statisticVO_->update(std::make_shared<const messages::Statistic>(statistic), seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::addtrade(const messages::Trade& trade, std::uint64_t seq) {
    try {
        {
            // Held only for the id. On the UI thread handOver applies at once, and views reacting
            // to the new trade may call getters that lock mutex_.
            std::lock_guard lock(mutex_);
            if (!takeTradeIdLocked(trade.idgenerico(), seq))
                return;
        }
        auto taken = std::make_shared<const messages::Trade>(trade);
        handOver(
            [&](Pending& p) {
                p.trades.push_back({seq, {std::move(taken)}});
                return true;
            },
            Delivery::AtOnceOnUiThread);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::creanBook() {
    try {
        // Queued even on the UI thread, but an update delivered at once there takes the waiting
        // clear along and applies it first.
        handOver(
            [](Pending& p) {
                if (p.refill) {
                    // The dropped refill's number goes with the clear, for applyPending to record.
                    // handedBookSeq_ keeps its value, so after refill 8 and a clear, a late 7 is
                    // still refused and 9 is shown.
                    p.clearedSeq = p.refill->seq;
                    p.refill.reset();
                }
                p.clear = true;
                return true;
            },
            Delivery::Queued);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

QString BookVO::toString() const {
    // Each getter locks by itself, so the text may mix values from slightly different moments. All
    // values go into one arg call, which keeps a percent sign inside a value from being read as a
    // placeholder.
    const std::optional<DecimalFormat> format = currentFormat();
    QString out = QStringLiteral("BookVO(id=%1, tick=%2, decimalFormat=%3, decimalFormatBkp=%4, settlType=%5, "
                                 "securityType=%6, securityExchange=%7, symbol=%8, tradesListId=%9, "
                                 "securityExchangeObj=%10)")
                      .arg(QString::fromStdString(id_), QString::fromStdString(getTick().toPlainString()),
                           format ? QString::fromStdString(format->toPattern()) : QStringLiteral("null"),
                           QString::fromStdString(decimalFormatBkp_.toPattern()), settlType_, securityType_,
                           securityExchange_, getSymbol(), QString::number(tradeIdCount()),
                           securityExchangeObj_ ? name(*securityExchangeObj_) : QStringLiteral("null"));
    return out;
}
