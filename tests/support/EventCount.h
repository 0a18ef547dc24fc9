#pragma once

#include <QtCore/QEvent>
#include <QtCore/QObject>

// Counts the events of one type that the objects it is installed on get (paints, layout
// requests), letting them through.
class EventCount : public QObject {
public:
    explicit EventCount(QEvent::Type type) : type_(type) {}
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == type_)
            ++count;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
};
