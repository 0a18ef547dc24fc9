#pragma once

#include <QtCore/QString>

#include <utility>

// What a desk did with a request, and the texts the screen shows for it (empty: show nothing).
struct DeskReply {
    enum class Status {
        Sent,      // the link took it
        Refused,   // the desk's rules kept it back
        Declined,  // the user said no when asked
        NotSent,   // built, but the link did not take it
    };
    Status status = Status::Sent;
    QString title;
    QString header;
    QString text;

    bool sent() const { return status == Status::Sent; }

    static DeskReply ok(QString title = {}, QString text = {}) {
        return {Status::Sent, std::move(title), {}, std::move(text)};
    }
    static DeskReply refused(QString title, QString text, QString header = {}) {
        return {Status::Refused, std::move(title), std::move(header), std::move(text)};
    }
    static DeskReply notSent(QString title = {}, QString text = {}, QString header = {}) {
        return {Status::NotSent, std::move(title), std::move(header), std::move(text)};
    }
    static DeskReply declined() { return {Status::Declined, {}, {}, {}}; }
};
