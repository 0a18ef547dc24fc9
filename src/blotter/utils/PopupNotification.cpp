#include "blotter/utils/PopupNotification.h"

const QImage& PopupNotification::INFO_ICON() {
    static const QImage image(QStringLiteral(":/blotter/img/info.png"));
    return image;
}

const QImage& PopupNotification::SUCCESS_ICON() {
    static const QImage image(QStringLiteral(":/blotter/img/success.png"));
    return image;
}

const QImage& PopupNotification::WARNING_ICON() {
    static const QImage image(QStringLiteral(":/blotter/img/warning.png"));
    return image;
}

const QImage& PopupNotification::ERROR_ICON() {
    static const QImage image(QStringLiteral(":/blotter/img/error.png"));
    return image;
}
