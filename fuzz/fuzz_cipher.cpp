// Arbitrary bytes through the text cipher: as a cipher text (strict Base64, then AES), as a
// plain text (enciphered and deciphered again) and as bytes to clean into UTF-8.
#include "FuzzSupport.h"

#include "module/protocolbuff/crypt/AESEncryption.h"

namespace {
const std::string kKey = "0123456789abcdef";

// Well-formed UTF-8 as QString reads it: decoding and encoding again changes nothing.
bool isUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())).toStdString() == s; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::bytes(data, size);

    if (const auto plain = AESEncryption::decrypt(text, kKey))
        fuzz::check(isUtf8(*plain), "deciphered text is not UTF-8");

    if (const auto decoded = AESEncryption::fromBase64(text)) {
        const std::string again = AESEncryption::toBase64(*decoded);
        fuzz::check(AESEncryption::fromBase64(again) == decoded, "Base64 does not read back");
    }
    const std::string encoded = AESEncryption::toBase64(text);
    fuzz::check(AESEncryption::fromBase64(encoded) == std::string(text), "bytes do not survive Base64");

    const std::string clean = AESEncryption::sanitizeUtf8(text);
    fuzz::check(isUtf8(clean), "cleaned text is not UTF-8");
    fuzz::check(AESEncryption::sanitizeUtf8(clean) == clean, "cleaning changes clean text");
    if (isUtf8(std::string(text)))
        fuzz::check(clean == text, "cleaning changed valid UTF-8");

    const auto cipher = AESEncryption::encrypt(text, kKey);
    fuzz::check(cipher.has_value() && cipher->size() % 4 == 0, "enciphering failed");
    fuzz::check(AESEncryption::decrypt(*cipher, kKey) == clean, "a text does not survive the cipher");
    return 0;
}
