#pragma once

#include <optional>
#include <string>
#include <string_view>

// The system's symmetric text cipher: AES-128 in ECB mode with PKCS#7 padding, no IV,
// output in standard Base64 without line breaks. Used for the stored credentials and the
// login header, whose peers decrypt with the same key, so the form must not change.
//
// Stateless; safe from any thread. Failures never throw: they print a short description
// (never the key nor the text) to standard error and give no value.
class AESEncryption {
public:
    static constexpr std::size_t kKeyLength = 16;

    // Base64 of the encryption of the UTF-8 bytes of plain under key (16 bytes).
    static std::optional<std::string> encrypt(std::string_view plain, std::string_view key);

    // Plain text of a Base64 cipher text. Base64 is strict ("=" padding optional; any
    // other character, white space included, is a failure). Bytes that are not valid
    // UTF-8 come back as U+FFFD.
    static std::optional<std::string> decrypt(std::string_view cipherText, std::string_view key);

    // Standard Base64 (RFC 4648, "+" "/", "=" padding, no line breaks).
    static std::string toBase64(std::string_view bytes);
    // Strict decoding as described for decrypt; no value on any bad character or length.
    static std::optional<std::string> fromBase64(std::string_view text);
    // Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal ill-formed part).
    static std::string sanitizeUtf8(std::string_view bytes);
};
