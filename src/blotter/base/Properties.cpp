/*
 * Turns properties text into key and value pairs and keeps them in a map guarded by a
 * reader-writer lock. In parse, logicalLines first joins and filters the lines, a scan then splits
 * each one into key and value, and unescape decodes the two halves separately into UTF-8. Escapes
 * stay encoded until the split is done, so an escaped separator cannot end a key. The map and the
 * vector of keys change together under the exclusive lock, so both hold the same keys.
 */
#include "blotter/base/Properties.h"

#include <mutex>
#include <stdexcept>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// Encodes one code point in one to four bytes: U+00E9 becomes C3 A9, since 0xE9 >> 6 is 3 and 0xE9
// & 0x3F is 0x29. It does not check for surrogates; Utf16Sink replaces lone ones before they get
// here.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Collects UTF-16 code units (from bytes and \u escapes) and emits UTF-8, pairing surrogates.
class Utf16Sink {
public:
    void put(char16_t unit) {
        // A high surrogate means nothing alone, so it waits in pendingHigh_ until the next unit or
        // take() settles it.
        if (pendingHigh_) {
            char16_t high = *pendingHigh_;
            pendingHigh_.reset();
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                appendUtf8(out_, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
                return;
            }
            // The waiting surrogate has no partner and becomes U+FFFD; the current unit is still
            // handled below on its own.
            appendUtf8(out_, 0xFFFD);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHigh_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out_, 0xFFFD);
        } else {
            appendUtf8(out_, unit);
        }
    }
    std::string take() {
        if (pendingHigh_) {
            appendUtf8(out_, 0xFFFD);
            pendingHigh_.reset();
        }
        std::string s = std::move(out_);
        // A moved-from string has an unspecified value, so it is emptied before the sink is used
        // again.
        out_.clear();
        return s;
    }

private:
    std::string out_;
    std::optional<char16_t> pendingHigh_;
};

// Splits the text into logical lines: natural lines joined where one ends in an odd number of
// backslashes, leading blanks of continuation lines dropped; comment and blank lines skipped.
std::vector<std::string> logicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Skip leading blanks of a new logical line.
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        if (text[i] == '\n' || text[i] == '\r') {
            ++i;
            continue;
        }
        // Decided once per logical line: a continuation line that starts with '#' is data.
        bool comment = text[i] == '#' || text[i] == '!';
        std::string line;
        bool continuation = false;
        for (;;) {
            std::size_t start = i;
            while (i < n && text[i] != '\n' && text[i] != '\r')
                ++i;
            std::string_view natural = text.substr(start, i - start);
            // Eat the line terminator (\n, \r or \r\n).
            if (i < n && text[i] == '\r') {
                ++i;
                if (i < n && text[i] == '\n')
                    ++i;
            } else if (i < n) {
                ++i;
            }
            // Backslashes pair up as escapes, so only an odd run leaves one free to join lines:
            // two at the end are one literal backslash, three are a literal backslash and a join.
            std::size_t slashes = 0;
            while (slashes < natural.size() && natural[natural.size() - 1 - slashes] == '\\')
                ++slashes;
            // A comment never continues, so a backslash at its end cannot swallow the setting on
            // the next line.
            continuation = !comment && slashes % 2 == 1;
            if (continuation)
                natural.remove_suffix(1);
            line.append(natural);
            if (!continuation || i >= n)
                break;
            while (i < n && isBlank(text[i]))
                ++i;
        }
        if (!comment)
            lines.push_back(std::move(line));
    }
    return lines;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Unescapes [from, to) of a logical line (ISO-8859-1 bytes) into UTF-8.
std::string unescape(std::string_view s) {
    Utf16Sink sink;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != '\\') {
            // ISO-8859-1 bytes equal the code points U+0000 to U+00FF, so widening is all the
            // decoding needed. The unsigned cast above keeps bytes from 0x80 up from being
            // sign-extended.
            sink.put(char16_t(c));
            continue;
        }
        if (++i >= s.size())
            break;  // a lone trailing backslash stands for nothing
        char e = s[i];
        switch (e) {
        case 't':
            sink.put(u'\t');
            break;
        case 'n':
            sink.put(u'\n');
            break;
        case 'r':
            sink.put(u'\r');
            break;
        case 'f':
            sink.put(u'\f');
            break;
        case 'u': {
            if (i + 4 >= s.size())
                throw std::invalid_argument("Malformed \\uxxxx encoding.");
            char16_t unit = 0;
            for (int k = 1; k <= 4; ++k) {
                int h = hexValue(s[i + k]);
                if (h < 0)
                    throw std::invalid_argument("Malformed \\uxxxx encoding.");
                unit = char16_t(unit * 16 + h);
            }
            sink.put(unit);
            // Moves to the last digit; the loop's own increment steps past it.
            i += 4;
            break;
        }
        default:
            sink.put(char16_t(static_cast<unsigned char>(e)));
            break;
        }
    }
    return sink.take();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> Properties::parse(std::string_view latin1) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : logicalLines(latin1)) {
        std::size_t keyEnd = 0;
        bool hasSeparator = false;
        // The key ends at the first unescaped '=', ':' or blank.
        while (keyEnd < line.size()) {
            char c = line[keyEnd];
            if (c == '\\') {
                // Steps over the escaped character without looking at it: in a\=b=c the key ends
                // at the second '=' and decodes to a=b.
                keyEnd += 2;
                continue;
            }
            if (c == '=' || c == ':') {
                hasSeparator = true;
                break;
            }
            if (isBlank(c))
                break;
            ++keyEnd;
        }
        // Stepping by two could pass the end after a final lone backslash, and substr would then
        // throw for valueStart.
        if (keyEnd > line.size())
            keyEnd = line.size();
        std::size_t valueStart = keyEnd;
        if (hasSeparator) {
            ++valueStart;
        } else {
            // A blank ended the key, but one separator may still follow: "a = b" and "a b" both
            // give the value b. Just one is consumed, so "a==b" gives "=b".
            while (valueStart < line.size() && isBlank(line[valueStart]))
                ++valueStart;
            if (valueStart < line.size() && (line[valueStart] == '=' || line[valueStart] == ':'))
                ++valueStart;
        }
        while (valueStart < line.size() && isBlank(line[valueStart]))
            ++valueStart;
        std::string_view view(line);
        out.emplace_back(unescape(view.substr(0, keyEnd)), unescape(view.substr(valueStart)));
    }
    return out;
}

Properties::Properties(const Properties& other) {
    // Locking the source is enough: no other thread can know the object still being built.
    std::shared_lock lock(other.mutex_);
    values_ = other.values_;
    order_ = other.order_;
}

Properties& Properties::operator=(const Properties& other) {
    if (this == &other)
        return *this;
    // The copy takes and releases the other object's lock before this one is locked. Holding both
    // could deadlock two threads that assign a = b and b = a.
    Properties copy(other);
    std::unique_lock lock(mutex_);
    values_ = std::move(copy.values_);
    order_ = std::move(copy.order_);
    return *this;
}

void Properties::load(std::string_view latin1) {
    auto pairs = parse(latin1);  // parse fully first: a malformed resource adds nothing
    std::unique_lock lock(mutex_);
    for (auto& [key, value] : pairs) {
        auto [it, inserted] = values_.insert_or_assign(key, value);
        // A repeated key takes the new value but keeps its first place in the order.
        if (inserted)
            order_.push_back(key);
    }
}

std::optional<std::string> Properties::getProperty(const std::string& key) const {
    std::shared_lock lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::string Properties::getProperty(const std::string& key, const std::string& fallback) const {
    // The fallback replaces a missing key only; a key with an empty value returns the empty text.
    return getProperty(key).value_or(fallback);
}

void Properties::setProperty(const std::string& key, const std::string& value) {
    std::unique_lock lock(mutex_);
    auto [it, inserted] = values_.insert_or_assign(key, value);
    if (inserted)
        order_.push_back(key);
}

bool Properties::contains(const std::string& key) const {
    std::shared_lock lock(mutex_);
    return values_.count(key) != 0;
}

bool Properties::empty() const {
    std::shared_lock lock(mutex_);
    return values_.empty();
}

void Properties::clear() {
    std::unique_lock lock(mutex_);
    values_.clear();
    order_.clear();
}

std::vector<std::string> Properties::keys() const {
    std::shared_lock lock(mutex_);
    return order_;
}

std::vector<std::string> Properties::environmentKeys() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> envs;
    for (const std::string& key : order_) {
        // at() cannot throw here, because every key in order_ is also in values_.
        const std::string& v = values_.at(key);
        // rfind with position 0 can match only at the start, so this is a prefix test and is
        // case-sensitive.
        if (v.rfind("ws://", 0) == 0 || v.rfind("wss://", 0) == 0)
            envs.push_back(key);
    }
    return envs;
}
