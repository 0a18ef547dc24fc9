/*
 * Turns SIGTERM and SIGINT into a callback on an ordinary thread. onSignal writes one byte to
 * g_pipe[0], the notifier wakes on g_pipe[1], and readSignal passes the number on. The descriptors
 * are globals because a signal handler receives no object; g_pipe[0] also marks whether an
 * instance exists.
 */
#include "blotter/utils/ShutdownSignals.h"

#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.utils.ShutdownSignals");
    return logger;
}

constexpr int kSignals[] = {SIGTERM, SIGINT};

// [0] written by the handler, [1] read on the object's thread.
int g_pipe[2] = {-1, -1};
// Indexed like kSignals, so both arrays must keep the same length and order.
struct sigaction g_previous[2];

extern "C" void onSignal(int signal) {
    // write may change errno, which the interrupted code could be about to check.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full socket drops the byte, which is harmless.
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

}  // namespace

ShutdownSignals* ShutdownSignals::install(Callback onSignal, QObject* parent) {
    if (g_pipe[0] >= 0) {
        BLOG_ERROR(log(), "Las señales de término ya tienen quien las atienda");
        return nullptr;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        BLOG_ERROR(log(), "No se pudo preparar la atención de señales: {}", std::strerror(errno));
        g_pipe[0] = g_pipe[1] = -1;
        return nullptr;
    }
    // The socket pair and its reader exist before the handlers are set, so a signal that arrives
    // at once is still delivered.
    auto* self = new ShutdownSignals(std::move(onSignal), parent);
    struct sigaction action {};
    // The callback parameter has the handler's name and hides it, hence the leading "::".
    action.sa_handler = &::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    return self;
}

ShutdownSignals::ShutdownSignals(Callback onSignal, QObject* parent) : QObject(parent), onSignal_(std::move(onSignal)) {
    notifier_ = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignal(); });
}

ShutdownSignals::~ShutdownSignals() {
    // Handlers go back first: after that no new signal writes to descriptors about to be closed.
    // The notifier goes next, while the descriptor it watches is still open.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ShutdownSignals::readSignal() {
    unsigned char byte = 0;
    // Several signals may be waiting, so this reads until the non-blocking socket is empty;
    // SIGTERM then SIGINT gives 15, then 2.
    while (::read(g_pipe[1], &byte, 1) == 1) {
        const int signal = byte;
        logAndContinue(log(), "señal de término", [&] {
            BLOG_INFO(log(), "Señal {} recibida: la aplicación se cierra", signal);
            if (onSignal_)
                onSignal_(signal);
        });
    }
}
