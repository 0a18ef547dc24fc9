/*
 * Encrypts text to Base64 and decrypts it back with AES-128 through OpenSSL, using its own Base64
 * and UTF-8 routines. encrypt() runs the cipher and then toBase64(); decrypt() goes the other way
 * through fromBase64(), the cipher and sanitizeUtf8(). Both share runCipher(), and both turn a
 * failure into an empty optional with a line on standard error, so callers need to test the result
 * rather than catch exceptions. No state is kept between calls.
 */
#include "module/protocolbuff/crypt/AESEncryption.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <memory>

namespace {

// Frees the OpenSSL context on every return path of runCipher().
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Failures go to standard error, not to the log; only the operation and the reason.
void reportFailure(const char* operation, const char* reason) {
    std::fprintf(stderr, "AESEncryption.%s: %s\n", operation, reason);
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet: "A" maps to 0, "/" to 63, and any byte outside the alphabet to -1. The index
// is cast to unsigned char because a plain char may be negative.
constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecode = makeDecodeTable();

// One pass of AES-128-ECB with PKCS#7 padding; no value when OpenSSL refuses.
std::optional<std::string> runCipher(std::string_view input, std::string_view key, bool encrypting,
                                     const char* operation) {
    // OpenSSL gets only a pointer to the key and reads 16 bytes from it, so a shorter key must be
    // stopped here.
    if (key.size() != AESEncryption::kKeyLength) {
        reportFailure(operation, "invalid key length");
        return std::nullopt;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        reportFailure(operation, "cannot create cipher context");
        return std::nullopt;
    }
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    // ECB uses no initialisation vector, hence the null last pointer.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, keyBytes, nullptr, encrypting ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1) {
        reportFailure(operation, "cipher refused the key");
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes, so one extra block is always enough room. Five bytes of plain
    // text get a buffer of 21 and become 16; sixteen bytes get 32 and fill it, since a full block
    // of padding is added.
    std::string out(input.size() + AESEncryption::kKeyLength, '\0');
    int written = 0;
    int finalWritten = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1) {
        reportFailure(operation, "cipher update failed");
        return std::nullopt;
    }
    // When encrypting, this writes the last padded block. When decrypting, it checks and strips
    // the padding, which is where a wrong key usually shows.
    if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &finalWritten) != 1) {
        reportFailure(operation, encrypting ? "cipher final failed" : "bad padding or wrong key");
        return std::nullopt;
    }
    // The buffer was sized for the worst case; only the bytes the two calls wrote are kept.
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten));
    return out;
}

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

}  // namespace

// Turns each three bytes into four characters of six bits and pads the last group with "=". "Man"
// gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string AESEncryption::toBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 5 bytes need (5 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // The inner cast keeps bytes from 0x80 up from being sign-extended, which would spill ones
    // into the higher bits of the group.
    auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        unsigned v = at(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> AESEncryption::fromBase64(std::string_view text) {
    // Padding is optional, but when present it must complete the last quantum.
    std::size_t pad = 0;
    while (pad < 2 && !text.empty() && text.back() == '=') {
        text.remove_suffix(1);
        ++pad;
    }
    // One character left over carries six bits, too few for a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    // "TQ==" leaves two characters and two pads, which make four. "TQ=" makes three and is
    // refused, while "TQ" without padding passes.
    if (pad > 0 && (text.size() + pad) % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = kDecode[static_cast<unsigned char>(c)];
        if (v < 0)
            return std::nullopt;  // "=" inside the text, white space, anything else
        // Bits already written out stay in acc and move up until they fall off the top; the mask
        // below keeps them out of the result. For "TQ" the sum is 6, then 12 bits: the upper eight
        // give "M" and four remain unused.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Copies valid UTF-8 unchanged and puts U+FFFD in place of what is not, so the result is always
// valid UTF-8. It can be longer than the input, since one bad byte becomes three.
std::string AESEncryption::sanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = b(i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte sequences begin at
        // 0xC2.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // The narrower second-byte ranges shut out overlong forms after 0xE0 and 0xF0, and
            // code points above U+10FFFF after 0xF4.
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            // A stray continuation byte or a byte that can start no sequence is replaced by
            // itself.
            appendReplacement(out);
            ++i;
            continue;
        }
        // Take continuation bytes while valid; a broken sequence is replaced once
        // (its maximal valid prefix), and the byte that broke it is read afresh.
        std::size_t k = 1;
        while (k < len && i + k < n) {
            const unsigned char d = b(i + k);
            const bool ok = (k == 1) ? (d >= lo && d <= hi) : (d >= 0x80 && d <= 0xBF);
            if (!ok)
                break;
            ++k;
        }
        if (k == len) {
            out.append(bytes.substr(i, len));
        } else {
            appendReplacement(out);
        }
        // k is at least 1, so the loop always advances. For E2 82 41 it stops at 2: one
        // replacement is written and 41 is then read as "A".
        i += k;
    }
    return out;
}

// Even an empty text gives one block of padding, hence 24 Base64 characters. Exceptions such as a
// failed allocation end as no value.
std::optional<std::string> AESEncryption::encrypt(std::string_view plain, std::string_view key) {
    try {
        auto cipher = runCipher(plain, key, true, "encrypt");
        if (!cipher)
            return std::nullopt;
        return toBase64(*cipher);
    } catch (const std::exception& e) {
        reportFailure("encrypt", e.what());
    } catch (...) {
        reportFailure("encrypt", "unknown failure");
    }
    return std::nullopt;
}

std::optional<std::string> AESEncryption::decrypt(std::string_view cipherText, std::string_view key) {
    try {
        auto bytes = fromBase64(cipherText);
        if (!bytes) {
            reportFailure("decrypt", "text is not Base64");
            return std::nullopt;
        }
        // Padding makes every cipher text at least one whole block long, so an empty or uneven
        // length cannot come from encrypt().
        if (bytes->empty() || bytes->size() % kKeyLength != 0) {
            reportFailure("decrypt", "cipher length is not a multiple of 16");
            return std::nullopt;
        }
        auto plain = runCipher(*bytes, key, false, "decrypt");
        if (!plain)
            return std::nullopt;
        // Bytes that are not UTF-8 come back as replacement characters, so only valid UTF-8 text
        // survives the round trip unchanged.
        return sanitizeUtf8(*plain);
    } catch (const std::exception& e) {
        reportFailure("decrypt", e.what());
    } catch (...) {
        reportFailure("decrypt", "unknown failure");
    }
    return std::nullopt;
}
