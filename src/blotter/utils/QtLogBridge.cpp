/*
 * Maps each Qt message type to an spdlog level and writes the escaped text to the "org.qt" logger.
 */
#include "blotter/utils/QtLogBridge.h"

#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include <QtCore/QtGlobal>
#include <QtCore/QString>

namespace {

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static auto log = LogConfig::get("org.qt");
    spdlog::level::level_enum level = spdlog::level::info;
    switch (type) {
    case QtDebugMsg:
        level = spdlog::level::debug;
        break;
    case QtInfoMsg:
        level = spdlog::level::info;
        break;
    case QtWarningMsg:
        level = spdlog::level::warn;
        break;
    // A fatal message is logged as an error like a critical one; Qt itself aborts once the handler
    // returns.
    case QtCriticalMsg:
    case QtFatalMsg:
        level = spdlog::level::err;
        break;
    }
    // Qt's messages quote what it was handed (a style sheet, a file, a peer's reply).
    log->log(spdlog::source_loc{context.file ? context.file : "", context.line, ""}, level, "{}",
             LogText::escaped(message.toStdString()));
}

}  // namespace

// The handler is process-wide, so it replaces whichever one was set before.
void QtLogBridge::install() { qInstallMessageHandler(&handler); }
