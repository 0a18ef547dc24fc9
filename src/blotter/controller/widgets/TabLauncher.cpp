/*
 * Keeps a button laid over the room that an empty widget reserves in a tab. placeOnTab puts that
 * widget in the tab bar and the button in the pane, then an event filter copies place, size and
 * visibility from the one to the other.
 */
#include "blotter/controller/widgets/TabLauncher.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

namespace {

class FollowStandIn : public QObject {
public:
    FollowStandIn(QTabWidget* pane, QWidget* standIn, QAbstractButton* button)
        : QObject(standIn), pane_(pane), standIn_(standIn), button_(button) {
        standIn->installEventFilter(this);
        pane->tabBar()->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            follow();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow() {
        if (!pane_ || !standIn_ || !button_)
            return;
        button_->setGeometry(QRect(standIn_->mapTo(pane_, QPoint(0, 0)), standIn_->size()));
        // Asked relative to the pane, so a pane that is itself hidden does not get its button
        // hidden explicitly.
        button_->setVisible(standIn_->isVisibleTo(pane_));
        button_->raise();
    }

    QPointer<QTabWidget> pane_;
    QPointer<QWidget> standIn_;
    QPointer<QAbstractButton> button_;
};

}  // namespace

void placeOnTab(QTabWidget* pane, QWidget* page, QAbstractButton* button) {
    const int index = pane->indexOf(page);
    if (index < 0 || !button)
        return;
    auto* standIn = new QWidget(pane);
    standIn->setObjectName(button->objectName() + QStringLiteral("Room"));
    standIn->setAttribute(Qt::WA_TransparentForMouseEvents);
    standIn->setFixedSize(button->size().expandedTo(button->minimumSize()));
    button->setParent(pane);
    pane->tabBar()->setTabButton(index, QTabBar::RightSide, standIn);
    new FollowStandIn(pane, standIn, button);
}
