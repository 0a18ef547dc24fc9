/*
 * Sets up logging before Qt and the resources, runs the event loop until the application quits,
 * then flushes the logs and returns its exit code.
 */
#include "controller/Resources.h"
#include "utils/LogConfig.h"
#include "utils/QtLogBridge.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

int main(int argc, char* argv[]) {
    LogConfig::init(QDir::homePath().toStdString());
    QtLogBridge::install();
    QApplication app(argc, argv);
    initBlotterResources();
    auto log = LogConfig::get("cl.nq.blotter.MainApp");
    BLOG_INFO(log, "Iniciando terminal");
    int rc = app.exec();
    LogConfig::flushAll();
    return rc;
}
