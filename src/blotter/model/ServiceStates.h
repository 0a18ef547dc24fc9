#pragma once

#include "sessions.pb.h"

#include <QtCore/QObject>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The state of each of the broker's services on the session's connection, as the server's
// Connect and Disconnect of a component announce it. A service going down and coming back on a
// connection the server keeps open is that service's state, not the end of the session: the
// reports go on arriving and are applied meanwhile. A new connection starts with nothing
// announced but the component its opening Connect names; a dropped link forgets every state
// (the link's own state is UserModel's connection state).
//
// Which service carries the user's orders: the protocol does not say which component routes
// orders, and names none as carrying market data only, except by its name the price monitor
// (ALGO_MONITOR_PRICE). So the order service counts as down while any other component is
// announced down on the connection (orderServiceUp), the platform's own HALVANE_SERVICES
// included; the gate refuses order actions then.
//
// Thread-safe: the apply* operations and the queries may be called from any thread and take
// effect at once; the signals come on the UI thread (the object's), one per UI turn whatever
// came meanwhile, so a burst of alternations reaches the screens as the newest state of each
// component. States are ordered by arrival number: an older one than the state applied for
// its component, or one of an earlier connection, changes nothing.
class ServiceStates : public QObject {
    Q_OBJECT
public:
    // The key a component number is kept under: numbers the protocol does not declare share
    // kUnrecognized, so the table holds one entry per declared component at most.
    static constexpr int kUnrecognized = -1;
    static int keyOf(int component);
    // The component's name as the protocol declares it ("UNRECOGNIZED" for kUnrecognized).
    static std::string nameOf(int key);
    // Whether a Disconnect of this component takes the order service down (see above).
    static bool carriesOrders(int key);

    explicit ServiceStates(QObject* parent = nullptr);

    // ---- any thread ----
    // The server's Connect of `component` that opened a connection's session, read at `seq`:
    // the states of an earlier connection are forgotten, the component is up.
    void applyConnectionOpened(int component, std::uint64_t seq);
    // The link dropped at `seq`: nothing is announced until the next connection opens.
    void applyLinkDropped(std::uint64_t seq);
    // A Connect (up) or Disconnect of `component` read at `seq` on the connection kept. False
    // when it changes nothing: a newer state of the component, or a newer connection, is kept.
    // `seq` 0: now (after everything applied).
    bool applyState(int component, bool up, std::uint64_t seq);
    // A service's Connect to be answered, kept until takeAnswers(). True when the caller is to
    // schedule the answering (none waits yet): at most one answering waits at a time.
    bool keepAnswer(const messages::Connect& connect, std::uint64_t seq);
    // The Connects to answer now and the answering done: of each component whose newest state
    // is up, its newest Connect not answered yet; one per component at most.
    std::vector<messages::Connect> takeAnswers();

    // ---- the state (any thread; these emit nothing) ----
    struct State {
        int key = kUnrecognized;
        bool up = false;
        bool operator==(const State&) const = default;
    };
    // Every component announced on the connection, by key.
    std::vector<State> states() const;
    // The keys announced down, in key order.
    std::vector<int> down() const;
    // No component that carries orders is announced down on the connection.
    bool orderServiceUp() const;

    // Tests: forgets everything.
    void resetForTests();

signals:
    // states() changed since the last signal.
    void statesChanged();
    // orderServiceUp() changed since the last signal.
    void orderServiceUpChanged(bool up);

private:
    struct Announced {
        bool up = false;
        std::uint64_t seq = 0;
    };
    struct Answer {
        messages::Connect connect;
        std::uint64_t seq = 0;
    };
    // `lock` holds mutex_: a signal is due; posts the UI turn unless one waits (lets go of the
    // lock to post).
    void changed(std::unique_lock<std::mutex>& lock);
    void drain();
    bool orderServiceUpLocked() const;
    // Under mutex_: a connection opened or dropped at `seq` starts afresh; false when an
    // earlier one's news comes late.
    bool beginLocked(std::uint64_t seq);

    mutable std::mutex mutex_;
    std::map<int, Announced> states_;
    std::map<int, Answer> answers_;
    std::uint64_t since_ = 0;  // the arrival number of the connection's opening or drop
    bool posted_ = false;
    bool answering_ = false;
    bool signalledUp_ = true;  // UI thread: the order service's state last signalled
};
