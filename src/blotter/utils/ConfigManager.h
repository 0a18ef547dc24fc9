#pragma once

#include "blotter/utils/ColumnConfig.h"

#include <QtCore/QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

class SessionSettings;

// Finds, reads and writes the column settings file: home/company/application/<user>columnConfig.json.
// Reading never fails (a missing, unreadable or corrupt file gives the defaults, logged);
// writing never throws and replaces the file atomically.
class ConfigManager {
public:
    ConfigManager() = delete;

    // The session whose user and settings name the files; handed once at start.
    static void setSession(SessionSettings& session);

    static ColumnConfig loadConfig();
    // False (logged) when the file was not written.
    static bool saveConfig(const ColumnConfig& config);

    // Full path of the file; creates the application folder on the way (home folder when that fails).
    static QString resolveFile();
    // Another file of the logged-in user in the same folder: home/company/application/<user><suffix>.
    static QString userFile(const QString& suffix);
    // The folder of those files, and whether a file can be written in it now (created if missing).
    static QString storeFolder();
    static bool storeFolderWritable();
    // The file name for the logged-in user (or the OS user, or "default").
    static QString resolveFileName();
    static QString resolveFileName(const std::optional<QString>& username, const std::optional<QString>& osUser);
    // A flag of the parsed object, read leniently (see the .cpp).
    static bool getBool(const nlohmann::json& object, const std::string& key, bool fallback);

    // The exact file text: 2-space indentation, LF, no final line break.
    static std::string toJson(const ColumnConfig& config);
    // Parses a file's text; throws on anything that is not one JSON object.
    static ColumnConfig fromJson(const std::string& text);

    // Tests: the home folder to use instead of the user's (nullopt restores it).
    static void setHomeFolder(const std::optional<QString>& home);
    static QString homeFolder();
    // The operating-system user name; nullopt when unknown.
    static std::optional<QString> osUserName();
};
