/*
 * Copies a program resource to a real file and hands its path to an opener, the desktop's or one
 * set in its place. open runs the two steps and turns a thrown std::exception into a logged error
 * and a false result. The directory and the opener are function-local statics, made at first use
 * and shared by later calls.
 */
#include "blotter/order/BasketTemplate.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <memory>
#include <stdexcept>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.BasketController");
    return logger;
}

BasketTemplate::Opener& opener() {
    static BasketTemplate::Opener o;
    return o;
}

// One private directory for the run: QTemporaryDir makes it with mode 0700 under a random name.
QTemporaryDir& privateDir() {
    static QTemporaryDir dir;
    return dir;
}

QString copyOut(const QString& resource) {
    auto& dir = privateDir();
    if (!dir.isValid())
        throw std::runtime_error("no private directory: " + dir.errorString().toStdString());
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + resource.toStdString() + ": " + source.errorString().toStdString());
    const QByteArray bytes = source.readAll();
    // The resource's own file name is kept, extension included, since the desktop picks the
    // application by file type.
    const QString path = dir.filePath(QFileInfo(resource).fileName());
    // A fresh copy each time: the user may have changed or removed the last one.
    QFile::remove(path);
    QFile target(path);
    // NewOnly makes the open fail if a file is still at that path, as when the removal above did
    // not work; a short write is refused too.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly) || target.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + target.errorString().toStdString());
    target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Returning closes the file, which flushes it before the opener gets the path.
    return path;
}

}  // namespace

void BasketTemplate::setOpener(Opener o) { opener() = std::move(o); }

bool BasketTemplate::open(const QString& resource) {
    try {
        const QString path = copyOut(resource);
        // An empty function tests false, and the desktop is used.
        const bool opened = opener() ? opener()(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (!opened)
            throw std::runtime_error("the desktop did not open " + path.toStdString());
        return true;
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "Could not open the baskets format excel. {}", e.what());
        return false;
    }
}
