/*
 * Keeps the user record, known accounts, console rows, news, user list and day/night choice of a
 * session. The apply methods may be called from any thread: they hand their data to the UI thread,
 * where it is stored under mutex_ and then announced by signals. Records, console rows, news and
 * lists first gather in waiting stores, so that a burst costs few UI tasks. Arrival numbers (seq)
 * settle which of two messages is newer, and link numbers (session) keep an earlier link's data
 * from passing for a later one's; zero means unnumbered in both.
 */
#include "blotter/model/UserModel.h"

#include "blotter/base/ShownText.h"
#include "blotter/model/ArrivalOrder.h"
#include "blotter/base/UiThread.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QSettings>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.UserModel");
    return logger;
}

}  // namespace

// Built once, by whichever thread asks first, and never deleted, so it stays usable while other
// statics are destroyed at exit.
UserModel& UserModel::instance() {
    static UserModel* model = [] {
        auto* m = new UserModel();
        // Ties this model to the process-wide flags; a model constructed directly, as in
        // SessionState, does not get this wiring.
        m->admin_ = &adminFlag();
        m->light_ = &lightFlag();
        // Queued calls run on the thread their context object belongs to. Without the move, tasks
        // posted to a model first asked for on a network thread would wait on that thread instead
        // of the UI's.
        UiThread::adopt(m);
        return m;
    }();
    return *model;
}

UserModel::UserModel() = default;

// Apart from instance(), so the flag can be reached without creating the model.
std::atomic<bool>& UserModel::adminFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}
std::atomic<bool>& UserModel::lightFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

// ---- any thread ----

void UserModel::applyUser(const messages::User& user, std::uint64_t seq, std::uint64_t session) {
    // Done on the calling thread, before the hand-over, so that knowsAccount already answers for
    // these accounts while the record still waits for the UI thread.
    addKnownAccounts(user, session);
    bool post = false;
    {
        // Of a burst only the newest record by arrival waits, for one UI task.
        auto& p = pendingUser_;
        std::lock_guard lock(p.mutex);
        // With 7 waiting, a record numbered 5 is left out, while 7, 9 or an unnumbered one takes
        // its place.
        if (!p.record || seq == 0 || seq >= p.seq) {
            p.record = user;
            p.seq = seq;
            p.session = session;
        }
        // Only the caller that finds the flag unset posts; later ones rely on the task already on
        // its way.
        post = !std::exchange(p.posted, true);
    }
    if (post)
        UiThread::post(this, [this] { logAndContinue(log(), "applyUser", [&] { drainUser(); }); });
}
void UserModel::drainUser() {
    std::optional<messages::User> record;
    std::uint64_t seq = 0;
    std::uint64_t session = 0;
    {
        auto& p = pendingUser_;
        std::lock_guard lock(p.mutex);
        record.swap(p.record);
        seq = p.seq;
        session = p.session;
        // Cleared under the same lock that empties the store: a record arriving from here on posts
        // a new task and cannot be stranded.
        p.posted = false;
    }
    // The store compares only waiting records; userSeq_ compares this one with those handled
    // before it. An empty drain takes no number.
    if (record && userSeq_.take(seq))
        setUser(*record, seq, session);
}
void UserModel::applySessionBoundary(std::uint64_t seq) {
    if (seq == 0)
        return;
    {
        // The screening off the UI thread lets everything through until the session's record
        // is handed in: the UI thread holds it for that record.
        std::lock_guard lock(mutex_);
        knownAccounts_.reset();
    }
    // Unlike the accounts above, the boundary moves in a queued task, so it takes its turn behind
    // records already posted.
    UiThread::post(this, [this, seq] {
        std::lock_guard lock(mutex_);
        // Never moves back: after boundary 40, a late 35 leaves it at 40.
        sessionSince_ = std::max(sessionSince_, seq);
    });
}
void UserModel::applyConnected(bool connected, std::uint64_t seq) {
    UiThread::post(this, [this, connected, seq] {
        logAndContinue(log(), "applyConnected", [&] {
            // Noted before setConnected emits, so that a slot called by the signal already finds
            // the drop's number. An unnumbered drop leaves the last one standing.
            if (!connected && seq != 0)
                dropArrival_ = seq;
            setConnected(connected);
        });
    });
}
void UserModel::applyConsole(std::vector<messages::Notification> rows) {
    bool post = false;
    // The push stands on the right of an or-assignment, which does not short-circuit, so each row
    // is stored even once a task is known to be needed.
    for (auto& row : rows)
        post |= pendingConsole_.push(std::move(row));
    if (post)
        UiThread::post(this, [this] { logAndContinue(log(), "applyConsole", [&] { drainConsole(); }); });
}
void UserModel::applyNews(std::uint64_t seq, std::vector<messages::News> news) {
    bool post = false;
    {
        auto& p = pendingNews_;
        std::lock_guard lock(p.mutex);
        for (auto& item : news) {
            std::string identity = newsIdentity(item);
            // The running count keeps items of one message in their order and makes every key
            // unique, even among unnumbered messages.
            const std::pair<std::uint64_t, std::uint64_t> key{seq, p.pushed++};
            // With a copy from message 8 waiting, one from 5 replaces it and one from 9 is
            // dropped. Both maps change together, because each leads to the other.
            if (const auto known = p.byIdentity.find(identity); known != p.byIdentity.end()) {
                // As addNews: only a copy that arrived earlier takes the waiting one's place.
                if (seq == 0 || known->second.first == 0 || seq >= known->second.first)
                    continue;
                p.items.erase(known->second);
                known->second = key;
            } else {
                p.byIdentity.emplace(identity, key);
            }
            p.items.emplace(key, std::make_pair(std::move(identity), std::move(item)));
            // Lowest key goes first, which may be the item just added if its message is the
            // oldest. The identity is erased before the item, since the item holds the string used
            // to find it.
            if (p.items.size() > kNewsKept) {
                p.byIdentity.erase(p.items.begin()->second.first);
                p.items.erase(p.items.begin());
                ++p.leftOut;
            }
        }
        post = !p.items.empty() && !std::exchange(p.posted, true);
    }
    if (post)
        UiThread::post(this, [this] { logAndContinue(log(), "applyNews", [&] { drainNews(); }); });
}

void UserModel::drainConsole() {
    auto [taken, leftOut] = pendingConsole_.take();
    std::vector<messages::Notification> rows;
    rows.reserve(taken.size() + 1);
    for (auto& row : taken)
        rows.push_back(std::move(row));
    // The count last, so that it stays among the newest kept.
    if (leftOut > 0) {
        // Both figures reckon with the count row taking one place itself: with 5 left out and 100
        // taken, the log says 99 are listed and the row tells of 6 more.
        BLOG_WARN(log(), "{} filas de consola de una ráfaga no se listan; se listan las {} últimas", leftOut,
                  rows.size() - 1);
        messages::Notification counted;
        counted.set_title(kLeftOutTitle);
        counted.set_comments("Llegaron " + std::to_string(leftOut + 1) + " filas más de las que se muestran.");
        counted.set_level(messages::WARN);
        *counted.mutable_time() = TimeGenerator::getTimeProto();
        rows.push_back(std::move(counted));
    }
    if (!rows.empty())
        appendConsole(rows);
}

void UserModel::drainNews() {
    decltype(pendingNews_.items) taken;
    std::uint64_t leftOut = 0;
    {
        auto& p = pendingNews_;
        std::lock_guard lock(p.mutex);
        // Taken out in one swap, so that threads calling applyNews are not held up while the items
        // are listed and announced. Copies arriving after this are recognised by addNews instead.
        taken.swap(p.items);
        p.byIdentity.clear();
        leftOut = std::exchange(p.leftOut, 0);
        p.posted = false;
    }
    if (leftOut > 0)
        BLOG_WARN(log(), "{} noticias de una ráfaga no se listan; se listan las {} últimas", leftOut, taken.size());
    // By arrival, each message's items together, as they came.
    std::vector<messages::News> batch;
    for (auto it = taken.begin(); it != taken.end();) {
        const std::uint64_t seq = it->first.first;
        batch.push_back(std::move(it->second.second));
        ++it;
        // The iterator already stands on the next item, so a batch closes at the end or when the
        // number changes. Keys (5,0), (5,3), (6,1) give two appendNews calls, the first with two
        // items.
        if (it == taken.end() || it->first.first != seq) {
            appendNews(seq, batch);
            batch.clear();
        }
    }
}

// Locks are taken one after another, never together, so under load the sum is an estimate and not
// a snapshot of one moment.
std::size_t UserModel::pendingForUi() const {
    std::size_t news = 0;
    {
        std::lock_guard lock(pendingNews_.mutex);
        news = pendingNews_.items.size();
    }
    std::size_t user = 0;
    {
        std::lock_guard lock(pendingUser_.mutex);
        user = pendingUser_.record ? 1 : 0;
    }
    std::size_t lists = 0;
    {
        std::lock_guard lock(pendingLists_.mutex);
        lists = pendingLists_.lists.size();
    }
    return pendingConsole_.size() + news + pendingUsersRefused_.size() + user + lists;
}
namespace {

// Answers whose newest list says all that a run of them made.
bool foldsWithItsKind(messages::StatusUser status) {
    return status == messages::UPDATE_USER || status == messages::SNAPSHOT_USER;
}

}  // namespace

void UserModel::applyUserList(const messages::UserList& list, std::uint64_t seq) {
    auto& p = pendingLists_;
    std::unique_lock lock(p.mutex);
    // Answers add up even when the list itself is older and not taken, so that the signal later
    // reports how many there were.
    const auto take = [](WaitingList& into, const messages::UserList& newer, std::uint64_t newerSeq, int answers) {
        into.answers += answers;
        if (newerSeq == 0 || newerSeq >= into.seq) {
            into.list = newer;
            into.seq = newerSeq;
        }
    };
    // Only the last waiting list is a candidate: folding into an earlier one would carry this
    // answer past those of another kind between them.
    if (!p.lists.empty() && foldsWithItsKind(list.statususer()) &&
        p.lists.back().list.statususer() == list.statususer())
        take(p.lists.back(), list, seq, 1);
    else
        p.lists.push_back({list, seq, 1});
    if (p.lists.size() > kListsWaiting) {
        // A flood of answers that do not fold: the two oldest become one, the newer's.
        WaitingList oldest = std::move(p.lists.front());
        p.lists.pop_front();
        const int answers = oldest.answers;
        WaitingList& next = p.lists.front();
        // With number 9 for 2 answers ahead of number 7 for 1 answer, one entry remains: the list
        // of 9, standing for 3 answers.
        if (oldest.seq > next.seq) {
            next.list = std::move(oldest.list);
            next.seq = oldest.seq;
        }
        next.answers += answers;
        // Warns at the first fold only; drainLists resets the count once nothing waits.
        if (p.folded++ == 0)
            BLOG_WARN(log(), "Ráfaga de listas de usuarios: se juntan las más antiguas");
    }
    if (std::exchange(p.posted, true))
        return;
    // Released before posting: with no application, post runs drainLists at once, and that takes
    // this same mutex.
    lock.unlock();
    UiThread::post(this, [this] { drainLists(); });
}

void UserModel::drainLists() {
    std::vector<WaitingList> taken;
    {
        std::lock_guard lock(pendingLists_.mutex);
        auto& lists = pendingLists_.lists;
        // A bounded share per turn, so that a long queue does not keep the UI thread from its
        // other events.
        const std::size_t n = std::min(lists.size(), kListsPerTurn);
        taken.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            taken.push_back(std::move(lists.front()));
            lists.pop_front();
        }
        // While lists remain the flag stays set, and arrivals join the queue without posting a
        // task of their own.
        if (lists.empty()) {
            pendingLists_.posted = false;
            pendingLists_.folded = 0;
        }
    }
    // Runs with the mutex free, since the slots called by setUserList may take long. Exceptions
    // are caught per list, so one that fails does not cost the others.
    for (const auto& w : taken)
        if (userListSeq_.take(w.seq))
            logAndContinue(log(), "applyUserList", [&] { setUserList(w.list, w.answers); });
    std::lock_guard lock(pendingLists_.mutex);
    if (pendingLists_.posted)
        UiThread::post(this, [this] { drainLists(); });
}

void UserModel::applyUsersRefused(const std::string& reason) {
    if (!pendingUsersRefused_.push(reason))
        return;
    UiThread::post(this, [this] {
        // However many refusals have gathered, one signal goes out, with the last reason.
        auto taken = pendingUsersRefused_.take();
        if (!taken.items.empty())
            emit usersRefused(ShownText::of(taken.items.back()));
    });
}

// ---- UI thread ----

void UserModel::setUser(const messages::User& user, std::uint64_t seq, std::uint64_t session) {
    {
        // An earlier link's record handed in after a later link's belongs to a session that ended.
        std::lock_guard lock(mutex_);
        // After a record from link 4, one from link 3 is dropped; the same link's next record
        // passes, and so does an unnumbered one.
        if (session != 0 && recordSession_ != 0 && session < recordSession_) {
            BLOG_INFO(log(), "Registro de un enlace anterior ({} < {}), descartado", session, recordSession_);
            return;
        }
    }
    keepUser(user);
    // keepUser has filed the accounts without a link number. This call brings the number, which
    // starts the list afresh if the link is newer than the one known.
    if (session != 0)
        addKnownAccounts(user, session);
    {
        std::lock_guard lock(mutex_);
        // Has to follow keepUser, which sets both numbers to zero.
        recordSeq_ = seq;
        recordSession_ = session;
    }
    const bool admin = user.isadmin();
    // Light is the default: any profile without this exact lower-case text counts as light, an
    // empty one included.
    const bool light = user.roles().perfil().find("avanzado") == std::string::npos;
    *admin_ = admin;
    *light_ = light;
    // The record and both flags are in place and mutex_ is released before the signals, so a slot
    // can call user() or hasSessionUser() and read the new state.
    emit adminChanged(admin);
    emit lightChanged(light);
    emit userChanged(user);
}
void UserModel::applySessionRefused(int httpStatus) {
    UiThread::post(this, [this, httpStatus] { emit sessionRefused(httpStatus); });
}

// linkSeen_ tells whether a link was ever up: a drop leaves it set.
void UserModel::setConnected(bool connected) {
    if (connected)
        linkSeen_ = true;
    connected_ = connected;
    emit connectionChanged(connected);
}
void UserModel::appendConsole(const std::vector<messages::Notification>& rows) {
    addConsoleNotifications(rows);
    // Sends the rows as they came, even if the limit has already pushed some of them out of the
    // kept list.
    emit consoleAppended(rows);
}
void UserModel::appendNews(std::uint64_t seq, const std::vector<messages::News>& news) {
    const auto [first, count] = addNews(seq, news);
    // Nothing is announced when each item was already known or fell at once to the limit.
    if (count > 0)
        emit newsAppended(first, count);
}
void UserModel::setUserList(const messages::UserList& list, int answers) {
    {
        std::lock_guard lock(mutex_);
        userList_ = list;
    }
    // The answers first: what they accepted is told against the list before it is shown.
    emit userListAnswered(list.statususer(), answers);
    emit userListChanged(list);
}

// ---- the day/night switch ----

void UserModel::init() {
    std::call_once(dayModeOnce_, [this] { dayMode_ = readDayModePreference(); });
}

bool UserModel::readDayModePreference() {
    // Only "true" in any letter case means day; a missing entry or any other text is night
    // (QVariant::toBool would take "yes" or "1" as true).
    const QSettings prefs;
    return prefs.value(QString::fromLatin1(kDayModeKey))
               .toString()
               .compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

bool UserModel::dayMode() {
    init();
    return dayMode_;
}

bool UserModel::setDayMode(bool day) {
    // Reads the stored choice before replacing it; otherwise a first dayMode() afterwards would
    // load the preference over the value set here.
    init();
    dayMode_ = day;
    QSettings prefs;
    prefs.setValue(QString::fromLatin1(kDayModeKey), day);
    // Writes at once, because status() can report a failed write only after it has been tried.
    prefs.sync();
    const bool kept = prefs.status() == QSettings::NoError;
    if (!kept)
        BLOG_WARN(log(), "No se pudo guardar el estilo en {}", prefs.fileName().toStdString());
    // The style changes for this run even if it could not be saved; the return value tells the
    // caller which it was.
    UiThread::run(this, [this, day] { logAndContinue(log(), "dayModeChanged", [&] { emit dayModeChanged(day); }); });
    return kept;
}

// ---- the state ----

std::optional<messages::User> UserModel::user() const {
    std::lock_guard lock(mutex_);
    return user_;
}
bool UserModel::hasUser() const {
    std::lock_guard lock(mutex_);
    return user_.has_value();
}
// With the boundary at 10, a record numbered 12 counts and one numbered 10 or 9 does not.
bool UserModel::hasSessionUser() const {
    std::lock_guard lock(mutex_);
    // A record the terminal set itself (number 0) knows no boundary but a change of user.
    return user_.has_value() && recordOfSession_ && (recordSeq_ == 0 || recordSeq_ > sessionSince_);
}
bool UserModel::laterSessionThanRecord(std::uint64_t session) const {
    std::lock_guard lock(mutex_);
    // An unnumbered record or message says nothing of its link.
    return session != 0 && recordSession_ != 0 && session > recordSession_;
}
std::uint64_t UserModel::sessionSince() const {
    std::lock_guard lock(mutex_);
    return sessionSince_;
}
// The record itself stays readable through user(); hasSessionUser() is false until keepUser stores
// the next one.
void UserModel::endSession() {
    std::lock_guard lock(mutex_);
    recordOfSession_ = false;
    knownAccounts_.reset();
}
bool UserModel::beginSessionOf(const std::string& username) {
    std::lock_guard lock(mutex_);
    // True only if an earlier session had a different name, so the first session reports false.
    // SessionModels forgets the orders and account data on true.
    const bool otherOwner = !sessionOwner_.empty() && sessionOwner_ != username;
    sessionOwner_ = username;
    const auto same = [](const std::string& a, const std::string& b) {
        // Names of different length are unequal, as both ends are given. The unsigned char
        // matters: tolower is undefined for negative values, which a plain char may yield for
        // accented letters.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
    };
    // A record of the same user is left as it is. This does not undo endSession: only keepUser
    // sets recordOfSession_ again.
    if (!user_ || same(user_->username(), username))
        return otherOwner;
    recordOfSession_ = false;
    knownAccounts_.reset();
    return otherOwner;
}
void UserModel::keepUser(const messages::User& user) {
    // Called before the lock below, because it locks mutex_ itself.
    addKnownAccounts(user, 0);
    std::lock_guard lock(mutex_);
    user_ = user;
    // Zero marks a record the terminal set itself; setUser puts in the real numbers afterwards.
    recordSeq_ = 0;
    recordSession_ = 0;
    recordOfSession_ = true;
}
void UserModel::addKnownAccounts(const messages::User& user, std::uint64_t session) {
    std::lock_guard lock(mutex_);
    // An earlier link's record handed in late names no account of the later link's user.
    if (session != 0 && session < knownSession_)
        return;
    // A later link's record starts the list afresh: the accounts before it may be another user's.
    const bool fresh = session != 0 && session > knownSession_;
    // With 4 known, a record of link 5 empties the list and one of link 4 adds to it. An
    // unnumbered record adds too, and never moves knownSession_.
    if (fresh)
        knownSession_ = session;
    // Kept in place: a burst of records, each naming one more account, costs one insertion each.
    if (fresh || !knownAccounts_)
        knownAccounts_.emplace();
    knownAccounts_->insert(user.account().begin(), user.account().end());
    knownAccounts_->insert(user.marginaccount().begin(), user.marginaccount().end());
    knownUsername_ = user.username();
}
std::optional<bool> UserModel::knowsAccount(const std::string& account, std::uint64_t session) const {
    std::lock_guard lock(mutex_);
    // No value means it cannot be told yet, which differs from false, an account not on the list.
    // With link 4 known, a question for link 5 gets no value until that link's record is in.
    if (!knownAccounts_ || (session != 0 && session > knownSession_))
        return std::nullopt;
    return knownAccounts_->count(account) != 0;
}
std::optional<std::string> UserModel::knownUsername(std::uint64_t session) const {
    std::lock_guard lock(mutex_);
    if (!knownAccounts_ || (session != 0 && session > knownSession_))
        return std::nullopt;
    return knownUsername_;
}
void UserModel::addConsoleNotifications(const std::vector<messages::Notification>& rows) {
    std::lock_guard lock(mutex_);
    console_.insert(console_.end(), rows.begin(), rows.end());
    // Drops from the front, the oldest rows, so one call with more rows than the limit keeps its
    // last ones.
    if (console_.size() > kConsoleKept)
        console_.erase(console_.begin(), console_.end() - static_cast<std::ptrdiff_t>(kConsoleKept));
}
std::vector<messages::Notification> UserModel::consoleNotifications() const {
    std::lock_guard lock(mutex_);
    return console_;
}
// Returns the index of the first new item and their number, both counted in the list as it stands
// after trimming.
std::pair<std::size_t, std::size_t> UserModel::addNews(std::uint64_t seq, const std::vector<messages::News>& news) {
    std::vector<messages::News> fresh;
    std::size_t added = 0;
    std::lock_guard lock(mutex_);
    for (const auto& item : news) {
        const std::string identity = newsIdentity(item);
        // Leaves the stored number alone when the identity is known, so it can be compared with
        // this copy's below.
        const auto [known, inserted] = newsIds_.try_emplace(identity, seq);
        if (inserted) {
            fresh.push_back(item);
            ++added;
            continue;
        }
        // The same item again: only a copy that arrived earlier takes the listed one's place.
        if (seq == 0 || known->second == 0 || seq >= known->second)
            continue;
        // Kept aside because the listed entry is found by its old number, which is overwritten
        // below.
        const std::uint64_t listed = known->second;
        const auto old = std::find_if(news_.begin(), news_.end(), [&](const auto& entry) {
            return entry.first == listed && newsIdentity(entry.second) == identity;
        });
        if (old != news_.end())
            news_.erase(old);
        known->second = seq;
        fresh.push_back(item);
    }
    std::size_t first = arrival::insert(news_, seq, fresh);
    if (news_.size() > kNewsKept) {
        // The oldest by arrival go, and with them what makes their copies known.
        const std::size_t gone = news_.size() - kNewsKept;
        for (std::size_t i = 0; i < gone; ++i) {
            const auto id = newsIds_.find(newsIdentity(news_[i].second));
            // The identity goes only if it still points at the entry being dropped. Once it is
            // gone, the same item arriving again counts as new.
            if (id != newsIds_.end() && id->second == news_[i].first)
                newsIds_.erase(id);
        }
        news_.erase(news_.begin(), news_.begin() + static_cast<std::ptrdiff_t>(gone));
        // Moves the range back by what was cut off the front; the checks keep the unsigned values
        // from wrapping. Three items at index 1 with two gone: the end is 1 + 3 - 2 = 2, first
        // becomes 0 and two remain. Two items at index 0 with two gone leave none.
        const std::size_t end = first + added > gone ? first + added - gone : 0;
        first = first > gone ? first - gone : 0;
        added = end - first;
    }
    return {first, added};
}
std::string UserModel::newsIdentity(const messages::News& news) {
    // The headline's length first, so no headline can pass for another plus a source.
    std::string key = std::to_string(news.lineoftext().size()) + ':' + news.lineoftext();
    key += '|' + std::to_string(static_cast<int>(news.securityexchange()));
    // Headline "Up", source 3 and time 10 s 5 ns give "2:Up|3|10.5". Without a time the last part
    // is missing, so an undated item differs from one dated at zero.
    if (news.has_t())
        key += '|' + std::to_string(news.t().seconds()) + '.' + std::to_string(news.t().nanos());
    return key;
}

std::vector<messages::News> UserModel::newsList() const {
    std::lock_guard lock(mutex_);
    return arrival::values(news_);
}
std::optional<messages::UserList> UserModel::userList() const {
    std::lock_guard lock(mutex_);
    return userList_;
}

void UserModel::resetForTests() {
    // Each lock below is held for its own block only, so no two are held together here.
    services_.resetForTests();
    {
        std::lock_guard lock(mutex_);
        user_.reset();
        recordSeq_ = 0;
        recordSession_ = 0;
        sessionSince_ = 0;
        recordOfSession_ = false;
        sessionOwner_.clear();
        knownAccounts_.reset();
        knownSession_ = 0;
        console_.clear();
        news_.clear();
        newsIds_.clear();
        userList_.reset();
    }
    pendingConsole_.clear();
    {
        std::lock_guard lock(pendingNews_.mutex);
        pendingNews_.items.clear();
        pendingNews_.byIdentity.clear();
        pendingNews_.leftOut = 0;
        pendingNews_.posted = false;
    }
    pendingUsersRefused_.clear();
    {
        std::lock_guard lock(pendingUser_.mutex);
        pendingUser_.record.reset();
        // A flag left set would keep the next applyUser from posting its task.
        pendingUser_.posted = false;
    }
    *admin_ = false;
    *light_ = false;
    connected_ = false;
    linkSeen_ = false;
    dropArrival_ = 0;
    // The number filters start anew, so that messages may be numbered from the beginning again.
    userSeq_ = {};
    userListSeq_ = {};
}
