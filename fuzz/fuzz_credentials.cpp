// Arbitrary bytes as the remembered-login file. The first byte picks the layer reached:
//   0: the bytes are the file;
//   1: the bytes are the plain text, enciphered under the key (the reader splits it);
//   2: the bytes are a user and a password (split at the first NUL) saved and read back.
// Reading never throws; what is read is what was saved.
#include "FuzzSupport.h"

#include "blotter/Repository.h"
#include "blotter/utils/EncryptionUtil.h"
#include "module/protocolbuff/crypt/AESEncryption.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {
// Sixteen bytes, the length of an AES-128 key. The direct encrypt call and the util must share it,
// or the file written in case 1 would not decipher.
const std::string kKey = "k3y-f0r-fuzz1ng!";
std::unique_ptr<QTemporaryDir> g_home;
QString g_file;

// Truncation drops what a longer earlier input left behind, and the QFile closes on return, so the
// bytes are on file before the reader opens it.
void writeFile(const QByteArray& bytes) {
    QFile file(g_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzz::fail("cannot write the credentials file");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/fuzz_credentials-XXXXXX");
    if (!g_home->isValid())
        fuzz::fail("no temporary folder");
    g_file = g_home->filePath("private/credenciales.dat");
    // Opening a QFile for writing creates the file but not its parent folder, so the folder must
    // exist before the first input.
    QDir().mkpath(g_home->filePath("private"));
    Repository::setCredencialPath(g_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const EncryptionUtil util(kKey);
    const std::string_view rest = fuzz::bytes(data + 1, size - 1);
    using Status = EncryptionUtil::Stored::Status;
    switch (data[0] % 3) {
    case 0: {
        writeFile(QByteArray(rest.data(), qsizetype(rest.size())));
        const auto stored = util.cargarCredenciales();
        if (stored.status == Status::Loaded)
            fuzz::check(!stored.password.isEmpty(), "a login without password");
        break;
    }
    case 1: {
        const auto cipher = AESEncryption::encrypt(rest, kKey);
        fuzz::check(cipher.has_value(), "the cipher refused a text");
        writeFile(QByteArray::fromStdString(*cipher));
        const auto stored = util.cargarCredenciales();
        // The cipher cleans its text into UTF-8 before enciphering, so the login read is compared
        // with the cleaned text, not with the raw bytes.
        const QString plain = QString::fromStdString(AESEncryption::sanitizeUtf8(rest));
        const qsizetype colon = plain.indexOf(u':');
        // The first colon splits, and a password must follow it: "ab:c:d" gives user "ab" and
        // password "c:d", ":x" is full with an empty user, and "ab:" (colon 2, size 3) counts as
        // partial.
        if (colon >= 0 && colon + 1 < plain.size()) {
            fuzz::check(stored.status == Status::Loaded, "a full login not read");
            fuzz::check(stored.user + ":" + stored.password == plain, "the login read differs from the one written");
            fuzz::check(!stored.user.contains(u':'), "the user holds the separator");
        } else {
            fuzz::check(stored.status == Status::None, "a partial login filled in");
        }
        break;
    }
    default: {
        const std::size_t nul = rest.find('\0');
        // Without a NUL, nul is npos and substr takes the whole rest as the user, leaving the
        // password empty.
        const QString user = fuzz::utf8(rest.substr(0, nul));
        const QString password = nul == std::string_view::npos ? QString() : fuzz::utf8(rest.substr(nul + 1));
        util.guardarCredenciales(user, password);
        const auto stored = util.cargarCredenciales();
        // A colon inside the user would move the split on reading, and an empty password makes a
        // partial login, so neither has to read back equal.
        if (!user.contains(u':') && !password.isEmpty()) {
            fuzz::check(stored.status == Status::Loaded, "a saved login not read");
            fuzz::check(stored.user == user && stored.password == password, "the saved login reads back different");
        }
        // Removes the saved login so that it does not carry over into the next input.
        util.eliminarCredenciales();
        break;
    }
    }
    return 0;
}
