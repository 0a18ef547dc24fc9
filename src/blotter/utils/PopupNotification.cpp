/*
 * Each icon lives in a function-local static, so the first call loads it and later calls return a
 * reference to the same image. kindName gives the Spanish word shown for a kind.
 */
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

QString PopupNotification::kindName(Kind kind) {
    switch (kind) {
    case Kind::Info:
        return QString::fromUtf8("Información");
    case Kind::Success:
        return QString::fromUtf8("Éxito");
    case Kind::Error:
        return QStringLiteral("Error");
    case Kind::Warning:
    case Kind::Plain:
        break;
    }
    // Warning and Plain share this word, and a value outside the enum also ends here.
    return QStringLiteral("Aviso");
}
