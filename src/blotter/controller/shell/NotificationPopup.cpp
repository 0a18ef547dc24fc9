#include "blotter/controller/shell/NotificationPopup.h"

#include "blotter/utils/PopupNotification.h"

#include <QtCore/QPauseAnimation>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QSequentialAnimationGroup>
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// The pop-up's own look; the main window's sheets do not reach into it.
const char* kSheet = R"(
QWidget { background: transparent; }
QFrame[class="body"] {
    background-color: rgba(15, 15, 15, 204);
    border-radius: 5px;
    border: 1px solid rgba(255, 255, 255, 60);
}
QLabel[class="title"] { color: white; font-weight: bold; font-size: 13px; }
QLabel[class="message"] { color: white; font-size: 12px; }
)";

}  // namespace

NotificationPopup::NotificationPopup(const PopupNotification& popup, int width, int height, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("notificationPopup"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QString::fromLatin1(kSheet));

    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Two layers in one cell: the body panel under the content row.
    auto* stack = new QWidget(this);
    stack->setProperty("class", QStringLiteral("notification"));
    auto* shadow = new QGraphicsDropShadowEffect(stack);
    shadow->setColor(QColor(0x80, 0x80, 0x80));
    shadow->setOffset(0.1, 0.1);
    stack->setGraphicsEffect(shadow);
    outer->addWidget(stack, 0, 0);

    auto* layers = new QGridLayout(stack);
    layers->setContentsMargins(0, 0, 0, 0);
    auto* body = new QFrame(stack);
    body->setObjectName(QStringLiteral("body"));
    body->setProperty("class", QStringLiteral("body"));
    body->setMinimumSize(width, height);
    layers->addWidget(body, 0, 0);

    auto* row = new QWidget(stack);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setSpacing(10);
    rowLayout->setContentsMargins(18, 8, 8, 8);
    rowLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    icon_ = new QLabel(row);
    icon_->setObjectName(QStringLiteral("icon"));
    if (!popup.IMAGE.isNull()) {
        icon_->setPixmap(
            QPixmap::fromImage(popup.IMAGE.scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        icon_->setFixedSize(30, 30);
        rowLayout->addWidget(icon_);
    } else {
        icon_->hide();
    }
    auto* column = new QWidget(row);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setSpacing(10);
    columnLayout->setContentsMargins(10, 10, 10, 10);
    title_ = new QLabel(column);
    title_->setObjectName(QStringLiteral("title"));
    title_->setProperty("class", QStringLiteral("title"));
    message_ = new QLabel(column);
    message_->setObjectName(QStringLiteral("message"));
    message_->setProperty("class", QStringLiteral("message"));
    for (QLabel* label : {title_, message_}) {
        label->setTextFormat(Qt::PlainText);  // outside text is never read as markup
        label->setWordWrap(false);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    title_->setText(popup.TITLE);
    message_->setText(popup.MESSAGE);
    columnLayout->addWidget(title_);
    columnLayout->addWidget(message_);
    rowLayout->addWidget(column);
    layers->addWidget(row, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);

    setMinimumSize(width, height);
    adjustSize();
}

void NotificationPopup::startFade(int lifetimeMs, int fadeMs) {
    fade_ = new QSequentialAnimationGroup(this);
    fade_->setObjectName(QStringLiteral("fade"));
    fade_->addPause(lifetimeMs);
    auto* opacity = new QPropertyAnimation(this, "windowOpacity", fade_);
    opacity->setDuration(fadeMs);
    opacity->setStartValue(1.0);
    opacity->setEndValue(0.0);
    opacity->setEasingCurve(QEasingCurve::Linear);
    fade_->addAnimation(opacity);
    connect(fade_, &QAbstractAnimation::finished, this, &NotificationPopup::faded);
    fade_->start();
}
