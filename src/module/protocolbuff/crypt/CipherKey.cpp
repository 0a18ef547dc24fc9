#include "module/protocolbuff/crypt/CipherKey.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

}  // namespace

std::optional<std::string> CipherKey::fromProperties(std::string_view text) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const auto eol = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);

        std::size_t i = 0;
        while (i < line.size() && isBlank(line[i]))
            ++i;
        line.remove_prefix(i);
        if (line.empty() || line.front() == '#' || line.front() == '!')
            continue;

        std::size_t end = 0;
        while (end < line.size() && line[end] != '=' && line[end] != ':' && !isBlank(line[end]))
            ++end;
        const std::string_view name = line.substr(0, end);
        std::size_t v = end;
        while (v < line.size() && isBlank(line[v]))
            ++v;
        if (v < line.size() && (line[v] == '=' || line[v] == ':'))
            ++v;
        while (v < line.size() && isBlank(line[v]))
            ++v;
        if (name == kPropertyName)
            found = std::string(line.substr(v));
    }
    return found;
}

std::optional<std::string> CipherKey::fromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return fromProperties(content.str());
}

std::optional<std::string> CipherKey::resolve(std::optional<std::string> fromSettingFile) {
    // Read once per call; the environment is not changed by this program after start.
    const char* env = std::getenv(kEnvironmentVariable);
    std::optional<std::string> chosen =
        (env != nullptr && *env != '\0') ? std::optional<std::string>(env) : std::move(fromSettingFile);
    if (!chosen || !isValid(*chosen))
        return std::nullopt;
    return chosen;
}

bool CipherKey::isValid(std::string_view key) {
    if (key.size() != 16)
        return false;
    for (char c : key) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

std::filesystem::path CipherKey::settingFile() {
#ifdef BLOTTER_CIPHER_SETTING_FILE
    return std::filesystem::path(BLOTTER_CIPHER_SETTING_FILE);
#else
    return {};
#endif
}
