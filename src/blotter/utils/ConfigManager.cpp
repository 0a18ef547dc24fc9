/*
 * Loads and saves the column flags as a small JSON object in a per-user file, and works out where
 * that file lives. The path is built from the home folder, the session's company and application
 * settings, and a user name taken from the session or the operating system. Loading falls back to
 * a default ColumnConfig on failure, while saving reports its outcome as a bool. The session and
 * the home override are process-wide state, read afresh on each path lookup, so handing over a
 * session or changing the home moves later loads and saves to another file.
 */
#include "blotter/utils/ConfigManager.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "blotter/utils/AtomicFile.h"
#include "blotter/utils/StoreFile.h"
#include "blotter/utils/StoreNotice.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

#include <nlohmann/json.hpp>

#include <mutex>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.utils.ConfigManager");
    return l;
}

// Guards homeOverride; homeFolder() returns a copy, so no caller holds a reference to the value
// after the lock is released.
std::mutex homeMutex;
std::optional<QString> homeOverride;

bool isBlank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

SessionSlot& session() {
    static SessionSlot s;
    return s;
}

std::optional<QString> sessionUser() {
    const SessionSettings* handed = session().get();
    return handed ? handed->username() : std::nullopt;
}

// The fallback applies without a session or when the property has no value; a property that is
// present but empty is used as it is.
QString setting(const QString& key, const QString& fallback) {
    const SessionSettings* handed = session().get();
    return handed ? handed->property(key).value_or(fallback) : fallback;
}

}  // namespace

void ConfigManager::setSession(SessionSettings& s) { session().hand(s); }

void ConfigManager::setHomeFolder(const std::optional<QString>& home) {
    std::lock_guard lock(homeMutex);
    homeOverride = home;
}

QString ConfigManager::homeFolder() {
    std::lock_guard lock(homeMutex);
    return homeOverride.value_or(QDir::homePath());
}

// Asks the password database for the effective user first. A failed lookup, including an entry too
// large for the buffer, or a user without an entry falls through to USER, and an empty USER counts
// as no name.
std::optional<QString> ConfigManager::osUserName() {
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    QString env = qEnvironmentVariable("USER");
    if (!env.isEmpty())
        return env;
    return std::nullopt;
}

namespace {

// The user's part of a file name, with what no file system takes replaced.
QString userPart(const std::optional<QString>& username, const std::optional<QString>& osUser) {
    QString name;
    if (!isBlank(username))
        name = *username;
    else if (!isBlank(osUser))
        name = *osUser;
    else
        name = QStringLiteral("default");
    // A separator left in the name would turn it into a path: "ana/1" becomes "ana_1", giving
    // "ana_1columnConfig.json".
    for (QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        name.replace(c, u'_');
    return name;
}

}  // namespace

QString ConfigManager::resolveFileName(const std::optional<QString>& username, const std::optional<QString>& osUser) {
    return userPart(username, osUser) + QStringLiteral("columnConfig.json");
}

QString ConfigManager::resolveFileName() { return resolveFileName(sessionUser(), osUserName()); }

QString ConfigManager::resolveFile() { return userFile(QStringLiteral("columnConfig.json")); }

QString ConfigManager::storeFolder() {
    const QString company = setting(QStringLiteral("company"), QStringLiteral("nq"));
    const QString application = setting(QStringLiteral("application"), QStringLiteral("Halvane"));
    return homeFolder() + "/" + company + "/" + application;
}

// Creates the folder if needed, so asking the question can change the disk. The probe file is
// removed when the QTemporaryFile goes out of scope.
bool ConfigManager::storeFolderWritable() {
    const QString folder = storeFolder();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    // Permission bits do not bind every user (nor a read-only mount): a real write answers.
    QTemporaryFile probe(folder + QStringLiteral("/.escritura-XXXXXX"));
    // The flush pushes the buffered byte out to the system, so a failure that write() alone would
    // not show still counts.
    return probe.open() && probe.write("x", 1) == 1 && probe.flush();
}

// With the default settings and user "ana" this gives <home>/nq/Halvane/anacolumnConfig.json. If
// the store folder cannot be created, the file goes directly into the home folder.
QString ConfigManager::userFile(const QString& suffix) {
    const QString home = homeFolder();
    QString folder = storeFolder();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        BLOG_WARN(log(), "No se pudo crear el directorio {}, usando user.home", folder.toStdString());
        folder = home;
    }
    return folder + "/" + userPart(sessionUser(), osUserName()) + suffix;
}

// The fallback covers an absent key, null, arrays and objects. A string is true only if it equals
// "true" in any case, so "1" or "yes" gives false, and a number gives false whatever its value,
// even 1.
bool ConfigManager::getBool(const nlohmann::json& object, const std::string& key, bool fallback) {
    try {
        auto it = object.find(key);
        if (it == object.end())
            return fallback;
        if (it->is_boolean())
            return it->get<bool>();
        if (it->is_string()) {
            QString s = QString::fromStdString(it->get<std::string>());
            return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        }
        if (it->is_number())
            return false;
        return fallback;  // null, array, object
    } catch (const std::exception&) {
        return fallback;
    }
}

// Writes the keys in the order of ColumnConfig::fields(), one per line, without escaping, so a key
// must not contain quotes or backslashes.
std::string ConfigManager::toJson(const ColumnConfig& config) {
    std::string out = "{\n";
    const auto& fields = ColumnConfig::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += "  \"";
        out += fields[i].key;
        out += "\": ";
        out += (config.*fields[i].flag) ? "true" : "false";
        out += i + 1 < fields.size() ? ",\n" : "\n";
    }
    out += "}";
    return out;
}

ColumnConfig ConfigManager::fromJson(const std::string& text) {
    nlohmann::json parsed = nlohmann::json::parse(text);  // throws on trailing text too
    if (!parsed.is_object())
        throw std::runtime_error("columnConfig.json no contiene un objeto JSON");
    ColumnConfig config;
    // A key missing from the file reads as true, so a file saved before a field existed still
    // loads.
    for (const auto& field : ColumnConfig::fields())
        config.*field.flag = getBool(parsed, field.key, true);
    return config;
}

// Never passes on a std::exception: read errors and malformed JSON are logged and give the
// defaults, leaving the file where it is. Only something that is not a regular file is moved
// aside.
ColumnConfig ConfigManager::loadConfig() {
    try {
        const QString path = resolveFile();
        const StoreFile::Read read = StoreFile::read(path);
        switch (read.status) {
        case StoreFile::Read::Status::Missing:
            BLOG_INFO(log(), "columnConfig.json no existe aún; se usarán defaults y se creará al primer guardado.");
            return ColumnConfig{};
        case StoreFile::Read::Status::NotAFile: {
            // A FIFO or a folder in its place: out of the way, so the next save writes a file.
            const QString aside = StoreFile::setAside(path);
            BLOG_ERROR(log(), "{} no es un archivo común; {}", path.toStdString(),
                       aside.isEmpty() ? std::string("no se pudo apartar") : "se apartó como " + aside.toStdString());
            StoreNotice::setAside(QString::fromUtf8("columnas"), aside);
            return ColumnConfig{};
        }
        case StoreFile::Read::Status::Failed:
            throw std::runtime_error("No se pudo leer " + path.toStdString() + ": " + read.error.toStdString());
        case StoreFile::Read::Status::Read:
            break;
        }
        return fromJson(read.bytes.toStdString());
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "loadConfig error: {}", e.what());
        return ColumnConfig{};
    }
}

// Returns true only if the write finished, since the flag is set after it and an exception skips
// that line.
bool ConfigManager::saveConfig(const ColumnConfig& config) {
    bool written = false;
    logAndContinue(log(), "saveConfig error", [&] {
        const QString path = resolveFile();
        const QString parent = QFileInfo(path).absolutePath();
        // Failure here only warns; the write that follows decides the result.
        if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
            BLOG_WARN(log(), "No se pudo crear el directorio padre {}", parent.toStdString());
        AtomicFile::write(path.toStdString(), toJson(config), 0644);
        written = true;
    });
    return written;
}
