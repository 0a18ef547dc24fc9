#pragma once

#include <QtCore/QLocale>

// The terminal writes every number the Chilean way ("." grouping, "," decimals), whatever the
// machine's own locale says, so that all screens agree on one convention.
namespace NumberLocale {

inline QLocale chilean() { return QLocale(QLocale::Spanish, QLocale::Chile); }

// Makes the Chilean locale the default of every QLocale() built afterwards; call before any
// shared formatter is first used.
inline void install() { QLocale::setDefault(chilean()); }

}  // namespace NumberLocale
