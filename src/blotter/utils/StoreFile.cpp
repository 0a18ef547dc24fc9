/*
 * Reads small stored files with plain POSIX calls and moves aside whatever is not a plain file.
 * read reports its outcome through a status and an error text instead of throwing.
 * setAsideSettingsNotFiles chains the rest: it lists the settings files, tests each with notAFile,
 * moves the offenders with setAside, then logs and notifies the user.
 */
#include "blotter/utils/StoreFile.h"

#include "blotter/utils/StoreNotice.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.utils.StoreFile");
    return l;
}

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

}  // namespace

StoreFile::Read StoreFile::read(const QString& path, qint64 maxBytes) {
    Read out;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking: opening a FIFO with no writer, or a device, must not hold the caller.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // errno is copied before other calls can change it. A missing file is not an error: the
        // status keeps its default, Missing, with no error text.
        const int e = errno;
        if (e == ENOENT)
            return out;
        out.status = Read::Status::Failed;
        out.error = errnoText(e);
        return out;
    }
    // The check is made on the open descriptor, not the path, so it describes the very file that
    // will be read even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.status = Read::Status::NotAFile;
        out.error = QStringLiteral("no es un archivo común");
        return out;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        out.status = Read::Status::Failed;
        out.error = QStringLiteral("el archivo tiene %1 bytes; se leen a lo más %2").arg(st.st_size).arg(maxBytes);
        return out;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.status = Read::Status::Failed;
            out.error = errnoText(errno);
            ::close(fd);
            return out;
        }
        if (n == 0)
            break;
        // The size was checked before reading, but another process may still append, so the limit
        // is tested again for each block. On this return bytes holds the part read so far; callers
        // must look at status first.
        if (out.bytes.size() + n > maxBytes) {
            out.status = Read::Status::Failed;
            out.error = QStringLiteral("el archivo creció más allá de %1 bytes").arg(maxBytes);
            ::close(fd);
            return out;
        }
        out.bytes.append(buffer, static_cast<qsizetype>(n));
    }
    ::close(fd);
    out.status = Read::Status::Read;
    return out;
}

bool StoreFile::notAFile(const QString& path) {
    // stat follows links: a link to a plain file passes, a link to a folder does not, and a
    // dangling link counts as missing.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

QString StoreFile::setAside(const QString& path) {
    const QString aside = path + QStringLiteral(".bad");
    std::error_code ec;
    const std::filesystem::path from(QFile::encodeName(path).toStdString());
    const std::filesystem::path to(QFile::encodeName(aside).toStdString());
    // symlink_status looks at the link itself, so a link to a folder can be moved while a real
    // folder stays.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(from, ec)))
        return {};
    // An earlier plain file set aside gives way; anything else there stays, and so does this.
    if (std::filesystem::is_regular_file(to, ec) || std::filesystem::is_symlink(to, ec))
        std::filesystem::remove(to, ec);
    // Asked without following links, so that a dangling link still in place counts as occupied.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec)))
        return {};
    // Both names are in the same folder, so this only renames and copies no data.
    std::filesystem::rename(from, to, ec);
    return ec ? QString() : aside;
}

QStringList StoreFile::settingsFiles() {
    // Where QSettings of the native format keeps a user's settings on this system.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // With folder "/home/u/.config", organisation "nq" and application "Halvane":
    // "/home/u/.config/nq/Halvane.conf", then "/home/u/.config/nq.conf". Without an organisation
    // the list is empty, so the names must be set on QCoreApplication beforehand.
    QStringList files;
    if (folder.isEmpty() || organisation.isEmpty())
        return files;
    if (!application.isEmpty())
        files << folder + QLatin1Char('/') + organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
    files << folder + QLatin1Char('/') + organisation + QStringLiteral(".conf");
    return files;
}

void StoreFile::setAsideSettingsNotFiles() {
    for (const QString& file : settingsFiles()) {
        if (!notAFile(file))
            continue;
        const QString aside = setAside(file);
        BLOG_ERROR(log(), "{} no es un archivo común; {}", file.toStdString(),
                   aside.isEmpty() ? std::string("no se pudo apartar") : "se apartó como " + aside.toStdString());
        // The notice goes out even when the move failed; an empty aside selects the sentence for
        // that case.
        StoreNotice::setAside(QString::fromUtf8("preferencias"), aside);
    }
}
