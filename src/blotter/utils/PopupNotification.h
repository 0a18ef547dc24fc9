#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

// What one pop-up shows: a title (bold), a message, an optional icon and the kind of message it
// is. Immutable.
class PopupNotification {
public:
    enum class Kind { Plain, Info, Success, Warning, Error };

    PopupNotification(QString title, QString message, QImage image = {}, Kind kind = Kind::Plain)
        : TITLE(std::move(title)), MESSAGE(std::move(message)), IMAGE(std::move(image)), KIND(kind) {}

    const QString TITLE;
    const QString MESSAGE;
    const QImage IMAGE;  // null when absent
    const Kind KIND;

    // The word a user reads for the kind ("Aviso", "Error", ...).
    static QString kindName(Kind kind);

    // The four icons (25 x 24), read once from the program's resources; null when missing.
    static const QImage& INFO_ICON();
    static const QImage& SUCCESS_ICON();
    static const QImage& WARNING_ICON();
    static const QImage& ERROR_ICON();
};
