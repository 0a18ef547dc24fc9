#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

// Text settings by text key, filled from a properties resource (ISO-8859-1 bytes in the usual
// key=value syntax). Values are kept as UTF-8. Safe to read from any thread.
class Properties {
public:
    Properties() = default;
    Properties(const Properties& other);
    Properties& operator=(const Properties& other);

    // Parses ISO-8859-1 text and adds its keys; a key given twice keeps its last value.
    // Throws std::invalid_argument on a malformed \uXXXX escape (nothing is added then).
    void load(std::string_view latin1);

    std::optional<std::string> getProperty(const std::string& key) const;
    std::string getProperty(const std::string& key, const std::string& fallback) const;
    void setProperty(const std::string& key, const std::string& value);
    bool contains(const std::string& key) const;
    bool empty() const;
    void clear();
    // Keys in the order they were first seen.
    std::vector<std::string> keys() const;

    // Keys whose value begins with "ws://" or "wss://": the environments offered at login,
    // in the order of the resource.
    std::vector<std::string> environmentKeys() const;

    // The pure parser: (key, value) pairs in file order, duplicates included.
    static std::vector<std::pair<std::string, std::string>> parse(std::string_view latin1);

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> order_;
};
