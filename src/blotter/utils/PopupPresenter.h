#pragma once

class PopupNotification;
class QWidget;

// The windows side of the notifier, installed by the UI layer. Every call comes on the UI thread.
class PopupPresenter {
public:
    virtual ~PopupPresenter() = default;
    // The window pop-ups are placed by and owned by.
    virtual void setStage(QWidget* stage) = 0;
    // Re-stacks the visible pop-ups and shows this one.
    virtual void show(const PopupNotification& popup) = 0;
    // Forgets the visible pop-ups (without hiding them) and closes the stage.
    virtual void stop() = 0;
};
