#include "blotter/adaptor/ClientActor.h"

#include "blotter/base/OwnLine.h"
#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "blotter/base/ShownText.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/SessionModels.h"
#include "blotter/model/UserModel.h"
#include "blotter.pb.h"
#include "bktstrategy.pb.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "marketdata.pb.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/base/UiThread.h"
#include "blotter/service/BookOwnerRules.h"
#include "blotter/service/PasswordChange.h"
#include "notification.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"
#include "module/protocolbuff/tcp/HeldRefill.h"
#include "module/protocolbuff/tcp/SupersedeMarks.h"
#include "module/protocolbuff/utils/BurstLog.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/utils/PoolSizes.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/SoundPlayer.h"

#include <caf/actor_pool.hpp>
#include <caf/send.hpp>

#include <array>
#include <cstddef>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get(ClientActor::kLoggerName);
    return logger;
}

QString text(const std::string& s) { return QString::fromStdString(s); }
// A broker's text for a notice: shown, never applied (ShownText).
QString shown(const std::string& s) { return ShownText::of(s); }

SessionSlot& session() {
    static SessionSlot s;
    return s;
}

// The session a message is handled for: the models its pool was made with (none: the
// terminal's current ones) and its link's number, on the thread handling it.
struct Handed {
    SessionModels models;
    std::uint64_t link = 0;
};
thread_local const Handed* tHanded = nullptr;

struct HandedScope {
    const Handed* previous;
    explicit HandedScope(const Handed* handed) : previous(tHanded) { tHanded = handed; }
    ~HandedScope() { tHanded = previous; }
    HandedScope(const HandedScope&) = delete;
    HandedScope& operator=(const HandedScope&) = delete;
};

UserModel& users() { return tHanded && tHanded->models.user ? *tHanded->models.user : UserModel::instance(); }
OrdersModel& orders() { return tHanded && tHanded->models.orders ? *tHanded->models.orders : OrdersModel::instance(); }
AccountModel& accounts() {
    return tHanded && tHanded->models.account ? *tHanded->models.account : AccountModel::instance();
}
std::uint64_t linkNumber() { return tHanded ? tHanded->link : 0; }

// Each pool is a link of its own: later links, higher numbers.
std::uint64_t nextLinkNumber() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The book a refill is for; a refill for a book no one subscribed gets its line in the log.
std::shared_ptr<BookVO> refilledBook(const std::string& id) {
    auto book = MarketModel::instance().book(id);
    if (!book)
        BLOG_ERROR(log(), "llega informacion que no tengo onIncrementalBook {}", LogText::escaped(id));
    return book;
}

std::optional<QString> dolarSymbol() {
    const SessionSettings* handed = session().get();
    return handed ? handed->dolarSymbol() : std::nullopt;
}

// One play of each sound waits for the UI thread at a time: a burst of reports plays it once
// instead of queueing a play per report.
std::array<std::atomic<bool>, 3> soundWaiting{};

// On the UI thread, behind the changes handed to the models before it; the switch is read there.
void play(Sound sound) {
    auto& waiting = soundWaiting.at(static_cast<std::size_t>(sound));
    if (waiting.exchange(true, std::memory_order_acq_rel))
        return;
    UiThread::post(QCoreApplication::instance(), [sound, &waiting] {
        waiting.store(false, std::memory_order_release);
        logAndContinue(log(), "sonido", [sound] {
            const SessionSettings* handed = session().get();
            if (!handed || !handed->sound)
                return;
            if (auto player = handed->soundPlayer())
                player->play(sound);
        });
    });
}

void addConsoleRow(messages::Notification row) { users().applyConsole({std::move(row)}); }

void subscribeDolar() {
    const auto symbol = dolarSymbol();
    if (!symbol || symbol->isEmpty())
        return;
    auto& market = MarketModel::instance();
    // A quote handled before its book was made (the pools may hand this message over after
    // newer quotes) still reaches the book.
    if (const auto topic =
            market.createSuscripcion(symbol->toStdString(), messages::DATATEC_XBCL, messages::T2, messages::CS))
        if (const auto book = market.book(*topic))
            market.seedDollarBook(*book);
}

// The owner rules of the book levels follow the record the user model applies (the newest),
// on the UI thread, where the book views read them while they paint.
void followUserRecords() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& user = UserModel::instance();
        QObject::connect(&user, &UserModel::userChanged, &user, [](const messages::User& record) {
            logAndContinue(log(), "BookOwnerRules", [&] { BookOwnerRules::install(record); });
        });
    });
}

// ---- the receive table ----

using Handler = void (*)(const google::protobuf::Message&, std::uint64_t);

struct Entry {
    const google::protobuf::Descriptor* type;
    const char* handler;
    Handler fn;
};

template <typename T, void (*H)(const T&, std::uint64_t)>
void call(const google::protobuf::Message& m, std::uint64_t seq) {
    H(static_cast<const T&>(m), seq);
}

#define CASE(T, H)                                                                                                     \
    Entry { messages::T::descriptor(), #H, &call<messages::T, &ClientActor::H> }

// Cases 2 to 32, in the order they are tried (case 1, the envelope, is matched first by the
// actor's behaviour).
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries{
        CASE(PortfolioResponse, onPortfolioResponse),
        CASE(PreselectResponse, onPreselectResponse),
        CASE(SnapshotPositionHistory, onSnapshotPositionHistory),
        CASE(SnapshotPositions, onPositionSnappshot),
        CASE(Patrimonio, onPatrimonio),
        CASE(Balance, onBalance),
        CASE(Notification, onNotification),
        CASE(Snapshot, onSnappshot),
        CASE(Order, onOrder),
        CASE(Connect, onConnect),
        CASE(Pong, onPong),
        CASE(Ping, onPing),
        CASE(Disconnect, onDisconnect),
        CASE(OrderCancelReject, onCancelReject),
        CASE(IncrementalBook, onIncrementalBook),
        CASE(Rejected, onmkdReject),
        CASE(Statistic, onStatistic),
        CASE(Trade, onTrade),
        CASE(News, onNews),
        CASE(SnapshotNews, onSnapshotNews),
        CASE(NotificationResponse, onNotificationResponse),
        CASE(SnapshotBasket, onBasketMessage),
        CASE(UserList, onUserList),
        CASE(User, onUser),
        CASE(Multibook, onMultibook),
        CASE(TradeGeneral, onTradeGeneral),
        CASE(SnapshotTradeGeneral, onSnapshotTradeGeneral),
        CASE(SnapshotSimultaneas, onSnapshotSimultaneas),
        CASE(SecurityList, onSecurityList),
        CASE(SnapshotPrestamos, onSnapshotPrestamos),
        CASE(BolsaStats, onBolsaStats),
    };
    return entries;
}
#undef CASE

}  // namespace

ClientActor::ClientActor(caf::actor_config& cfg, SessionModels models, std::uint64_t link)
    : HandoffOrderedActor(cfg), models_(models), link_(link) {
    // A type no case takes has no effect.
    set_default_handler([](caf::scheduled_actor*, caf::message_view& view) -> caf::result<caf::message> {
        logAndContinue(log(), "mensaje sin caso", [&] {
            BLOG_DEBUG(log(), "mensaje sin caso en el actor cliente: {}",
                       LogText::escaped(caf::to_string(view.content())));
        });
        return caf::sec::unexpected_message;
    });
    // Last resort only: this handler does not keep the instance alive, so every behaviour
    // function catches its own failures.
    set_exception_handler([](caf::scheduled_actor*, std::exception_ptr& eptr) -> caf::error {
        logAndContinue(log(), "excepción no controlada en el actor cliente", [&] {
            if (eptr)
                std::rethrow_exception(eptr);
        });
        return caf::error{};
    });
}

caf::actor ClientActor::createPool(caf::actor_system& system, std::size_t routees, SessionModels models) {
    // The models live on the UI thread: made here, on the caller's thread, before any handler runs.
    (void)MarketModel::instance();
    if (!models.user || !models.orders || !models.account)
        models = SessionModels::current();
    if (routees == 0)
        routees = PoolSizes::clientActors();
    const std::uint64_t link = nextLinkNumber();
    auto factory = [&system, models, link] { return system.spawn<ClientActor>(models, link); };
    auto pool = caf::actor_pool::make(system.dummy_execution_unit(), routees, factory, caf::actor_pool::round_robin());
    return pool;
}

void ClientActor::stopPool(const caf::actor& pool) {
    if (pool)
        caf::anon_send_exit(pool, caf::exit_reason::user_shutdown);
}

caf::behavior ClientActor::make_behavior() {
    preStart();
    return {
        [this](const TransportingObjects& envelope) {
            logAndContinue(log(), "TransportingObjects", [&] { onTransportingObjects(envelope); });
        },
        [this](const DecodedMessage& decoded) {
            logAndContinue(log(), "DecodedMessage", [&] { dispatch(decoded, models_, link_); });
        },
        // A batch's messages in its order; each one's failure is its own (dispatch never throws).
        [this](const DecodedBatch& batch) {
            const Handed handed{models_, link_};
            const HandedScope scope(&handed);
            dispatchBatch(batch);
        },
        [this](const MessagePtr& message) {
            logAndContinue(log(), "MessagePtr", [&] { dispatch(DecodedMessage{0, message}, models_, link_); });
        },
    };
}

void ClientActor::onTransportingObjects(const TransportingObjects& envelope) {
    logAndContinue(log(), "onTransportingObjects", [&] {
        if (!envelope.message())
            return;
        caf::anon_send(caf::actor_cast<caf::actor>(this), DecodedMessage{0, envelope.message()});
    });
}

std::vector<ClientActor::Case> ClientActor::receiveTable() {
    std::vector<Case> out{{"TransportingObjects", "onTransportingObjects"}};
    for (const auto& e : table())
        out.push_back({e.type->name(), e.handler});
    return out;
}

bool ClientActor::dispatch(const DecodedMessage& decoded, const SessionModels& models, std::uint64_t link) noexcept {
    const Handed handed{models, link};
    const HandedScope scope(&handed);
    return dispatch(decoded);
}

bool ClientActor::dispatch(const DecodedMessage& decoded) noexcept {
    if (decoded.held) {
        // Its book decodes it if something reads it before a newer one comes.
        logAndContinue(log(), "onIncrementalBook", [&] {
            if (auto book = refilledBook(std::string(decoded.held->id())))
                book->update(decoded.held, decoded.seq);
        });
        return true;
    }
    if (!decoded.message)
        return false;
    if (decoded.serviceState) {
        if (const auto* up = decoded.as<messages::Connect>()) {
            logAndContinue(log(), "onServiceConnect", [&] { onServiceConnect(*up, decoded.seq); });
            return true;
        }
        if (const auto* down = decoded.as<messages::Disconnect>()) {
            logAndContinue(log(), "onServiceDisconnect", [&] { onServiceDisconnect(*down, decoded.seq); });
            return true;
        }
    }
    const auto* type = decoded.message->GetDescriptor();
    // The bulk of the traffic: the book keeps a message of its own without a copy. One on a
    // batch's arena is kept as it is by a shown book, which builds its rows from it within a
    // display frame and lets it go; a book nobody shows keeps its refill until read, so it
    // takes a copy (only when fresh) and holds no batch's memory, unless the refill came on an
    // arena of its own.
    if (type == messages::IncrementalBook::descriptor()) {
        logAndContinue(log(), "onIncrementalBook", [&] {
            const auto& m = static_cast<const messages::IncrementalBook&>(*decoded.message);
            auto book = refilledBook(m.id());
            if (!book)
                return;
            if (m.GetArena() != nullptr && !decoded.alone && !book->isShown())
                book->update(m, decoded.seq);
            else
                book->update(std::shared_ptr<const messages::IncrementalBook>(decoded.message, &m), decoded.seq,
                             decoded.alone);
        });
        return true;
    }
    // A statistic alone on its arena is kept by its model as it is.
    if (type == messages::Statistic::descriptor() && decoded.alone) {
        logAndContinue(log(), "onStatistic", [&] {
            const auto& m = static_cast<const messages::Statistic&>(*decoded.message);
            applyStatistic(m, decoded.seq, std::shared_ptr<const messages::Statistic>(decoded.message, &m));
        });
        return true;
    }
    for (const auto& e : table()) {
        if (e.type != type)
            continue;
        logAndContinue(log(), e.handler, [&] { e.fn(*decoded.message, decoded.seq); });
        return true;
    }
    logAndContinue(log(), "dispatch", [&] {
        BLOG_DEBUG(log(), "mensaje sin caso en el actor cliente: {}", decoded.message->GetTypeName());
    });
    return false;
}

namespace {

// What the messages of one batch look up once. A step of the market brings an instrument's
// book, trade and statistic together, so the book the last trade or statistic went to is the
// next one's more often than not; the dollar's symbol is read once per batch, not per statistic.
// Per thread: a batch runs on one.
struct BatchMemo {
    bool on = false;
    bool looked = false;
    std::string symbol;
    int source = 0;
    int settl = 0;
    int type = 0;
    std::shared_ptr<BookVO> book;
    std::string dolar;
};

thread_local BatchMemo tMemo;

// On for the batch being dispatched on this thread; what it holds goes with it.
struct BatchScope {
    BatchScope() {
        const auto dolar = dolarSymbol();
        tMemo.dolar = dolar ? dolar->toStdString() : std::string();
        tMemo.looked = false;
        tMemo.on = true;
    }
    ~BatchScope() {
        tMemo.on = false;
        tMemo.looked = false;
        tMemo.book.reset();
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
};

// The book of a trade's or a statistic's instrument (null when none is subscribed).
template <typename M>
std::shared_ptr<BookVO> bookOf(const M& m) {
    BatchMemo& memo = tMemo;
    if (memo.on && memo.looked && memo.source == m.securityexchange() && memo.settl == m.settltype() &&
        memo.type == m.securitytype() && memo.symbol == m.symbol())
        return memo.book;
    auto book = MarketModel::instance().book(TopicGenerator::getTopicMKD(m));
    if (memo.on) {
        memo.looked = false;  // stays off if the copy below throws
        memo.symbol = m.symbol();
        memo.source = m.securityexchange();
        memo.settl = m.settltype();
        memo.type = m.securitytype();
        memo.book = book;
        memo.looked = true;
    }
    return book;
}

// Whether a statistic is the dollar's quote.
bool isDolar(const messages::Statistic& m) {
    if (tMemo.on)
        return !tMemo.dolar.empty() && m.symbol() == tMemo.dolar;
    const auto dolar = dolarSymbol();
    return dolar && !dolar->isEmpty() && m.symbol() == dolar->toStdString();
}

// One add per batch, not per message: the two client actors share these lines, and nothing else
// does.
OwnLine<std::atomic<std::uint64_t>> gBatchedMessages{};
OwnLine<std::atomic<std::uint64_t>> gOvertaken{};
std::atomic<ClientActor::BatchProbe> gProbe{nullptr};

// Marks each refill of the batch that a newer one of the same book (by arrival number) follows.
std::vector<bool> overtakenRefills(const std::vector<DecodedMessage>& batch) {
    std::vector<bool> overtaken(batch.size(), false);
    std::unordered_map<std::string_view, std::size_t> newest;
    newest.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        std::string_view id;
        if (batch[i].held)
            id = batch[i].held->id();
        else if (const auto* book = batch[i].as<messages::IncrementalBook>())
            id = book->id();
        else
            continue;
        auto [it, added] = newest.try_emplace(id, i);
        if (added)
            continue;
        if (batch[i].seq > batch[it->second].seq) {
            overtaken[it->second] = true;
            it->second = i;
        } else {
            overtaken[i] = true;
        }
    }
    return overtaken;
}

}  // namespace

void ClientActor::dispatchBatch(const std::vector<DecodedMessage>& batch) noexcept { dispatchMarked(batch, nullptr); }

void ClientActor::dispatchBatch(const DecodedBatch& batch) noexcept {
    dispatchMarked(batch.messages, batch.marks.get());
}

void ClientActor::dispatchMarked(const std::vector<DecodedMessage>& batch, SupersedeMarks* marks) noexcept {
    std::optional<BatchScope> scope;
    logAndContinue(log(), "dispatchBatch", [&] { scope.emplace(); });
    std::vector<bool> overtaken;
    if (batch.size() > 1) {
        try {
            overtaken = overtakenRefills(batch);
        } catch (const std::exception& e) {
            // Without the marks every refill goes to its book, which keeps the newest anyway.
            overtaken.clear();
            logAndContinue(log(), "dispatchBatch",
                           [&] { BLOG_WARN(log(), "lote sin descarte de libros: {}", e.what()); });
        }
    }
    std::uint64_t skipped = 0;
    // Overtaken since it was decoded: a newer one of its key was read meanwhile.
    std::uint64_t late = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (!overtaken.empty() && overtaken[i])
            ++skipped;
        else if (marks != nullptr && marks->overtaken(batch[i].mark, batch[i].seq))
            ++late;
        else
            dispatch(batch[i]);
    }
    gBatchedMessages.value.fetch_add(batch.size(), std::memory_order_relaxed);
    if (skipped + late > 0)
        gOvertaken.value.fetch_add(skipped + late, std::memory_order_relaxed);
    if (late > 0)
        marks->countSkippedUnapplied(late);
    if (const auto probe = gProbe.load(std::memory_order_acquire))
        probe(batch);
}

void ClientActor::setBatchProbe(BatchProbe probe) { gProbe.store(probe, std::memory_order_release); }

std::uint64_t ClientActor::batchedMessages() { return gBatchedMessages.value.load(std::memory_order_relaxed); }
std::uint64_t ClientActor::overtakenInBatches() { return gOvertaken.value.load(std::memory_order_relaxed); }

// ---- watch lists, pre-typed orders, book layouts ----

namespace {

// A kind the terminal keeps a bounded number of: what goes beyond is refused with one notice
// until one is admitted again, and one log line a burst.
struct Bound {
    BurstLog log;
    std::atomic<bool> told{false};

    void refused(const QString& title, const QString& notice, const std::string& what) {
        log.note([&] { return LogText::escaped(what); });
        if (!told.exchange(true, std::memory_order_acq_rel))
            Notifier::INSTANCE().notifyWarning(title, notice);
    }
    void admitted() { told.store(false, std::memory_order_release); }
};

Bound& listsBound() {
    static Bound bound{
        {ClientActor::kLoggerName, spdlog::level::warn, "Listas de seguimiento más allá del tope, descartadas"}};
    return bound;
}

Bound& basketsBound() {
    static Bound bound{{ClientActor::kLoggerName, spdlog::level::warn, "Baskets más allá del tope, descartados"}};
    return bound;
}

}  // namespace

void ClientActor::onPortfolioResponse(const messages::PortfolioResponse& m, std::uint64_t seq) {
    auto& market = MarketModel::instance();
    if (!market.admitsPortfolioResponse(m)) {
        listsBound().refused(QStringLiteral("Listas de seguimiento"),
                             QStringLiteral("El servidor envió más de %1 listas; las demás no se muestran.")
                                 .arg(MarketModel::kWatchListsKept),
                             "lista " + m.nameportfolio());
        return;
    }
    const auto kept = static_cast<int>(MarketModel::kWatchListsKept);
    if (m.statusportfolio() == messages::SNAPSHOT_PORTFOLIO && m.postfolio_size() > kept) {
        // Only the lists admitted are shown, so that each can be changed later.
        messages::PortfolioResponse first = m;
        first.mutable_postfolio()->DeleteSubrange(kept, first.postfolio_size() - kept);
        listsBound().refused(QStringLiteral("Listas de seguimiento"),
                             QStringLiteral("El servidor envió más de %1 listas; las demás no se muestran.")
                                 .arg(MarketModel::kWatchListsKept),
                             "lista " + m.postfolio(kept).nameportfolio());
        market.applyPortfolioResponse(seq, first);
        return;
    }
    if (market.listRoom())
        listsBound().admitted();
    market.applyPortfolioResponse(seq, m);
}

void ClientActor::onPreselectResponse(const messages::PreselectResponse& m, std::uint64_t seq) {
    orders().applyPreselect(std::vector<messages::Order>(m.orders().begin(), m.orders().end()), seq);
}

void ClientActor::onMultibook(const messages::Multibook& m, std::uint64_t seq) {
    MarketModel::instance().setMultibook(m, seq);
}

// ---- account data ----

namespace {

BurstLog& foreignAccountLog() {
    static BurstLog burst(ClientActor::kLoggerName, spdlog::level::warn,
                          "Datos de cuentas ajenas al usuario, descartados");
    return burst;
}

// Account data of an account that no record of the user names is refused, as its reports are;
// before the first record nothing is known to refuse.
bool ownAccount(const std::string& account, const char* kind) {
    if (users().knowsAccount(account, linkNumber()).value_or(true))
        return true;
    foreignAccountLog().note([&] { return fmt::format("{} de la cuenta {}", kind, LogText::escaped(account)); });
    return false;
}

}  // namespace

void ClientActor::onSnapshotPositionHistory(const messages::SnapshotPositionHistory& m, std::uint64_t seq) {
    if (ownAccount(m.id(), "custodia"))
        accounts().applyCustody(m, seq);
}

void ClientActor::onPositionSnappshot(const messages::SnapshotPositions& m, std::uint64_t seq) {
    if (ownAccount(m.id(), "posiciones"))
        accounts().applyPositions(m, seq);
}

void ClientActor::onPatrimonio(const messages::Patrimonio& m, std::uint64_t seq) {
    if (ownAccount(m.cuenta(), "patrimonio"))
        accounts().applyPatrimonio(m, seq);
}

void ClientActor::onBalance(const messages::Balance& m, std::uint64_t seq) {
    if (ownAccount(m.cuenta(), "saldo"))
        accounts().applyBalance(m, seq);
}

void ClientActor::onSnapshotSimultaneas(const messages::SnapshotSimultaneas& m, std::uint64_t seq) {
    if (ownAccount(m.account(), "simultáneas"))
        accounts().applySimultaneas(m, seq);
}

void ClientActor::onSnapshotPrestamos(const messages::SnapshotPrestamos& m, std::uint64_t seq) {
    if (ownAccount(m.account(), "préstamos"))
        accounts().applyPrestamos(m, seq);
}

// ---- notifications and news ----

void ClientActor::onNotification(const messages::Notification& m, std::uint64_t) {
    logAndContinue(log(), "PasswordChange", [&] { PasswordChange::onNotification(m); });
    // The user directory's refusal: the screen that asked says it, not only the toast.
    if (m.title() == "Usuarios")
        users().applyUsersRefused(m.message());
    auto& notifier = Notifier::INSTANCE();
    switch (m.level()) {
    case messages::SUCCESS:
    case messages::INFO:
        notifier.notifyInfo(shown(m.title()), shown(m.message()));
        break;
    case messages::FATAL:
    case messages::ERROR:
        notifier.notifyError(shown(m.title()), shown(m.message()));
        break;
    default:
        notifier.notifyWarning(shown(m.title()), shown(m.message()));
        break;
    }
}

void ClientActor::onNotificationResponse(const messages::NotificationResponse& m, std::uint64_t) {
    users().applyConsole(std::vector<messages::Notification>(m.notificationlist().begin(), m.notificationlist().end()));
}

void ClientActor::onNews(const messages::News& m, std::uint64_t seq) {
    // Kept for the news window whatever the pop-up switch says; only the pop-up depends on it.
    users().applyNews(seq, {m});
    // The notifier coalesces a burst before the UI thread and follows the pop-up switch there.
    Notifier::INSTANCE().notifyInfo(QStringLiteral("Noticias"),
                                    shown(m.lineoftext()) + QChar(u'\n') + shown(m.texto()));
}

void ClientActor::onSnapshotNews(const messages::SnapshotNews& m, std::uint64_t seq) {
    users().applyNews(seq, std::vector<messages::News>(m.news().begin(), m.news().end()));
    // The protocol marks no end of a session's replay of the orders; the server sends its
    // news snapshot once a session, after the replay's last page.
    orders().applyReplayEnd(seq, linkNumber());
}

// ---- connection ----

namespace {
// Made on first use: it is set while static objects are still being made.
struct AnswerSlot {
    std::mutex mutex;
    ClientActor::Answer answer;
};
AnswerSlot& answerSlot() {
    static AnswerSlot* slot = new AnswerSlot();
    return *slot;
}
}  // namespace

void ClientActor::setSession(SessionSettings& s) { session().hand(s); }

void ClientActor::setConnectAnswer(Answer answer) {
    std::lock_guard lock(answerSlot().mutex);
    answerSlot().answer = std::move(answer);
}

ClientActor::Answer ClientActor::connectAnswer() {
    std::lock_guard lock(answerSlot().mutex);
    return answerSlot().answer;
}

void ClientActor::onConnect(const messages::Connect& m, std::uint64_t seq) {
    // The server's answer opens the session: what it sends next is admitted against the record
    // it sends, not one an earlier session left.
    users().applySessionBoundary(seq);
    users().services().applyConnectionOpened(m.component(), seq);
    // The answer is the server's own message with this session's user name: the server may
    // rely on any field it sent, unknown ones included. Logged texts of it are redacted.
    const messages::Connect reply = answerTo(m);
    // Whatever this link is asked for from now on is asked afresh.
    MarketModel::instance().linkOpened();
    logAndContinue(log(), "onConnect", [&] {
        const Answer answer = connectAnswer();
        if (!answer || !answer(reply))
            BLOG_WARN(log(), "onConnect: la respuesta al Connect no salió");
    });
    users().applyConnected(true);
    addConnectRow(m);
    Notifier::INSTANCE().notifyInfo(QStringLiteral("Service"), QStringLiteral("Service Connected"));
}

void ClientActor::onDisconnect(const messages::Disconnect& m, std::uint64_t seq) {
    // The link's own Disconnect: the session ends with it.
    accounts().applyLinkDropped();
    orders().applyLinkDropped();
    users().applyConnected(false, seq);
    users().applySessionBoundary(seq);
    users().services().applyLinkDropped(seq);
    addDisconnectRow(m);
}

void ClientActor::onServiceConnect(const messages::Connect& m, std::uint64_t seq) {
    ServiceStates& states = users().services();
    if (!states.applyState(m.component(), true, seq))
        return;
    addConnectRow(m);
    // Answered as the session's opening Connect is, with this session's user name, but on the
    // UI thread's next turn and only if the service is still up then: of a burst of a service
    // going down and up again, one answer goes out per turn, for its newest Connect.
    const messages::Connect reply = answerTo(m);
    if (!states.keepAnswer(reply, seq))
        return;
    UiThread::post(&states, [&states] {
        logAndContinue(log(), "onServiceConnect", [&] {
            const Answer answer = connectAnswer();
            for (const auto& connect : states.takeAnswers())
                if (!answer || !answer(connect))
                    BLOG_WARN(log(), "onServiceConnect: la respuesta al Connect no salió");
        });
    });
}

void ClientActor::onServiceDisconnect(const messages::Disconnect& m, std::uint64_t seq) {
    // One service is down on the connection kept: the session and its reports go on.
    if (users().services().applyState(m.component(), false, seq))
        addDisconnectRow(m);
}

messages::Connect ClientActor::answerTo(const messages::Connect& m) {
    messages::Connect reply = m;
    const SessionSettings* handed = session().get();
    const auto username = handed ? handed->username() : std::nullopt;
    reply.set_username(username.value_or(text(m.username())).toStdString());
    return reply;
}

void ClientActor::addConnectRow(const messages::Connect& m) {
    messages::Notification row;
    row.set_title("Services Connection");
    row.set_comments(m.text());
    row.set_component(m.component());
    row.set_typestate(messages::CONNECTION);
    row.set_level(messages::INFO);
    *row.mutable_time() = TimeGenerator::getTimeProto();
    addConsoleRow(std::move(row));
}

void ClientActor::addDisconnectRow(const messages::Disconnect& m) {
    messages::Notification row;
    row.set_title("Error Services");
    row.set_comments(m.text());
    row.set_component(m.component());
    row.set_typestate(messages::DISCONNECTION);
    row.set_level(messages::FATAL);
    *row.mutable_time() = TimeGenerator::getTimeProto();
    addConsoleRow(std::move(row));
}

void ClientActor::onPing(const messages::Ping&, std::uint64_t) {}
void ClientActor::onPong(const messages::Pong&, std::uint64_t) {}

// ---- market data ----

void ClientActor::onSnappshot(const messages::Snapshot& m, std::uint64_t seq) {
    const std::string key = TopicGenerator::getTopicMKD(m);
    auto book = MarketModel::instance().book(key);
    if (!book) {
        BLOG_ERROR(log(), "llega informacion que no tengo onSnappshot {} ", LogText::escaped(key));
        return;
    }
    book->update(m, seq);
}

void ClientActor::onIncrementalBook(const messages::IncrementalBook& m, std::uint64_t seq) {
    // The book hands its refill to the UI thread and skips it when a newer one is shown.
    if (auto book = refilledBook(m.id()))
        book->update(m, seq);
}

void ClientActor::onStatistic(const messages::Statistic& m, std::uint64_t seq) { applyStatistic(m, seq, nullptr); }

void ClientActor::applyStatistic(const messages::Statistic& m, std::uint64_t seq,
                                 std::shared_ptr<const messages::Statistic> kept) {
    auto& market = MarketModel::instance();
    std::shared_ptr<BookVO> book;
    if (isDolar(m)) {
        // Kept before its book is looked up, and the book looked up afresh: a book made meanwhile
        // either is found here or starts from the kept quote (subscribeDolar).
        if (!kept)
            kept = std::make_shared<const messages::Statistic>(m);
        market.keepDollarStatistic(kept, seq);
        market.applyDollarQuote(m, seq);
        book = market.book(TopicGenerator::getTopicMKD(m));
    } else {
        book = bookOf(m);
    }
    if (!book)
        return;
    if (kept)
        book->updateStatistic(std::move(kept), seq);
    else
        book->updateStatistic(m, seq);
    if (m.has_ohlcv())
        book->candles().apply(m.ohlcv(), seq);
}

void ClientActor::onTrade(const messages::Trade& m, std::uint64_t seq) {
    if (auto book = bookOf(m))
        book->addtrade(m, seq);
}

void ClientActor::onTradeGeneral(const messages::TradeGeneral& m, std::uint64_t seq) {
    if (!MarketModel::instance().takeTradeGeneralId(m.idgenerico(), seq))
        return;
    MarketModel::instance().applyTradeGenerales(seq, {m}, true);
}

void ClientActor::onSnapshotTradeGeneral(const messages::SnapshotTradeGeneral& m, std::uint64_t seq) {
    MarketModel::instance().applyTradeGenerales(
        seq, std::vector<messages::TradeGeneral>(m.trades().begin(), m.trades().end()), false);
}

void ClientActor::onmkdReject(const messages::Rejected& m, std::uint64_t) {
    Notifier::INSTANCE().notifyError(QStringLiteral("Rechazo MKD"), shown(m.text()));
}

void ClientActor::onSecurityList(const messages::SecurityList& m, std::uint64_t seq) {
    subscribeDolar();
    for (const auto& security : m.listsecurities())
        MarketModel::instance().putSecurity(security, seq);
}

void ClientActor::onBolsaStats(const messages::BolsaStats& m, std::uint64_t seq) {
    MarketModel::instance().setStats(m, seq);
}

// ---- orders, executions, baskets ----

void ClientActor::onOrder(const messages::Order& m, std::uint64_t seq) {
    // A report dropped as never shown plays no sound either.
    if (!orders().applyOrder(m, seq, linkNumber()))
        return;
    switch (m.exectype()) {
    case messages::EXEC_NEW:
        play(Sound::New);
        break;
    case messages::EXEC_TRADE:
        play(Sound::Trade);
        break;
    case messages::EXEC_REJECTED:
        play(Sound::Rejected);
        // An account the user no longer holds (or never did) is said in a notice, not only in
        // the row's reason: the ticket may still have offered it.
        if (m.text().rfind(kAccountRefused, 0) == 0)
            Notifier::INSTANCE().notifyNotDone(
                QStringLiteral("Orden rechazada"),
                QStringLiteral("Orden %1 rechazada: %2")
                    .arg(shown(m.clordid().empty() ? m.id() : m.clordid()), shown(m.text())));
        break;
    default:
        break;
    }
}

void ClientActor::onCancelReject(const messages::OrderCancelReject& m, std::uint64_t) {
    Notifier::INSTANCE().notifyError(QStringLiteral("Rejected"), shown(m.text()));
}

void ClientActor::onBasketMessage(const messages::SnapshotBasket& m, std::uint64_t seq) {
    if (!orders().admitsBasket(m.basket().basketid())) {
        basketsBound().refused(QStringLiteral("Baskets"),
                               QStringLiteral("El servidor envió más de %1 baskets; los demás no se muestran.")
                                   .arg(OrdersModel::kBasketsKept),
                               "basket " + m.basket().basketid());
        return;
    }
    if (orders().basketRoom())
        basketsBound().admitted();
    // A snapshot without a basket reads as an empty one: it still gets its (untitled) tab.
    orders().applyBasket(m.basket(), seq, linkNumber());
}

// ---- users ----

void ClientActor::onUserList(const messages::UserList& m, std::uint64_t seq) {
    logAndContinue(log(), "PasswordChange", [&] { PasswordChange::onAnswer(m); });
    users().applyUserList(m, seq);
}

void ClientActor::onUser(const messages::User& m, std::uint64_t seq) {
    followUserRecords();
    // Each step on its own: a failing one does not keep the others from running.
    logAndContinue(log(), "enviasubscripcionAll", [] { MarketModel::instance().enviasubscripcionAll(); });
    logAndContinue(log(), "subscribeDolar", [] { subscribeDolar(); });
    users().applyUser(m, seq, linkNumber());
}
