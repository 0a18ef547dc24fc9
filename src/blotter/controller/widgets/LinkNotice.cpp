#include "blotter/controller/widgets/LinkNotice.h"

#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.LinkNotice");
    return logger;
}

// What the notice lies over: the first list's view (its column titles) at or after `at`.
QWidget* coveredBy(QLayout* layout, int at) {
    for (int i = std::max(at, 0); layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            if (qobject_cast<QAbstractItemView*>(w))
                return w;
            // The topmost of the views it holds (a book's two sides in a splitter).
            QWidget* top = nullptr;
            for (auto* view : w->findChildren<QAbstractItemView*>())
                if (!top || view->mapTo(w, QPoint(0, 0)).y() < top->mapTo(w, QPoint(0, 0)).y())
                    top = view;
            return top ? top : w;
        }
        if (QWidget* inner = coveredBy(item->layout(), 0))
            return inner;
    }
    return nullptr;
}

// Keeps the notice over the top of the list it covers, as that moves or changes size. The list
// is looked for when the notice is placed: a list may be laid out after its notice is made.
class Cover : public QObject {
public:
    Cover(QLabel* notice, QBoxLayout* box, int at)
        : QObject(notice), notice_(notice), box_(box), at_(at), whole_(notice->text()) {
        notice->installEventFilter(this);
    }
    void place() {
        QWidget* owner = notice_ ? notice_->parentWidget() : nullptr;
        if (!owner)
            return;
        if (!over_ && box_) {
            over_ = coveredBy(box_, at_);
            for (QWidget* w = over_; w && w != owner; w = w->parentWidget())
                w->installEventFilter(this);
        }
        const QRect room = over_ ? QRect(over_->mapTo(owner, QPoint(0, 0)), over_->size()) : owner->contentsRect();
        const auto heightOf = [&] {
            return notice_->hasHeightForWidth() ? notice_->heightForWidth(room.width()) : notice_->sizeHint().height();
        };
        int height = 0;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(over_.data())) {
            // Over a list's column titles only: the longest form that fits there, or on one line.
            const int titles = view->viewport()->mapTo(view, QPoint(0, 0)).y();
            const QString forms[] = {whole_, QString::fromUtf8(LinkNotice::kShortText),
                                     QString::fromUtf8("Sin conexión")};
            notice_->setText(forms[2]);
            const int oneLine = heightOf();
            for (const QString& form : forms) {
                if (notice_->text() != form)
                    notice_->setText(form);
                if (heightOf() <= std::max(titles, oneLine))
                    break;
            }
            // A line a little taller than the titles gives up its padding, not the rows.
            height = heightOf();
            if (height > titles && titles >= notice_->fontMetrics().height())
                height = titles;
        } else {
            height = heightOf();
        }
        notice_->setToolTip(notice_->text() == whole_ ? QString() : whole_);
        notice_->setGeometry(room.x(), room.y(), room.width(), std::max(height, 0));
        notice_->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            // Its own moves and resizes are its placing.
            if (watched != notice_ || event->type() == QEvent::Show)
                place();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QLabel> notice_;
    QPointer<QBoxLayout> box_;
    int at_;
    QPointer<QWidget> over_;
    QString whole_;
};

}  // namespace

namespace LinkNotice {

QLabel* install(QWidget* owner, QBoxLayout* box, int at, std::function<void(bool lastKnown)> follow, const char* text) {
    auto* notice = new QLabel(QString::fromUtf8(text), owner);
    notice->setWordWrap(true);
    notice->setObjectName(QStringLiteral("linkNotice"));
    notice->setTextFormat(Qt::PlainText);
    notice->setProperty("class", QStringLiteral("link-notice"));
    notice->setVisible(false);
    // It lies over the list's column titles instead of taking a line of its own in the layout:
    // nothing moves when the link drops or comes back, and clicks go through to the list.
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setAutoFillBackground(true);
    new Cover(notice, box, at);
    // A list made while the link is down (a window opened after the drop) says so at once.
    if (UserModel::instance().linkDown()) {
        notice->setVisible(true);
        if (follow)
            logAndContinue(log(), "linkNotice", [&] { follow(true); });
    }
    QObject::connect(&UserModel::instance(), &UserModel::connectionChanged, notice,
                     [notice, follow = std::move(follow)](bool connected) {
                         logAndContinue(log(), "linkNotice", [&] {
                             notice->setVisible(!connected);
                             if (!connected)
                                 notice->raise();
                             if (follow)
                                 follow(!connected);
                         });
                     });
    return notice;
}

void follow(QObject* context, std::function<void(bool lastKnown)> follow) {
    QObject::connect(&UserModel::instance(), &UserModel::connectionChanged, context,
                     [follow = std::move(follow)](bool connected) {
                         logAndContinue(log(), "linkNotice", [&] { follow(!connected); });
                     });
}

void markLastKnown(QWidget* view, bool lastKnown) {
    if (view)
        view->setProperty("lastKnown", lastKnown);
}

}  // namespace LinkNotice
