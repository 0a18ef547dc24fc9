#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <string>

// The value hash the screens' records share: start at 1, then for each field in declaration
// order h = h * 59 + the field's hash, in 32-bit arithmetic that wraps. An empty field counts
// 43, a flag 79 when set and 97 when not; texts hash by their characters and objects held
// by reference by their identity.
class FieldHash {
public:
    FieldHash& flag(bool value) { return add(value ? 79u : 97u); }
    FieldHash& empty() { return add(43u); }
    FieldHash& identity(const void* object) { return object ? add(identityHash(object)) : empty(); }
    FieldHash& text(const QString& value) { return add(static_cast<std::uint32_t>(textHash(value))); }
    FieldHash& map(const std::map<std::string, std::string>& value) { return add(mapHash(value)); }
    FieldHash& add(std::uint32_t fieldHash) {
        value_ = value_ * 59u + fieldHash;
        return *this;
    }
    std::int32_t value() const { return static_cast<std::int32_t>(value_); }

    // Fixed for the object's life, whatever it holds.
    static std::uint32_t identityHash(const void* object) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object) >> 4);
    }
    // The sum of key ^ value over the entries: the order of the entries does not count.
    static std::uint32_t mapHash(const std::map<std::string, std::string>& value) {
        std::uint32_t sum = 0;
        for (const auto& [key, mapped] : value)
            sum += static_cast<std::uint32_t>(textHash(QString::fromStdString(key)) ^
                                              textHash(QString::fromStdString(mapped)));
        return sum;
    }
    // h = 31 * h + c over the UTF-16 code units.
    static std::int32_t textHash(const QString& s) {
        std::uint32_t h = 0;
        for (QChar c : s)
            h = 31u * h + c.unicode();
        return static_cast<std::int32_t>(h);
    }

private:
    std::uint32_t value_ = 1;
};
