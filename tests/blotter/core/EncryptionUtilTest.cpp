#include "blotter/Repository.h"
#include "module/protocolbuff/crypt/AESEncryption.h"
#include "support/TempDir.h"
#include "blotter/utils/EncryptionUtil.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const std::string kKey = "Qz7mPw2xLk9vRt4b";

class Credentials : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        folder = dir.path() / "nq" / "Halvane";
        file = folder / "credentials.enc";
        Repository::setCredencialPath(QString::fromStdString(file.string()));
    }
    void TearDown() override { Repository::resetForTests(); }

    void writeRaw(const std::string& content) {
        fs::create_directories(folder);
        std::ofstream(file, std::ios::binary) << content;
    }
    static mode_t modeOf(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }

    TempDir dir;
    fs::path folder;
    fs::path file;
    EncryptionUtil util{kKey};
};

}  // namespace

TEST_F(Credentials, RoundTripWritesOnePrivateLine) {
    util.guardarCredenciales(QStringLiteral("Trader1 "), QStringLiteral("s3cret"));
    const std::string content = readFile(file);
    EXPECT_EQ(content.size(), 24u);  // "Trader1 :s3cret" is 15 bytes: one block
    EXPECT_EQ(content, AESEncryption::encrypt("Trader1 :s3cret", kKey).value());
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // No temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    auto stored = util.cargarCredenciales();
    EXPECT_EQ(stored.status, EncryptionUtil::Stored::Status::Loaded);
    EXPECT_EQ(stored.user, QStringLiteral("Trader1 "));  // as typed
    EXPECT_EQ(stored.password, QStringLiteral("s3cret"));
}

TEST_F(Credentials, PasswordsWithColonsComeBackWhole) {
    for (const char* password : {"pa:ss", "pass:", "::", "a::b:", "ñandú:1"}) {
        util.guardarCredenciales(QStringLiteral("user"), QString::fromUtf8(password));
        auto stored = util.cargarCredenciales();
        EXPECT_EQ(stored.status, EncryptionUtil::Stored::Status::Loaded) << password;
        EXPECT_EQ(stored.user, QStringLiteral("user")) << password;
        EXPECT_EQ(stored.password, QString::fromUtf8(password)) << password;
    }
}

TEST_F(Credentials, FilesOfTheFirstFormAndOddCases) {
    struct Case {
        std::string plain;
        EncryptionUtil::Stored::Status status;
        const char* user;
        const char* password;
    };
    using S = EncryptionUtil::Stored::Status;
    const Case cases[] = {
        {"user:pass", S::Loaded, "user", "pass"},
        {":pass", S::Loaded, "", "pass"},  // an empty user name is restored
        {"user:", S::None, "", ""},        // an empty password restores nothing
        {"nocolon", S::None, "", ""},
    };
    for (const Case& c : cases) {
        writeRaw(AESEncryption::encrypt(c.plain, kKey).value() + "\nsecond line ignored\n");
        auto stored = util.cargarCredenciales();
        EXPECT_EQ(stored.status, c.status) << c.plain;
        EXPECT_EQ(stored.user, QString::fromUtf8(c.user)) << c.plain;
        EXPECT_EQ(stored.password, QString::fromUtf8(c.password)) << c.plain;
    }
}

TEST_F(Credentials, CorruptOrMissingFiles) {
    using S = EncryptionUtil::Stored::Status;
    EXPECT_EQ(util.cargarCredenciales().status, S::None);  // no file
    writeRaw("");
    EXPECT_EQ(util.cargarCredenciales().status, S::None);  // empty file
    writeRaw("not base64!");
    EXPECT_EQ(util.cargarCredenciales().status, S::Error);
    writeRaw("AAAAAAAAAAAAAAAAAAAAAA==");  // Base64, but no valid padding after decryption
    EXPECT_EQ(util.cargarCredenciales().status, S::Error);
    writeRaw(AESEncryption::encrypt("user:pass", "AnotherKey123456").value());
    EXPECT_EQ(util.cargarCredenciales().status, S::Error);
    EXPECT_EQ(EncryptionUtil("short").cargarCredenciales().status, S::Error);
}

TEST_F(Credentials, AFailedSaveKeepsTheEarlierFile) {
    util.guardarCredenciales(QStringLiteral("user"), QStringLiteral("pass"));
    const std::string before = readFile(file);
    EncryptionUtil withoutKey{std::nullopt};
    withoutKey.guardarCredenciales(QStringLiteral("other"), QStringLiteral("x"));
    EXPECT_EQ(readFile(file), before);

    Repository::setCredencialPath(QString());
    util.guardarCredenciales(QStringLiteral("other"), QStringLiteral("x"));  // no path: logged only
    util.eliminarCredenciales();
    EXPECT_EQ(readFile(file), before);
}

TEST_F(Credentials, DeleteAndExist) {
    EXPECT_THROW(EncryptionUtil::credentialsExist(QString()), std::invalid_argument);
    util.eliminarCredenciales();  // nothing there: nothing happens
    util.guardarCredenciales(QStringLiteral("user"), QStringLiteral("pass"));
    EXPECT_TRUE(EncryptionUtil::credentialsExist(QString::fromStdString(file.string())));
    util.eliminarCredenciales();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(util.cargarCredenciales().status, EncryptionUtil::Stored::Status::None);
}

// A file the program cannot replace or delete (here a folder in its place, which even the
// superuser cannot write over): the caller hears it, so the screen can say so.
TEST_F(Credentials, SaveAndDeleteSayWhetherTheDiskTookThem) {
    EXPECT_TRUE(util.eliminarCredenciales());  // nothing there
    EXPECT_TRUE(util.guardarCredenciales(QStringLiteral("user"), QStringLiteral("pass")));
    EXPECT_TRUE(util.eliminarCredenciales());
    fs::create_directories(file / "ocupado");
    EXPECT_FALSE(util.guardarCredenciales(QStringLiteral("user"), QStringLiteral("pass")));
    EXPECT_FALSE(util.eliminarCredenciales());
    EXPECT_TRUE(fs::is_directory(file));
}
