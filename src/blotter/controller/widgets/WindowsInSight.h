#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

// Holds back the painting of the program's windows that no one can see: minimised, or lying
// wholly under the program's own windows stacked above them (the ten-book window maximised
// over the main window). Their models keep applying; a held window paints nothing until it
// comes back into sight, and then repaints once, whole, with what its models hold by then.
//
// The window system does not say when one window covers another (only when one is unmapped),
// so the stacking is the program's own record: a window goes on top when it is shown or takes
// activation, as the window system puts it, or when the pointer reaches it while held. A window
// it has not seen shown covers nothing.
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
    void toTop(QWidget* window);
    void reviewLater();
    void review();
    void release(QWidget* window);

    std::vector<QPointer<QWidget>> stack_;  // top-level widgets, bottom first
    std::vector<QPointer<QWidget>> held_;
    struct CatchUp {
        QPointer<QWidget> window;
        const void* key;
        std::function<void()> run;
    };
    std::vector<CatchUp> catchUps_;
    bool reviewPending_ = false;
};
