#pragma once

#include <QtWidgets/QFrame>

class QLabel;
class QPushButton;

// One notice as a row of a window's notice area: icon (30 x 30), bold title, message and a
// button that dismisses it. It lives inside the window's layout, so it covers nothing; texts
// are plain text, never markup.
class NotificationPopup : public QFrame {
    Q_OBJECT
public:
    NotificationPopup(const QImage& image, const QString& kindName, QWidget* parent);

    void setTexts(const QString& title, const QString& message);
    void setOpacity(double opacity);
    // How many notices wait behind this one (0: none, and nothing shows). A click on the count or
    // on the message asks for every notice whole (listAsked).
    void setWaiting(int count);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* iconLabel() const { return icon_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QLabel* waitingLabel() const { return waiting_; }

signals:
    void dismissed();
    void listAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* waiting_ = nullptr;
    QPushButton* dismiss_ = nullptr;
};
