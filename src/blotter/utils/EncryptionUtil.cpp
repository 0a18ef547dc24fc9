#include "blotter/utils/EncryptionUtil.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "module/protocolbuff/crypt/AESEncryption.h"
#include "module/protocolbuff/crypt/CipherKey.h"
#include "blotter/utils/AtomicFile.h"
#include "blotter/utils/StoreFile.h"
#include "blotter/utils/StoreNotice.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.utils.EncryptionUtil");
    return l;
}

SessionSlot& session() {
    static SessionSlot s;
    return s;
}

QString requirePath() {
    auto path = EncryptionUtil::credencialPath();
    if (!path || path->isEmpty())
        throw std::runtime_error("No hay ruta de credenciales");
    return *path;
}

// The folder holds the user's secrets: only the user may enter it.
void ensurePrivateFolder(const QString& folder) {
    const std::string f = QFile::encodeName(folder).toStdString();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("No se pudo crear el directorio " + folder.toStdString());
    }
    struct stat st {};
    if (::stat(f.c_str(), &st) == 0 && (st.st_mode & 07777) != 0700)
        if (::chmod(f.c_str(), 0700) != 0)
            throw std::runtime_error("No se pudo proteger el directorio " + folder.toStdString());
}

}  // namespace

EncryptionUtil::EncryptionUtil() : key_(deploymentKey()) {}

void EncryptionUtil::setSession(SessionSettings& s) { session().hand(s); }

std::optional<QString> EncryptionUtil::credencialPath() {
    const SessionSettings* handed = session().get();
    return handed ? handed->credencialPath() : std::nullopt;
}

EncryptionUtil::EncryptionUtil(std::optional<std::string> key) : key_(std::move(key)) {}

std::optional<std::string> EncryptionUtil::deploymentKey() {
    std::optional<std::string> fromSetting;
    QFile resource(QString::fromLatin1(kKeyResource));
    if (resource.open(QIODevice::ReadOnly))
        fromSetting = CipherKey::fromProperties(resource.readAll().toStdString());
    else if (!CipherKey::settingFile().empty())
        fromSetting = CipherKey::fromFile(CipherKey::settingFile());
    return CipherKey::resolve(fromSetting);
}

bool EncryptionUtil::guardarCredenciales(const QString& user, const QString& password) const {
    bool written = false;
    logAndContinue(log(), "guardarCredenciales", [&] {
        const QString path = requirePath();
        if (!key_)
            throw std::runtime_error("No hay clave de cifrado configurada");
        // Encrypt first: a failed encryption must not wipe the stored credentials.
        auto cipher = AESEncryption::encrypt((user + ":" + password).toStdString(), *key_);
        if (!cipher || cipher->empty())
            throw std::runtime_error("No se pudieron cifrar las credenciales");
        ensurePrivateFolder(QFileInfo(path).absolutePath());
        AtomicFile::write(QFile::encodeName(path).toStdString(), *cipher, 0600);
        written = true;
        BLOG_INFO(log(), "Credenciales guardadas exitosamente.");
    });
    return written;
}

bool EncryptionUtil::eliminarCredenciales() const {
    bool gone = false;
    logAndContinue(log(), "eliminarCredenciales", [&] {
        const QString path = requirePath();
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            gone = true;
            return;
        }
        gone = QFile::remove(path);
        if (gone)
            BLOG_INFO(log(), "Credenciales eliminadas.");
        else
            BLOG_WARN(log(), "No se pudo eliminar el archivo de credenciales.");
    });
    return gone;
}

namespace {

std::function<bool(const QString&)>& folderProbe() {
    static std::function<bool(const QString&)> probe;
    return probe;
}

}  // namespace

void EncryptionUtil::setFolderProbeForTests(std::function<bool(const QString&)> probe) {
    folderProbe() = std::move(probe);
}

bool EncryptionUtil::folderWritable(const QString& folder) {
    if (const auto& seam = folderProbe())
        return seam(folder);
    QTemporaryFile probe(folder + QStringLiteral("/.escritura-XXXXXX"));
    return probe.open() && probe.write("x", 1) == 1 && probe.flush();
}

bool EncryptionUtil::credentialsExist(const QString& path) {
    if (path.isEmpty())
        throw std::invalid_argument("credentialsExist sin ruta");
    return QFileInfo::exists(path);
}

EncryptionUtil::Stored EncryptionUtil::cargarCredenciales() const {
    Stored result;
    try {
        const auto path = credencialPath();
        if (!path || path->isEmpty() || !credentialsExist(*path))
            return result;
        // Never waits: a FIFO or a device in the file's place is set aside, and nothing is filled in.
        const StoreFile::Read read = StoreFile::read(*path, kMaxFileBytes);
        if (read.status == StoreFile::Read::Status::Missing)
            return result;
        if (read.status == StoreFile::Read::Status::NotAFile) {
            const QString aside = StoreFile::setAside(*path);
            BLOG_ERROR(log(), "{} no es un archivo común; {}", path->toStdString(),
                       aside.isEmpty() ? std::string("no se pudo apartar") : "se apartó como " + aside.toStdString());
            StoreNotice::setAside(QString::fromUtf8("usuario y contraseña recordados"), aside);
            return result;
        }
        if (read.status == StoreFile::Read::Status::Failed)
            throw std::runtime_error("No se pudo leer " + path->toStdString() + ": " + read.error.toStdString());
        const QByteArray& content = read.bytes;
        qsizetype eol = content.indexOf('\n');
        qsizetype cr = content.indexOf('\r');
        if (cr >= 0 && (eol < 0 || cr < eol))
            eol = cr;
        QByteArray line = eol >= 0 ? content.left(eol) : content;
        if (line.isEmpty())
            return result;
        if (!key_)
            throw std::runtime_error("No hay clave de cifrado configurada");
        auto plain = AESEncryption::decrypt(line.toStdString(), *key_);
        if (!plain)
            throw std::runtime_error("No se pudieron descifrar las credenciales");
        const QString text = QString::fromStdString(*plain);
        // Split at the first ":" only, so a password may hold colons.
        const qsizetype colon = text.indexOf(u':');
        // No colon or an empty password: nothing to fill in (as files of the first form read).
        if (colon < 0 || colon + 1 >= text.size())
            return result;
        result.user = text.left(colon);
        result.password = text.mid(colon + 1);
        result.status = Stored::Status::Loaded;
        return result;
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        return Stored{Stored::Status::Error, {}, {}};
    }
}
