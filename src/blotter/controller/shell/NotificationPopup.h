#pragma once

#include <QtWidgets/QWidget>

class PopupNotification;
class QLabel;
class QSequentialAnimationGroup;

// One pop-up window: undecorated, translucent, owned by the main window and kept above the
// terminal's other windows without activating any of them. A dark rounded body
// under a row of icon (30 x 30), bold title and message. Texts are plain text, never markup.
// It takes no mouse or key input; it fades out after its lifetime.
class NotificationPopup : public QWidget {
    Q_OBJECT
public:
    NotificationPopup(const PopupNotification& popup, int width, int height, QWidget* owner);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* iconLabel() const { return icon_; }

    // Opaque for lifetimeMs, then opacity 1 -> 0 over fadeMs (linear); emits faded at the end.
    void startFade(int lifetimeMs, int fadeMs);
    QSequentialAnimationGroup* fade() const { return fade_; }

signals:
    void faded();

private:
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* icon_ = nullptr;
    QSequentialAnimationGroup* fade_ = nullptr;
};
