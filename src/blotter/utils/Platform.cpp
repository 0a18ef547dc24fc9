#include "blotter/utils/Platform.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QSysInfo>

#include <cstdlib>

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
