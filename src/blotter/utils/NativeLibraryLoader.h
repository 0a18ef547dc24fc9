#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <stdexcept>

class SessionSettings;

// Prepares the per-user application folder early at start: records where the credentials file
// lives (Repository::credencialPath) and creates home/company/application/nativelib, copying
// into it the native libraries listed for the running system (only those missing).
//
// The Qt build carries no libraries among its resources (Qt loads its libraries and plug-ins
// from the read-only install folder), so the lists are empty and the folder is only recorded
// as the search path, never handed to a loader: a user-writable folder is not a safe place to
// load code from.
class NativeLibraryLoader {
public:
    // Thrown when the OS name matches none of "win", "mac", "nix"/"nux".
    class UnsupportedOs : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Called once by the start sequence on the UI thread, after Repository::properties is
    // loaded. Throws UnsupportedOs ("Unsupported operating system: <os>") after the
    // credentials path is set; every single copy failure is logged and absorbed.
    static void loadNativeLibraries();
    // The session whose settings name the folder and that is told the credentials path; handed
    // once at start.
    static void setSession(SessionSettings& session);

    // Copies one resource into folder unless a file of that name is already there. Writes
    // to a temporary name and renames, so a failed copy leaves nothing behind. Never throws.
    static void copyLibraryFromResources(const QString& resourcePath, const QString& folder);

    // Part between the last "/" and the last "."; the whole path when it holds no "/".
    static QString getFileName(const QString& path);
    // Part from the last "." on, dot included; empty when there is no ".".
    static QString getFileExtension(const QString& path);

    // The list of resource paths for a lower-cased OS name; throws UnsupportedOs.
    static QStringList librariesFor(const QString& osLower);

    // home/company/application/nativelib as last set by loadNativeLibraries.
    static QString libraryFolder();
    // The folder recorded as the native-library search path (empty before the set-up).
    static QString searchPath();

    // Test seams: where resource paths are opened (default ":" = the program's resources)
    // and the lists used for Windows and macOS.
    static void setResourceRoot(const QString& root);
    static void setLibraryLists(const QStringList& windows, const QStringList& mac);
};
