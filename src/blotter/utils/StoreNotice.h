#pragma once

#include <QtCore/QString>

// What the trader is told when a stored change did not reach the disk, or a stored file could
// not be read: at once, on screen, so that nobody counts on a change that a restart undoes.
namespace StoreNotice {

inline constexpr const char* kTitle = "Sin guardar";

// "what" names the change ("La orden Compra 100 CHILE quitada del basket"): it holds for this
// session only.
void notKept(const QString& what);
// A stored file that could not be read was set aside (aside: where it went, empty when it could
// not be moved); "what" names what it held.
void setAside(const QString& what, const QString& aside);

// The folder of the stored files cannot be written: nothing changed this run will be kept.
void folderNotWritable(const QString& folder);

// The texts, for the callers' tests.
QString notKeptText(const QString& what);
QString setAsideText(const QString& what, const QString& aside);
QString folderNotWritableText(const QString& folder);

}  // namespace StoreNotice
