// Arbitrary bytes as a downloaded update package, unpacked into a fresh folder. Either the
// archive is refused (IoError) or every file written lies inside the destination; nothing
// ever appears beside it.
#include "FuzzSupport.h"

#include "blotter/utils/ConfigGenerator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

// sandbox/package.zip is the input; sandbox/out/ the destination. The sandbox holds nothing
// else after a run.
std::unique_ptr<QTemporaryDir> g_sandbox;

bool onlyExpectedEntries(const QDir& sandbox) {
    const QStringList names = sandbox.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (name != QLatin1String("package.zip") && name != QLatin1String("out"))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    g_sandbox = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/fuzz_unzip-XXXXXX");
    if (!g_sandbox->isValid())
        fuzz::fail("no temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QDir sandbox(g_sandbox->path());
    const QString zipPath = sandbox.filePath("package.zip");
    const QString out = sandbox.filePath("out");
    {
        QFile file(zipPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            fuzz::fail("cannot write the package");
    }
    try {
        const QStringList written = ConfigGenerator::unzip(zipPath, out);
        const QString root = QFileInfo(out).canonicalFilePath() + "/";
        for (const QString& file : written)
            fuzz::check(QFileInfo(file).canonicalFilePath().startsWith(root), "a file written outside the folder");
    } catch (const ConfigGenerator::IoError&) {
    }
    fuzz::check(onlyExpectedEntries(sandbox), "something written beside the destination");
    QDir(out).removeRecursively();
    return 0;
}
