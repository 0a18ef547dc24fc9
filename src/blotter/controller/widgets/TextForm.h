#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <utility>

// Pieces of the controllers' text forms ("Name(field=value, ...)"), for logs and diagnostics.
namespace TextForm {

inline QString nullText() { return QStringLiteral("null"); }

inline QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A control, box, pane or window: its class and object name.
inline QString objectText(const QObject* object) {
    if (!object)
        return nullText();
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(object->metaObject()->className()), object->objectName());
}

inline QString listText(const QStringList& items) {
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// "Name(a=1, b=2)" from the fields in declaration order.
template <std::size_t N>
QString compose(const char* name, const std::pair<const char*, QString> (&fields)[N]) {
    QStringList parts;
    for (const auto& [field, value] : fields)
        parts << QString::fromLatin1(field) + QLatin1Char('=') + value;
    return QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace TextForm
