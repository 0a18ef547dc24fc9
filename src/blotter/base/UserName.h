#pragma once

#include <QtCore/QString>

// A user name as the terminal sends it, at login and when a user is created: no blanks, lower
// case. The server stores and compares names in this form, so a name typed either way logs in.
inline QString normalizedUserName(const QString& typed) {
    QString user = typed;
    user.remove(QChar(u' '));
    return user.toLower();
}
