#pragma once

#include "routing.pb.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <string>
#include <unordered_set>
#include <vector>

class OrdersModel;

// What "Pánico", "Cxl All" and "Exec All" had the link take, until the broker answers each
// request: when the link drops before every one was answered, the new session's replay tells
// what still works, and the user is told once ("Pánico: 86 órdenes siguen trabajando"). A
// cancel is answered when its order no longer works; an order of "Exec All" by any report of
// it. UI thread only.
class InterruptedRoads : public QObject {
    Q_OBJECT
public:
    enum class Road { Panic, CancelAll, ExecAll };

    explicit InterruptedRoads(OrdersModel& orders, QObject* parent = nullptr);

    // The ids of the orders whose requests the link took.
    void sent(Road road, const std::vector<std::string>& ids);
    // Roads still waiting for an answer (tests).
    std::size_t waiting() const { return roads_.size(); }

signals:
    // Said to the user (also as a notice) once the replay shows what the cut road left.
    void told(const QString& text);

private:
    void answered(const messages::Order& order);
    void dropped();
    void replayEnded();

    struct InFlight {
        Road road;
        std::vector<std::string> ids;
        std::unordered_set<std::string> unanswered;
        bool cut = false;
    };
    OrdersModel& orders_;
    std::vector<InFlight> roads_;
};
