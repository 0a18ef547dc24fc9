#include "blotter/controller/shell/NotificationPopup.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The notice's own look; the windows' sheets do not reach into it.
const char* kSheet = R"(
QFrame#notificationPopup {
    background-color: rgb(40, 40, 40);
    border-radius: 4px;
    border: 1px solid rgba(255, 255, 255, 60);
}
QLabel { background: transparent; color: white; }
QLabel#title { font-weight: bold; font-size: 13px; }
QLabel#message { font-size: 12px; }
QPushButton#dismiss { color: white; background: transparent; border: none; font-size: 14px; padding: 0 6px; }
QPushButton#dismiss:hover { background-color: rgba(255, 255, 255, 40); }
)";

}  // namespace

NotificationPopup::NotificationPopup(const QImage& image, const QString& kindName, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("notificationPopup"));
    setAccessibleName(kindName);
    setToolTip(kindName);
    setStyleSheet(QString::fromLatin1(kSheet));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);
    row->setContentsMargins(10, 4, 4, 4);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("icon"));
    if (!image.isNull()) {
        icon_->setPixmap(QPixmap::fromImage(image.scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        icon_->setFixedSize(30, 30);
        row->addWidget(icon_, 0, Qt::AlignTop);
    } else {
        icon_->hide();
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    for (QLabel* label : {title_, message_}) {
        label->setTextFormat(Qt::PlainText);  // outside text is never read as markup
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        // A long text wraps within the window; it never widens it.
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    column->addWidget(title_);
    column->addWidget(message_);
    row->addLayout(column, 1);
    dismiss_ = new QPushButton(QString::fromUtf8("✕"), this);
    dismiss_->setObjectName(QStringLiteral("dismiss"));
    dismiss_->setToolTip(QStringLiteral("Cerrar aviso"));
    dismiss_->setAccessibleName(QStringLiteral("Cerrar aviso"));
    dismiss_->setFocusPolicy(Qt::NoFocus);
    dismiss_->setCursor(Qt::PointingHandCursor);
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QPushButton::clicked, this, &NotificationPopup::dismissed);
}

void NotificationPopup::setTexts(const QString& title, const QString& message) {
    title_->setText(title);
    message_->setText(message);
}

void NotificationPopup::setOpacity(double opacity) {
    if (opacity >= 1.0) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}
