#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The two arrival-number rules of the server's data. The pools may reorder messages, so state
// that a later message replaces keeps the newest by arrival number, and growing lists are kept
// in arrival order.
namespace arrival {

// One replaced value: a message is taken only when its number is newer than the last one taken.
// Number 0 (what the terminal tells itself) is always taken and moves nothing.
struct Latest {
    std::uint64_t seq = 0;

    bool take(std::uint64_t s) {
        if (s != 0 && s <= seq)
            return false;
        if (s != 0)
            seq = s;
        return true;
    }
};

// Replaced state, one value per key: a value is kept only when its number is newer than the
// one kept for the same key.
template <typename T>
struct Newest {
    std::map<std::string, std::pair<std::uint64_t, T>> byKey;

    bool keep(const std::string& key, std::uint64_t seq, const T& value) {
        auto it = byKey.find(key);
        if (it != byKey.end() && seq <= it->second.first)
            return false;
        byKey[key] = {seq, value};
        return true;
    }
    std::optional<T> get(const std::string& key) const {
        auto it = byKey.find(key);
        if (it == byKey.end())
            return std::nullopt;
        return it->second.second;
    }
    std::vector<T> all() const {
        std::vector<T> out;
        out.reserve(byKey.size());
        for (const auto& [key, entry] : byKey)
            out.push_back(entry.second);
        return out;
    }
    void clear() { byKey.clear(); }
};

// Inserts after every entry whose number is not greater (equal numbers keep call order).
// Returns the index of the first inserted entry.
template <typename T>
std::size_t insert(std::vector<std::pair<std::uint64_t, T>>& list, std::uint64_t seq, const std::vector<T>& items) {
    auto at = std::upper_bound(list.begin(), list.end(), seq,
                               [](std::uint64_t s, const std::pair<std::uint64_t, T>& e) { return s < e.first; });
    const auto index = static_cast<std::size_t>(at - list.begin());
    std::vector<std::pair<std::uint64_t, T>> add;
    add.reserve(items.size());
    for (const auto& item : items)
        add.emplace_back(seq, item);
    list.insert(at, add.begin(), add.end());
    return index;
}

template <typename T>
std::vector<T> values(const std::vector<std::pair<std::uint64_t, T>>& list, std::size_t from = 0) {
    std::vector<T> out;
    if (from < list.size()) {
        out.reserve(list.size() - from);
        for (auto it = list.begin() + static_cast<std::ptrdiff_t>(from); it != list.end(); ++it)
            out.push_back(it->second);
    }
    return out;
}

// One id seen in several copies (a trade sent twice): true for the copy that takes the id — the
// first one handled, or a later-handled copy that arrived earlier (its row then moves there).
// `taken`: the arrival of the copy that holds the id now, if one does.
inline bool takeEarliestCopy(std::optional<std::uint64_t>& taken, std::uint64_t seq) {
    if (!taken) {
        taken = seq;
        return true;
    }
    if (seq == 0 || *taken == 0 || seq >= *taken)
        return false;
    taken = seq;
    return true;
}

}  // namespace arrival
