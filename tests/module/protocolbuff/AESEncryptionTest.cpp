/*
 * Checks that text survives encryption to Base64 and back, and that the key for it is found and
 * validated. Known pairs fix the exact cipher text, while the other cipher tests cover lengths,
 * refused input, a wrong key and the repair of broken UTF-8. Failures are expected as an empty
 * optional, with a message on stderr that the tests capture. The key tests read property text, the
 * deployed setting file and an environment variable, which a scoped guard puts back afterwards.
 * The file's key must encrypt like the constant used here, which ties the two halves together.
 */
#include "module/protocolbuff/crypt/AESEncryption.h"
#include "module/protocolbuff/crypt/CipherKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The deployed key (the setting file's value); fixtures below were made with an independent
// AES-128-ECB/PKCS#7 implementation.
const std::string kKey = "Qz7mPw2xLk9vRt4b";

// One fixture, used in both directions: the plain text must give exactly this cipher text, and the
// cipher text must give the plain text back.
struct KnownPair {
    std::string plain;
    std::string cipher;
};

// Listed by the plain text, not as raw bytes.
void PrintTo(const KnownPair& p, std::ostream* os) { *os << '"' << p.plain << '"'; }

class AESEncryptionKnownTest : public ::testing::TestWithParam<KnownPair> {};

// Names go by position, so this array must keep the order and number of the pairs below; a fifth
// pair without a name would read past its end. GoogleTest needs each name to be unique and free of
// spaces and punctuation.
std::string pairName(const ::testing::TestParamInfo<KnownPair>& info) {
    static const char* const names[] = {"Empty", "Word", "WholeBlock", "ColonAndAccent"};
    return names[info.index];
}

TEST_P(AESEncryptionKnownTest, EncryptsAndDecryptsKnownPairs) {
    const auto& p = GetParam();
    EXPECT_EQ(AESEncryption::encrypt(p.plain, kKey), p.cipher);
    EXPECT_EQ(AESEncryption::decrypt(p.cipher, kKey), p.plain);
}

// The accented pair has 18 characters but 19 bytes in UTF-8, so it takes two blocks, 44 characters
// of Base64.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, AESEncryptionKnownTest,
    ::testing::Values(KnownPair{"", "FzpYBKTJUl5E1qhp8Y0UjA=="}, KnownPair{"hola", "a0G9yG14EIa1j5aaNQKYSA=="},
                      // 16 bytes: a whole block of padding is added.
                      KnownPair{"abcdefghijklmnop", "AxsbeRA550pboSVPJQXSrBc6WASkyVJeRNaoafGNFIw="},
                      KnownPair{"usuario:contraseña", "PrSkrdSn1rlpdqOcXJe1in33daXRi3+fnyPgQWV/1k0="}),
    pairName);

TEST(AESEncryptionTest, LengthFollowsBlockCountAndIsDeterministic) {
    for (std::size_t n : {0u, 15u, 16u, 31u, 32u, 47u, 100u}) {
        const std::string plain(n, 'x');
        const auto a = AESEncryption::encrypt(plain, kKey);
        ASSERT_TRUE(a.has_value());
        // Padding adds at least one byte, so a full last block brings another: 15 bytes make 1
        // block, 16 make 2.
        const std::size_t blocks = n / 16 + 1;
        // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes give 18 / 3 * 4 =
        // 24, and 32 give 34 / 3 * 4 = 44 with integer division.
        EXPECT_EQ(a->size(), (blocks * 16 + 2) / 3 * 4) << n;
        // Long text must not be wrapped, since decrypt refuses line breaks.
        EXPECT_EQ(a->find('\n'), std::string::npos);
        EXPECT_EQ(AESEncryption::encrypt(plain, kKey), a);
        EXPECT_EQ(AESEncryption::decrypt(*a, kKey), plain);
    }
}

// The length alone tells how many bytes the last group holds: 22 characters leave a group of 2,
// which is 1 byte, and 43 leave a group of 3, which is 2 bytes.
TEST(AESEncryptionTest, PaddingIsOptionalOnDecrypt) {
    EXPECT_EQ(AESEncryption::decrypt("a0G9yG14EIa1j5aaNQKYSA", kKey), "hola");
    EXPECT_EQ(AESEncryption::decrypt("AxsbeRA550pboSVPJQXSrBc6WASkyVJeRNaoafGNFIw", kKey), "abcdefghijklmnop");
}

TEST(AESEncryptionTest, FailuresGiveNoValueAndDescribeOnStderr) {
    const char* bad[] = {
        "a0G9yG14EIa1j5aaNQKYSA==!",   // outside the alphabet
        "a0G9yG14EIa1 j5aaNQKYSA==",   // white space
        "a0G9yG14EIa1j5aaNQKYSA==\n",  // line break
        "a0G9yG14=EIa1j5aaNQKYSA",     // padding inside
        "a0G9yG14EIa1j5aaNQKYS",       // impossible length
        "aGVsbG8=",                    // valid Base64, 5 bytes: not whole blocks
        "",                            // no cipher bytes
    };
    for (const char* text : bad) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(AESEncryption::decrypt(text, kKey), std::nullopt) << text;
        // Ends the capture begun in this pass; GoogleTest allows one stderr capture at a time, so
        // the next pass could not start its own without this.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("AESEncryption.decrypt"), std::string::npos) << text;
        // The message may name the operation but must never print the key.
        EXPECT_EQ(err.find(kKey), std::string::npos);
    }
}

TEST(AESEncryptionTest, WrongKeyFails) {
    // Made under another key: padding does not check out under ours.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AESEncryption::decrypt("/DsfDqZ7uNRxEkCeXQ0hjg==", kKey), std::nullopt);
    // The same cipher text opens under its own key, which shows that the failure above comes from
    // the key and not from damaged text.
    EXPECT_EQ(AESEncryption::decrypt("/DsfDqZ7uNRxEkCeXQ0hjg==", "AAAAAAAAAAAAAAAA"), "hola");
    // A key of the wrong size is refused on both sides.
    EXPECT_EQ(AESEncryption::encrypt("hola", "short"), std::nullopt);
    EXPECT_EQ(AESEncryption::decrypt("a0G9yG14EIa1j5aaNQKYSA==", ""), std::nullopt);
    // One capture spans all the calls above, so this proves that at least one of them reported,
    // not which.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("AESEncryption"), std::string::npos);
}

// Decryption succeeds here and only the text is repaired: FF becomes one replacement character,
// and the cut-off pair E2 82 becomes one as well, not two. The expected literal is split before
// the b because a hex escape would otherwise swallow it as another digit.
TEST(AESEncryptionTest, InvalidUtf8BecomesReplacementCharacter) {
    // Cipher of the bytes 61 FF 62 E2 82 (an invalid byte and a truncated sequence).
    EXPECT_EQ(AESEncryption::decrypt("aVGpqnqe/79XXk00JpWGyQ==", kKey), "a\xEF\xBF\xBD"
                                                                        "b\xEF\xBF\xBD");
    struct Case {
        std::string in, out;
    };
    const std::string R = "\xEF\xBF\xBD";
    // A sequence that starts well but is cut short counts as one error, so F0 9F 98 gives a single
    // R. ED cannot be followed by A0, so each of those three bytes gives its own. A valid byte
    // that interrupts a sequence is kept, like the parenthesis after E2.
    const Case cases[] = {
        {"ñandú", "ñandú"},
        {"\xC0\xAF", R + R},          // overlong lead bytes are never valid
        {"\xED\xA0\x80", R + R + R},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98"
         "A",
         R + "A"},  // truncated then ASCII
        {"\xE2\x28\xA1", R + "(" + R},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AESEncryption::sanitizeUtf8(c.in), c.out);
}

TEST(AESEncryptionTest, Base64RoundTripsEveryRemainder) {
    // The explicit length is needed because the first byte is zero, where a plain C string would
    // end. Prefixes of 0 to 5 bytes meet each remainder of 3 twice.
    const std::string bytes = std::string("\x00\xFF\x10\x80\x7F", 5);
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const auto text = AESEncryption::toBase64(bytes.substr(0, n));
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(AESEncryption::fromBase64(text), bytes.substr(0, n));
    }
    // These two bytes split into the values 62, 63 and 60, so both symbols of the standard
    // alphabet appear, followed by one padding sign.
    EXPECT_EQ(AESEncryption::toBase64("\xFB\xFF"), "+/8=");
}

// Sets an environment variable for one block, or removes it when the value is null, and restores
// the earlier state at the end. The environment belongs to the whole process, so a leftover value
// would reach later tests.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, since setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Held as a bare pointer, so the name must outlive the guard.
    const char* name_;
    // No value means the variable was not set, and the destructor then removes it.
    std::optional<std::string> old_;
};

TEST(CipherKeyTest, ReadsThePropertyFromSettingText) {
    EXPECT_EQ(CipherKey::fromProperties("# clave\ncipher-key=Qz7mPw2xLk9vRt4b\n"), kKey);
    EXPECT_EQ(CipherKey::fromProperties("  cipher-key : Qz7mPw2xLk9vRt4b\r\n"), kKey);
    // When the property is repeated, the last one wins.
    EXPECT_EQ(CipherKey::fromProperties("cipher-key=first\ncipher-key=second"), "second");
    EXPECT_EQ(CipherKey::fromProperties("! cipher-key=commented\nother=1"), std::nullopt);
    // The name must match whole; a longer name that begins the same is another property.
    EXPECT_EQ(CipherKey::fromProperties("cipher-keys=x"), std::nullopt);
}

TEST(CipherKeyTest, DeployedSettingFileHoldsAValidKey) {
    const auto key = CipherKey::fromFile(CipherKey::settingFile());
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(CipherKey::isValid(*key));
    // Ties the deployed file to the fixtures: under another key, however valid, this would fail
    // and the known pairs would need making again.
    EXPECT_EQ(AESEncryption::encrypt("hola", *key), "a0G9yG14EIa1j5aaNQKYSA==");
}

TEST(CipherKeyTest, EnvironmentOverridesAndInvalidKeysAreRejected) {
    {
        // Removed first, so that a value set on the machine running the tests cannot replace the
        // argument.
        ScopedEnv env(CipherKey::kEnvironmentVariable, nullptr);
        EXPECT_EQ(CipherKey::resolve(kKey), kKey);
        EXPECT_EQ(CipherKey::resolve(std::nullopt), std::nullopt);
        EXPECT_EQ(CipherKey::resolve(std::string("too-short")), std::nullopt);
    }
    {
        ScopedEnv env(CipherKey::kEnvironmentVariable, "AAAAAAAAAAAAAAAA");
        EXPECT_EQ(CipherKey::resolve(kKey), "AAAAAAAAAAAAAAAA");
    }
    {
        // A bad override does not fall back silently to the file's key.
        ScopedEnv env(CipherKey::kEnvironmentVariable, "bad");
        EXPECT_EQ(CipherKey::resolve(kKey), std::nullopt);
    }
    {
        ScopedEnv env(CipherKey::kEnvironmentVariable, "");
        EXPECT_EQ(CipherKey::resolve(kKey), kKey);
    }
    // This one has the right length, 16, and is refused for its control character; the next has 17
    // printable characters and is refused for its length.
    EXPECT_FALSE(CipherKey::isValid("Qz7mPw2xLk9vRt4\x01"));
    EXPECT_FALSE(CipherKey::isValid("Qz7mPw2xLk9vRt4bX"));
}

}  // namespace
