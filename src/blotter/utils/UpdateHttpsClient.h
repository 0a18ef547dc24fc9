#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <stdexcept>
#include <string>

// A blocking HTTPS GET for the self-update, on the calling thread: certificate chain and host
// name (or IP address) checked by OpenSSL, TLS 1.2 or later, a time limit on connecting and
// on every read and write, no redirects. The response is parsed by Beast.
class UpdateHttpsClient {
public:
    // Refused address, connection, TLS or protocol failure, or a time-out.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Options {
        QList<QByteArray> extraCaPem;  // trusted besides the system's authorities
        int timeoutMs = 10000;
    };

    struct Response {
        int status = 0;
        std::string reason;
    };

    // Receives the body in pieces of up to 8192 bytes, only when the status is 200; returning
    // false aborts the transfer with an Error.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    // Throws Error for anything but a complete response; any status is returned.
    static Response get(const QString& url, const Options& options, const Sink& sink);
};
