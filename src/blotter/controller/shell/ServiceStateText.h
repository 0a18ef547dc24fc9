#pragma once

#include "blotter/model/ServiceStates.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

// What the footer and the connection console say of the broker's services (ServiceStates).
namespace ServiceStateText {

// The footer's line while the link is up and services are announced down; empty when none is.
// Short, for the footer's narrow room: the service's name (the protocol's) or how many.
inline QString downLine(const std::vector<int>& down) {
    if (down.empty())
        return {};
    if (down.size() == 1)
        return QString::fromUtf8("%1 caído").arg(QString::fromStdString(ServiceStates::nameOf(down.front())));
    return QString::fromUtf8("%1 servicios caídos").arg(down.size());
}

// Every service announced on the connection and its state, one a line.
inline QString list(const std::vector<ServiceStates::State>& states) {
    QStringList lines;
    for (const auto& s : states)
        lines << QStringLiteral("%1: %2").arg(QString::fromStdString(ServiceStates::nameOf(s.key)),
                                              s.up ? QStringLiteral("conectado") : QString::fromUtf8("caído"));
    return lines.join(u'\n');
}

// The connection console's line: which services are down, or that none is.
inline QString summary(const std::vector<ServiceStates::State>& states) {
    QStringList down;
    for (const auto& s : states)
        if (!s.up)
            down << QString::fromStdString(ServiceStates::nameOf(s.key));
    if (down.isEmpty())
        return QString::fromUtf8("Servicios: ninguno caído");
    return QString::fromUtf8("Servicios caídos: %1").arg(down.join(QStringLiteral(", ")));
}

}  // namespace ServiceStateText
