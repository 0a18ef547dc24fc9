#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

// Holds back the painting of the program's windows that no one can see: minimised, or known to
// lie wholly under the program's own windows stacked above them (the ten-book window maximised
// over the main window). Their models keep applying; a held window paints nothing until it
// comes back into sight, and then repaints at once, whole, with what its models hold by then.
//
// The window system says when a window is unmapped, not when another covers it, so a cover is
// known only where it cannot be otherwise: a window the program shows goes on top of every window
// shown before it. Everything else that may change the stacking (an activation, which a window
// manager may or may not answer with a raise; a raise or lower by the program; a restore from
// minimised) or that says a window is seen after all (the window system's expose, the pointer
// reaching it) counts the window as in sight: when in doubt a window paints. A held window that
// is exposed, shown, activated, raised or reached is let go before the event is handled, so the
// paint that follows is its own. A window it has not seen shown covers nothing.
// An activation or an expose only sets aside what was shown over the window: the activation of
// one of those puts it back over it, since a window manager that raised the one raises the other,
// and without one neither moved (the ten-book window over the main window, the main window
// activated in between, then the ten-book window again).
// While it lives it watches every window of the program; gone, it lets every held window paint
// again. UI thread only.
class WindowsInSight : public QObject {
    Q_OBJECT
public:
    explicit WindowsInSight(QObject* parent = nullptr);
    ~WindowsInSight() override;

    // Whether `window`'s painting is held back now.
    bool holds(const QWidget* window) const;

    // While the program's record holds the window of `widget` out of sight, keeps `catchUp` to
    // run as that window comes back into sight, before it repaints, and returns true: work that
    // only a view needs (laying out a title, sorting rows in) then runs once, not at every frame.
    // A newer catch-up of the same window and `key` takes the place of the older. Otherwise (no
    // record, or the window in sight) keeps nothing and returns false. UI thread only.
    template <typename F>
    static bool catchUpWhenSeen(QWidget* widget, const void* key, F&& catchUp) {
        // Most calls come while the window is in sight: they build nothing.
        WindowsInSight* sight = holding(widget);
        if (!sight)
            return false;
        sight->keep(widget, key, std::function<void()>(std::forward<F>(catchUp)));
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The program's record, if it holds the window of `widget`.
    static WindowsInSight* holding(const QWidget* widget);
    void keep(const QWidget* widget, const void* key, std::function<void()> catchUp);
    struct Seen {
        QPointer<QWidget> window;
        std::vector<QPointer<QWidget>> above;  // the windows known to lie over it
        // Shown over it, set aside at its activation: each comes back over it at its own.
        std::vector<QPointer<QWidget>> setAside;
    };
    Seen& seen(QWidget* window);
    // The program showed `window`: it lies over every window of the program it finds shown.
    void shownOnTop(QWidget* window);
    // `window` may have moved anywhere in the stacking, or is seen: nothing is known to cover it.
    // `lowered`: it may also have gone under windows it was known to cover.
    void inSight(QWidget* window, bool lowered);
    // `window` is seen, maybe raised: what lay over it is set aside, and it paints.
    void setAsideOver(QWidget* window);
    // `window` was activated: set aside as above, and it lies again over the windows that had it
    // set aside.
    void activated(QWidget* window);
    // Lets `window` paint, if it was held.
    void letGo(QWidget* window);
    // The held window whose window-system window is `handle`, if any.
    QWidget* heldWith(const QObject* handle) const;
    void reviewLater();
    void review();
    void release(QWidget* window);

    std::vector<Seen> seen_;
    std::vector<QPointer<QWidget>> held_;
    struct CatchUp {
        QPointer<QWidget> window;
        const void* key;
        std::function<void()> run;
    };
    std::vector<CatchUp> catchUps_;
    bool reviewPending_ = false;
};
