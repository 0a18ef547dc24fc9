// The per-user application folder set-up: the credentials path, the library folder and the
// copy-only-what-is-missing rule, with the platform set to each system.
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "blotter/Repository.h"
#include "support/TempDir.h"
#include "blotter/utils/NativeLibraryLoader.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

class NativeLibraryLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = QString::fromStdString(tmp.path().string());
        platform->home = root + "/home";
        Platform::setCurrent(platform);
        Repository::resetForTests();
        Repository::properties.setProperty("company", "nq");
        Repository::properties.setProperty("application", "Halvane");
        // Resources stand in a plain folder; one listed library is missing on purpose.
        NativeLibraryLoader::setResourceRoot(root + "/res");
        for (const char* name : {"/libs/ios/libglass.dylib", "/libs/ios/libprism.dylib"}) {
            QDir().mkpath(QFileInfo(root + "/res" + name).absolutePath());
            QFile file(root + "/res" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(name) + " bytes");
        }
        NativeLibraryLoader::setLibraryLists(
            {"/libs/win/glass.dll"},
            {"/libs/ios/libglass.dylib", "/libs/ios/missing.dylib", "/libs/ios/libprism.dylib"});
    }
    void TearDown() override {
        NativeLibraryLoader::setResourceRoot(":");
        NativeLibraryLoader::setLibraryLists({}, {});
        Platform::setCurrent(nullptr);
        Repository::resetForTests();
    }
    QString libFolder() const { return platform->home + "/nq/Halvane/nativelib"; }

    TempDir tmp;
    QString root;
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
};

TEST(NativeLibraryNames, FileNameAndExtension) {
    EXPECT_EQ(NativeLibraryLoader::getFileName("/libs/ios/libglass.dylib"), "libglass");
    EXPECT_EQ(NativeLibraryLoader::getFileExtension("/libs/ios/libglass.dylib"), ".dylib");
    EXPECT_EQ(NativeLibraryLoader::getFileName("glass.dll"), "glass.dll");
    EXPECT_EQ(NativeLibraryLoader::getFileExtension("/libs/win/noext"), "");
}

TEST_F(NativeLibraryLoaderTest, ListChosenByOsNameSubstring) {
    EXPECT_EQ(NativeLibraryLoader::librariesFor("windows 10"), QStringList{"/libs/win/glass.dll"});
    EXPECT_EQ(NativeLibraryLoader::librariesFor("darwin"), QStringList{"/libs/win/glass.dll"});  // "win" first
    EXPECT_EQ(NativeLibraryLoader::librariesFor("mac os x").size(), 3);
    EXPECT_TRUE(NativeLibraryLoader::librariesFor("linux").isEmpty());
    EXPECT_TRUE(NativeLibraryLoader::librariesFor("unix").isEmpty());
}

TEST_F(NativeLibraryLoaderTest, UnsupportedSystemFailsAfterRecordingTheCredentialsPath) {
    platform->os = "SunOS";
    try {
        NativeLibraryLoader::loadNativeLibraries();
        FAIL() << "no failure";
    } catch (const NativeLibraryLoader::UnsupportedOs& e) {
        EXPECT_STREQ(e.what(), "Unsupported operating system: sunos");
    }
    EXPECT_EQ(Repository::credencialPath().value_or(""), platform->home + "/nq/Halvane/credentials.enc");
    EXPECT_FALSE(QFileInfo::exists(libFolder()));
}

TEST_F(NativeLibraryLoaderTest, LinuxPreparesTheFolderAndCopiesNothing) {
    platform->os = "Linux";
    Repository::resetForTests();
    Repository::properties.setProperty("application", "Halvane");  // company absent
    NativeLibraryLoader::loadNativeLibraries();
    const QString folder = platform->home + "/null/Halvane/nativelib";
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_EQ(NativeLibraryLoader::searchPath(), folder);
    EXPECT_EQ(Repository::credencialPath().value_or(""), platform->home + "/null/Halvane/credentials.enc");
}

TEST_F(NativeLibraryLoaderTest, MacCopiesWhatIsMissingAndNeverReplaces) {
    platform->os = "Mac OS X";
    NativeLibraryLoader::loadNativeLibraries();
    EXPECT_EQ(QDir(libFolder()).entryList(QDir::Files, QDir::Name), QStringList({"libglass.dylib", "libprism.dylib"}));

    QFile edited(libFolder() + "/libglass.dylib");
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("changed by hand");
    edited.close();
    QFile::remove(libFolder() + "/libprism.dylib");
    NativeLibraryLoader::loadNativeLibraries();

    QFile glass(libFolder() + "/libglass.dylib");
    ASSERT_TRUE(glass.open(QIODevice::ReadOnly));
    EXPECT_EQ(glass.readAll(), "changed by hand");
    QFile prism(libFolder() + "/libprism.dylib");
    ASSERT_TRUE(prism.open(QIODevice::ReadOnly));
    EXPECT_EQ(prism.readAll(), "/libs/ios/libprism.dylib bytes");
}

}  // namespace
