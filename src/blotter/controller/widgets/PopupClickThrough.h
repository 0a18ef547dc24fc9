#pragma once

#include <QtCore/QObject>

class QWidget;

// A suggestion list's pop-up that a press outside closes, the press reaching what it was aimed
// at: the first click on "Pánico" or a table acts, where the toolkit's completer would spend it
// on closing the list. Installed after the completer made the pop-up its own, so that this
// filter runs first. Owned by the pop-up. UI thread only.
class PopupClickThrough : public QObject {
public:
    static void install(QWidget* popup);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PopupClickThrough(QWidget* popup);
};
