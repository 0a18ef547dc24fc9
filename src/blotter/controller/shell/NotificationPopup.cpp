#include "blotter/controller/shell/NotificationPopup.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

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
QLabel#waiting { font-size: 12px; color: rgb(200, 200, 200); }
QPushButton#dismiss { color: white; background: transparent; border: none; font-size: 14px; padding: 0 6px; }
QPushButton#dismiss:hover { background-color: rgba(255, 255, 255, 40); }
)";

// The text on one line, cut with "…" where the strip ends; the whole of it in the tooltip. A
// notice's height never depends on how long its text is.
class OneLineLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(shown()) + 2, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(shown(), Qt::ElideRight, width()));
    }

private:
    QString shown() const { return text().simplified(); }
};

}  // namespace

NotificationPopup::NotificationPopup(const QImage& image, const QString& kindName, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("notificationPopup"));
    setAccessibleName(kindName);
    setToolTip(kindName);
    setStyleSheet(QString::fromLatin1(kSheet));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // One line a notice (its title, then its text): the strip takes as little of its window as
    // it can.
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    row->setContentsMargins(8, 0, 2, 0);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("icon"));
    if (!image.isNull()) {
        icon_->setPixmap(QPixmap::fromImage(image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        icon_->setFixedSize(16, 16);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
    } else {
        icon_->hide();
    }
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    message_ = new OneLineLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setCursor(Qt::PointingHandCursor);  // the whole text, in the list
    message_->installEventFilter(this);
    for (QLabel* label : {title_, message_}) {
        label->setTextFormat(Qt::PlainText);  // outside text is never read as markup
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    title_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // A long text is cut at the strip's end; it never widens the window.
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addWidget(message_, 1, Qt::AlignVCenter);
    // Beside the dismiss button, which stays where it is: the message gives up the room.
    waiting_ = new QLabel(this);
    waiting_->setObjectName(QStringLiteral("waiting"));
    waiting_->setTextFormat(Qt::PlainText);
    waiting_->setCursor(Qt::PointingHandCursor);
    waiting_->installEventFilter(this);
    waiting_->hide();
    row->addWidget(waiting_, 0, Qt::AlignVCenter);
    dismiss_ = new QPushButton(QString::fromUtf8("✕"), this);
    dismiss_->setObjectName(QStringLiteral("dismiss"));
    dismiss_->setToolTip(QStringLiteral("Cerrar aviso"));
    dismiss_->setAccessibleName(QStringLiteral("Cerrar aviso"));
    dismiss_->setFocusPolicy(Qt::NoFocus);
    dismiss_->setCursor(Qt::PointingHandCursor);
    dismiss_->setFixedHeight(16);  // a line's height: the strip takes as little room as it can
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);
    connect(dismiss_, &QPushButton::clicked, this, &NotificationPopup::dismissed);
}

void NotificationPopup::setTexts(const QString& title, const QString& message) {
    title_->setText(title);
    message_->setText(message);
    message_->setToolTip(message);
    message_->updateGeometry();
    message_->update();
}

void NotificationPopup::setWaiting(int count) {
    if (count <= 0) {
        waiting_->clear();
        waiting_->hide();
        return;
    }
    waiting_->setText(QStringLiteral("+%1").arg(count));
    const QString more = count == 1 ? QStringLiteral("1 aviso más") : QStringLiteral("%1 avisos más").arg(count);
    waiting_->setToolTip(more);
    waiting_->setAccessibleName(more);
    waiting_->show();
}

bool NotificationPopup::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if ((watched == waiting_ || watched == message_) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        emit listAsked();
        return true;
    }
    return QFrame::eventFilter(watched, event);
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
