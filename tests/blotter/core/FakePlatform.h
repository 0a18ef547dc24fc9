#pragma once

#include "blotter/utils/Platform.h"

#include <QtCore/QFile>

#include <functional>
#include <mutex>
#include <vector>

// A platform with a chosen OS name and home, whose process starts and exits are recorded.
// runProcess answers through onRun (default: the program cannot be started).
class FakePlatform : public Platform {
public:
    QString os = QStringLiteral("Windows 10");
    QString home;
    QString arch = QStringLiteral("aarch64");
    QMap<QString, QString> env;
    std::function<ProcessResult(const ProcessRequest&)> onRun;
    bool detachedStarts = true;

    QString osName() const override { return os; }
    QString architecture() const override { return arch; }
    QString homeFolder() const override { return home; }
    QString executablePath() const override { return home + "/running.exe"; }
    std::optional<QString> environmentVariable(const QString& name) const override {
        if (!env.contains(name))
            return std::nullopt;
        return env.value(name);
    }

    ProcessResult runProcess(const ProcessRequest& request) override {
        {
            std::lock_guard lock(mutex_);
            runs_.push_back(request);
        }
        if (onRun)
            return onRun(request);
        ProcessResult result;
        result.error = QStringLiteral("no such program");
        return result;
    }
    bool startDetached(const ProcessRequest& request) override {
        std::lock_guard lock(mutex_);
        detached_.push_back(request);
        return detachedStarts;
    }
    void exitApplication(int status) override {
        std::lock_guard lock(mutex_);
        exits_.push_back(status);
    }

    std::vector<ProcessRequest> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    std::vector<ProcessRequest> detached() const {
        std::lock_guard lock(mutex_);
        return detached_;
    }
    std::vector<int> exits() const {
        std::lock_guard lock(mutex_);
        return exits_;
    }

    // A PowerShell stand-in: the desktop query prints the given lines; a shortcut run writes
    // the file named by BLOTTER_LNK, as the real script would.
    void fakePowershell(const QStringList& desktopLines) {
        onRun = [desktopLines](const ProcessRequest& request) {
            ProcessResult result;
            result.started = true;
            result.exitCode = 0;
            if (request.environment.contains(QStringLiteral("BLOTTER_LNK"))) {
                QFile link(request.environment.value(QStringLiteral("BLOTTER_LNK")));
                if (link.open(QIODevice::WriteOnly))
                    link.write("lnk");
            } else {
                result.output = desktopLines.join(QLatin1Char('\n')).toUtf8() + "\n";
            }
            return result;
        };
    }

private:
    mutable std::mutex mutex_;
    std::vector<ProcessRequest> runs_;
    std::vector<ProcessRequest> detached_;
    std::vector<int> exits_;
};
