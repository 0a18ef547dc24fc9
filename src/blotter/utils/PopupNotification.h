#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

// What one pop-up shows: a title (bold), a message and an optional icon. Immutable.
class PopupNotification {
public:
    PopupNotification(QString title, QString message, QImage image = {})
        : TITLE(std::move(title)), MESSAGE(std::move(message)), IMAGE(std::move(image)) {}

    const QString TITLE;
    const QString MESSAGE;
    const QImage IMAGE;  // null when absent

    // The four icons (25 x 24), read once from the program's resources; null when missing.
    static const QImage& INFO_ICON();
    static const QImage& SUCCESS_ICON();
    static const QImage& WARNING_ICON();
    static const QImage& ERROR_ICON();
};
