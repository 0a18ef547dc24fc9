#include "blotter/model/MarketModel.h"

#include "blotter/model/ArrivalOrder.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/service/WatchLists.h"
#include "blotter/base/FrameTick.h"
#include "blotter/base/UiThread.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <algorithm>
#include <atomic>

#include <QtCore/QLocale>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.MarketModel");
    return logger;
}

// Bumped, under the books' lock, whenever any model's set of books changes.
std::atomic<std::uint64_t> gBooksVersion{1};

// What one thread has looked up since the books last changed. The pipeline's workers look up a
// book for nearly every message, and sharing one lock and one tree walk among them cost more than
// the rest of a trade's handling. Weak: a book the model lets go is not kept alive by a thread.
struct BookLookups {
    const MarketModel* owner = nullptr;
    std::uint64_t version = 0;
    std::unordered_map<std::string, std::weak_ptr<BookVO>> books;  // an empty one: no such book
};

thread_local BookLookups tBookLookups;
constexpr std::size_t kMostRememberedTopics = 65'536;

// Sorted by arrival number between the terminal's own answers (number 0), which keep their places.
template <typename It, typename Seq>
void sortBetweenOwn(It begin, It end, Seq seq) {
    for (auto first = begin; first != end;) {
        const auto last = std::find_if(first, end, [&](const auto& e) { return seq(e) == 0; });
        std::stable_sort(first, last, [&](const auto& a, const auto& b) { return seq(a) < seq(b); });
        first = last == end ? last : std::next(last);
    }
}

}  // namespace

MarketModel& MarketModel::instance() {
    // Never destroyed: actors may still call it while static objects go away at exit.
    static MarketModel* model = [] {
        auto* m = new MarketModel();
        UiThread::adopt(m);
        return m;
    }();
    return *model;
}

MarketModel::MarketModel() = default;

// ---- subscriptions and books ----

messages::Subscribe MarketModel::subscribeRequest(const std::string& symbol,
                                                  messages::SecurityExchangeMarketData securityExchange,
                                                  messages::SettlType settlType, messages::SecurityType securityType) {
    messages::Subscribe request;
    request.set_settltype(settlType);
    request.set_securitytype(securityType);
    request.set_symbol(symbol);
    request.set_securityexchange(securityExchange);
    request.set_depth(messages::FULL_BOOK);
    request.set_book(true);
    request.set_statistic(true);
    request.set_trade(true);
    request.set_id(TopicGenerator::getTopicMKD(request));
    return request;
}

std::optional<std::string> MarketModel::createSuscripcion(const std::string& symbol,
                                                          messages::SecurityExchangeMarketData securityExchange,
                                                          messages::SettlType settlType,
                                                          messages::SecurityType securityType) {
    std::optional<std::string> topic;
    logAndContinue(log(), "createSuscripcion", [&] {
        static const QLocale esCL(QLocale::Spanish, QLocale::Chile);
        const messages::Subscribe subscribe = subscribeRequest(
            esCL.toUpper(QString::fromStdString(symbol)).toStdString(), securityExchange, settlType, securityType);
        const std::string& id = subscribe.id();
        {
            std::lock_guard lock(booksMutex_);
            auto book = bookPortMaps_.find(id);
            if (book == bookPortMaps_.end()) {
                bookPortMaps_.emplace(id, std::make_shared<BookVO>(subscribe));
                gBooksVersion.fetch_add(1, std::memory_order_release);
            }
            subscribeIdsMaps_.emplace(id, subscribe);
        }
        ask(subscribe);
        topic = id;
    });
    return topic;
}

namespace {
template <typename M>
std::shared_ptr<BookVO> getOrCreateBook(std::mutex& mutex, std::map<std::string, std::shared_ptr<BookVO>>& books,
                                        const M& message) {
    std::shared_ptr<BookVO> out;
    logAndContinue(log(), "createBook", [&] {
        const std::string topic = TopicGenerator::getTopicMKD(message);
        std::lock_guard lock(mutex);
        auto it = books.find(topic);
        if (it == books.end()) {
            it = books.emplace(topic, std::make_shared<BookVO>(message)).first;
            gBooksVersion.fetch_add(1, std::memory_order_release);
        }
        out = it->second;
    });
    return out;
}
}  // namespace

std::shared_ptr<BookVO> MarketModel::createBook(const messages::Statistic& statistic) {
    return getOrCreateBook(booksMutex_, bookPortMaps_, statistic);
}
std::shared_ptr<BookVO> MarketModel::createBook(const messages::Subscribe& subscribe) {
    return getOrCreateBook(booksMutex_, bookPortMaps_, subscribe);
}

void MarketModel::ask(const messages::Subscribe& subscribe) {
    Subscriber subscriber;
    {
        std::lock_guard lock(booksMutex_);
        if (!asked_.insert(subscribe.id()).second)
            return;
        subscriber = subscriber_;
    }
    bool sent = false;
    logAndContinue(log(), "Subscribe", [&] { sent = subscriber && subscriber(subscribe); });
    if (!sent) {
        // Asked again when a link takes it.
        std::lock_guard lock(booksMutex_);
        asked_.erase(subscribe.id());
    }
}

void MarketModel::enviasubscripcionAll() {
    for (const auto& subscribe : subscriptions())
        ask(subscribe);
}

void MarketModel::setSubscriber(Subscriber subscriber) {
    std::lock_guard lock(booksMutex_);
    subscriber_ = std::move(subscriber);
}

void MarketModel::linkOpened() {
    std::lock_guard lock(booksMutex_);
    asked_.clear();
}

std::shared_ptr<BookVO> MarketModel::book(const std::string& topic) const {
    BookLookups& seen = tBookLookups;
    const auto version = gBooksVersion.load(std::memory_order_acquire);
    if (seen.owner != this || seen.version != version) {
        seen.books.clear();
        seen.owner = this;
        seen.version = version;
    }
    if (const auto it = seen.books.find(topic); it != seen.books.end())
        return it->second.lock();
    std::shared_ptr<BookVO> found;
    {
        std::lock_guard lock(booksMutex_);
        if (const auto it = bookPortMaps_.find(topic); it != bookPortMaps_.end())
            found = it->second;
    }
    // Unknown topics are remembered too; a stream of them does not grow this without end.
    if (seen.books.size() >= kMostRememberedTopics)
        seen.books.clear();
    seen.books.emplace(topic, found);
    return found;
}
std::size_t MarketModel::bookCount() const {
    std::lock_guard lock(booksMutex_);
    return bookPortMaps_.size();
}
std::vector<std::shared_ptr<BookVO>> MarketModel::books() const {
    std::lock_guard lock(booksMutex_);
    std::vector<std::shared_ptr<BookVO>> out;
    out.reserve(bookPortMaps_.size());
    for (const auto& [topic, book] : bookPortMaps_)
        out.push_back(book);
    return out;
}
std::vector<messages::Subscribe> MarketModel::subscriptions() const {
    std::lock_guard lock(booksMutex_);
    std::vector<messages::Subscribe> out;
    for (const auto& [topic, subscribe] : subscribeIdsMaps_)
        out.push_back(subscribe);
    return out;
}
void MarketModel::clearSubscriptions() {
    std::lock_guard lock(booksMutex_);
    subscribeIdsMaps_.clear();
    asked_.clear();
}

void MarketModel::applyFrame() {
    Frame taken;
    {
        std::lock_guard lock(frameMutex_);
        std::swap(taken, frame_);
    }
    // By arrival: the tape is kept so, and the two client actors hand their batches over
    // interleaved; each trade then goes in at the tape's end instead of before a run of newer
    // ones (equal numbers keep their hand-over order). Sorted out of the lock the actors hand over
    // under.
    std::stable_sort(taken.trades.begin(), taken.trades.end(),
                     [](const FrameTrades& a, const FrameTrades& b) { return a.seq < b.seq; });
    if (taken.trades.size() > kFrameTradeBatches) {
        // A burst is listed over several frames, the oldest first: the UI thread returns to its
        // loop between them. What waits, all newer than what goes now, goes back ahead of what
        // came meanwhile, and the next frame's tick stays asked for.
        const auto end = taken.trades.begin() + static_cast<std::ptrdiff_t>(kFrameTradeBatches);
        {
            std::lock_guard lock(frameMutex_);
            frame_.trades.insert(frame_.trades.begin(), std::make_move_iterator(end),
                                 std::make_move_iterator(taken.trades.end()));
            frame_.requested = true;
        }
        taken.trades.erase(end, taken.trades.end());
        FrameTick::request(this, [this] { applyFrame(); });
    }
    logAndContinue(log(), "tradeGeneralesAppended", [&] {
        std::optional<std::size_t> first;
        std::size_t count = 0;
        bool live = false;
        for (const FrameTrades& batch : taken.trades) {
            std::optional<std::size_t> at;
            if (batch.live && batch.trades.size() == 1)
                at = placeLiveTradeGeneral(batch.seq, batch.trades.front());
            else
                at = addTradeGenerales(batch.seq, batch.trades);
            if (!at)
                continue;
            first = first ? std::min(*first, *at) : *at;
            count += batch.trades.size();
            live = live || batch.live;
        }
        if (!first)
            return;
        emit tradeGeneralesAppended(*first, count);
        if (const std::size_t gone = trimTradeGenerales())
            emit tradeGeneralesTrimmed(gone);
        if (live)
            emit tradeGeneralArrived(tradeGeneralesCount());
    });
}

// ---- instruments ----

void MarketModel::putSecurity(const messages::Security& security, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    const std::string exchange = MessageUtils::enumName(security.securityexchange());
    auto& row = securityListMaps_[security.symbol()];
    auto& firstSeq = securitySeq_[security.symbol()];
    if (row.empty()) {
        firstSeq = seq != 0 ? seq : (symbolOrder_.empty() ? 0 : symbolOrder_.back().first);
        arrival::insert(symbolOrder_, firstSeq, std::vector<std::string>{security.symbol()});
    } else if (seq != 0 && seq < firstSeq) {
        // Listed earlier than the list handled first: the instrument moves to that place.
        symbolOrder_.erase(std::find(symbolOrder_.begin(), symbolOrder_.end(), std::pair{firstSeq, security.symbol()}));
        firstSeq = seq;
        arrival::insert(symbolOrder_, seq, std::vector<std::string>{security.symbol()});
    }
    auto& kept = securitySeq_[security.symbol() + "\n" + exchange];
    if (row.count(exchange) && seq != 0 && seq <= kept)
        return;
    if (seq != 0)
        kept = seq;
    row[exchange] = security;
}
std::optional<messages::Security> MarketModel::security(const std::string& symbol, const std::string& exchange) const {
    std::lock_guard lock(mutex_);
    auto row = securityListMaps_.find(symbol);
    if (row == securityListMaps_.end())
        return std::nullopt;
    auto cell = row->second.find(exchange);
    if (cell == row->second.end())
        return std::nullopt;
    return cell->second;
}
QStringList MarketModel::getAllSymbols() const {
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const auto& entry : symbolOrder_)
        out << QString::fromStdString(entry.second);
    return out;
}

// ---- the market-wide tape ----

bool MarketModel::takeTradeGeneralId(const std::string& idGenerico, std::uint64_t seq) {
    if (idGenerico.empty())
        return true;
    std::lock_guard lock(mutex_);
    return arrival::takeEarliestCopy(tradeIds_[idGenerico].taken, seq);
}

std::optional<std::size_t> MarketModel::placeLiveTradeGeneral(std::uint64_t seq, const messages::TradeGeneral& trade) {
    std::lock_guard lock(mutex_);
    const std::string& id = trade.idgenerico();
    if (id.empty() || seq == 0)
        return arrival::insert(tradeGenerales_, seq, {CompactTrade(trade)});
    TradeIdRecord& record = tradeIds_[id];
    if (record.taken && *record.taken != seq)
        return std::nullopt;  // a copy that arrived earlier is listed or on its way
    std::optional<std::size_t> removedAt;
    if (const std::optional<std::uint64_t> listed = record.listed) {
        const auto from = std::lower_bound(tradeGenerales_.begin(), tradeGenerales_.end(), *listed,
                                           [](const auto& e, std::uint64_t s) { return e.first < s; });
        for (auto it = from; it != tradeGenerales_.end() && it->first == *listed; ++it)
            if (it->second.idgenerico() == id) {
                removedAt = static_cast<std::size_t>(it - tradeGenerales_.begin());
                tradeGenerales_.erase(it);
                break;
            }
    }
    const auto at = arrival::insert(tradeGenerales_, seq, {CompactTrade(trade)});
    record.listed = seq;
    return removedAt ? std::min(*removedAt, at) : at;
}

void MarketModel::applyTradeGenerales(std::uint64_t seq, std::vector<messages::TradeGeneral> trades, bool live) {
    if (trades.empty())
        return;
    bool request = false;
    {
        std::lock_guard lock(frameMutex_);
        frame_.trades.push_back({seq, std::move(trades), live});
        request = !std::exchange(frame_.requested, true);
    }
    // The next display frame lists every trade handed over by then, with one signal.
    if (request)
        FrameTick::request(this, [this] { applyFrame(); });
}

std::size_t MarketModel::addTradeGenerales(std::uint64_t seq, const std::vector<messages::TradeGeneral>& trades) {
    std::vector<CompactTrade> compact;
    compact.reserve(trades.size());
    for (const auto& t : trades)
        compact.emplace_back(t);
    std::lock_guard lock(mutex_);
    return arrival::insert(tradeGenerales_, seq, compact);
}
std::size_t MarketModel::trimTradeGenerales(std::size_t cap, std::size_t slack) {
    std::lock_guard lock(mutex_);
    if (tradeGenerales_.size() <= cap + slack)
        return 0;
    const std::size_t gone = tradeGenerales_.size() - cap;
    for (std::size_t i = 0; i < gone; ++i) {
        const auto& [seq, trade] = tradeGenerales_[i];
        const std::string id(trade.idgenerico());
        if (id.empty())
            continue;
        // The ids go with their rows, or their records would grow all day as well.
        const auto it = tradeIds_.find(id);
        if (it == tradeIds_.end())
            continue;
        TradeIdRecord& record = it->second;
        if (record.listed == seq)
            record.listed.reset();
        if (record.taken && *record.taken <= seq)
            record.taken.reset();
        if (!record.listed && !record.taken)
            tradeIds_.erase(it);
    }
    tradeGenerales_.erase(tradeGenerales_.begin(), tradeGenerales_.begin() + static_cast<std::ptrdiff_t>(gone));
    return gone;
}

std::vector<messages::TradeGeneral> MarketModel::tradeGenerales(std::size_t from) const {
    std::lock_guard lock(mutex_);
    std::vector<messages::TradeGeneral> out;
    if (from < tradeGenerales_.size()) {
        out.reserve(tradeGenerales_.size() - from);
        for (auto it = tradeGenerales_.begin() + static_cast<std::ptrdiff_t>(from); it != tradeGenerales_.end(); ++it)
            out.push_back(it->second.toTradeGeneral());
    }
    return out;
}
std::vector<CompactTrade> MarketModel::compactTradeGenerales(std::size_t from) const {
    std::lock_guard lock(mutex_);
    return arrival::values(tradeGenerales_, from);
}
std::size_t MarketModel::tradeGeneralesCount() const {
    std::lock_guard lock(mutex_);
    return tradeGenerales_.size();
}

// ---- the dollar quote ----

void MarketModel::applyDollarQuote(const messages::Statistic& statistic, std::uint64_t seq) {
    UiThread::post(this, [this, statistic, seq] {
        if (!dollarSeq_.take(seq))
            return;
        logAndContinue(log(), "dollarQuoteChanged", [&] {
            setDolarStatistic(statistic);
            emit dollarQuoteChanged(statistic);
        });
    });
}
void MarketModel::setDolarStatistic(const messages::Statistic& statistic) {
    std::lock_guard lock(mutex_);
    dolarStatistic_ = statistic;
}
std::optional<messages::Statistic> MarketModel::dolarStatistic() const {
    std::lock_guard lock(mutex_);
    return dolarStatistic_;
}
void MarketModel::keepDollarStatistic(std::shared_ptr<const messages::Statistic> statistic, std::uint64_t seq) {
    if (!statistic)
        return;
    std::lock_guard lock(mutex_);
    if (keptDollarSeq_.take(seq))
        keptDollar_ = std::move(statistic);
}
void MarketModel::seedDollarBook(BookVO& book) const {
    std::shared_ptr<const messages::Statistic> statistic;
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(mutex_);
        statistic = keptDollar_;
        seq = keptDollarSeq_.seq;
    }
    if (!statistic)
        return;
    // The book drops it when it already holds a newer one.
    book.updateStatistic(statistic, seq);
    if (statistic->has_ohlcv())
        book.candles().apply(statistic->ohlcv(), seq);
}

// ---- watch lists ----

bool MarketModel::listRoom() const {
    std::lock_guard lock(admittedListsMutex_);
    return admittedLists_.size() < kWatchListsKept;
}

bool MarketModel::admitsPortfolioResponse(const messages::PortfolioResponse& response) {
    std::lock_guard lock(admittedListsMutex_);
    switch (response.statusportfolio()) {
    case messages::SNAPSHOT_PORTFOLIO:
        // The first kWatchListsKept lists, as the caller keeps them.
        admittedLists_.clear();
        for (int i = 0; i < response.postfolio_size() && i < static_cast<int>(kWatchListsKept); ++i)
            admittedLists_.insert(response.postfolio(i).nameportfolio());
        return true;
    case messages::NEW_PORTFOLIO:
        if (admittedLists_.count(response.nameportfolio()) != 0)
            return true;
        if (admittedLists_.size() >= kWatchListsKept)
            return false;
        admittedLists_.insert(response.nameportfolio());
        return true;
    case messages::DELETE_PORTFOLIO:
        admittedLists_.erase(response.nameportfolio());
        return true;
    default:
        return true;
    }
}

void MarketModel::applyPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& response) {
    const auto status = response.statusportfolio();
    const bool edit = status == messages::ADD_ASSET || status == messages::REMOVE_ASSET;
    // The other kinds change no list the window shows: nothing of them is kept.
    if (!edit && status != messages::SNAPSHOT_PORTFOLIO && status != messages::NEW_PORTFOLIO &&
        status != messages::DELETE_PORTFOLIO)
        return;
    bool request = false;
    {
        std::lock_guard lock(watchMutex_);
        auto& w = waiting_;
        // Older than a snapshot a frame signalled: it is in it.
        if (seq != 0 && seq < w.signalledSnapshotSeq)
            return;
        // The terminal's own (0) and a late one wait as they stand: no fold reaches across them.
        const bool inOrder = seq != 0 && seq > w.newest;
        w.newest = std::max(w.newest, seq);
        keepWaiting(w, seq, response, inOrder);
        if (w.answers.size() - w.dropped > w.refoldAt)
            refoldWaiting();
        if (w.dropped > 64 && w.dropped * 2 > w.answers.size())
            compactWaiting();
        request = !std::exchange(w.requested, true);
    }
    if (request)
        FrameTick::request(this, [this] { applyPortfolioFrame(); });
}

void MarketModel::keepWaiting(WaitingAnswers& w, std::uint64_t seq, messages::PortfolioResponse response,
                              bool inOrder) {
    const auto status = response.statusportfolio();
    const bool edit = status == messages::ADD_ASSET || status == messages::REMOVE_ASSET;
    bool keep = true;
    std::string snapshotBytes;
    if (status == messages::SNAPSHOT_PORTFOLIO && seq != 0) {
        snapshotBytes = response.SerializeAsString();
        if (inOrder && !w.answers.empty() && w.answers.back().live && w.answers.back().seq != 0 &&
            w.lastSnapshot == snapshotBytes) {
            // The same snapshot again right after itself leaves the lists as it did: it only
            // lends its number. (Another snapshot still follows what waits before it: the
            // tabs it keeps stay where those answers put them.)
            w.answers.back().seq = seq;
            w.newestSnapshotSeq = seq;
            w.newestSnapshot = snapshotBytes;
            keep = false;
        } else if (!inOrder && seq < w.newestSnapshotSeq && w.newestSnapshot == snapshotBytes) {
            // A newer one, the same, waits: whatever lies between them, it leaves the lists
            // as this one would.
            keep = false;
        }
    }
    const bool listing = status == messages::NEW_PORTFOLIO || status == messages::DELETE_PORTFOLIO;
    if ((edit || listing) && inOrder && keep) {
        auto& at = edit ? w.edits[{response.nameportfolio(), WatchLists::topicOf(response.asset().statistic())}]
                        : w.lists[response.nameportfolio()];
        fold(w, at, status);
        at.push_back(w.answers.size());
    }
    // Edits do not fold across another kind of answer, nor anything across a snapshot, the
    // terminal's own or a late one.
    if (!edit || !inOrder)
        w.edits.clear();
    if ((!edit && !listing) || !inOrder)
        w.lists.clear();
    if (keep) {
        w.answers.push_back({seq, std::move(response), true});
        if (status == messages::SNAPSHOT_PORTFOLIO && seq > w.newestSnapshotSeq) {
            w.newestSnapshotSeq = seq;
            w.newestSnapshot = snapshotBytes;
        }
        w.lastSnapshot = std::move(snapshotBytes);
    }
}

void MarketModel::refoldWaiting() {
    auto& w = waiting_;
    std::vector<WaitingAnswer> live;
    live.reserve(w.answers.size() - w.dropped);
    for (auto& answer : w.answers)
        if (answer.live)
            live.push_back(std::move(answer));
    sortBetweenOwn(live.begin(), live.end(), [](const WaitingAnswer& a) { return a.seq; });
    const std::uint64_t newest = w.newest;
    w.answers.clear();
    w.dropped = 0;
    w.edits.clear();
    w.lists.clear();
    w.newest = 0;
    w.lastSnapshot.clear();
    w.newestSnapshotSeq = 0;
    w.newestSnapshot.clear();
    for (auto& answer : live) {
        const bool inOrder = answer.seq != 0 && answer.seq > w.newest;
        w.newest = std::max(w.newest, answer.seq);
        keepWaiting(w, answer.seq, std::move(answer.response), inOrder);
    }
    w.newest = std::max(w.newest, newest);
    // What did not fold waits for as many more before the next try.
    w.refoldAt = std::max(kRefoldWaiting, 2 * (w.answers.size() - w.dropped));
}

void MarketModel::fold(WaitingAnswers& w, std::vector<std::size_t>& at, messages::StatusPortfolio status) {
    // Additions (ADD_ASSET, NEW_PORTFOLIO) and removals (REMOVE_ASSET, DELETE_PORTFOLIO) of one
    // instrument of a list, or of one list, handed over in arrival order since the last other
    // answer. An answer handed over late (the client actors interleave) may still land between
    // any two of them, so what waits is what no such answer can make moot: the newest decides
    // whether the thing is there; a removal before an addition, and the first addition after it,
    // say where it comes back.
    const auto adds = [&](std::size_t i) {
        const auto s = w.answers[i].response.statusportfolio();
        return s == messages::ADD_ASSET || s == messages::NEW_PORTFOLIO;
    };
    const auto drop = [&](std::size_t i) {
        auto& answer = w.answers[i];
        answer.live = false;
        answer.response.Clear();
        ++w.dropped;
    };
    if (status != messages::ADD_ASSET && status != messages::NEW_PORTFOLIO) {
        // Removed: whatever came before ends as this removal leaves it.
        for (const std::size_t i : at)
            drop(i);
        at.clear();
        return;
    }
    // Added again: the newest addition stands beside the first, the ones between go.
    if (at.size() >= 2 && adds(at[at.size() - 1]) && adds(at[at.size() - 2])) {
        drop(at.back());
        at.pop_back();
    }
}

std::size_t MarketModel::rowsOf(const messages::PortfolioResponse& response) {
    // A new list is a tab and a grid.
    std::size_t rows = response.statusportfolio() == messages::NEW_PORTFOLIO ? 16 : 1;
    for (const auto& portfolio : response.postfolio())
        rows += static_cast<std::size_t>(portfolio.asset_size());
    return rows;
}

void MarketModel::compactWaiting() {
    auto& w = waiting_;
    std::vector<std::size_t> moved(w.answers.size(), 0);
    std::deque<WaitingAnswer> kept;
    for (std::size_t i = 0; i < w.answers.size(); ++i)
        if (w.answers[i].live) {
            moved[i] = kept.size();
            kept.push_back(std::move(w.answers[i]));
        }
    w.answers = std::move(kept);
    w.dropped = 0;
    for (auto& [key, at] : w.edits)
        for (auto& i : at)
            i = moved[i];
    for (auto& [key, at] : w.lists)
        for (auto& i : at)
            i = moved[i];
}

std::size_t MarketModel::portfolioAnswersWaiting() const {
    std::lock_guard lock(watchMutex_);
    return waiting_.answers.size() - waiting_.dropped;
}

void MarketModel::applyPortfolioFrame() {
    std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> taken;
    bool more = false;
    {
        std::lock_guard lock(watchMutex_);
        auto& w = waiting_;
        std::size_t i = 0;
        std::size_t rows = 0;
        for (; i < w.answers.size() && (taken.empty() || rows < kFrameRows); ++i) {
            if (w.answers[i].live) {
                // The newest snapshot taken no longer waits to stand for older ones.
                if (w.answers[i].response.statusportfolio() == messages::SNAPSHOT_PORTFOLIO) {
                    w.signalledSnapshotSeq = std::max(w.signalledSnapshotSeq, w.answers[i].seq);
                    if (w.answers[i].seq == w.newestSnapshotSeq) {
                        w.newestSnapshotSeq = 0;
                        w.newestSnapshot.clear();
                    }
                }
                rows += rowsOf(w.answers[i].response);
                taken.emplace_back(w.answers[i].seq, std::move(w.answers[i].response));
            } else {
                --w.dropped;
            }
        }
        if (i == w.answers.size())
            w.lastSnapshot.clear();
        w.answers.erase(w.answers.begin(), w.answers.begin() + static_cast<std::ptrdiff_t>(i));
        // What is taken no longer waits to fold with.
        w.edits.clear();
        w.lists.clear();
        more = w.answers.size() > w.dropped;
        if (!more) {
            w.answers.clear();
            w.dropped = 0;
            w.refoldAt = kRefoldWaiting;
        }
        w.requested = more;
    }
    // In arrival order: the client actors hand their answers over interleaved, and the lists
    // take an answer older than one before it only by working them out again. (The terminal's
    // own, number 0, keep their places.)
    sortBetweenOwn(taken.begin(), taken.end(), [](const auto& e) { return e.first; });
    // A burst is signalled over several frames, the oldest first: the UI thread returns to its
    // loop between them.
    if (more)
        FrameTick::request(this, [this] { applyPortfolioFrame(); });
    handingOver_ = true;
    for (const auto& entry : taken)
        logAndContinue(log(), "portfolioResponse", [&] {
            const auto& [seq, response] = entry;
            keepPortfolioResponse(seq, response, true);
            emit portfolioResponse(response, seq);
        });
    handingOver_ = false;
    if (!taken.empty())
        logAndContinue(log(), "portfolioResponsesHanded", [&] { emit portfolioResponsesHanded(); });
}

void MarketModel::keepPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& response, bool pending) {
    std::lock_guard lock(mutex_);
    if (!portfolioResponse_ || seq > portfolioSeq_) {
        portfolioResponse_ = response;
        portfolioSeq_ = seq;
    }
    if (!pending)
        return;
    if (seq != 0 && seq < pendingSnapshotSeq_)
        return;
    if (response.statusportfolio() == messages::SNAPSHOT_PORTFOLIO) {
        std::erase_if(pendingPortfolio_, [seq](const auto& p) { return seq == 0 || p.first < seq; });
        pendingSnapshotSeq_ = seq;
    }
    if (seq == 0)
        pendingPortfolio_.emplace_back(seq, response);
    else
        arrival::insert(pendingPortfolio_, seq, {response});
    if (pendingPortfolio_.size() > kPendingAnswersKept) {
        // A long session with its window open: the oldest half waits as the lists it leaves.
        const auto half = static_cast<std::ptrdiff_t>(pendingPortfolio_.size() / 2);
        std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> head(
            std::make_move_iterator(pendingPortfolio_.begin()),
            std::make_move_iterator(pendingPortfolio_.begin() + half));
        const std::uint64_t at = head.back().first;
        pendingPortfolio_.erase(pendingPortfolio_.begin(), pendingPortfolio_.begin() + half);
        pendingPortfolio_.insert(pendingPortfolio_.begin(), {at, WatchLists::replay(head)});
        pendingSnapshotSeq_ = std::max(pendingSnapshotSeq_, at);
    }
}
std::optional<messages::PortfolioResponse> MarketModel::lastPortfolioResponse() const {
    std::lock_guard lock(mutex_);
    return portfolioResponse_;
}
std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> MarketModel::takePendingPortfolioResponses() {
    std::lock_guard lock(mutex_);
    return std::exchange(pendingPortfolio_, {});
}

// ---- kept server data ----

void MarketModel::setStats(const messages::BolsaStats& stats, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    if (statsSeq_.take(seq))
        stats_ = stats;
}
std::optional<messages::BolsaStats> MarketModel::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}
void MarketModel::setMultibook(const messages::Multibook& multibook, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    if (multibookSeq_.take(seq))
        multibook_ = multibook;
}
std::optional<messages::Multibook> MarketModel::multibook() const {
    std::lock_guard lock(mutex_);
    return multibook_;
}

void MarketModel::resetForTests() {
    {
        std::lock_guard lock(admittedListsMutex_);
        admittedLists_.clear();
    }
    {
        std::lock_guard lock(frameMutex_);
        frame_.trades.clear();
    }
    {
        std::lock_guard lock(watchMutex_);
        waiting_ = {};
    }
    {
        std::lock_guard lock(booksMutex_);
        subscribeIdsMaps_.clear();
        asked_.clear();
        bookPortMaps_.clear();
        gBooksVersion.fetch_add(1, std::memory_order_release);
    }
    std::lock_guard lock(mutex_);
    securityListMaps_.clear();
    symbolOrder_.clear();
    securitySeq_.clear();
    tradeIds_.clear();
    tradeGenerales_.clear();
    dolarStatistic_.reset();
    portfolioResponse_.reset();
    portfolioSeq_ = 0;
    pendingPortfolio_.clear();
    pendingSnapshotSeq_ = 0;
    stats_.reset();
    multibook_.reset();
    dollarSeq_ = {};
    keptDollar_.reset();
    keptDollarSeq_ = {};
    statsSeq_ = {};
    multibookSeq_ = {};
}
