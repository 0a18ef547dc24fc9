#include "blotter/controller/widgets/LinkNotice.h"

#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.LinkNotice");
    return logger;
}

}  // namespace

namespace LinkNotice {

QLabel* install(QWidget* owner, QBoxLayout* box, int at, std::function<void(bool lastKnown)> follow, const char* text) {
    auto* notice = new QLabel(QString::fromUtf8(text), owner);
    notice->setWordWrap(true);
    notice->setObjectName(QStringLiteral("linkNotice"));
    notice->setTextFormat(Qt::PlainText);
    notice->setProperty("class", QStringLiteral("link-notice"));
    notice->setVisible(false);
    if (box)
        box->insertWidget(at, notice);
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
