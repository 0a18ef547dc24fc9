#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

// The basket orders a user took out with "X", kept in a small file of the user's so that they
// stay out after the terminal restarts (the broker is never told and keeps listing them). The
// file is one JSON object, basket id -> the removed order ids. Each removal reads the file
// again and replaces it atomically, so two tabs (or two terminals of the user) never drop each
// other's entries. A missing file is an empty one; an unreadable or corrupt one is logged and
// kept aside as "<file>.bad", and the removals of this run still hold in memory. UI thread only.
class BasketRemovals {
public:
    explicit BasketRemovals(QString file);

    // The logged-in user's store: home/company/application/<user>basketRemovals.json. One store
    // a file for the life of the process: what the disk did not keep holds in it until the
    // terminal closes, as the trader is told, through drops, refused sessions and other users'
    // logins.
    static std::shared_ptr<BasketRemovals> forSessionUser();

    bool contains(const std::string& basketID, const std::string& orderID) const;
    // Remembers the removal; false (logged) when the file could not be written.
    bool add(const std::string& basketID, const std::string& orderID);
    // Forgets the removal (the order went out after all); false (logged) as add.
    bool remove(const std::string& basketID, const std::string& orderID);

    const QString& file() const { return file_; }
    // What the file holds now (another terminal's removals), merged into what this one knows;
    // a file unchanged since it was last read is not read again.
    void reload();

private:
    using Removed = std::map<std::string, std::set<std::string>>;
    // What the file holds now, merged into removed_.
    void load();
    bool save(const std::string& basketID, const std::string& orderID);

    // The file's size and time when it was last read, to tell whether it changed since.
    using Stamp = std::pair<std::uintmax_t, std::filesystem::file_time_type>;
    std::optional<Stamp> stamp() const;

    QString file_;
    Removed removed_;
    std::optional<Stamp> read_;
};
