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

// The login to remember did not reach the disk; oldStays: the one stored before is still there
// (the next start fills it in), else nothing is filled in.
void loginNotKept(bool oldStays);
// The stored login was filled in from a folder that cannot be written: unticking "Guardar
// Usuario y Contraseña" will not forget it.
void loginNotForgettable(const QString& folder);

// A path shortened to its last folders ("…/nq/Halvane"), so the sentence around it stays whole
// on one line.
QString shortPath(const QString& path);

// The texts, for the callers' tests.
QString notKeptText(const QString& what);
QString setAsideText(const QString& what, const QString& aside);
QString folderNotWritableText(const QString& folder);
QString loginNotKeptText(bool oldStays);
QString loginNotForgettableText(const QString& folder);

}  // namespace StoreNotice
