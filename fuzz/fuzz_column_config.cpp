// Arbitrary bytes as the column settings file. Reading the file never fails: it gives what
// the text says or the defaults; what is written reads back equal.
#include "FuzzSupport.h"

#include "blotter/utils/ConfigManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> g_home;
QString g_file;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/fuzz_columns-XXXXXX");
    if (!g_home->isValid())
        fuzz::fail("no temporary folder");
    ConfigManager::setHomeFolder(g_home->path());
    g_file = ConfigManager::resolveFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::bytes(data, size));
    std::optional<ColumnConfig> parsed;
    try {
        parsed = ConfigManager::fromJson(text);
    } catch (const std::exception&) {
    }

    {
        QFile file(g_file);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), qint64(size)) != qint64(size))
            fuzz::fail("cannot write the settings file");
    }
    const ColumnConfig loaded = ConfigManager::loadConfig();
    fuzz::check(loaded == parsed.value_or(ColumnConfig{}), "the file reads other than its text");

    fuzz::check(ConfigManager::fromJson(ConfigManager::toJson(loaded)) == loaded,
                "written settings read back different");
    return 0;
}
