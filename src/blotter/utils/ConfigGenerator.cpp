/*
 * Finds out whether a newer release is published, offers it to the user, then downloads, verifies,
 * unpacks and starts it. The check reads the session settings into the static members, compares
 * the local and published versions and posts the first dialog to the UI thread. Acceptance starts
 * a worker thread that runs runDownloadTask, while a timer on the UI thread polls its atomic flag,
 * joins it and shows the result. Values that both threads use sit in one mutex-guarded State. The
 * check has to fill the static members before a download or restart, because addresses and paths
 * are built from them.
 */
#include "blotter/utils/ConfigGenerator.h"
#include "blotter/base/UiThread.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "blotter/utils/Platform.h"
#include "blotter/utils/UpdateHttpsClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <set>

// Settings and the paths derived from them. They lie outside State and its mutex:
// checkForUpdateAndGenerateConfig2 writes them before it posts the first dialog, and the worker
// that reads them is started from those dialogs.
QString ConfigGenerator::url;
QString ConfigGenerator::shortcutName;
QString ConfigGenerator::company;
QString ConfigGenerator::application;
QString ConfigGenerator::mainClass;
QString ConfigGenerator::localConfigPath;
QString ConfigGenerator::legacyConfigPath;
QString ConfigGenerator::installFolder;
QString ConfigGenerator::remoteConfigUrl;

namespace {

auto log() {
    static auto logger = LogConfig::get("cl.nq.blotter.utils.ConfigGenerator");
    return logger;
}

std::string s(const QString& text) { return text.toStdString(); }

// 1 << 20 is 1,048,576 bytes. The limit holds for the published file in httpsGet and for the local
// one in getLocalVersion.
constexpr qint64 kMaxConfigBytes = 1 << 20;  // a version file is a few lines
constexpr qint64 kMaxSignatureBytes = 4096;  // 64 raw bytes or their Base64
constexpr int kProcessTimeoutMs = 30000;
constexpr const char* kNamespace = "https://updates.halvane.invalid/schema/configuration";

// Users copy what they need under the lock and release it before a network call or a dialog. The
// mutex isn't recursive, so dialog code that came back through ui() or a setter while it was held
// would deadlock.
struct State {
    std::mutex mutex;  // guards everything below
    std::shared_ptr<UpdateUi> ui;
    QList<QSslCertificate> extraCas;
    QByteArray publicKeyPem;
    int timeoutMs = 10000;
    int successDelayMs = 5000;
    // Program unpacked by the last download, or empty when none was found; restartApplication
    // prefers it to searching the folder.
    std::optional<QString> newExecutablePath;
};

State& state() {
    static State st;
    return st;
}

// The running download (UI thread only). The worker publishes its end through the atomic
// flag; the UI thread polls it and joins, so the hand-over needs no cross-thread queue.
struct Download {
    // Joined in finishDownload; destroying it while still joinable would end the program through
    // std::terminate.
    std::thread thread;
    std::atomic<bool> done{false};
    // No value means success. A value is a failure even when its text is empty, which is what an
    // exception of unknown type leaves.
    std::optional<QString> failure;  // written by the worker before done
    // Released with deleteLater, as finishDownload runs inside this timer's own timeout handler.
    QTimer* poll = nullptr;
};
// A raw pointer on purpose: a download still running when the program ends is abandoned, like a
// daemon thread, instead of a joinable std::thread being destroyed at exit.
Download* download = nullptr;

SessionSlot& session() {
    static SessionSlot s;
    return s;
}

// A missing session or setting yields the text "null", not an empty value: without a url the
// version address becomes null/config.xml.
QString settingOrNull(const char* key) {
    const SessionSettings* handed = session().get();
    return handed ? handed->property(QString::fromLatin1(key)).value_or(QStringLiteral("null"))
                  : QStringLiteral("null");
}

std::optional<QString> remoteVersion() {
    const SessionSettings* handed = session().get();
    return handed ? handed->remoteVersion() : std::nullopt;
}

void keepRemoteVersion(const QString& version) {
    if (SessionSettings* handed = session().get())
        handed->setRemoteVersion(version);
}

const QStringList& fixedDesktops() {
    static const QStringList list{QStringLiteral("Desktop"), QStringLiteral("Escritorio"),
                                  QStringLiteral("OneDrive/Desktop"), QStringLiteral("OneDrive/Escritorio"),
                                  QStringLiteral("OneDrive - orlanda/Documentos/Escritorio")};
    return list;
}

// Cuts out the text between the first open tag and the first close tag by plain search, without an
// XML parser. For a version element at the start that holds 1.2.3 with a blank on each side, start
// is 9 and end is 16, and the seven characters between are trimmed to 1.2.3. A missing tag, an
// empty element or a close tag ahead of the open one gives the fallback; an element of blanks
// alone gives an empty string.
QString tagValue(const QString& content, const QString& open, const QString& close, const QString& fallback) {
    const qsizetype first = content.indexOf(open);
    const qsizetype end = content.indexOf(close);
    if (first < 0)
        return fallback;
    const qsizetype start = first + open.size();
    if (end <= start)
        return fallback;
    QString value = content.mid(start, end - start);
    qsizetype a = 0, b = value.size();
    while (a < b && value.at(a).unicode() <= 0x20)
        ++a;
    while (b > a && value.at(b - 1).unicode() <= 0x20)
        --b;
    return value.mid(a, b - a);
}

// Accepts groups of digits parted by single dots, such as 7 or 1.20.3, and refuses an empty text,
// 1..2 and 1.x. Digits and dots alone can't add a path separator to the addresses and file names
// built from the version.
bool isDottedVersion(const QString& version) {
    static const QRegularExpression dotted(R"(^[0-9]+(\.[0-9]+)*$)");
    return dotted.match(version).hasMatch();
}

// Built at each call because shortcutName is known only after the settings are read; escape()
// keeps a dot in that name literal. With the name App, app1.20.3.EXE matches and captures 1.20.3,
// while App.exe and App1.2-old.exe don't match.
QRegularExpression exePattern() {
    return QRegularExpression("^" + QRegularExpression::escape(ConfigGenerator::shortcutName) +
                                  R"(([0-9]+(?:\.[0-9]+)*)\.exe$)",
                              QRegularExpression::CaseInsensitiveOption);
}

// ---- HTTPS ----

// GET address; the body goes to sink (or to the returned buffer up to maxBytes). Throws
// IoError on a refused address, a TLS or network failure, a time-out or a status other than 200.
QByteArray httpsGet(const QString& address, QIODevice* sink, qint64 maxBytes, const char* statusPrefix) {
    UpdateHttpsClient::Options options;
    {
        // The options are copied under the lock so that the transfer runs without it and a setter
        // on another thread needn't wait for the network.
        std::lock_guard lock(state().mutex);
        for (const QSslCertificate& ca : state().extraCas)
            options.extraCaPem.append(ca.toPem());
        options.timeoutMs = state().timeoutMs;
    }
    QByteArray body;
    QString failure;
    // Takes the body piece by piece. When it returns false it leaves the reason in failure, which
    // the catch below prefers to the client's own text. maxBytes bounds just the buffered body;
    // with a sink it isn't read, so downloadFile passes 0.
    const auto receive = [&](const char* data, std::size_t size) {
        if (sink) {
            if (sink->write(data, qint64(size)) != qint64(size)) {
                failure = sink->errorString();
                return false;
            }
            return true;
        }
        // Compared before appending, so the buffer doesn't grow past maxBytes: with 4096 allowed
        // and 4000 held, a piece of 96 bytes fits and one of 97 is refused.
        if (body.size() + qint64(size) > maxBytes) {
            failure = QStringLiteral("Respuesta demasiado grande: ") + address;
            return false;
        }
        body.append(data, qsizetype(size));
        return true;
    };
    UpdateHttpsClient::Response response;
    try {
        response = UpdateHttpsClient::get(address, options, receive);
    } catch (const UpdateHttpsClient::Error& e) {
        throw ConfigGenerator::IoError(failure.isEmpty() ? e.what() : failure.toStdString());
    }
    // Tested after the body has arrived, so a sink may already hold the text of an error page.
    // downloadFile relies on this throw to leave before commit(), which discards those bytes.
    if (response.status != 200)
        throw ConfigGenerator::IoError(statusPrefix +
                                       (response.reason.empty() ? std::string("null") : response.reason));
    return body;
}

// Compares the scheme without regard to case and also refuses an address with no host, which QUrl
// can still regard as valid.
void requireHttps(const QString& address) {
    const QUrl parsed(address);
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        parsed.host().isEmpty())
        throw ConfigGenerator::IoError("Dirección no permitida (solo https): " + address.toStdString());
}

QString fetchRemoteConfig() {
    const QByteArray body =
        httpsGet(ConfigGenerator::remoteConfigUrl, nullptr, kMaxConfigBytes, "No se pudo leer la versión publicada: ");
    return QString::fromUtf8(body);
}

// ---- signature ----

QByteArray publicKeyPem() {
    {
        // A key set through setUpdatePublicKeyPem wins over the one in the resources. With
        // neither, the result is empty and verifyPackage returns false.
        std::lock_guard lock(state().mutex);
        if (!state().publicKeyPem.isEmpty())
            return state().publicKeyPem;
    }
    QFile resource(QStringLiteral(":/blotter/enviroment/update-key.pem"));
    if (resource.open(QIODevice::ReadOnly))
        return resource.read(kMaxSignatureBytes);
    return {};
}

// Takes 64 raw bytes, the length of an Ed25519 signature, or their Base64 form of 88 characters.
// The raw form isn't trimmed, since a byte that looks like a blank can belong to it. Decoding is
// strict, so a stray character is an error and isn't skipped. Anything else ends as an empty
// array, which verifyPackage reports as malformed.
QByteArray decodeSignature(const QByteArray& raw) {
    if (raw.size() == 64)
        return raw;
    const auto decoded = QByteArray::fromBase64Encoding(raw.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 64 ? decoded.decoded : QByteArray();
}

// ---- zip ----

// The entry's path below the destination, or nullopt when it would leave it.
std::optional<QString> safeEntryPath(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return std::nullopt;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return std::nullopt;  // drive letter
    if (name.contains(QChar(0)))
        return std::nullopt;
    // Keeps the parts as a stack, so that .. cancels the part before it: a/./b/../c.txt becomes
    // a/c.txt, while ../c.txt finds the stack empty and is refused. Both kinds of slash split the
    // name, as Windows takes both as separators.
    QStringList kept;
    for (const QString& part : name.split(QRegularExpression(R"([/\\])"))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

// Archives made on Unix keep the file mode in the upper 16 bits of the external attributes. For
// 0xA1FF0000 the shift gives 0xA1FF, octal 120777, and the mask S_IFMT leaves 0120000, the type of
// a symbolic link. For another system of origin those bits aren't read as a mode.
bool isLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

// ================= check =================

void ConfigGenerator::checkForUpdateAndGenerateConfig(QWidget* stage) {
    // One run with both candidate lists: two runs would offer the same update twice.
    QStringList paths;
    // Drops repeats by exact text and keeps the first place of each path, since createShortcut
    // tries the folders in order.
    std::set<QString> seen;
    const QString home = Platform::current().homeFolder();
    QStringList all = findDesktopPath();
    for (const QString& tail : fixedDesktops())
        all.append(home + "/" + tail);
    for (const QString& p : all)
        if (seen.insert(p).second)
            paths.append(p);
    checkForUpdateAndGenerateConfig2(stage, paths);
}

// Leaves at the first reason not to offer an update: a platform without packages, equal versions,
// a malformed version or one that isn't newer. The published file is read on the calling thread,
// so a call from the UI thread would block it until the request ends; just the dialog is posted.
void ConfigGenerator::checkForUpdateAndGenerateConfig2(QWidget* stage, const QStringList& posiblesPaths) {
    logAndContinue(log(), "Error comprobando actualizaciones", [&] {
        url = settingOrNull("url");
        shortcutName = settingOrNull("shortcutName");
        company = settingOrNull("company");
        application = settingOrNull("application");
        mainClass = settingOrNull("main_class");
        const QString home = Platform::current().homeFolder();
        // With home H, company C, application A and shortcut name S, the version file is
        // H/C/A/config.xml and the programs go to H/C/S. These lines need the settings read above,
        // and getLocalVersion and fetchRemoteConfig need the paths set here.
        localConfigPath = home + "/" + company + "/" + application + "/config.xml";
        legacyConfigPath = home + "/" + company + "/hv/config.xml";
        installFolder = home + "/" + company + "/" + shortcutName;
        remoteConfigUrl = url + (isMac() ? "/config.mac.xml" : "/config.xml");

        if (Platform::current().isUnixWithoutUpdates()) {
            BLOG_INFO(log(), "No hay paquete de actualización para {}; no se comprueba.",
                      s(Platform::current().osName()));
            return;
        }

        const QString local = getLocalVersion();
        // One read gives both values, so the version and its notes belong together.
        const QString content = fetchRemoteConfig();
        const QString remote = getVersionFromConfig(content);
        keepRemoteVersion(remote);
        const QString notes = getUpdateFromConfig(content);
        BLOG_INFO(log(), "Versión local: {}", s(local));
        BLOG_INFO(log(), "Versión remota: {}", LogText::escaped(s(remote)));
        // Equal text is the ordinary case and ends here. Versions that differ only in form, such
        // as 1.2 and 1.2.0, go on and stop at compareVersions, which gives 0 for them.
        if (local == remote) {
            BLOG_INFO(log(), "El archivo local está actualizado. No se necesita descargar.");
            return;
        }
        // The version becomes part of a download address and of file names.
        if (!isDottedVersion(remote))
            throw IoError("Versión remota no válida: " + s(remote));
        // Only a newer version is offered: an older one, even signed, would undo fixes.
        if (compareVersions(remote, local) <= 0) {
            BLOG_WARN(log(), "La versión publicada {} no es más nueva que la instalada {}; no se ofrece.",
                      LogText::escaped(s(remote)), s(local));
            return;
        }
        QWidget* owner = stage;  // the primary window lives for the whole run
        // The posted call can run after this method has ended, so it captures copies and has a
        // logAndContinue of its own.
        UiThread::post(qApp, [owner, remote, notes, posiblesPaths] {
            logAndContinue(log(), "Error en el diálogo de actualización",
                           [&] { showUpdateSummaryDialog(owner, remote, notes, posiblesPaths); });
        });
    });
}

void ConfigGenerator::setSession(SessionSettings& s) { session().hand(s); }

// Tries the current path first and the legacy one second, and returns the first version that reads
// well. A missing, unreadable, oversized or damaged file is passed over, so callers get a usable
// dotted version in any case.
QString ConfigGenerator::getLocalVersion() {
    for (const QString& path : {localConfigPath, legacyConfigPath}) {
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfigBytes) {
            BLOG_WARN(log(), "Archivo de versión local ilegible, se ignora: {}", s(path));
            continue;
        }
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        const QString version = getVersionFromConfig(text);
        // decode() replaces invalid bytes and goes on, so hasError() has to be asked afterwards. A
        // NUL byte is valid UTF-8 and needs its own test. The dotted test keeps other text away
        // from compareVersions, which would read it as 0.
        if (decoder.hasError() || bytes.contains('\0') || !isDottedVersion(version)) {
            BLOG_WARN(log(), "Archivo de versión local dañado, se ignora: {}", s(path));
            continue;
        }
        return version;
    }
    // With no usable file the installation counts as older than a release such as 1.0.0, so that
    // release is offered.
    return QStringLiteral("0.0.0");
}

QString ConfigGenerator::getRemoteVersion() {
    const QString version = getVersionFromConfig(fetchRemoteConfig());
    keepRemoteVersion(version);
    return version;
}

// Makes a request of its own, so these notes may belong to a later publication than a version read
// by getRemoteVersion. The check avoids this by parsing one content for both.
QString ConfigGenerator::getRemoteUpdate() { return getUpdateFromConfig(fetchRemoteConfig()); }

// The fallback 0.0.0 isn't newer than any local version, so a page without the element leads to no
// offer.
QString ConfigGenerator::getVersionFromConfig(const QString& content) {
    return tagValue(content, QStringLiteral("<version>"), QStringLiteral("</version>"), QStringLiteral("0.0.0"));
}

QString ConfigGenerator::getUpdateFromConfig(const QString& content) {
    return tagValue(content, QStringLiteral("<update>"), QStringLiteral("</update>"), QString());
}

bool ConfigGenerator::isMac() { return Platform::current().isMac(); }

// Compares number by number, not as text: 1.10 against 1.9 reaches 10 and 9 in the second place
// and gives 1. Missing places count as 0, so 1.2 equals 1.2.0, and an absent first version counts
// as 0. The result is -1, 0 or 1; findExtractedExe tests for exactly 1.
int ConfigGenerator::compareVersions(const std::optional<QString>& a, const QString& b) {
    // Drops empty parts at the end, so 1.2.. splits as 1.2 does. An empty text keeps its single
    // empty part, which number() reads as 0.
    auto split = [](const QString& text) {
        QStringList parts = text.split(QLatin1Char('.'));
        while (!parts.isEmpty() && parts.last().isEmpty() && !(parts.size() == 1 && text.isEmpty()))
            parts.removeLast();
        return parts;
    };
    const QStringList pa = split(a.value_or(QStringLiteral("0")));
    const QStringList pb = split(b);
    auto number = [](const QStringList& parts, qsizetype i) {
        if (i >= parts.size())
            return 0;
        // A part that isn't decimal or doesn't fit an int counts as 0 and raises no error: 1.x and
        // 1.99999999999 both compare equal to 1.0.
        static const QRegularExpression decimal(R"(^[+-]?[0-9]+$)");
        if (!decimal.match(parts.at(i)).hasMatch())
            return 0;
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 10);
        return ok ? value : 0;
    };
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int x = number(pa, i), y = number(pb, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// QSaveFile writes a temporary file and replaces the target in commit(), so a failure midway
// leaves the earlier version file in place. The folder has to exist, as QSaveFile doesn't create
// it.
void ConfigGenerator::saveConfigXml(const QString& content, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw IoError(s(path) + ": " + s(file.errorString()));
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw IoError(s(path) + ": " + s(file.errorString()));
    BLOG_INFO(log(), "Archivo de configuración guardado en: {}", s(path));
}

// The version line has the form getVersionFromConfig searches for, so the next start reads back
// what is written here as the local version.
QString ConfigGenerator::buildConfigXml(const QString& version, const QString& mainClassName,
                                        const QString& programPath, const QString& packageAddress) {
    const QStringList lines{QStringLiteral("<configuration xmlns=\"") + kNamespace + "\">",
                            "    <version>" + version + "</version>",
                            QStringLiteral("    <launch>"),
                            "        <mainClass>" + mainClassName + "</mainClass>",
                            QStringLiteral("    </launch>"),
                            QStringLiteral("    <files>"),
                            "        <file path=\"" + programPath + "\" uri=\"" + packageAddress + "\"/>",
                            QStringLiteral("    </files>"),
                            QStringLiteral("</configuration>")};
    return lines.join(QLatin1Char('\n'));
}

// ================= dialogs =================

void ConfigGenerator::showUpdateSummaryDialog(QWidget* stage, const QString& remoteVersion, const QString& updateText,
                                              const QStringList& posiblesPaths) {
    // The shared pointer keeps the dialogs alive for the length of the call, even if setUi
    // replaces them meanwhile.
    const auto dialogs = ui();
    if (!dialogs) {
        BLOG_ERROR(log(), "Actualización {} disponible, pero no hay diálogos instalados.",
                   LogText::escaped(s(remoteVersion)));
        return;
    }
    switch (dialogs->showSummary(stage, remoteVersion, updateText)) {
    case UpdateUi::Answer::Accept:
        showUpdateConfirmationDialog(stage, remoteVersion, posiblesPaths);
        break;
    case UpdateUi::Answer::Exit:
        BLOG_INFO(log(), "El usuario canceló la actualización.");
        Platform::current().exitApplication(0);
        break;
    case UpdateUi::Answer::None:
        break;
    }
}

namespace {

// Runs on the UI thread once the worker has set done. Clearing download first makes
// downloadRunning() answer false and allows a new attempt while the error dialog is still open.
void finishDownload(QWidget* stage) {
    std::unique_ptr<Download> ended(std::exchange(download, nullptr));
    ended->poll->deleteLater();
    // Setting done is the worker's last step, so this join hardly waits and the UI isn't held up.
    ended->thread.join();
    const std::optional<QString> failure = ended->failure;
    ended.reset();
    const auto dialogs = ConfigGenerator::ui();
    if (!dialogs)
        return;
    dialogs->closeProgress();
    if (!failure) {
        ConfigGenerator::showSuccessMessage();
        return;
    }
    // Cancelled and failed end alike: the progress dialog is gone and the user is told.
    if (dialogs->showError(stage, *failure) == UpdateUi::Answer::Accept)
        Platform::current().exitApplication(0);
}

// Allows one download at a time: a call while another is running returns without a dialog. The UI
// thread creates, polls and frees the Download; the worker touches just failure and done.
void startDownload(QWidget* stage, const QString& version, const QStringList& posiblesPaths) {
    const auto dialogs = ConfigGenerator::ui();
    if (!dialogs || download)
        return;
    dialogs->showProgress(stage);
    download = new Download;
    Download* d = download;
    // Copies the version and folders, because the thread outlives this call. The catches keep an
    // exception from leaving the thread function, which would end the program through
    // std::terminate, and each records a value so that the run counts as failed.
    d->thread = std::thread([d, version, posiblesPaths] {
        try {
            d->failure = ConfigGenerator::runDownloadTask(version, posiblesPaths);
        } catch (const std::exception& e) {
            d->failure = QString::fromUtf8(e.what());
        } catch (...) {
            d->failure = QString();
        }
        // Pairs with the acquire load in the timer handler: once the UI thread sees true, it also
        // sees the failure written before. This has to stay the last access to d, which the UI
        // thread frees afterwards.
        d->done.store(true, std::memory_order_release);
    });
    d->poll = new QTimer(qApp);
    d->poll->setInterval(50);
    QWidget* owner = stage;
    QObject::connect(d->poll, &QTimer::timeout, qApp, [d, owner] {
        // The property keeps a further timeout from ending the same download twice. Nothing may
        // use d after finishDownload, which deletes it.
        if (!d->done.load(std::memory_order_acquire) || d->poll->property("ending").toBool())
            return;
        d->poll->setProperty("ending", true);
        d->poll->stop();
        logAndContinue(log(), "Error al terminar la actualización", [&] { finishDownload(owner); });
    });
    d->poll->start();
}

}  // namespace

void ConfigGenerator::showUpdateConfirmationDialog(QWidget* stage, const QString& remoteVersion,
                                                   const QStringList& posiblesPaths) {
    QWidget* owner = stage;  // the primary window lives for the whole run
    // Queued even when called on the UI thread, so the summary's handler can return before the
    // confirmation opens.
    QMetaObject::invokeMethod(
        qApp,
        [owner, remoteVersion, posiblesPaths] {
            const auto dialogs = ui();
            if (!dialogs)
                return;
            switch (dialogs->showConfirmation(owner)) {
            case UpdateUi::Answer::Accept:
                startDownload(owner, remoteVersion, posiblesPaths);
                break;
            case UpdateUi::Answer::Exit:
                BLOG_INFO(log(), "El usuario eligió salir.");
                Platform::current().exitApplication(0);
                break;
            case UpdateUi::Answer::None:
                break;
            }
        },
        Qt::QueuedConnection);
}

void ConfigGenerator::showSuccessMessage() {
    const auto dialogs = ui();
    if (!dialogs)
        return;
    dialogs->showSuccess(nullptr);
    int delay;
    {
        std::lock_guard lock(state().mutex);
        delay = state().successDelayMs;
    }
    // Asks for the dialogs again, since they may have been replaced during the delay. The new
    // program is started before the exit, because nothing here runs once this process has ended.
    QTimer::singleShot(delay, qApp, [] {
        if (const auto d = ui())
            d->closeSuccess();
        restartApplication();
        Platform::current().exitApplication(0);
    });
}

// Clears the settings, the derived paths and the recorded program. Dialogs, certificates, key,
// delays and a running download stay as they are.
void ConfigGenerator::resetForTests() {
    url = shortcutName = company = application = mainClass = QString();
    localConfigPath = legacyConfigPath = installFolder = remoteConfigUrl = QString();
    std::lock_guard lock(state().mutex);
    state().newExecutablePath.reset();
}

// Reads the pointer without a lock, so it belongs on the UI thread, where startDownload and
// finishDownload write it.
bool ConfigGenerator::downloadRunning() { return download != nullptr; }

// ================= download, unpacking, restart =================

QString ConfigGenerator::packageUrl(const QString& version) {
    // With url U, shortcut name App and version 1.2.3 this gives U/App1.2.3win.zip, or
    // U/App1.2.3.macos.zip on macOS. runDownloadTask appends .sig for the signature's address.
    return url + "/" + shortcutName + version + (isMac() ? ".macos.zip" : "win.zip");
}

QString ConfigGenerator::packageFile(const QString& version) {
    // For the same values the local file is App1.2.3.zip, or App.zip on macOS, where each version
    // uses the same name.
    return installFolder + "/" + shortcutName + (isMac() ? QString() : version) + ".zip";
}

// Streams the body into a QSaveFile, so the destination changes only at commit() and an exception
// before that discards the partial file. There is no return value: runDownloadTask judges the
// outcome by the file and its signature.
void ConfigGenerator::downloadFile(const QString& address, const QString& destination) {
    logAndContinue(log(), "Error durante la descarga del archivo", [&] {
        BLOG_INFO(log(), "Iniciando la descarga del archivo desde: {}", LogText::escaped(s(address)));
        requireHttps(address);  // refused before anything is created or sent
        const QString folder = QFileInfo(destination).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw IoError("No se pudo crear el directorio: " + s(folder));
        QSaveFile file(destination);
        if (!file.open(QIODevice::WriteOnly))
            throw IoError(s(destination) + ": " + s(file.errorString()));
        httpsGet(address, &file, 0, "No se pudo descargar el archivo: ");
        if (!file.commit())
            throw IoError(s(destination) + ": " + s(file.errorString()));
        BLOG_INFO(log(), "Archivo descargado con éxito a: {}", s(destination));
    });
}

QString ConfigGenerator::packagePlatform() { return isMac() ? QStringLiteral("macos") : QStringLiteral("windows"); }

// Builds the exact text the signature covers: four lines, each closed by a newline, with the
// SHA-256 as 64 lowercase hex digits. Platform and version stand beside the hash so that a
// signature issued for one of them doesn't pass for another. A changed space, order or line end
// makes verification fail.
QByteArray ConfigGenerator::signedStatement(const QString& platform, const QString& version, const QByteArray& sha256) {
    return "halvane-update-package\nplatform " + platform.toUtf8() + "\nversion " + version.toUtf8() + "\nsha256 " +
           sha256.toHex() + "\n";
}

// Checks the signature against signedStatement(), rebuilt here from the hash of the file on disk,
// and not against the package bytes themselves. A malformed signature, a missing key, an
// unreadable file and a mismatch all give false.
bool ConfigGenerator::verifyPackage(const QString& file, const QString& version, const QByteArray& signatureText) {
    const QByteArray signature = decodeSignature(signatureText);
    if (signature.isEmpty()) {
        BLOG_ERROR(log(), "Firma del paquete ausente o mal formada: {}", s(file));
        return false;
    }
    const QByteArray pem = publicKeyPem();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        BLOG_ERROR(log(), "No hay una clave pública Ed25519 de actualización válida.");
        return false;
    }
    QFile package(file);
    if (!package.open(QIODevice::ReadOnly)) {
        BLOG_ERROR(log(), "No se pudo abrir el paquete para verificarlo: {}", s(file));
        return false;
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!digest.addData(&package)) {
        BLOG_ERROR(log(), "No se pudo leer el paquete para verificarlo: {}", s(file));
        return false;
    }
    const QByteArray statement = signedStatement(packagePlatform(), version, digest.result());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so OpenSSL wants a null digest type and the one-shot
    // EVP_DigestVerify. The result has to be compared with 1, since errors can come back as
    // negative values, which would count as true.
    const bool ok =
        ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                         size_t(signature.size()), reinterpret_cast<const unsigned char*>(statement.constData()),
                         size_t(statement.size())) == 1;
    return ok;
}

// Unpacks the entries in archive order and returns the absolute paths of the files written,
// without folders; runDownloadTask uses them to tell the update's program from an older one. A
// destination that can't be created gives an empty list, while a refused entry or a read or write
// error throws IoError. Files committed before such an error stay on disk.
QStringList ConfigGenerator::unzip(const QString& zipPath, const QString& destinationFolder) {
    BLOG_INFO(log(), "Iniciando la descompresión del archivo: {}", s(zipPath));
    QStringList written;
    if (!QFileInfo(destinationFolder).isDir() && !QDir().mkpath(destinationFolder)) {
        BLOG_ERROR(log(), "No se pudo crear el directorio de destino: {}", s(destinationFolder));
        return written;
    }
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &errorCode);
    try {
        if (!archive) {
            zip_error_t error;
            zip_error_init_with_code(&error, errorCode);
            const std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw IoError(text + ": " + s(zipPath));
        }
        const QString root = QDir(destinationFolder).absolutePath();
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* rawName = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            if (!rawName)
                throw IoError(zip_strerror(archive));
            const QString name = QString::fromUtf8(rawName);
            BLOG_INFO(log(), "Descomprimiendo archivo: {}", LogText::escaped(s(name)));
            // Tested before anything is created from the entry. One refused name ends the whole
            // extraction; it isn't just skipped.
            const auto relative = safeEntryPath(name);
            if (!relative || isLinkEntry(archive, zip_uint64_t(i)))
                throw IoError("Entrada fuera del directorio de destino: " + s(name));
            const QString target = root + "/" + *relative;
            // Link entries of the archive were refused above; this refuses a link that is already
            // on disk at the target.
            if (QFileInfo(target).isSymLink())
                throw IoError("Entrada fuera del directorio de destino: " + s(name));
            // A folder entry that can't be created is just logged, since a file below it creates
            // its own parent and throws if that fails too.
            if (name.endsWith(QLatin1Char('/'))) {
                if (!QFileInfo(target).isDir() && !QDir().mkpath(target))
                    BLOG_ERROR(log(), "No se pudo crear el directorio:: {}", LogText::escaped(s(target)));
                continue;
            }
            const QString parent = QFileInfo(target).absolutePath();
            if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
                throw IoError("No se pudo crear el directorio: " + s(parent));
            // Closed at the end of each round or when an exception leaves it, so no entry is open
            // when zip_close or zip_discard releases the archive.
            std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(zip_fopen_index(archive, zip_uint64_t(i), 0),
                                                                     zip_fclose);
            if (!entry)
                throw IoError(std::string(zip_strerror(archive)) + ": " + s(name));
            // Each file is replaced whole: an error leaves through an exception before commit(),
            // and an earlier file of that name stays as it was.
            QSaveFile out(target);
            if (!out.open(QIODevice::WriteOnly))
                throw IoError(s(target) + ": " + s(out.errorString()));
            char buffer[4096];
            for (;;) {
                const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
                if (n < 0)
                    throw IoError(std::string(zip_file_strerror(entry.get())) + ": " + s(name));
                if (n == 0)
                    break;
                if (out.write(buffer, n) != n)
                    throw IoError(s(target) + ": " + s(out.errorString()));
            }
            if (!out.commit())
                throw IoError(s(target) + ": " + s(out.errorString()));
            written.append(QFileInfo(target).absoluteFilePath());
        }
        zip_close(archive);
        BLOG_INFO(log(), "Descompresión completada con éxito.");
        return written;
    } catch (const std::exception& e) {
        // Frees the archive without writing anything back; there is nothing to free when zip_open
        // failed.
        if (archive)
            zip_discard(archive);
        BLOG_ERROR(log(), "Error durante la descompresión del archivo: {}", e.what());
        throw IoError("Error al descomprimir el archivo: " + s(zipPath));
    }
}

// Walks the folder tree and returns at once on the exact name of the preferred version, without
// regard to case. Otherwise the highest version wins: of App.exe, App1.9.exe and App1.10.exe it is
// App1.10.exe. A name without a version, such as App.exe, serves only if no versioned one turns
// up.
std::optional<QString> ConfigGenerator::findExtractedExe(const QString& folder,
                                                         const std::optional<QString>& preferredVersion) {
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    const QRegularExpression pattern = exePattern();
    const bool preferred = preferredVersion && !preferredVersion->trimmed().isEmpty();
    const QString preferredName = preferred ? shortcutName + *preferredVersion + ".exe" : QString();
    std::optional<QString> best, bestVersion;
    QStringList stack{folder};
    while (!stack.isEmpty()) {
        const QString current = stack.takeLast();
        const QFileInfoList entries = QDir(current).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // Links to folders aren't followed, which avoids endless rounds through a link to
                // a parent folder.
                if (!entry.isSymLink())
                    stack.append(entry.filePath());
                continue;
            }
            const QString name = entry.fileName();
            if (!name.toLower().endsWith(QLatin1String(".exe")))
                continue;
            if (preferred && name.compare(preferredName, Qt::CaseInsensitive) == 0)
                return entry.absoluteFilePath();
            const QRegularExpressionMatch match = pattern.match(name);
            if (match.hasMatch()) {
                const QString v = match.captured(1);
                // best may already hold an unversioned file here, but bestVersion is still empty
                // then, so the first versioned match replaces it. Of equal versions the one found
                // first stays.
                if (!bestVersion || compareVersions(v, *bestVersion) == 1) {
                    best = entry.absoluteFilePath();
                    bestVersion = v;
                }
            } else if (!best && name.startsWith(shortcutName)) {
                best = entry.absoluteFilePath();
            }
        }
    }
    return best;
}

// Prefers the version kept in the session. With none, unless a file bears the substitute version
// itself, the search ends with the highest version found.
std::optional<QString> ConfigGenerator::findExtractedExe(const QString& folder) {
    QString preferred = remoteVersion().value_or(QString());
    if (preferred.trimmed().isEmpty())
        preferred = QStringLiteral("9999.9999.9999");
    return findExtractedExe(folder, preferred);
}

std::optional<QString> ConfigGenerator::newExecutablePath() {
    std::lock_guard lock(state().mutex);
    return state().newExecutablePath;
}

// Starts the new program but doesn't end this one; showSuccessMessage does that afterwards.
void ConfigGenerator::restartApplication() {
    logAndContinue(log(), "Error al intentar reiniciar la aplicación", [&] {
        Platform& platform = Platform::current();
        Platform::ProcessRequest request;
        request.inheritStreams = true;
        if (isMac()) {
            request.program = QStringLiteral("open");
            request.arguments = {installFolder + "/" + shortcutName + ".app"};
            if (!platform.startDetached(request))
                throw IoError("No se pudo iniciar: open " + s(request.arguments.first()));
            return;
        }
        QString program;
        // Tries the program the download recorded, then a search of the install folder, then a
        // name composed from the session's version. That last path isn't tested for existence, so
        // a missing file shows up as a failed start.
        if (const auto path = newExecutablePath())
            program = *path;
        else if (const auto found = findExtractedExe(installFolder))
            program = *found;
        else
            program = installFolder + "/" + shortcutName + remoteVersion().value_or(QStringLiteral("null")) + ".exe";
        BLOG_INFO(log(), "Reiniciando con exe: {}", s(program));
        const QFileInfo info(program);
        request.program = info.absoluteFilePath();
        request.workingDirectory = info.absolutePath();
        // Started directly with an argument vector; no command interpreter re-reads the path.
        if (!platform.startDetached(request))
            throw IoError("No se pudo iniciar: " + s(request.program));
    });
}

// Returns no value on success, otherwise the message for the user. Each step relies on the one
// before it, from download and verification to unpacking, version file and shortcuts. Just IoError
// becomes a message here; other exceptions reach the catches in startDownload.
std::optional<QString> ConfigGenerator::runDownloadTask(const QString& version, const QStringList& posiblesPaths) {
    try {
        if (!isDottedVersion(version))
            throw IoError("Versión remota no válida: " + s(version));
        // The local version is read again, as it may have changed while the dialogs were open.
        if (compareVersions(version, getLocalVersion()) <= 0)
            throw IoError("La versión publicada no es más nueva que la instalada: " + s(version));
        const QString address = packageUrl(version);
        const QString file = packageFile(version);
        BLOG_INFO(log(), "Iniciando la descarga del archivo... {}", s(address));
        downloadFile(address, file);

        // Stays empty if the request fails, and verifyPackage then refuses the package.
        QByteArray signature;
        logAndContinue(log(), "Error durante la descarga de la firma", [&] {
            signature = httpsGet(address + ".sig", nullptr, kMaxSignatureBytes, "No se pudo descargar la firma: ");
        });
        // Has to come before unzip(), so that nothing from a package that fails verification is
        // unpacked into the install folder.
        if (!QFileInfo(file).isFile() || !verifyPackage(file, version, signature)) {
            QFile::remove(file);
            throw IoError("El paquete descargado no es auténtico o está incompleto: " + s(address));
        }

        const QStringList unpacked = unzip(file, installFolder);
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw IoError("No se pudo eliminar el paquete: " + s(file));

        std::optional<QString> program;
        if (isMac()) {
            const QString bundle = installFolder + "/" + shortcutName + ".app";
            const QString prefix = QFileInfo(bundle).absoluteFilePath() + "/";
            // An older bundle may already be there, so its presence alone proves nothing: at least
            // one file of this package has to lie below it. The slash that ends prefix keeps
            // App.app from matching App.app2/x.
            const bool fromPackage =
                std::any_of(unpacked.cbegin(), unpacked.cend(), [&](const QString& f) { return f.startsWith(prefix); });
            if (QFileInfo(bundle).isDir() && fromPackage)
                program = bundle;
        } else {
            program = findExtractedExe(installFolder, version);
            // An older executable already in the folder is not the update's program.
            if (program && !unpacked.contains(QFileInfo(*program).absoluteFilePath()))
                program.reset();
        }
        {
            // Stored even when empty, which clears the path left by an earlier download.
            std::lock_guard lock(state().mutex);
            state().newExecutablePath = program;
        }
        if (!program) {
            // Recording this version now would hide the update for good.
            const std::string missing = isMac() ? "No se encontró " + s(shortcutName) + ".app después de descomprimir."
                                                : std::string("No se encontró ningún .exe después de descomprimir.");
            throw IoError(missing);
        }

        // From here getLocalVersion returns the new version, which the cleanup below needs to see
        // earlier executables as old: once 1.3.0 is written, App1.2.0.exe goes and App1.3.0.exe
        // stays. deleteOldShortcuts has to run before createShortcut, as both use the same link
        // name and it would remove the new link.
        saveConfigXml(buildConfigXml(version, mainClass, *program, address), localConfigPath);
        deleteOldShortcuts(posiblesPaths);
        cleanupOldExecutablesByConfig();
        createShortcut(shortcutName, program, posiblesPaths);
        return std::nullopt;
    } catch (const IoError& e) {
        BLOG_ERROR(log(), "{}", e.what());
        return QString::fromUtf8(e.what());
    }
}

// ================= cleanup =================

void ConfigGenerator::cleanupOldExecutablesByConfig() {
    if (isMac()) {
        BLOG_INFO(log(), "cleanupOldExecutablesByConfig: macOS -> sin limpieza de .exe");
        return;
    }
    logAndContinue(log(), "cleanupOldExecutablesByConfig error", [&] {
        // If no version file can be read this is 0.0.0; no version is lower than that, so nothing
        // is deleted.
        const QString current = getLocalVersion();
        if (current.trimmed().isEmpty()) {
            BLOG_WARN(log(), "cleanupOldExecutablesByConfig: versión actual vacía; no se limpia.");
            return;
        }
        if (!QFileInfo(installFolder).isDir()) {
            BLOG_WARN(log(), "cleanupOldExecutablesByConfig: {} no es directorio", s(installFolder));
            return;
        }
        const QRegularExpression pattern = exePattern();
        int deleted = 0, kept = 0;
        // Enters subfolders but not links to folders, since FollowSymlinks isn't set.
        QDirIterator walk(installFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo info(walk.next());
            const QString name = info.fileName().toLower();
            if (!name.endsWith(QLatin1String(".exe")))
                continue;
            const QRegularExpressionMatch match = pattern.match(name);
            if (!match.hasMatch()) {
                ++kept;
                continue;
            }
            const QString v = match.captured(1);
            BLOG_DEBUG(log(), "Comprobando archivo: {} con versión: {}", s(name), s(v));
            const int c = compareVersions(v, current);
            BLOG_DEBUG(log(), "Comparando versiones: {} vs {} = {}", s(v), s(current), c);
            const QString full = info.filePath();
            if (c < 0) {
                // Windows refuses to delete a program that is running, such as this one. That is
                // logged, and the file is left for the cleanup of a later update.
                QFile victim(full);
                if (victim.remove()) {
                    ++deleted;
                    BLOG_INFO(log(), "Eliminado exe antiguo: {}", s(full));
                } else {
                    BLOG_WARN(log(), "No se pudo eliminar {}: {}", s(full), s(victim.errorString()));
                }
            } else {
                BLOG_INFO(log(), "No se eliminó: {} porque su versión es igual o mayor a la actual", s(full));
                ++kept;
            }
        }
        BLOG_INFO(log(), "cleanupOldExecutablesByConfig: eliminados={}, preservados/omitidos={}", deleted, kept);
    });
}

// ================= shortcuts =================

QStringList ConfigGenerator::findDesktopPath() {
    // Lists places where a desktop may be without testing them; the shortcut methods skip what
    // isn't a folder. An unset variable becomes the text null, which gives a path such as
    // null\Desktop and no error.
    Platform& platform = Platform::current();
    const QString home = platform.homeFolder();
    if (isMac())
        return {home + "/Desktop"};
    auto env = [&](const char* name) {
        return platform.environmentVariable(QString::fromLatin1(name)).value_or(QStringLiteral("null"));
    };
    return {env("USERPROFILE") + "\\Desktop",
            env("USERPROFILE") + "\\Escritorio",
            home + "\\OneDrive\\Desktop",
            home + "\\OneDrive\\Escritorio",
            home + "\\OneDrive - " + env("COMPUTERNAME") + "\\Desktop",
            home + "\\OneDrive - " + env("COMPUTERNAME") + "\\Escritorio",
            home + "\\Documents\\Escritorio"};
}

QStringList ConfigGenerator::resolveWindowsDesktops() {
    // Asks Windows for the user's desktop and the common one, which also finds a desktop moved to
    // a place the fixed lists don't name. The result is empty when PowerShell doesn't start or
    // times out, and the callers then go on with posiblesPaths.
    Platform::ProcessRequest request;
    request.program = QStringLiteral("powershell");
    request.arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                         QStringLiteral("-Command"),
                         QStringLiteral("$u=[Environment]::GetFolderPath('Desktop');$p=[Environment]::GetFolderPath("
                                        "'CommonDesktopDirectory');Write-Output ($u); Write-Output ($p)")};
    request.timeoutMs = kProcessTimeoutMs;
    const Platform::ProcessResult result = Platform::current().runProcess(request);
    if (!result.started || result.timedOut) {
        BLOG_WARN(log(), "No se pudieron resolver escritorios por PowerShell, se usarán posiblesPaths. {}",
                  s(result.error));
        return {};
    }
    QStringList desktops;
    const QStringList lines = QString::fromLocal8Bit(result.output).split(QLatin1Char('\n'));
    // The script writes one path a line, two in all. trimmed() removes the carriage return before
    // each newline, and a folder that Windows can't resolve gives a blank line, which is dropped.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, lines.size()); ++i) {
        const QString line = lines.at(i).trimmed();
        if (!line.isEmpty())
            desktops.append(line);
    }
    return desktops;
}

// Puts the folders reported by the system first, because createShortcut stops at the first one
// that works. A, B joined with B, C gives A, B, C.
QStringList ConfigGenerator::candidateDesktops(const QStringList& realDesktops, const QStringList& posiblesPaths) {
    QStringList out;
    std::set<QString> seen;
    for (const QStringList* list : {&realDesktops, &posiblesPaths})
        for (const QString& p : *list)
            if (!p.trimmed().isEmpty() && seen.insert(p).second)
                out.append(p);
    return out;
}

void ConfigGenerator::deleteOldShortcuts(const QStringList& posiblesPaths) {
    const bool mac = isMac();
    const QStringList folders = mac ? posiblesPaths : candidateDesktops(resolveWindowsDesktops(), posiblesPaths);
    const QString entryName = shortcutName + (mac ? ".app" : ".lnk");
    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        // Qt lists .lnk files on Windows under the System filter, so without it the old shortcut
        // could be missed.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (entry.fileName() != entryName)
                continue;
            const QString path = entry.absoluteFilePath();
            // A single removal of the entry itself: a bundle with content stays.
            const bool removed = entry.isDir() && !entry.isSymLink() ? QDir().rmdir(path) : QFile::remove(path);
            if (removed) {
                if (mac)
                    BLOG_INFO(log(), "Acceso directo antiguo eliminado (macOS): {}", s(path));
                else
                    BLOG_INFO(log(), "Acceso directo antiguo eliminado: {}", s(path));
            }
        }
    }
}

// The three variable names have to match those createShortcut puts in the environment. The 0 after
// the comma picks the first icon of the executable.
QString ConfigGenerator::shortcutScript() {
    return QStringLiteral("$w=New-Object -ComObject WScript.Shell;$s=$w.CreateShortcut($env:BLOTTER_LNK);"
                          "$s.TargetPath=$env:BLOTTER_TARGET;$s.WorkingDirectory=$env:BLOTTER_WORKDIR;"
                          "$s.IconLocation=$env:BLOTTER_TARGET+',0';$s.WindowStyle=1;$s.Save();");
}

// Tries the folders in order and stops at the first where the link exists afterwards. Each attempt
// has its own logAndContinue, so a failure in one folder moves on to the next. Without a target
// every existing folder fails and the final error is logged.
void ConfigGenerator::createShortcut(const QString& name, const std::optional<QString>& target,
                                     const QStringList& posiblesPaths) {
    if (isMac()) {
        BLOG_INFO(log(), "Omitiendo creación de acceso directo en macOS.");
        return;
    }
    for (const QString& folder : candidateDesktops(resolveWindowsDesktops(), posiblesPaths)) {
        if (!QFileInfo(folder).isDir())
            continue;
        bool created = false;
        logAndContinue(log(), "Error al crear el acceso directo en " + s(folder), [&] {
            if (!target || target->isEmpty())
                throw IoError("sin ejecutable de destino");
            const QFileInfo info(*target);
            const QString workdir = info.path();
            // path() gives a dot for a bare file name, which would tie the shortcut to whatever
            // folder this process runs in.
            if (workdir.isEmpty() || workdir == QLatin1String("."))
                throw IoError("destino sin carpeta: " + s(*target));
            const QString link = folder + "/" + name + ".lnk";
            Platform::ProcessRequest request;
            request.program = QStringLiteral("powershell");
            request.arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                                 QStringLiteral("Bypass"), QStringLiteral("-Command"), shortcutScript()};
            // The paths travel as environment values; the script text never changes.
            request.environment = {{QStringLiteral("BLOTTER_LNK"), link},
                                   {QStringLiteral("BLOTTER_TARGET"), *target},
                                   {QStringLiteral("BLOTTER_WORKDIR"), workdir}};
            request.inheritStreams = true;
            request.timeoutMs = kProcessTimeoutMs;
            const Platform::ProcessResult result = Platform::current().runProcess(request);
            if (!result.started || result.timedOut)
                throw IoError("powershell: " + s(result.error));
            // The link on disk decides, since a process that started may still have failed inside
            // the script.
            if (QFileInfo::exists(link)) {
                BLOG_INFO(log(), "Acceso directo creado en: {}", s(link));
                created = true;
            }
        });
        if (created)
            return;
    }
    BLOG_ERROR(log(), "No se pudo crear el acceso directo en ningún escritorio (real ni listado).");
}

// ================= seams =================

void ConfigGenerator::setUi(std::shared_ptr<UpdateUi> dialogs) {
    // A null pointer turns the dialogs off, as the callers test ui() before they use it.
    std::lock_guard lock(state().mutex);
    state().ui = std::move(dialogs);
}

std::shared_ptr<UpdateUi> ConfigGenerator::ui() {
    std::lock_guard lock(state().mutex);
    return state().ui;
}

void ConfigGenerator::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    std::lock_guard lock(state().mutex);
    state().extraCas = certificates;
}

// An empty value brings back the key from the resources. The text isn't parsed until verifyPackage
// needs it, so a malformed key shows up there.
void ConfigGenerator::setUpdatePublicKeyPem(const QByteArray& pem) {
    std::lock_guard lock(state().mutex);
    state().publicKeyPem = pem;
}

// Copied into the options when a request starts, so one already running keeps its earlier limit.
void ConfigGenerator::setNetworkTimeoutMs(int ms) {
    std::lock_guard lock(state().mutex);
    state().timeoutMs = ms;
}

// Read once when the success dialog opens; a later change doesn't move a restart already
// scheduled.
void ConfigGenerator::setSuccessDelayMs(int ms) {
    std::lock_guard lock(state().mutex);
    state().successDelayMs = ms;
}
