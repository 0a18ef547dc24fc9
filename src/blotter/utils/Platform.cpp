#include "blotter/utils/Platform.h"

#include "module/protocolbuff/utils/SanitizerHandoff.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QSysInfo>

#include <cstdlib>

#if defined(BLOTTER_THREAD_SANITIZER)
#include <cstdarg>

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>
#endif

#if defined(BLOTTER_THREAD_SANITIZER)
// The thread sanitizer's runtime treats every clone as a fork: in the child it marks the process
// as forked and stops tracking the calling thread's locks, signals and interceptors. Qt starts a
// program with a clone that shares the parent's memory (vfork semantics), so that mark lands in
// the parent: every lock the thread takes afterwards is unseen (races reported that are none) and
// no signal reaches its handler again. A clone that shares memory goes straight to the C library.
namespace {

using CloneFn = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFn libcClone() {
    static const CloneFn fn = [] {
        void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc != nullptr ? reinterpret_cast<CloneFn>(::dlsym(libc, "clone")) : nullptr;
    }();
    return fn;
}

CloneFn interceptedClone() {
    static const auto fn = reinterpret_cast<CloneFn>(::dlsym(RTLD_NEXT, "clone"));
    return fn;
}

}  // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    const CloneFn target = (flags & CLONE_VM) != 0 && libcClone() != nullptr ? libcClone() : interceptedClone();
    return target(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif

namespace {

std::shared_ptr<Platform>& installed() {
    static std::shared_ptr<Platform> platform;
    return platform;
}

Platform& realPlatform() {
    static Platform platform;
    return platform;
}

void applyRequest(QProcess& process, const Platform::ProcessRequest& request) {
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    if (!request.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
    }
    if (request.inheritStreams) {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
    } else {
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
}

}  // namespace

QString Platform::osName() const {
    const QString type = QSysInfo::productType();
    if (type == QLatin1String("macos") || type == QLatin1String("osx"))
        return QStringLiteral("Mac OS X");
    if (type == QLatin1String("windows"))
        return QStringLiteral("Windows ") + QSysInfo::productVersion();
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    return kernel.isEmpty() ? QSysInfo::prettyProductName() : kernel;
}

QString Platform::architecture() const { return QSysInfo::currentCpuArchitecture(); }

QString Platform::homeFolder() const { return QDir::homePath(); }

QString Platform::executablePath() const { return QCoreApplication::applicationFilePath(); }

std::optional<QString> Platform::environmentVariable(const QString& name) const {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(name))
        return std::nullopt;
    return env.value(name);
}

Platform::ProcessResult Platform::runProcess(const ProcessRequest& request) {
    ProcessResult result;
    QProcess process;
    applyRequest(process, request);
    process.start();
    if (!process.waitForStarted(request.timeoutMs)) {
        result.error = process.errorString();
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(request.timeoutMs)) {
        result.timedOut = process.state() != QProcess::NotRunning;
        result.error = process.errorString();
        process.kill();
        process.waitForFinished(2000);
    }
    if (!request.inheritStreams)
        result.output = process.readAll();
    if (!result.timedOut && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

bool Platform::startDetached(const ProcessRequest& request) {
    QProcess process;
    applyRequest(process, request);
    if (!request.inheritStreams)
        process.setStandardOutputFile(QProcess::nullDevice());
    return process.startDetached();
}

void Platform::exitApplication(int status) {
    QCoreApplication::exit(status);
    std::exit(status);
}

QString Platform::osLower() const { return osName().toLower(); }

bool Platform::isMac() const { return osLower().contains(QLatin1String("mac")); }

bool Platform::isUnixWithoutUpdates() const {
    const QString os = osLower();
    return !os.contains(QLatin1String("mac")) && !os.contains(QLatin1String("win")) &&
           (os.contains(QLatin1String("nux")) || os.contains(QLatin1String("nix")));
}

Platform& Platform::current() {
    auto& p = installed();
    return p ? *p : realPlatform();
}

void Platform::setCurrent(std::shared_ptr<Platform> platform) { installed() = std::move(platform); }
