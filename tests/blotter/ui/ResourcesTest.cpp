/*
 * Checks that files compiled into the program are found by their ":/" paths once
 * initBlotterResources() has run, and that the one configuration path holds the settings of the
 * deployment named by BLOTTER_DEPLOYMENT.
 */
#include "blotter/controller/shell/Resources.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

namespace {

QString resourceText(const QString& path) {
    QFile f(path);
    // A path that cannot be opened gives an empty string, which the caller's isEmpty() assertion
    // turns into a failure.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll());
}

}  // namespace

TEST(Resources, NamedResourcesAreEmbedded) {
    initBlotterResources();
    for (const char* path :
         {":/blotter/css/style.css", ":/blotter/css/daymode.css", ":/blotter/img/icono.jpg", ":/sounds/new.mp3",
          ":/sounds/trade.mp3", ":/sounds/rejected.mp3", ":/excel/basket.xlsx",
          ":/blotter/enviroment/application.test.properties", ":/blotter/enviroment/application.qa2.properties",
          ":/blotter/enviroment/application.localhost.properties", ":/blotter/enviroment/application.qa.properties"})
        EXPECT_TRUE(QFile::exists(path)) << path;
}

TEST(Resources, ConfigurationResourceIsTheChosenDeployment) {
    initBlotterResources();
    // The path says "prod" whatever the deployment; only the content differs, so the branches
    // below look inside the text.
    QString config = resourceText(":/blotter/enviroment/application.prod.properties");
    ASSERT_FALSE(config.isEmpty());
    if (QString(BLOTTER_DEPLOYMENT) == "localhost") {
        EXPECT_TRUE(config.contains("localhost=ws://127.0.0.1:8094/websocket/")) << config.toStdString();
    } else if (QString(BLOTTER_DEPLOYMENT) == "production") {
        EXPECT_TRUE(config.contains("production=wss://")) << config.toStdString();
    }
    // Deployment hosts never resolve: no test or build can reach them.
    for (const QString& line : config.split('\n')) {
        // Lines without "://" hold no URL and are skipped; loopback ones stay on this machine.
        if (line.contains("://") && !line.contains("127.0.0.1")) {
            EXPECT_TRUE(line.contains(".invalid")) << line.toStdString();
        }
    }
}
