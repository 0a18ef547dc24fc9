#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QFrame>

#include <vector>

class NotificationPopup;
class QVBoxLayout;

// A window's strip of notices, laid out at the bottom of the window (above its footer), so a
// notice pushes the content instead of lying over any control. Hidden while empty. UI thread.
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
    };

    // The area of `window`, made and laid into it the first time.
    static NoticeArea* attach(QWidget* window);
    // Every live area, in the order they were made.
    static QList<NoticeArea*> all();

    // Shows these rows, oldest first, reusing the rows it already has.
    void sync(const std::vector<Row>& rows);
    // The rows shown, oldest first.
    QList<NotificationPopup*> rows() const;

signals:
    void dismissed(quint64 id);

private:
    explicit NoticeArea(QWidget* parent);
    void setShown(bool shown);
    // The newest rows that the window has room for on its screen (one at least), so a notice
    // never makes its window taller than the screen; the older ones wait, counted in their own.
    void fit();

    QVBoxLayout* layout_ = nullptr;
    bool shown_ = true;
    QPointer<QWidget> host_;  // what is shown and hidden with the rows (the area or its dock)
    QHash<quint64, QPointer<NotificationPopup>> byId_;
    QList<QPointer<NotificationPopup>> order_;
};
