#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QFrame>

#include <vector>

class NotificationPopup;
class QBoxLayout;
class QVBoxLayout;

// A window's strip of notices, laid out at the bottom of the window (or in a column with room to
// spare), so a notice lies over no control. It keeps the room of one notice whether one shows or
// not, and shows the newest of the highest rank (an error before an info posted after it) with a
// count of those that wait behind it; a click on the count or the text lists every notice whole. Nothing in
// the window moves when a notice comes or goes. UI thread.
class NoticeArea : public QFrame {
    Q_OBJECT
public:
    struct Row {
        quint64 id;
        QImage image;
        QString kindName;
        QString title;
        QString message;
        double opacity;
        int rank = 0;  // higher shows first
    };

    // The area of `window`, made and laid into it the first time: at the end of `into` when
    // given (a column with room to spare), else at the bottom of the window.
    static NoticeArea* attach(QWidget* window, QBoxLayout* into = nullptr);
    // Every live area, in the order they were made.
    static QList<NoticeArea*> all();

    // Takes these rows, oldest first, reusing the rows it already has; the newest of the highest
    // rank shows.
    void sync(const std::vector<Row>& rows);
    // The rows it holds, oldest first (only one is visible).
    QList<NotificationPopup*> rows() const;
    // The row that shows; null when there is none.
    NotificationPopup* shownRow() const;
    // The list "+N" or the text opened (every notice, the shown one first, each text whole); null
    // when closed.
    QFrame* openList() const { return list_.data(); }
    // Opens that list (what a click on "+N" or the shown text does).
    void showList();

signals:
    void dismissed(quint64 id);

protected:
    void changeEvent(QEvent* event) override;

private:
    explicit NoticeArea(QWidget* parent);
    // The room of one row, in the type of the moment.
    void keepRoom();

    QVBoxLayout* layout_ = nullptr;
    int rowHeight_ = 0;
    // The rows' contents into the open list.
    void fillList();

    QHash<quint64, QPointer<NotificationPopup>> byId_;
    QList<QPointer<NotificationPopup>> order_;
    std::vector<Row> synced_;  // what the last sync took, oldest first
    int shown_ = -1;           // its index in order_ and synced_
    QPointer<QFrame> list_;
};
