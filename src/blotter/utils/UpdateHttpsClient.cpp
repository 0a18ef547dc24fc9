/*
 * Performs one HTTPS GET with blocking calls on the caller's thread. get checks the address,
 * prepares a TLS context, connects through connectWithin, verifies the server during the
 * handshake, then lets Beast write the request and parse the answer over TlsStream. The body goes
 * to the sink in blocks and is never held whole. Failures are thrown as Error, while a status
 * other than 200 is returned as an ordinary response. The socket time-outs set while connecting
 * also bound each later wait in the handshake, reads and writes.
 */
#include "blotter/utils/UpdateHttpsClient.h"

#include <QtCore/QUrl>

// GCC's sanitizer builds report a false -Wmaybe-uninitialized inside Beast's parser (boost::optional).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace http = boost::beast::http;

namespace {

using Error = UpdateHttpsClient::Error;

std::string sslError(const char* what) {
    // Takes the oldest queued OpenSSL error, then empties the queue so that leftovers are not
    // blamed on a later call. With nothing queued, the text is just what.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = {0};
    if (code)
        ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + (code ? std::string(": ") + text : std::string());
}

// Owns one descriptor and closes it on scope exit, which covers the exceptions and early continues
// below.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Connects to host:port within the time limit, then leaves the socket blocking with read and
// write time-outs.
int connectWithin(const std::string& host, int port, int timeoutMs, Fd& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw Error("No se pudo resolver " + host + ": " + gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
    std::string lastError = "sin direcciones";
    // Addresses are tried in the resolver's order until one connects. The time limit applies to
    // each attempt, so with 5000 ms and two silent addresses the attempts take about 10 s. Only
    // the last failure is reported.
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        Fd candidate;
        candidate.fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (candidate.fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        const int flags = ::fcntl(candidate.fd, F_GETFL, 0);
        ::fcntl(candidate.fd, F_SETFL, flags | O_NONBLOCK);
        // On a non-blocking socket, EINPROGRESS means the attempt is under way; it may also
        // succeed at once and skip the poll.
        int rc = ::connect(candidate.fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{candidate.fd, POLLOUT, 0};
            rc = ::poll(&p, 1, timeoutMs);
            if (rc == 0) {
                lastError = "tiempo de conexión agotado";
                continue;
            }
            // A socket becomes writable when the connection fails too, so SO_ERROR must tell
            // success from refusal.
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(candidate.fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (rc < 0 || soError != 0) {
                lastError = std::strerror(rc < 0 ? errno : soError);
                continue;
            }
        } else if (rc != 0) {
            lastError = std::strerror(errno);
            continue;
        }
        ::fcntl(candidate.fd, F_SETFL, flags & ~O_NONBLOCK);
        // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ::setsockopt(candidate.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(candidate.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        out.fd = candidate.fd;
        // Ownership has passed to out; without this the destructor of candidate would close the
        // connected socket.
        candidate.fd = -1;
        return out.fd;
    }
    throw Error("No se pudo conectar a " + host + ":" + service + ": " + lastError);
}

// The TLS session as a synchronous Beast stream.
class TlsStream {
public:
    explicit TlsStream(SSL* ssl) : ssl_(ssl) {}

    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec) {
        ec = {};
        // Only the first buffer of the sequence is used. A short transfer is allowed for a
        // some-style call, and Beast calls again for the rest.
        const boost::asio::mutable_buffer b = *boost::asio::buffer_sequence_begin(buffers);
        if (b.size() == 0)
            return 0;
        // Cleared so that failure() does not pick up an errno left by an earlier call.
        errno = 0;
        // SSL_read takes an int length, so the size is capped at 1 GiB to keep the conversion in
        // range.
        const int n = SSL_read(ssl_, b.data(), int(std::min<std::size_t>(b.size(), 1 << 30)));
        if (n > 0)
            return std::size_t(n);
        // SSL_get_error inspects the error queue, so it has to run before the queue is cleared.
        const int reason = SSL_get_error(ssl_, n);
        ERR_clear_error();
        // The end of the connection is the stream's eof, which Beast's parser needs to end a body
        // that runs until the close (and to tell a cut one, whose length was given, from it).
        if (reason == SSL_ERROR_ZERO_RETURN)
            ec = boost::asio::error::eof;
        else
            ec = failure();
        return 0;
    }
    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers) {
        // Beast's stream requirements include this throwing form beside the one with an error
        // code; get uses the latter throughout.
        boost::system::error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }
    template <class ConstBufferSequence>
    std::size_t write_some(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
        ec = {};
        const boost::asio::const_buffer b = *boost::asio::buffer_sequence_begin(buffers);
        if (b.size() == 0)
            return 0;
        errno = 0;
        const int n = SSL_write(ssl_, b.data(), int(std::min<std::size_t>(b.size(), 1 << 30)));
        if (n > 0)
            return std::size_t(n);
        ERR_clear_error();
        ec = failure();
        return 0;
    }
    template <class ConstBufferSequence>
    std::size_t write_some(const ConstBufferSequence& buffers) {
        boost::system::error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

private:
    // SO_RCVTIMEO/SO_SNDTIMEO expiry shows as EAGAIN.
    static boost::system::error_code failure() {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return boost::asio::error::timed_out;
        // An errno of 0 would make an error_code that means success, so EIO stands in for it.
        return boost::system::error_code(errno ? errno : EIO, boost::system::system_category());
    }

    // Not owned: the session must outlive the stream.
    SSL* ssl_;
};

}  // namespace

UpdateHttpsClient::Response UpdateHttpsClient::get(const QString& address, const Options& options, const Sink& sink) {
    const QUrl url(address);
    // Any scheme but https is refused here, before a name is resolved or a connection opened.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        throw Error("Dirección no permitida (solo https): " + address.toStdString());
    const std::string host = url.host().toStdString();
    const int port = url.port(443);
    std::string target = url.path(QUrl::FullyEncoded).toStdString();
    if (target.empty())
        target = "/";
    if (url.hasQuery())
        target += "?" + url.query(QUrl::FullyEncoded).toStdString();

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!ctx)
        throw Error(sslError("TLS"));
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    // Many servers close without a TLS close_notify. Bodies are still checked: a declared length
    // or chunking must be complete, and a package must carry a good signature.
    SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    // With peer verification on and no callback, a certificate chain that fails the check ends the
    // handshake.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx.get());
    X509_STORE* store = SSL_CTX_get_cert_store(ctx.get());
    // These are added to the system's roots, not used in their place. One certificate is read from
    // each entry, and an entry that does not parse is skipped. The store takes its own reference,
    // so cert can be freed here.
    for (const QByteArray& pem : options.extraCaPem) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                         X509_free);
        if (cert)
            X509_STORE_add_cert(store, cert.get());
    }

    // Declared before ssl and so destroyed after it; the session never outlives its descriptor.
    // SSL_set_fd does not take ownership, so Fd alone closes it.
    Fd socket;
    connectWithin(host, port, options.timeoutMs, socket);

    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
    if (!ssl)
        throw Error(sslError("TLS"));
    // Chain verification alone would accept a valid certificate issued for another server. The
    // expected name or IP is set here, before the handshake, so that OpenSSL checks it too.
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
    in6_addr ip6;
    in_addr ip4;
    const bool isIp = ::inet_pton(AF_INET, host.c_str(), &ip4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &ip6) == 1;
    if (isIp) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        // Tells a server with several sites which certificate to present. This extension carries
        // DNS names only, so the IP branch leaves it out.
        SSL_set_tlsext_host_name(ssl.get(), host.c_str());
    }
    SSL_set_fd(ssl.get(), socket.fd);
    // The test below reads errno, and a stale EAGAIN would turn another failure into a time-out
    // message.
    errno = 0;
    if (SSL_connect(ssl.get()) != 1) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw Error("Tiempo de espera agotado en la negociación TLS con " + host);
        // A rejected certificate gets its own message, because the queued OpenSSL error would say
        // less about the reason.
        const long verify = SSL_get_verify_result(ssl.get());
        if (verify != X509_V_OK)
            throw Error(std::string("Certificado del servidor rechazado: ") + X509_verify_cert_error_string(verify));
        throw Error(sslError("Fallo en la negociación TLS"));
    }

    TlsStream stream(ssl.get());
    boost::system::error_code ec;
    http::request<http::empty_body> request{http::verb::get, target, 11};
    // url.port() is -1 when the address names no port, so the header has the bare host; with
    // ":8443" it has "host:8443".
    request.set(http::field::host, url.port() > 0 ? host + ":" + std::to_string(port) : host);
    request.set(http::field::user_agent, "blotter-update");
    request.set(http::field::connection, "close");
    http::write(stream, request, ec);
    if (ec)
        throw Error("Error al enviar la petición: " + ec.message());

    // read_header may take in the start of the body as well. Those bytes wait in buffer, so the
    // same one must be passed to the reads below.
    boost::beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.body_limit(std::uint64_t(1) << 40);  // the caller caps what it keeps
    parser.header_limit(64 * 1024);
    http::read_header(stream, buffer, parser, ec);
    if (ec)
        throw Error("Error al leer la respuesta: " + ec.message());
    Response response;
    response.status = int(parser.get().result_int());
    response.reason = std::string(parser.get().reason());
    // The body is left unread and the sink is not called; redirects are not followed, so the
    // caller sees the 3xx status.
    if (response.status != 200)
        return response;
    while (!parser.is_done()) {
        char chunk[8192];
        // buffer_body writes into memory lent by the caller, so the pointer and size are set
        // afresh on each pass.
        parser.get().body().data = chunk;
        parser.get().body().size = sizeof chunk;
        http::read(stream, buffer, parser, ec);
        // This only says the block is full while more body remains, so it is cleared and the loop
        // goes on.
        if (ec == http::error::need_buffer)
            ec = {};
        if (ec)
            throw Error("Error al leer la respuesta: " + ec.message());
        // The parser leaves in size the room it did not use: 192 left of 8192 means 8000 bytes
        // arrived. A sink that returns false stops the transfer with an exception.
        const std::size_t got = sizeof chunk - parser.get().body().size;
        if (got > 0 && !sink(chunk, got))
            throw Error("Transferencia interrumpida");
    }
    // Sends the closing notice without waiting for the server's; its result does not matter, as
    // the body is already complete.
    SSL_shutdown(ssl.get());
    return response;
}
