#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where the text cipher's key comes from. The key is a deployment setting, not part of the
// code: the setting file holds "cipher-key=<16 printable ASCII characters>" and the
// environment variable BLOTTER_CIPHER_KEY, when set and not empty, takes precedence.
// Never log the key.
class CipherKey {
public:
    static constexpr const char* kPropertyName = "cipher-key";
    static constexpr const char* kEnvironmentVariable = "BLOTTER_CIPHER_KEY";

    // The "cipher-key" value of a properties text ("key=value", "key:value" or "key value";
    // "#" and "!" comment lines; the last occurrence wins). No value when absent.
    static std::optional<std::string> fromProperties(std::string_view text);
    // Reads a setting file and takes its "cipher-key". No value when unreadable or absent.
    static std::optional<std::string> fromFile(const std::filesystem::path& file);

    // The key in use: the environment variable when set and not empty, else the setting
    // file's value. No value when the chosen key is not valid (a misconfigured override
    // must not silently fall back to another key).
    static std::optional<std::string> resolve(std::optional<std::string> fromSettingFile);

    // Exactly 16 printable ASCII characters.
    static bool isValid(std::string_view key);

    // Source path of the deployment setting file (read by the local trading server and
    // the tests; the terminal embeds the same file as a resource).
    static std::filesystem::path settingFile();
};
