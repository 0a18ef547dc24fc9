#pragma once

#include "blotter/utils/PopupNotification.h"

#include <vector>

class QWidget;

// The windows side of the notifier, installed by the UI layer. Every call comes on the UI thread.
class PopupPresenter {
public:
    virtual ~PopupPresenter() = default;
    // The window pop-ups are placed by and owned by.
    virtual void setStage(QWidget* stage) = 0;
    // Re-stacks the visible pop-ups and shows this one.
    virtual void show(const PopupNotification& popup) = 0;
    // A burst's notices, oldest first, as show() of each would; a presenter may lay them out once.
    virtual void showAll(const std::vector<PopupNotification>& popups) {
        for (const auto& popup : popups)
            show(popup);
    }
    // Forgets the visible pop-ups (without hiding them) and closes the stage.
    virtual void stop() = 0;
};
