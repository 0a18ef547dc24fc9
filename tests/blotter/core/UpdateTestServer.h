#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QSslCertificate>

#include <atomic>
#include <map>
#include <string>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A certificate authority made for one test run and a server certificate it signed for
// 127.0.0.1 (an IP entry only, so "localhost" does not match it).
struct TestPki {
    QSslCertificate ca;
    QByteArray caPem, certPem, keyPem;
    static TestPki create();
};

// An Ed25519 key pair for signing test packages.
struct TestSigner {
    QByteArray publicPem;
    QByteArray privateDer;
    static TestSigner create();
    QByteArray sign(const QByteArray& data) const;  // 64 raw bytes
    // The signature a publisher puts beside a package of version for platform.
    QByteArray signPackage(const QByteArray& package, const QString& version,
                           const QString& platform = QStringLiteral("windows")) const;
};

// A zip entry: name, content, and whether it is a symbolic link.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool link = false;
};
QByteArray makeZip(const std::vector<ZipEntry>& entries);

// HTTPS on 127.0.0.1 (free port), OpenSSL on a thread of its own, one connection at a time,
// serving fixed bodies by path; every other path answers 404. Routes are set before start().
class UpdateTestServer {
public:
    explicit UpdateTestServer(const TestPki& pki);
    ~UpdateTestServer();
    UpdateTestServer(const UpdateTestServer&) = delete;
    UpdateTestServer& operator=(const UpdateTestServer&) = delete;

    quint16 port() const { return port_; }
    QString base() const;  // "https://127.0.0.1:<port>"

    // How a body is delimited: by Content-Length, or by closing the connection (with or
    // without a TLS close_notify); Cut declares the whole length but closes halfway.
    enum class Framing { Length, UntilClose, UntilCloseNoNotify, Cut };
    void route(const QString& path, const QByteArray& body, Framing framing = Framing::Length);
    void start();
    QStringList requests() const;

private:
    void run();
    void serve(int fd);

    void* ctx_ = nullptr;  // SSL_CTX
    int listen_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<std::string, Framing>> routes_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
