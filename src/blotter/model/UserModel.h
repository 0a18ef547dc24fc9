#pragma once

#include "blotter/base/BurstQueue.h"
#include "blotter/model/ArrivalOrder.h"
#include "blotter/model/ServiceStates.h"

#include "blotter.pb.h"
#include "notification.pb.h"

#include <QtCore/QObject>

#include <atomic>
#include <deque>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The logged-in user as the server describes it (the record, its roles, the admin and compact
// flags), the day/night switch, the connection state, the console rows, the news and the user
// list of the administration window. Each session has its own, living on the UI thread;
// instance() is the terminal's current session's. The apply* operations may be called from any
// thread: the change is made on the UI thread and signalled there. The set*/append* operations
// are the same change for the UI thread.
//
// `session` numbers name the link (the client actor pool) a message came through, newer links
// higher; 0 names none (the terminal's own, or a caller that does not tell).
class UserModel : public QObject {
    Q_OBJECT
public:
    // The terminal's current session's; its record sets the process-wide flags below.
    static UserModel& instance();
    // A session's own user, apart from the terminal's current one (made on the UI thread).
    UserModel();

    // Preferences entry of the day style.
    static constexpr const char* kDayModeKey = "dayMode";
    // Console rows and news items kept at most, the newest: of a broker's burst what waits for
    // the UI thread is cut to them too (BurstQueue), the rest counted: in one console row, and
    // in the log.
    static constexpr std::size_t kConsoleKept = 2048;
    static constexpr std::size_t kNewsKept = 2048;
    // The title of the console row that counts what a burst left out.
    static constexpr const char* kLeftOutTitle = "Avisos";

    // ---- any thread ----
    // Each with its arrival number: an older record or list than the one applied is dropped.
    void applyUser(const messages::User& user, std::uint64_t seq = 0, std::uint64_t session = 0);
    // `seq`: a drop's arrival number (dropArrival), 0 when it has none.
    void applyConnected(bool connected, std::uint64_t seq = 0);
    // A session ended or began at this arrival number (a drop, the server's Connect): what
    // arrives after it is another session's, and a record that arrived before it is not that
    // session's own. The accounts known off the UI thread are forgotten at once.
    void applySessionBoundary(std::uint64_t seq);
    // The server refused the link's reconnection for the user (HTTP status): it is not retried.
    void applySessionRefused(int httpStatus);
    // Coalesced: one UI task takes what came meanwhile, the newest kConsoleKept / kNewsKept.
    void applyConsole(std::vector<messages::Notification> rows);
    void applyNews(std::uint64_t seq, std::vector<messages::News> news);
    // Coalesced: answers of one kind in a row (UPDATE_USER, SNAPSHOT_USER) fold into the newest
    // with their count, since the newest list shows what they all made; an ADD_USER or
    // REMOVE_USER answer stays its own, up to kListsWaiting waiting, past which the oldest fold
    // too. The UI thread takes kListsPerTurn a turn.
    void applyUserList(const messages::UserList& list, std::uint64_t seq = 0);
    static constexpr std::size_t kListsWaiting = 1024;
    static constexpr std::size_t kListsPerTurn = 64;
    // The server refused a change to the users (its user directory's warning). Of a burst the
    // newest reason is the one signalled, in one UI task.
    void applyUsersRefused(const std::string& reason);
    // What waits for the UI thread now (tests count it).
    std::size_t pendingForUi() const;

    // ---- UI thread: the change and its signals ----
    // Keeps the record; the admin flag follows it (a record without the right takes it away)
    // and the layout is compact unless the profile says "avanzado".
    // `seq`: the record's arrival number; 0: a record of the session now (the terminal's own).
    void setUser(const messages::User& user, std::uint64_t seq = 0, std::uint64_t session = 0);
    // A session of this user opens: a record of another user is not its own (user() keeps it
    // for the screens until the session's record comes). True when the orders and account
    // data kept so far are an earlier session's of another user: they are not this one's.
    bool beginSessionOf(const std::string& username);
    // The session's link was stopped (a refused session, the end of the program): the record
    // it left is no later session's own.
    void endSession();
    void setConnected(bool connected);
    void appendConsole(const std::vector<messages::Notification>& rows);
    void appendNews(std::uint64_t seq, const std::vector<messages::News>& news);
    // Emits userListAnswered with `answers`, then userListChanged.
    void setUserList(const messages::UserList& list, int answers = 1);

    // ---- the day/night switch (any thread; the signal on the UI thread) ----
    // Starts from the stored preference.
    bool dayMode();
    // Sets the switch, stores it in the preferences and emits dayModeChanged.
    // False when the settings file did not take it: the style holds for this run only.
    bool setDayMode(bool day);
    // The stored preference as the next start reads it.
    static bool readDayModePreference();
    // Reads the preference once; later calls do nothing.
    void init();

    // ---- the state (thread-safe; these emit nothing) ----
    std::optional<messages::User> user() const;
    // Whether a record is kept, without copying it (asked once per report).
    bool hasUser() const;
    // Whether the record kept is the current session's: none arrived before the session's
    // boundary, and it is of the user the session opened for. What reports are admitted against.
    bool hasSessionUser() const;
    // The arrival number of the last session boundary applied (UI thread); 0 before the first.
    std::uint64_t sessionSince() const;
    // Whether a message of this session came through a later link than the record kept: that
    // record is not its session's, whatever boundary has been handled so far.
    bool laterSessionThanRecord(std::uint64_t session) const;
    void keepUser(const messages::User& user);
    // Whether the account (margin accounts included) is among those of the records handed to
    // applyUser or kept so far, none before the first: what a check off the UI thread may take
    // for the user's without waiting for the record to be applied. None too for a message of a
    // later link than those records came through.
    std::optional<bool> knowsAccount(const std::string& account, std::uint64_t session = 0) const;
    // The user those records name, on the same terms.
    std::optional<std::string> knownUsername(std::uint64_t session = 0) const;
    bool isAdmin() const { return *admin_; }
    bool isLight() const { return *light_; }
    // The current session's flags, for the repository's names.
    static std::atomic<bool>& adminFlag();
    static std::atomic<bool>& lightFlag();
    bool connected() const { return connected_; }
    // The state of each of the broker's services on the session's connection (thread-safe).
    ServiceStates& services() { return services_; }
    const ServiceStates& services() const { return services_; }
    // A session was up and its link is down now: what the screens show is the last known.
    // Before the first session nothing is stale yet.
    bool linkDown() const { return linkSeen_ && !connected_; }
    // The arrival number of the last drop applied: what the dropped link read is numbered
    // below it. 0 before a numbered drop.
    std::uint64_t dropArrival() const { return dropArrival_; }
    // Keeps the newest kConsoleKept rows.
    void addConsoleNotifications(const std::vector<messages::Notification>& rows);
    std::vector<messages::Notification> consoleNotifications() const;
    // Inserts by arrival number (ties keep call order) each news item not listed yet: the
    // server sends its news again after a reconnection. An item is the same as one listed when
    // its headline, source and time are (newsIdentity); of its copies, the one that arrived
    // first is listed, in its place, whatever order they are handled in. The newest kNewsKept
    // by arrival stay. Returns the first row index and how many rows were added.
    std::pair<std::size_t, std::size_t> addNews(std::uint64_t seq, const std::vector<messages::News>& news);
    std::vector<messages::News> newsList() const;
    // What makes two news items the same item: headline, source and time (News has no id).
    static std::string newsIdentity(const messages::News& news);
    std::optional<messages::UserList> userList() const;

    // Tests: forgets the record, the rows and the flags (the day switch stays).
    void resetForTests();

signals:
    void userChanged(const messages::User& user);
    void adminChanged(bool admin);
    void lightChanged(bool light);
    void dayModeChanged(bool day);
    void connectionChanged(bool connected);
    // The link is down for good: the server refused the user (401) on reconnecting.
    void sessionRefused(int httpStatus);
    // One change per signal, rows in order.
    void consoleAppended(const std::vector<messages::Notification>& rows);
    // newsList() grew by count rows at first.
    void newsAppended(std::size_t first, std::size_t count);
    void userListChanged(const messages::UserList& list);
    // How many of the server's answers of this kind the list just signalled stands for (each
    // answers one request, in order).
    void userListAnswered(messages::StatusUser status, int answers);
    void usersRefused(const QString& reason);

private:
    void addKnownAccounts(const messages::User& user, std::uint64_t session);
    // UI thread: what the coalesced applies left waiting.
    void drainConsole();
    void drainNews();
    void drainUser();
    void drainLists();

    mutable std::mutex mutex_;
    // UI thread: the numbers of the record and list applied last.
    arrival::Latest userSeq_;
    arrival::Latest userListSeq_;
    std::optional<messages::User> user_;
    std::uint64_t recordSeq_ = 0;      // the record's arrival number (0: the terminal's own)
    std::uint64_t sessionSince_ = 0;   // the last session boundary applied
    std::uint64_t recordSession_ = 0;  // the link the record came through (0: unnumbered)
    bool recordOfSession_ = false;     // cleared when a session of another user opens
    std::string sessionOwner_;         // the user the last session began for
    std::optional<std::unordered_set<std::string>> knownAccounts_;
    std::uint64_t knownSession_ = 0;  // the latest link knownAccounts_ came through
    std::string knownUsername_;       // the user the latest of those records names
    std::vector<messages::Notification> console_;
    std::vector<std::pair<std::uint64_t, messages::News>> news_;
    // The newsIdentity of each item listed, with the arrival number of the copy listed.
    std::unordered_map<std::string, std::uint64_t> newsIds_;
    std::optional<messages::UserList> userList_;
    BurstQueue<messages::Notification> pendingConsole_{kConsoleKept};
    // News waiting for the UI thread: of each item (newsIdentity) the copy that arrived first,
    // the kNewsKept newest by arrival, so that what is listed is the same in whatever order
    // the pools hand them over.
    struct PendingNews {
        mutable std::mutex mutex;
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::string, messages::News>> items;
        std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> byIdentity;
        std::uint64_t pushed = 0;
        std::uint64_t leftOut = 0;
        bool posted = false;
    } pendingNews_;
    BurstQueue<std::string> pendingUsersRefused_{1};
    struct WaitingList {
        messages::UserList list;
        std::uint64_t seq = 0;
        int answers = 1;
    };
    struct PendingLists {
        mutable std::mutex mutex;
        std::deque<WaitingList> lists;
        std::uint64_t folded = 0;  // folded past kListsWaiting, told once a burst
        bool posted = false;
    } pendingLists_;
    // The newest record handed to applyUser that waits for the UI thread.
    struct PendingUser {
        mutable std::mutex mutex;
        std::optional<messages::User> record;
        std::uint64_t seq = 0;
        std::uint64_t session = 0;
        bool posted = false;
    } pendingUser_;
    // The current session's are the process-wide flags; another session's are its own.
    std::atomic<bool> ownAdmin_{false};
    std::atomic<bool> ownLight_{false};
    std::atomic<bool>* admin_ = &ownAdmin_;
    std::atomic<bool>* light_ = &ownLight_;
    ServiceStates services_{this};
    std::atomic<bool> connected_{false};
    std::atomic<bool> linkSeen_{false};
    std::atomic<std::uint64_t> dropArrival_{0};
    std::atomic<bool> dayMode_{false};
    std::once_flag dayModeOnce_;
};
