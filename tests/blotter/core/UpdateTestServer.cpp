/*
 * Makes what the self-update tests need: a CA with a server certificate, package signatures, zip
 * files with well-formed or hostile entries, and a small HTTPS server. The server takes its port
 * when constructed, so its address is known before start() launches the thread that answers. That
 * thread handles one connection at a time: handshake, request line, a reply chosen from the
 * routes, close. Routes and noted requests are shared with the test's thread under one mutex. The
 * destructor joins the thread before it frees the socket and the TLS context that the thread uses.
 */
#include "UpdateTestServer.h"

#include "blotter/utils/ConfigGenerator.h"

#include <QtCore/QCryptographicHash>

#include <QtCore/QFile>
#include <QtCore/QTemporaryFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <stdexcept>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Throws instead of returning null, so callers can use the key without a check.
Key ecKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("EC key");
    return Key(key, EVP_PKEY_free);
}

// The value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". X509_add_ext stores
// a copy, so the extension made here is still ours to free; -1 appends it after the others.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Without an issuer the certificate signs itself, and issuerKey must then be its own key. Signing
// comes last because the signature covers all the fields set before it.
Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca) {
    Cert cert(X509_new(), X509_free);
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago, so a small clock difference does no harm, until one day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed certificate takes its own subject as issuer, so the subject must be filled in
    // before this point.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    if (!X509_sign(cert.get(), issuerKey, EVP_sha256()))
        throw std::runtime_error("sign");
    return cert;
}

QByteArray certToPem(X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the bytes are copied before the BIO is freed
    // on return.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(n));
}

QByteArray keyToPem(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // Written without a cipher, so the server can load it with no password.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(n));
}

}  // namespace

// The CA signs itself with serial 1 and then the server's certificate with serial 2, as serials
// must differ within one issuer. The CA's key is dropped on return; only the server's key is
// handed out.
TestPki TestPki::create() {
    Key caKey = ecKey();
    Cert ca = makeCert(caKey.get(), "Test CA", nullptr, caKey.get(), 1, true);
    Key serverKey = ecKey();
    Cert server = makeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2, false);
    TestPki pki;
    pki.caPem = certToPem(ca.get());
    pki.ca = QSslCertificate(pki.caPem, QSsl::Pem);
    pki.certPem = certToPem(server.get());
    pki.keyPem = keyToPem(serverKey.get());
    return pki;
}

// Keeps the private key as DER bytes and not as an OpenSSL handle, so a TestSigner can be copied
// freely and sign() rebuilds the key when needed.
TestSigner TestSigner::create() {
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!raw)
        throw std::runtime_error("ed25519 key");
    Key key(raw, EVP_PKEY_free);
    TestSigner signer;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    signer.publicPem = QByteArray(data, int(n));
    unsigned char* der = nullptr;
    // With a null pointer passed in, OpenSSL allocates the buffer itself, so it is copied and then
    // released with OPENSSL_free.
    const int len = i2d_PrivateKey(key.get(), &der);
    signer.privateDer = QByteArray(reinterpret_cast<const char*>(der), len);
    OPENSSL_free(der);
    return signer;
}

QByteArray TestSigner::sign(const QByteArray& data) const {
    // Decoding moves this pointer forward, so it is a separate variable and not the start of the
    // stored key.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(privateDer.constData());
    Key key(d2i_AutoPrivateKey(nullptr, &p, privateDer.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t length = sizeof signature;
    // No digest is named because Ed25519 does its own hashing and signs the data in a single call.
    // Its signature is always 64 bytes, which is the size of the buffer.
    if (!key || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size())) != 1)
        throw std::runtime_error("ed25519 sign");
    return QByteArray(reinterpret_cast<const char*>(signature), int(length));
}

// Signs a statement made of platform, version and the package's SHA-256, not the package itself,
// so a signature for 3.1.9 does not fit the same bytes offered as another version. The statement
// comes from ConfigGenerator, which keeps its layout in one place.
QByteArray TestSigner::signPackage(const QByteArray& package, const QString& version, const QString& platform) const {
    return sign(ConfigGenerator::signedStatement(platform, version,
                                                 QCryptographicHash::hash(package, QCryptographicHash::Sha256)));
}

// Entry names go in as given, "../" and absolute ones included, because the tests need packages
// that a careful tool would not make. A name ending in "/" becomes a folder and its data is
// ignored.
QByteArray makeZip(const std::vector<ZipEntry>& entries) {
    QTemporaryFile file;
    if (!file.open())
        throw std::runtime_error("temp zip");
    const QByteArray path = QFile::encodeName(file.fileName());
    // Closing keeps the file on disk and its name reserved until the object goes, so libzip can
    // write there.
    file.close();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open");
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index;
        if (name.endsWith('/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The final 0 leaves the buffer with the caller: libzip reads it only in zip_close, so
            // the entries must stay alive until then. Once added, the source belongs to the
            // archive; it is freed here only when adding fails.
            zip_source_t* source =
                zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            throw std::runtime_error(zip_strerror(archive));
        // Unix keeps the file mode in the upper 16 bits of the attributes. With the link type
        // there, the entry's data is read as the link's target.
        if (entry.link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The archive is written only here, so the file cannot be read back any earlier.
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close");
    QFile result(QFile::decodeName(path));
    result.open(QIODevice::ReadOnly);
    return result.readAll();
}

UpdateTestServer::UpdateTestServer(const TestPki& pki) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    ctx_ = ctx;
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new_mem_buf(pki.certPem.constData(), int(pki.certPem.size())),
                                                      BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_mem_buf(pki.keyPem.constData(), int(pki.keyPem.size())),
                                                     BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                     X509_free);
    Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // The context takes its own reference to both, so the local owners may free theirs when the
    // constructor ends.
    if (!cert || !key || SSL_CTX_use_certificate(ctx, cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1)
        throw std::runtime_error("server certificate");

    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, so several servers can exist at once; getsockname
    // then tells which it was.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("listen");
    port_ = ntohs(addr.sin_port);
}

// A second call does nothing. Assigning over a thread that is still running would end the process.
void UpdateTestServer::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

// The flag is seen within one poll interval, unless a connection is being served, which is
// finished first.
UpdateTestServer::~UpdateTestServer() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    ::close(listen_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

QString UpdateTestServer::base() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

// May be called while the server runs; the same path again replaces its earlier reply.
void UpdateTestServer::route(const QString& path, const QByteArray& body, Framing framing) {
    std::lock_guard lock(mutex_);
    routes_[path.toStdString()] = {body.toStdString(), framing};
}

QStringList UpdateTestServer::requests() const {
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const std::string& r : requests_)
        out.append(QString::fromStdString(r));
    return out;
}

void UpdateTestServer::run() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        // Waits at most 20 ms at a time, so the stop flag is looked at even when nobody connects.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Limits each read and write to 5 seconds, so a client that goes quiet cannot hold the
        // thread, and with it the destructor, forever.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        serve(fd);
        ::close(fd);
    }
}

void UpdateTestServer::serve(int fd) {
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(static_cast<SSL_CTX*>(ctx_)), SSL_free);
    SSL_set_fd(ssl.get(), fd);
    if (SSL_accept(ssl.get()) != 1) {
        // OpenSSL's error queue belongs to the thread, so what this connection left must not be
        // taken for an error of the next one.
        ERR_clear_error();
        return;  // the client refused our certificate
    }
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers, or to the size limit.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.append(buffer, std::size_t(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    // Takes the text between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6, which
    // gives "/a". Without both spaces the path is empty, is still noted, and gets a 404 unless a
    // route has that name.
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    const std::string path = b == std::string::npos ? std::string() : line.substr(a + 1, b - a - 1);
    std::string response;
    Framing framing = Framing::Length;
    {
        std::lock_guard lock(mutex_);
        // Noted before the lookup, so requests answered with 404 count too.
        requests_.push_back(path);
        const auto it = routes_.find(path);
        if (it != routes_.end()) {
            const std::string& body = it->second.first;
            framing = it->second.second;
            switch (framing) {
            case Framing::Length:
                response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
                break;
            case Framing::UntilClose:
            case Framing::UntilCloseNoNotify:
                response = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
                break;
            case Framing::Cut:
                // Declares the full length but sends only the first half.
                response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 2);
                break;
            }
        } else {
            response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
    }
    std::size_t sent = 0;
    // Continues from what has been sent so far, and gives up when the client has gone.
    while (sent < response.size()) {
        const int n = SSL_write(ssl.get(), response.data() + sent, int(response.size() - sent));
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    // Sends the close_notify. A cut body gets one too, so its declared length is the only sign
    // that something is missing.
    if (framing != Framing::UntilCloseNoNotify)
        SSL_shutdown(ssl.get());
    ERR_clear_error();
}
