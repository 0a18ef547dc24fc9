#include "blotter/model/market/BookVO.h"

#include <iterator>
#include <stdexcept>

#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/tcp/HeldRefill.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/base/FrameTick.h"
#include "blotter/base/UiThread.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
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

template <typename T>
std::unique_ptr<T> adopted(std::unique_ptr<T> object) {
    UiThread::adopt(object.get());
    return object;
}

}  // namespace

BookVO::BookVO()
    : decimalFormatBkp_(kPatternBkp),
      bidBook_(adopted(std::make_unique<BookSideModel>(BookSideModel::Side::Bid))),
      askBook_(adopted(std::make_unique<BookSideModel>(BookSideModel::Side::Ask))),
      tradesVO_(adopted(std::make_unique<TradeListModel>())) {
    UiThread::adopt(this);
    // What waits for the hidden models' tick shows at the next frame once a view takes the book.
    const auto shown = [this] { FrameTick::promote(this); };
    bidBook_->setOnFollowed(shown);
    askBook_->setOnFollowed(shown);
    tradesVO_->setOnFollowed(shown);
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
    candles_ = CandleHistory::instance().series(id_);
}

template <typename M>
void BookVO::identify(const M& message) {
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
        deriveFormat({{statistic.bidpx(), exchange},
                      {statistic.askpx(), exchange},
                      {statistic.previusclose(), exchange},
                      {statistic.ohlcv().close(), exchange}});
    });
}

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

std::vector<BookVO::Candidate> BookVO::snapshotCandidates(const messages::Snapshot& snapshot) {
    std::vector<Candidate> candidates;
    if (!snapshot.bids().empty())
        candidates.push_back({snapshot.bids(0).price(), snapshot.securityexchange()});
    if (!snapshot.asks().empty())
        candidates.push_back({snapshot.asks(0).price(), snapshot.securityexchange()});
    candidates.push_back({snapshot.statistic().bidpx(), snapshot.securityexchange()});
    return candidates;
}

std::optional<DecimalFormat> BookVO::deriveFormat(const std::vector<Candidate>& candidates) {
    std::lock_guard lock(mutex_);
    if (decimalFormat_)
        return decimalFormat_;
    for (const Candidate& c : candidates) {
        if (!(c.price > 0))
            continue;
        const auto decimal = Decimal::fromDouble(c.price);
        if (!decimal)
            throw std::invalid_argument("el precio " + std::to_string(c.price) + " no tiene forma decimal");
        tick_ = Ticks::conversorExdestination(c.exchange, *decimal);
        decimalFormat_ = NumberGenerator::shownByTicks(tick_);
        rowFormat_ = std::make_shared<const DecimalFormat>(*decimalFormat_);
        break;
    }
    return decimalFormat_;
}

std::optional<DecimalFormat> BookVO::currentFormat() const {
    std::lock_guard lock(mutex_);
    return decimalFormat_;
}

std::shared_ptr<const DecimalFormat> BookVO::currentRowFormat() const {
    std::lock_guard lock(mutex_);
    return rowFormat_;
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

void BookVO::fillSymbol(const std::string& symbol) {
    // Every statistic comes here: once the symbol is set, nothing to convert or lock.
    if (symbolSet_.load(std::memory_order_acquire))
        return;
    const QString candidate = QString::fromStdString(symbol);
    if (candidate.trimmed().isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        if (!symbol_.trimmed().isEmpty()) {
            symbolSet_.store(true, std::memory_order_release);
            return;
        }
        symbol_ = candidate;
        symbolSet_.store(true, std::memory_order_release);
    }
    UiThread::run(this, [this, candidate] { emit symbolChanged(candidate); });
}

BookVO::Rows BookVO::buildRows(const google::protobuf::RepeatedPtrField<messages::DataBook>& levels,
                               const std::shared_ptr<const DecimalFormat>& format, bool guardEachRow,
                               const Rows* shown) const {
    Rows rows;
    rows.reserve(static_cast<std::size_t>(levels.size()));
    // A level the side shows already keeps its row: a refill changes few levels, and a row's
    // texts cost far more to make than to compare the level with.
    const auto reused = [&](const messages::DataBook& level) -> const BookSideModel::Row* {
        if (!shown)
            return nullptr;
        const std::size_t at = rows.size();
        if (at < shown->size() && (*shown)[at] && (*shown)[at]->sameLevel(level, format.get()))
            return &(*shown)[at];
        for (const BookSideModel::Row& row : *shown)
            if (row && row->sameLevel(level, format.get()))
                return &row;
        return nullptr;
    };
    for (const messages::DataBook& level : levels) {
        if (const BookSideModel::Row* row = reused(level)) {
            rows.push_back(*row);
            continue;
        }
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

bool BookVO::takeTradeIdLocked(const std::string& idGenerico, std::uint64_t seq, std::uint64_t& replaces) {
    replaces = 0;
    if (std::uint64_t* known = tradesListId_.find(idGenerico)) {
        // As arrival::takeEarliestCopy: only a copy that arrived before the one taken.
        if (seq == 0 || *known == 0 || seq >= *known)
            return false;
        replaces = *known;
        *known = seq;
        return true;
    }
    tradesListId_.add(idGenerico, seq);
    return true;
}

TradeListModel::Batch BookVO::takeNewTrades(const google::protobuf::RepeatedPtrField<messages::Trade>& trades,
                                            std::uint64_t seq) {
    TradeListModel::Batch taken{seq, {}, {}, true};
    std::lock_guard lock(mutex_);
    for (const messages::Trade& trade : trades) {
        std::uint64_t replaces = 0;
        if (!takeTradeIdLocked(trade.idgenerico(), seq, replaces))
            continue;
        taken.compact.emplace_back(trade);
        taken.replaces.push_back(replaces);
    }
    return taken;
}

void BookVO::countSides() {
    bidCount_.store(bidBook_->rowCount());
    askCount_.store(askBook_->rowCount());
}

bool BookVO::applyRefill(std::uint64_t seq, Rows bids, Rows asks, const Refill* prepared) {
    if (appliedBookSeq_ && seq <= *appliedBookSeq_) {
        BLOG_DEBUG(log(), "libro {} más antiguo que {} en {}: ignorado", seq, *appliedBookSeq_, LogText::escaped(id_));
        return false;
    }
    appliedBookSeq_ = seq;
    releaseUnbuilt();
    // The changes were worked out against the refill they name: good only while the sides show it.
    const bool swap = prepared && prepared->baseSeq && shownPrepared_ == prepared->baseSeq;
    Rows replaced =
        swap ? bidBook_->swapIn(std::move(bids), prepared->bidChanges) : bidBook_->replaceAll(std::move(bids));
    Rows replacedAsks =
        swap ? askBook_->swapIn(std::move(asks), prepared->askChanges) : askBook_->replaceAll(std::move(asks));
    if (prepared)
        shownPrepared_ = seq;
    else
        shownPrepared_.reset();
    countSides();
    // The rows were made on an actor's thread: released there, by its next hand-over, they
    // cost the UI thread nothing (freeing another thread's memory here was a third of its work
    // in a burst).
    replaced.insert(replaced.end(), std::make_move_iterator(replacedAsks.begin()),
                    std::make_move_iterator(replacedAsks.end()));
    std::lock_guard lock(pendingMutex_);
    released_.insert(released_.end(), std::make_move_iterator(replaced.begin()),
                     std::make_move_iterator(replaced.end()));
    return true;
}

void BookVO::releaseUnbuilt() {
    if (!unbuilt_ && !unbuiltHeld_)
        return;
    std::lock_guard lock(pendingMutex_);
    if (unbuilt_)
        releasedBooks_.push_back(std::move(unbuilt_));
    if (unbuiltHeld_)
        releasedBooks_.push_back(std::move(unbuiltHeld_));
}

void BookVO::applyUnbuiltRefill(std::uint64_t seq, std::shared_ptr<const messages::IncrementalBook> book,
                                std::shared_ptr<const DecimalFormat> format, std::shared_ptr<const HeldRefill> held) {
    appliedBookSeq_ = seq;
    shownPrepared_.reset();
    bidCount_.store(book ? book->bids_size() : held->bids());
    askCount_.store(book ? book->asks_size() : held->asks());
    // The sides drop their hold on the message they had; the last hold, kept here, goes to the
    // next update's thread.
    releaseUnbuilt();
    unbuilt_ = std::move(book);
    unbuiltHeld_ = std::move(held);
    unbuiltFormat_ = std::move(format);
    // A side still waiting to be built builds from the newest message when read: a quiet book's
    // refills then cost no new builder each (their copies and frees were most of a refill's cost).
    const auto keep = [this](BookSideModel& side, bool bids) {
        if (side.waitsToBeBuilt())
            return;
        side.replaceLater(
            [this, bids] {
                if (!unbuilt_ && unbuiltHeld_) {
                    // Read for the first time: decoded once for both sides.
                    unbuilt_ = unbuiltHeld_->decode();
                    if (!unbuilt_)
                        throw std::runtime_error("libro " + id_ + ": su último libro no se lee");
                    std::lock_guard lock(pendingMutex_);
                    releasedBooks_.push_back(std::move(unbuiltHeld_));
                }
                if (!unbuilt_)
                    throw std::logic_error("libro " + id_ + " sin niveles por construir");
                return buildRows(bids ? unbuilt_->bids() : unbuilt_->asks(), unbuiltFormat_, false);
            },
            // Built on this thread when read; released, as applyRefill releases them, by the next hand-over.
            [this](Rows replaced) {
                std::lock_guard lock(pendingMutex_);
                released_.insert(released_.end(), std::make_move_iterator(replaced.begin()),
                                 std::make_move_iterator(replaced.end()));
            });
    };
    keep(*bidBook_, true);
    keep(*askBook_, false);
}

void BookVO::releaseReplacedRows() {
    Rows gone;
    std::vector<std::shared_ptr<const void>> books;
    {
        std::lock_guard lock(pendingMutex_);
        if (released_.empty() && releasedBooks_.empty())
            return;
        gone.swap(released_);
        books.swap(releasedBooks_);
    }
    // What they held goes here; the emptied lists go back, so the UI thread's next hand-back
    // finds room instead of taking new memory at every frame.
    gone.clear();
    books.clear();
    std::lock_guard lock(pendingMutex_);
    if (released_.empty())
        released_.swap(gone);
    if (releasedBooks_.empty())
        releasedBooks_.swap(books);
}

// ---- hand-over to the UI thread --------------------------------------------------------

bool BookVO::isFresh(std::uint64_t seq) const {
    std::lock_guard lock(pendingMutex_);
    return !handedBookSeq_ || seq > *handedBookSeq_;
}

bool BookVO::offerRefillLocked(Pending& pending, std::uint64_t seq, Rows& bids, Rows& asks,
                               std::shared_ptr<const messages::IncrementalBook> book, bool alone,
                               std::shared_ptr<const HeldRefill> held) {
    if (handedBookSeq_ && seq <= *handedBookSeq_) {
        BLOG_DEBUG(log(), "libro {} más antiguo que {} en {}: ignorado", seq, *handedBookSeq_, LogText::escaped(id_));
        return false;
    }
    handedBookSeq_ = seq;
    // The next refill prepared has nothing to compare with; released as the replaced rows are.
    if (prepared_)
        releasedBooks_.push_back(std::move(prepared_));
    // Replaces an older pending refill, which nobody will see.
    pending.refill = Refill{seq, std::move(bids), std::move(asks), std::move(book), alone, std::move(held)};
    return true;
}

void BookVO::prepare(const messages::IncrementalBook& book, std::uint64_t seq) {
    std::shared_ptr<const PreparedRows> base;
    {
        std::lock_guard lock(pendingMutex_);
        base = prepared_;
    }
    const auto format = currentRowFormat();
    Refill refill{seq, buildRows(book.bids(), format, false, base ? &base->bids : nullptr),
                  buildRows(book.asks(), format, false, base ? &base->asks : nullptr)};
    refill.prepared = true;
    if (base) {
        refill.baseSeq = base->seq;
        refill.bidChanges = BookSideModel::changesBetween(base->bids, refill.bids);
        refill.askChanges = BookSideModel::changesBetween(base->asks, refill.asks);
    }
    auto next = std::make_shared<const PreparedRows>(PreparedRows{seq, refill.bids, refill.asks});
    handOver(
        [&](Pending& p) {
            if (handedBookSeq_ && seq <= *handedBookSeq_) {
                BLOG_DEBUG(log(), "libro {} más antiguo que {} en {}: ignorado", seq, *handedBookSeq_,
                           LogText::escaped(id_));
                return false;
            }
            handedBookSeq_ = seq;
            // The one replaced goes when `next` does here, on this thread.
            std::swap(prepared_, next);
            p.refill = std::move(refill);
            return true;
        },
        Delivery::AtOnceOnUiThread);
}

template <typename Add>
void BookVO::handOver(Add&& add, Delivery delivery) {
    const bool atOnce = delivery == Delivery::AtOnceOnUiThread && UiThread::isUiThread();
    bool post = false;
    {
        std::lock_guard lock(pendingMutex_);
        if (!add(pending_))
            return;
        if (!atOnce) {
            post = !posted_;
            posted_ = true;
        }
    }
    // The next display frame applies what is pending by then; the refills handed over
    // meanwhile replace the pending one. A book nothing shows waits for the hidden models' tick.
    if (post) {
        FrameTick::requestBySight(
            this, [this] { applyPending(true); }, [this] { return isSeen(); }, [] {});
    } else if (atOnce) {
        applyPending(false);
    }
}

bool BookVO::isSeen() const { return isShown() || tradesVO_->mayBeFollowed(); }

void BookVO::catchUp() { FrameTick::hurry(this); }

void BookVO::applyPending(bool queued) {
    Pending taken;
    {
        std::lock_guard lock(pendingMutex_);
        // Cleared while taking: whatever is handed over from now on posts a new call.
        if (queued)
            posted_ = false;
        std::swap(taken, pending_);
    }
    try {
        if (!taken.trades.empty())
            tradesVO_->file(std::move(taken.trades));
        else
            tradesVO_->followed();  // kept up to date: the next hand-over picks its tick by it
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    try {
        if (taken.clear) {
            // The refills the clear dropped still count as seen: an older one arriving late
            // must not show after the clear.
            if (taken.clearedSeq && (!appliedBookSeq_ || *taken.clearedSeq > *appliedBookSeq_))
                appliedBookSeq_ = taken.clearedSeq;
            askBook_->clear();
            bidBook_->clear();
            shownPrepared_.reset();
            countSides();
        }
        if (taken.refill && !(appliedBookSeq_ && taken.refill->seq <= *appliedBookSeq_)) {
            Refill& refill = *taken.refill;
            const bool shown = bidBook_->watched() || askBook_->watched();
            if (refill.held && !shown) {
                // No view shows the book: decoded if something reads it.
                applyUnbuiltRefill(refill.seq, nullptr, currentRowFormat(), std::move(refill.held));
            } else if (refill.book && !shown && refill.alone) {
                // A refill still on its batch's arena (a shown book's) is never kept unbuilt: the
                // arena would stay as long as the book stays quiet. Its rows are built if
                // something reads them.
                applyUnbuiltRefill(refill.seq, refill.book, currentRowFormat());
            } else {
                if (refill.held) {
                    // Shown: decoded here, the one refill of this display frame that shows.
                    refill.book = refill.held->decode();
                    if (!refill.book)
                        throw std::runtime_error("libro " + std::to_string(refill.seq) + " de " + id_ +
                                                 " no se lee: se queda el anterior");
                }
                if (refill.book) {
                    const auto format = currentRowFormat();
                    refill.bids = buildRows(refill.book->bids(), format, false, &bidBook_->rows());
                    refill.asks = buildRows(refill.book->asks(), format, false, &askBook_->rows());
                }
                applyRefill(refill.seq, std::move(refill.bids), std::move(refill.asks),
                            refill.prepared ? &refill : nullptr);
                // The message goes, as the rows it replaced do, on the thread of the next hand-over.
                if (refill.book || refill.held) {
                    std::lock_guard lock(pendingMutex_);
                    if (refill.book)
                        releasedBooks_.push_back(std::move(refill.book));
                    if (refill.held)
                        releasedBooks_.push_back(std::move(refill.held));
                }
            }
        }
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

bool BookVO::isShown() const { return bidBook_->watched() || askBook_->watched(); }

void BookVO::update(const messages::IncrementalBook& book, std::uint64_t seq) {
    try {
        // A refill overtaken already is not worth copying.
        if (!isFresh(seq))
            return;
        update(std::make_shared<const messages::IncrementalBook>(book), seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::update(std::shared_ptr<const messages::IncrementalBook> shared, std::uint64_t seq, bool alone) {
    try {
        releaseReplacedRows();
        if (!shared || !isFresh(seq))
            return;
        const messages::IncrementalBook& book = *shared;
        if (!currentRowFormat()) {
            std::vector<Candidate> candidates;
            if (!book.asks().empty() || !book.bids().empty()) {
                if (!securityExchangeObj_)
                    throw std::runtime_error("libro " + id_ + " sin fuente de datos para el tick");
                if (!book.asks().empty())
                    candidates.push_back({book.asks(0).price(), *securityExchangeObj_});
                if (!book.bids().empty())
                    candidates.push_back({book.bids(0).price(), *securityExchangeObj_});
            }
            deriveFormat(candidates);
        }
        if (isShown()) {
            // Its rows are made here, where it was decoded: the UI thread only swaps them in.
            prepare(book, seq);
            return;
        }
        Rows none;
        alone = alone || book.GetArena() == nullptr;
        handOver([&](Pending& p) { return offerRefillLocked(p, seq, none, none, std::move(shared), alone); },
                 Delivery::AtOnceOnUiThread);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::update(std::shared_ptr<const HeldRefill> held, std::uint64_t seq) {
    try {
        releaseReplacedRows();
        if (!held || !isFresh(seq))
            return;
        if (!currentRowFormat()) {
            // The refill that sets the price format is read at once.
            if (auto book = held->decode())
                update(std::move(book), seq, true);
            return;
        }
        if (isShown()) {
            const auto book = held->decode();
            if (!book)
                throw std::runtime_error("libro " + std::to_string(seq) + " de " + id_ +
                                         " no se lee: se queda el anterior");
            prepare(*book, seq);
            return;
        }
        Rows none;
        handOver([&](Pending& p) { return offerRefillLocked(p, seq, none, none, nullptr, true, std::move(held)); },
                 Delivery::AtOnceOnUiThread);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::update(const messages::Snapshot& snapshot, std::uint64_t seq) {
    try {
        releaseReplacedRows();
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
            try {
                std::vector<Candidate> candidates = snapshotCandidates(snapshot);
                candidates.push_back({snapshot.statistic().askpx(), snapshot.securityexchange()});
                deriveFormat(candidates);
            } catch (const std::exception& e) {
                BLOG_ERROR(log(), "{}", e.what());
            }
            const auto format = currentRowFormat();
            bids = buildRows(snapshot.bids(), format, true);
            asks = buildRows(snapshot.asks(), format, true);
        }
        auto statistic = std::make_shared<const messages::Statistic>(snapshot.statistic());
        // Always queued, also on the UI thread: the snapshot shows as a whole, trades first.
        handOver(
            [&](Pending& p) {
                if (!trades.compact.empty())
                    p.trades.push_back(std::move(trades));
                if (bids && asks)
                    offerRefillLocked(p, seq, *bids, *asks);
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
        updateStatistic(std::make_shared<const messages::Statistic>(statistic), seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::updateStatistic(std::shared_ptr<const messages::Statistic> shared, std::uint64_t seq) {
    try {
        if (!shared)
            return;
        const messages::Statistic& statistic = *shared;
        fillSymbol(statistic.symbol());
        if (!currentFormat())
            deriveFormat(
                {{statistic.bidpx(), statistic.securityexchange()}, {statistic.askpx(), statistic.securityexchange()}});
        statisticVO_->update(std::move(shared), seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::addtrade(const messages::Trade& trade, std::uint64_t seq) {
    try {
        std::uint64_t replaces = 0;
        {
            std::lock_guard lock(mutex_);
            if (!takeTradeIdLocked(trade.idgenerico(), seq, replaces))
                return;
        }
        // A trade seen first (nearly every one) takes no list of replaced numbers: one block less
        // made here and freed on the UI thread.
        TradeListModel::Batch taken{seq, {}, {}, true, {}};
        if (replaces != 0)
            taken.replaces.push_back(replaces);
        taken.compact.emplace_back(trade);
        handOver(
            [&](Pending& p) {
                p.trades.push_back(std::move(taken));
                return true;
            },
            Delivery::AtOnceOnUiThread);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void BookVO::creanBook() {
    try {
        handOver(
            [](Pending& p) {
                if (p.refill) {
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
