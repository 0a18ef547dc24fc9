#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Reads a stored file of the terminal's own (credentials, column settings, basket removals) as a
// plain file only, and never waits on it: a FIFO, a device or a folder in its place is told
// apart at once (opened without blocking, then checked), so a start never hangs on one.
namespace StoreFile {

struct Read {
    enum class Status { Missing, Read, NotAFile, Failed };
    Status status = Status::Missing;
    QByteArray bytes;
    QString error;  // what went wrong, for the log
};

// At most maxBytes are read; a longer file is Failed.
Read read(const QString& path, qint64 maxBytes = qint64(64) << 20);

// Whether something other than a plain file (or a link to one) lies at path; a missing path is
// not.
bool notAFile(const QString& path);

// Moves what lies at path out of the way as "<path>.bad" (replacing an earlier plain file set
// aside); the name it took, empty when it was not moved. A folder is never moved: it may hold
// someone's files; the store goes on without it.
QString setAside(const QString& path);

// The files the application's QSettings of the user reads (its own, then its organisation's).
QStringList settingsFiles();
// Sets aside each of them that is not a plain file, with a notice: QSettings opens them with a
// blocking open. Before the first QSettings of the process.
void setAsideSettingsNotFiles();

}  // namespace StoreFile
