#include "blotter/utils/NativeLibraryLoader.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/utils/Platform.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <mutex>

namespace {

auto log() {
    static auto logger = LogConfig::get("cl.nq.blotter.utils.NativeLibraryLoader");
    return logger;
}

struct State {
    std::mutex copyLock;  // serialises single copies
    std::mutex fields;
    QString libraryFolder;
    QString searchPath;
    QString resourceRoot = QStringLiteral(":");
    // Qt carries no native libraries among the resources: it loads them from the install folder.
    QStringList windows;
    QStringList mac;
};

State& state() {
    static State s;
    return s;
}

SessionSlot& session() {
    static SessionSlot s;
    return s;
}

QString settingOrNull(const char* key) {
    const SessionSettings* handed = session().get();
    const auto value = handed ? handed->property(QString::fromLatin1(key)) : std::nullopt;
    return value ? *value : QStringLiteral("null");
}

}  // namespace

void NativeLibraryLoader::setSession(SessionSettings& s) { session().hand(s); }

QString NativeLibraryLoader::getFileName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return path.mid(slash + 1);
    return path.mid(slash + 1, dot - slash - 1);
}

QString NativeLibraryLoader::getFileExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot);
}

QStringList NativeLibraryLoader::librariesFor(const QString& os) {
    std::lock_guard lock(state().fields);
    if (os.contains(QLatin1String("win")))
        return state().windows;
    if (os.contains(QLatin1String("mac")))
        return state().mac;
    if (os.contains(QLatin1String("nix")) || os.contains(QLatin1String("nux")))
        return {};
    throw UnsupportedOs("Unsupported operating system: " + os.toStdString());
}

void NativeLibraryLoader::loadNativeLibraries() {
    Platform& platform = Platform::current();
    const QString os = platform.osLower();
    const QString appFolder =
        platform.homeFolder() + "/" + settingOrNull("company") + "/" + settingOrNull("application");
    const QString folder = appFolder + "/nativelib";
    const QString credentials = appFolder + "/credentials.enc";
    {
        std::lock_guard lock(state().fields);
        state().libraryFolder = folder;
    }
    BLOG_INFO(log(), "os {} credencial {} ", os.toStdString(), credentials.toStdString());
    if (SessionSettings* handed = session().get())
        handed->setCredencialPath(credentials);
    else
        BLOG_WARN(log(), "Sin sesión: la ruta de credenciales no se registra");

    if (os.contains(QLatin1String("mac")) && !os.contains(QLatin1String("win"))) {
        const QString arch = platform.architecture();
        BLOG_INFO(log(), "arquitectura {}", arch.isEmpty() ? std::string("null") : arch.toStdString());
    }
    const QStringList libraries = librariesFor(os);  // throws for an unknown system

    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        BLOG_INFO(log(), "creamos carpeta {}", folder.toStdString());
    }
    for (const QString& library : libraries)
        copyLibraryFromResources(library, folder);

    // Recorded only: a folder the user can write is never handed to a library loader.
    std::lock_guard lock(state().fields);
    state().searchPath = folder;
}

void NativeLibraryLoader::copyLibraryFromResources(const QString& resourcePath, const QString& folder) {
    std::lock_guard lock(state().copyLock);
    logAndContinue(log(), "copyLibraryFromResources", [&] {
        BLOG_INFO(log(), "copiamos lib nativas");
        QString root;
        {
            std::lock_guard fields(state().fields);
            root = state().resourceRoot;
        }
        QFile resource(root + resourcePath);
        if (!resource.open(QIODevice::ReadOnly))
            throw std::runtime_error("Library not found: " + resourcePath.toStdString());
        const QString target = folder + "/" + getFileName(resourcePath) + getFileExtension(resourcePath);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            return;
        // A temporary name and a rename: a failed copy never leaves a partial library behind.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(out.errorString().toStdString() + ": " + target.toStdString());
        char buffer[8192];
        for (;;) {
            const qint64 n = resource.read(buffer, sizeof buffer);
            if (n < 0)
                throw std::runtime_error(resource.errorString().toStdString());
            if (n == 0)
                break;
            if (out.write(buffer, n) != n)
                throw std::runtime_error(out.errorString().toStdString() + ": " + target.toStdString());
        }
        if (!out.commit())
            throw std::runtime_error(out.errorString().toStdString() + ": " + target.toStdString());
    });
}

QString NativeLibraryLoader::libraryFolder() {
    std::lock_guard lock(state().fields);
    return state().libraryFolder;
}

QString NativeLibraryLoader::searchPath() {
    std::lock_guard lock(state().fields);
    return state().searchPath;
}

void NativeLibraryLoader::setResourceRoot(const QString& root) {
    std::lock_guard lock(state().fields);
    state().resourceRoot = root;
}

void NativeLibraryLoader::setLibraryLists(const QStringList& windows, const QStringList& mac) {
    std::lock_guard lock(state().fields);
    state().windows = windows;
    state().mac = mac;
}
