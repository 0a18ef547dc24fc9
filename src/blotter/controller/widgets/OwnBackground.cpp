#include "blotter/controller/widgets/OwnBackground.h"

#include <QtCore/QEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace {

// Owned by the widget.
class OwnBackground : public QObject {
public:
    explicit OwnBackground(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A style sheet's polish takes the flag back (a transparent background is not opaque).
        if (watched == widget_ && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange))
            widget_->setAttribute(Qt::WA_OpaquePaintEvent);
        if (watched == widget_ && event->type() == QEvent::Paint) {
            const QWidget* under = behind();
            QPainter painter(widget_);
            painter.fillRect(static_cast<QPaintEvent*>(event)->rect(),
                             under->palette().brush(QPalette::Active, under->backgroundRole()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // What paints the background the widget sits on: a style sheet's background, a filled one
    // or the window's.
    const QWidget* behind() const {
        const QWidget* w = widget_->parentWidget();
        while (w && !w->isWindow() && !w->autoFillBackground() && !w->testAttribute(Qt::WA_StyledBackground))
            w = w->parentWidget();
        return w ? w : widget_;
    }

    QWidget* widget_;
};

}  // namespace

void paintOwnBackground(QWidget* widget) {
    if (widget)
        new OwnBackground(widget);
}
