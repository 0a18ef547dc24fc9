// The self-update's rules without a server: version texts, the version file, package names,
// executable search and clean-up, desktop folders, shortcut processes and the restart, with the
// platform set to Windows or macOS.
#include "support/QtFileHelpers.h"
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "blotter/Repository.h"
#include "UpdateTestServer.h"
#include "support/TempDir.h"
#include "blotter/utils/ConfigGenerator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// Gives each test its own home folder and a fake platform, then points ConfigGenerator's static
// settings into that folder. The settings and Repository's state are process-wide, so both are
// reset before the test's values are assigned; otherwise one test's paths or remote version would
// carry over into the next.
class ConfigGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = QString::fromStdString(tmp.path().string());
        home = root + "/home";
        QDir().mkpath(home);
        platform->home = home;
        Platform::setCurrent(platform);
        Repository::resetForTests();
        ConfigGenerator::resetForTests();
        // The address ends in a slash and the code under test adds another, hence the double slash
        // in the expected package addresses.
        ConfigGenerator::url = "https://updates.example.invalid/updatehv/";
        ConfigGenerator::shortcutName = "Halvane";
        ConfigGenerator::installFolder = home + "/nq/Halvane";
        ConfigGenerator::localConfigPath = home + "/nq/Halvane/config.xml";
        ConfigGenerator::legacyConfigPath = home + "/nq/hv/config.xml";
    }
    void TearDown() override {
        // The fake is uninstalled before the fixture's members are destroyed, so that later tests
        // do not run against this test's home folder.
        Platform::setCurrent(nullptr);
        Repository::resetForTests();
        ConfigGenerator::setUpdatePublicKeyPem({});
    }

    // Declared first and therefore destroyed last, after the members that refer to paths inside
    // it.
    TempDir tmp;
    QString root, home;
    // The same object stays installed as the current platform, so a test can change its os or env
    // halfway and the next ConfigGenerator call sees it.
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
};

// A closing tag that comes before its opening tag counts as no tag at all, which gives "0.0.0" for
// the version and an empty update text. An empty version tag gives "0.0.0" too. Line breaks inside
// the text are kept, only the ends are trimmed, and entities stay undecoded ("&lt;1").
TEST(ConfigGeneratorText, TagsAreTakenBetweenFirstOpenAndFirstCloseAndTrimmed) {
    struct Case {
        const char* content;
        const char* version;
        const char* update;
    } cases[] = {
        {"<version>\n  3.1.8 \t\n</version><update>\n a\nb \n</update>", "3.1.8", "a\nb"},
        {"", "0.0.0", ""},
        {"</version><version>1.0</update><update>", "0.0.0", ""},
        {"<version></version>", "0.0.0", ""},
        {"<version>&lt;1</version><version>2</version>", "&lt;1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(ConfigGenerator::getVersionFromConfig(c.content), c.version);
        EXPECT_EQ(ConfigGenerator::getUpdateFromConfig(c.content), c.update);
    }
}

// Parts compare as numbers, so "1.10" is above "1.9" although it sorts below it as text. Absent
// parts count as 0 ("1.2" equals "1.2.0"), and so do a part that is no number ("a"), a missing
// version and a number too large to read (99999999999). A sign is accepted: "-1" is below "0".
TEST(ConfigGeneratorText, VersionsCompareNumericallyPartByPart) {
    struct Case {
        std::optional<QString> a;
        QString b;
        int expected;
    } cases[] = {
        {"1.2", "1.2.0", 0},    {"1.10", "1.9", 1}, {"2", "10", -1}, {"1.2.a", "1.2.0", 0},
        {std::nullopt, "0", 0}, {"1.2.", "1.2", 0}, {"+3", "3", 0},  {"99999999999", "0", 0},
        {"3.1", "3.1.9", -1},   {"-1", "0", -1},    {"...", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.value_or("<missing>").toStdString() + " vs " + c.b.toStdString());
        EXPECT_EQ(ConfigGenerator::compareVersions(c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign. A missing version goes in as "0" here, which
        // the table holds to be its equal.
        EXPECT_EQ(ConfigGenerator::compareVersions(c.b, c.a.value_or("0")), -c.expected);
    }
}

TEST_F(ConfigGeneratorTest, VersionFileIsNineLinesWrittenAtomically) {
    // The arguments are the version, the main class, the program's path and the download address.
    // The text "null" is written into mainClass as it stands.
    const QString text = ConfigGenerator::buildConfigXml("3.1.9", "null", "C:/p/Halvane3.1.9.exe", "https://u/x.zip");
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[0].startsWith("<configuration xmlns=\"https://"));
    EXPECT_EQ(lines[1], "    <version>3.1.9</version>");
    EXPECT_EQ(lines[3], "        <mainClass>null</mainClass>");
    EXPECT_EQ(lines[6], "        <file path=\"C:/p/Halvane3.1.9.exe\" uri=\"https://u/x.zip\"/>");
    EXPECT_EQ(lines[8], "</configuration>");

    // Saving does not create the folder: with the parent absent it throws IoError, so the folder
    // is made before the next save.
    EXPECT_THROW(ConfigGenerator::saveConfigXml(text, home + "/missing/config.xml"), ConfigGenerator::IoError);
    QDir().mkpath(home + "/nq/Halvane");
    // An old file is already in place, so the save has to replace it and not just create one.
    touch(ConfigGenerator::localConfigPath, "<version>old</version>");
    ConfigGenerator::saveConfigXml(text, ConfigGenerator::localConfigPath);
    EXPECT_EQ(contents(ConfigGenerator::localConfigPath), text.toUtf8());
    EXPECT_EQ(QDir(home + "/nq/Halvane").entryList(QDir::Files), QStringList{"config.xml"});  // no temp left
    // Reading the version back shows that the tag search copes with the complete file, not only
    // with the short fragments used in other tests.
    EXPECT_EQ(ConfigGenerator::getLocalVersion(), "3.1.9");
}

// The legacy file counts only when the local one is absent or is not valid UTF-8. A local file
// that can be read but has no version tag gives "0.0.0", even with a legacy 1.0 beside it. The
// control character literal is split in two because "\x011" would be read as one longer hex
// escape.
TEST_F(ConfigGeneratorTest, LocalVersionFallsBackToLegacyAndIgnoresCorruptFiles) {
    struct Case {
        const char* label;
        std::optional<QByteArray> local, legacy;
        const char* expected;
    } cases[] = {
        {"none", std::nullopt, std::nullopt, "0.0.0"},
        {"local", QByteArray("<version>3.1.8</version>"), QByteArray("<version>1.0</version>"), "3.1.8"},
        {"legacy", std::nullopt, QByteArray("<version>1.0</version>"), "1.0"},
        {"local without tag", QByteArray("<configuration/>"), QByteArray("<version>1.0</version>"), "0.0.0"},
        {"local not utf-8", QByteArray("<version>3.\xff\xfe</version>"), QByteArray("<version>1.0</version>"), "1.0"},
        {"local garbage version",
         QByteArray("<version>3.\x01"
                    "1</version>"),
         std::nullopt, "0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both files go before each case, since a case writes only the files it has; one left from
        // the case before would decide the result.
        QFile::remove(ConfigGenerator::localConfigPath);
        QFile::remove(ConfigGenerator::legacyConfigPath);
        if (c.local)
            touch(ConfigGenerator::localConfigPath, *c.local);
        if (c.legacy)
            touch(ConfigGenerator::legacyConfigPath, *c.legacy);
        EXPECT_EQ(ConfigGenerator::getLocalVersion(), c.expected);
    }
}

// The platform changes both names. The Windows package ends in "win.zip" and is stored under a
// name with its version, while the macOS one ends in ".macos.zip" and is stored as plain
// Halvane.zip, the same for each version.
TEST_F(ConfigGeneratorTest, PackageNamesPerPlatform) {
    platform->os = "Windows 11";
    EXPECT_EQ(ConfigGenerator::packageUrl("3.1.9"), "https://updates.example.invalid/updatehv//Halvane3.1.9win.zip");
    EXPECT_EQ(ConfigGenerator::packageFile("3.1.9"), home + "/nq/Halvane/Halvane3.1.9.zip");
    platform->os = "Mac OS X";
    EXPECT_EQ(ConfigGenerator::packageUrl("3.1.9"), "https://updates.example.invalid/updatehv//Halvane3.1.9.macos.zip");
    EXPECT_EQ(ConfigGenerator::packageFile("3.1.9"), home + "/nq/Halvane/Halvane.zip");
}

// The paths start out as the fixture's nq/Halvane, so finding the new ones after the Linux pass
// shows that the settings are taken in even where the update itself is skipped. With no company
// set, the text "null" becomes the folder's name.
TEST_F(ConfigGeneratorTest, CheckTakesSettingsIntoPathsAndSkipsLinux) {
    Repository::properties.setProperty("url", "https://127.0.0.1:1/updatehv/");  // nothing listens
    Repository::properties.setProperty("shortcutName", "HalvaneQA");
    Repository::properties.setProperty("application", "HalvaneQA");
    for (const char* os : {"Linux", "Mac OS X"}) {
        SCOPED_TRACE(os);
        platform->os = os;
        ConfigGenerator::checkForUpdateAndGenerateConfig2(nullptr, {});
        EXPECT_EQ(ConfigGenerator::installFolder, home + "/null/HalvaneQA");  // company absent
        EXPECT_EQ(ConfigGenerator::localConfigPath, home + "/null/HalvaneQA/config.xml");
        EXPECT_EQ(ConfigGenerator::legacyConfigPath, home + "/null/hv/config.xml");
    }
    // The macOS pass ran last and left its own file name in the address. The connection fails
    // there, so no remote version is recorded.
    EXPECT_EQ(ConfigGenerator::remoteConfigUrl, "https://127.0.0.1:1/updatehv//config.mac.xml");
    EXPECT_FALSE(Repository::remoteVersion().has_value());
}

// The search goes into subfolders and ignores case in versioned names. For 3.1.9 the exact file
// wins although 3.1.10 is higher; for 4.0 there is no exact match, so the numerically highest,
// 3.1.10, is taken. A folder that does not exist gives no result, not an error.
TEST_F(ConfigGeneratorTest, FindExtractedExePrefersExactThenHighestThenUnversioned) {
    const QString dir = root + "/install";
    touch(dir + "/Halvane3.1.8.exe");
    touch(dir + "/sub/Halvane3.1.10.exe");
    touch(dir + "/halvane3.1.9.EXE");
    EXPECT_EQ(ConfigGenerator::findExtractedExe(dir, QString("3.1.9")), dir + "/halvane3.1.9.EXE");
    EXPECT_EQ(ConfigGenerator::findExtractedExe(dir, QString("4.0")), dir + "/sub/Halvane3.1.10.exe");
    EXPECT_EQ(ConfigGenerator::findExtractedExe(root + "/none", QString("1")), std::nullopt);

    const QString setup = root + "/setup";
    touch(setup + "/HalvaneSetup.exe");
    // With no versioned file present, a name without a version is accepted.
    EXPECT_EQ(ConfigGenerator::findExtractedExe(setup), setup + "/HalvaneSetup.exe");
    const QString lower = root + "/lower";
    touch(lower + "/halvaneSetup.exe");
    // For names without a version the case matters: a small first letter is enough to miss.
    EXPECT_EQ(ConfigGenerator::findExtractedExe(lower), std::nullopt);

    // The setting is taken literally in the pattern.
    ConfigGenerator::shortcutName = "Hal.vane";
    // If the dot in "Hal.vane" acted as a wildcard, it would match the X and this file would be
    // found.
    const QString literal = root + "/literal";
    touch(literal + "/HalXvane3.1.exe");
    EXPECT_EQ(ConfigGenerator::findExtractedExe(literal, QString("9")), std::nullopt);
}

// The local version file sets the limit, here 3.1.9. Files at or above it stay, and 3.1.10 stays
// because the parts compare as numbers. Names are matched without regard to case and in subfolders
// too, so HALVANE3.1.7.EXE and old/Halvane3.1.exe go. A file without a version or with another
// program's name is never a candidate.
TEST_F(ConfigGeneratorTest, CleanupDeletesOnlyLowerVersionsOfTheProgram) {
    const QString dir = ConfigGenerator::installFolder;
    touch(ConfigGenerator::localConfigPath, "<version>3.1.9</version>");
    for (const char* name : {"Halvane3.1.8.exe", "old/Halvane3.1.exe", "Halvane3.1.9.exe", "Halvane3.1.10.exe",
                             "HalvaneSetup.exe", "readme.txt", "HALVANE3.1.7.EXE", "Other3.0.exe"})
        touch(dir + "/" + name);
    // The macOS run comes first, while the old files still exist; after the Windows run there
    // would be nothing left to show that it deletes nothing.
    platform->os = "Mac OS X";
    ConfigGenerator::cleanupOldExecutablesByConfig();
    EXPECT_TRUE(QFileInfo::exists(dir + "/Halvane3.1.8.exe"));  // nothing on macOS

    platform->os = "Windows 10";
    ConfigGenerator::cleanupOldExecutablesByConfig();
    for (const char* gone : {"Halvane3.1.8.exe", "old/Halvane3.1.exe", "HALVANE3.1.7.EXE"})
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + gone)) << gone;
    for (const char* kept : {"Halvane3.1.9.exe", "Halvane3.1.10.exe", "HalvaneSetup.exe", "readme.txt", "Other3.0.exe"})
        EXPECT_TRUE(QFileInfo::exists(dir + "/" + kept)) << kept;
}

// On Windows the first two folders come from USERPROFILE and the rest from the home folder, each
// with the English or Spanish desktop name. The "null" in the OneDrive folder stands where the
// company setting is absent.
TEST_F(ConfigGeneratorTest, DesktopCandidates) {
    platform->os = "Mac OS X";
    EXPECT_EQ(ConfigGenerator::findDesktopPath(), QStringList{home + "/Desktop"});
    platform->os = "Windows 10";
    platform->env = {{"USERPROFILE", "C:\\Users\\ana"}};
    const QStringList win = ConfigGenerator::findDesktopPath();
    EXPECT_EQ(win, QStringList({"C:\\Users\\ana\\Desktop", "C:\\Users\\ana\\Escritorio", home + "\\OneDrive\\Desktop",
                                home + "\\OneDrive\\Escritorio", home + "\\OneDrive - null\\Desktop",
                                home + "\\OneDrive - null\\Escritorio", home + "\\Documents\\Escritorio"}));
    // The two lists are joined in order: blank entries are dropped and a repeated folder keeps its
    // first place, so D:\Common stays ahead of E:\x.
    EXPECT_EQ(ConfigGenerator::candidateDesktops({"C:\\Users\\ana\\Desktop", "  ", "D:\\Common"},
                                                 {"", "C:\\Users\\ana\\Desktop", "E:\\x", "D:\\Common"}),
              QStringList({"C:\\Users\\ana\\Desktop", "D:\\Common", "E:\\x"}));
}

// The script's text must be the same for every shortcut. The paths reach it through environment
// variables, so no quote or $( ) in a folder name can end a string or run as a command inside the
// script.
TEST_F(ConfigGeneratorTest, ShortcutPathsTravelOutsideTheScriptWhateverQuotesTheyHold) {
    // Every quote PowerShell honours, in the desktop and in the program's folder.
    const QString desktop = home + "/OneDrive - O’Brien ‘x‚ ‛y' $(calc)";
    const QString target = home + "/Mis 'Apps’/Halvane3.1.9.exe";
    QDir().mkpath(desktop);
    QDir().mkpath(home + "/second");
    // The fake answers the desktop query with these two folders. They are tried before the folders
    // passed to createShortcut, so the shortcut lands in the first of them.
    platform->fakePowershell({desktop, home + "/second"});

    ConfigGenerator::createShortcut("Halvane", target, {home + "/second", home + "/missing"});

    const auto runs = platform->runs();
    ASSERT_EQ(runs.size(), 2u);  // the desktop query, then one creation (the first folder worked)
    EXPECT_EQ(runs[0].arguments.mid(0, 4), QStringList({"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"}));
    EXPECT_FALSE(runs[0].arguments[4].contains(home));
    const auto& create = runs[1];
    EXPECT_EQ(create.program, "powershell");
    EXPECT_EQ(create.arguments,
              QStringList({"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", ConfigGenerator::shortcutScript()}));
    for (const QString& argument : create.arguments)
        EXPECT_FALSE(argument.contains(QString::fromUtf8("’")) || argument.contains(home));
    EXPECT_EQ(create.environment.value("BLOTTER_LNK"), desktop + "/Halvane.lnk");
    EXPECT_EQ(create.environment.value("BLOTTER_TARGET"), target);
    // The working directory is the folder that holds the program, with its quotes untouched.
    EXPECT_EQ(create.environment.value("BLOTTER_WORKDIR"), home + "/Mis 'Apps’");
    EXPECT_GT(create.timeoutMs, 0);
    EXPECT_TRUE(QFileInfo::exists(desktop + "/Halvane.lnk"));
}

TEST_F(ConfigGeneratorTest, ShortcutFailuresStartNoCreationAndMacSkipsIt) {
    // The folder really exists, so that the missing creation can only come from the absent target.
    QDir().mkpath(home + "/Desktop");
    // Target absent: only the query runs.
    platform->fakePowershell({home + "/Desktop"});
    ConfigGenerator::createShortcut("Halvane", std::nullopt, {});
    EXPECT_EQ(platform->runs().size(), 1u);

    // PowerShell hangs: the time limit ends it and the listed folders are still used.
    auto hung = std::make_shared<FakePlatform>();
    // A fresh fake starts with an empty list of runs, so the count below covers this part alone.
    hung->home = home;
    hung->onRun = [](const Platform::ProcessRequest&) {
        Platform::ProcessResult r;
        r.started = true;
        r.timedOut = true;
        return r;
    };
    Platform::setCurrent(hung);
    ConfigGenerator::createShortcut("Halvane", home + "/app/Halvane3.1.9.exe", {home + "/Desktop"});
    const auto runs = hung->runs();
    // The first run is the query that timed out. The second tries the folder given by the caller,
    // which shows that a failed query does not stop the work.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].environment.value("BLOTTER_LNK"), home + "/Desktop/Halvane.lnk");
    // This fake creates no file, so the attempt leaves nothing behind and createShortcut still
    // returns normally.
    EXPECT_FALSE(QFileInfo::exists(home + "/Desktop/Halvane.lnk"));

    auto mac = std::make_shared<FakePlatform>();
    mac->os = "Mac OS X";
    mac->home = home;
    Platform::setCurrent(mac);
    ConfigGenerator::createShortcut("Halvane", home + "/x", {home + "/Desktop"});
    EXPECT_TRUE(mac->runs().empty());
}

// Before the switch to macOS only the .lnk file with the exact name goes, and the .app entry is
// left alone. The two .lnk names differ only in case, so the test needs a file system that tells
// them apart.
TEST_F(ConfigGeneratorTest, OldShortcutsRemovedByExactName) {
    const QString desk = home + "/Desktop";
    touch(desk + "/Halvane.lnk");
    touch(desk + "/halvane.lnk");
    touch(desk + "/Halvane.app");  // an alias file
    platform->fakePowershell({});
    ConfigGenerator::deleteOldShortcuts({desk});
    EXPECT_FALSE(QFileInfo::exists(desk + "/Halvane.lnk"));
    EXPECT_TRUE(QFileInfo::exists(desk + "/halvane.lnk"));
    EXPECT_TRUE(QFileInfo::exists(desk + "/Halvane.app"));

    platform->os = "Mac OS X";
    const QString other = home + "/Other";
    touch(other + "/Halvane.app/Contents/Info.plist");  // a real bundle stays
    // On macOS a plain file named Halvane.app is removed, but a folder of that name is the program
    // itself and must survive.
    ConfigGenerator::deleteOldShortcuts({desk, other});
    EXPECT_FALSE(QFileInfo::exists(desk + "/Halvane.app"));
    EXPECT_TRUE(QFileInfo::exists(other + "/Halvane.app/Contents/Info.plist"));
}

// Each call must lead to exactly one start. The first finds 3.1.9 in a subfolder, ahead of 3.1.8.
// The second finds no file and builds the path from the remote version, 3.2.0. The third hands the
// bundle to macOS's open command.
TEST_F(ConfigGeneratorTest, RestartStartsTheProgramDirectly) {
    const QString dir = ConfigGenerator::installFolder;
    touch(dir + "/Halvane3.1.8.exe");
    touch(dir + "/sub dir/Halvane3.1.9.exe");
    ConfigGenerator::restartApplication();
    // From here on each start reports failure, so a fallback attempt would show up as an extra
    // entry in the list.
    platform->detachedStarts = false;
    touch(dir + "/x");
    QFile::remove(dir + "/Halvane3.1.8.exe");
    QFile::remove(dir + "/sub dir/Halvane3.1.9.exe");
    Repository::setRemoteVersion(QString("3.2.0"));
    ConfigGenerator::restartApplication();  // nothing found, the start fails: no command-shell retry
    platform->os = "Mac OS X";
    ConfigGenerator::restartApplication();

    const auto started = platform->detached();
    ASSERT_EQ(started.size(), 3u);
    // The path holds a space but is passed as the program itself, without arguments, so nothing
    // has to quote it.
    EXPECT_EQ(started[0].program, dir + "/sub dir/Halvane3.1.9.exe");
    EXPECT_EQ(started[0].workingDirectory, dir + "/sub dir");
    EXPECT_TRUE(started[0].arguments.isEmpty());
    EXPECT_EQ(started[1].program, dir + "/Halvane3.2.0.exe");
    EXPECT_EQ(started[2].program, "open");
    EXPECT_EQ(started[2].arguments, QStringList{dir + "/Halvane.app"});
}

// The target's folders do not exist beforehand. Their absence afterwards shows that the scheme is
// checked before any folder is created.
TEST_F(ConfigGeneratorTest, DownloadRefusesPlainHttpBeforeTouchingTheDisk) {
    const QString file = home + "/new/folder/p.zip";
    ConfigGenerator::downloadFile("http://127.0.0.1:9/p.zip", file);
    ConfigGenerator::downloadFile("ftp://127.0.0.1:9/p.zip", file);
    EXPECT_FALSE(QFileInfo::exists(home + "/new"));
}

// The signature holds for one package, version and platform: a signed older package served as a
// newer version, or another platform's package, is refused like a forged one.
TEST_F(ConfigGeneratorTest, SignatureBindsPackageVersionAndPlatform) {
    const TestSigner signer = TestSigner::create();
    ConfigGenerator::setUpdatePublicKeyPem(signer.publicPem);
    const QString file = home + "/p.zip";
    touch(file, "package bytes");
    // Signed without naming a platform, which the table below accepts on Windows and refuses on
    // macOS.
    const QByteArray good = signer.signPackage("package bytes", "3.1.9");
    QByteArray flipped = good;
    // One flipped bit keeps the length the same, so only the signature check itself can refuse it.
    flipped[10] = char(flipped[10] ^ 1);
    struct Case {
        const char* label;
        QString os;
        QString version;
        QByteArray signature;
        bool accepted;
    };
    const Case cases[] = {
        {"good", "Windows 10", "3.1.9", good, true},
        {"good, Base64", "Windows 10", "3.1.9", good.toBase64() + "\n", true},
        {"another version's", "Windows 10", "3.2.0", good, false},
        {"older version replayed", "Windows 10", "3.1.9", signer.signPackage("package bytes", "3.1.8"), false},
        {"another platform's", "Mac OS X", "3.1.9", good, false},
        {"macOS package on macOS", "Mac OS X", "3.1.9", signer.signPackage("package bytes", "3.1.9", "macos"), true},
        {"the bare package signed", "Windows 10", "3.1.9", signer.sign("package bytes"), false},
        {"one bit changed", "Windows 10", "3.1.9", flipped, false},
        {"short", "Windows 10", "3.1.9", good.left(63), false},
        {"none", "Windows 10", "3.1.9", {}, false},
        {"another key's", "Windows 10", "3.1.9", TestSigner::create().signPackage("package bytes", "3.1.9"), false},
    };
    for (const Case& c : cases) {
        // verifyPackage takes no platform argument; it uses the current one, so this must be set
        // before the call.
        platform->os = c.os;
        EXPECT_EQ(ConfigGenerator::verifyPackage(file, c.version, c.signature), c.accepted) << c.label;
    }
    platform->os = "Windows 10";
    // The signature, version and platform are the accepted ones again, so the one added byte is
    // the only reason for the refusal.
    touch(file, "package bytes!");
    EXPECT_FALSE(ConfigGenerator::verifyPackage(file, "3.1.9", good));
    ConfigGenerator::setUpdatePublicKeyPem("not a key");
    // This signature fits the new bytes, so the refusal comes from the unusable key: without a
    // valid key no package passes.
    EXPECT_FALSE(ConfigGenerator::verifyPackage(file, "3.1.9", signer.signPackage("package bytes!", "3.1.9")));
}

// The verifying key is the program's own: no environment variable replaces it.
TEST_F(ConfigGeneratorTest, NoEnvironmentVariableReplacesTheUpdateKey) {
    const TestSigner attacker = TestSigner::create();
    const QString keyFile = home + "/key.pem";
    touch(keyFile, attacker.publicPem);
    // The variable is set both in the fake platform and in the real process environment, so a
    // lookup by either way would find this key and accept the package.
    platform->env.insert(QStringLiteral("BLOTTER_UPDATE_KEY"), keyFile);
    qputenv("BLOTTER_UPDATE_KEY", keyFile.toLocal8Bit());
    const QString file = home + "/p.zip";
    touch(file, "package bytes");
    EXPECT_FALSE(ConfigGenerator::verifyPackage(file, "3.1.9", attacker.signPackage("package bytes", "3.1.9")));
    // The process environment outlives the test, so the variable is taken out again.
    qunsetenv("BLOTTER_UPDATE_KEY");
}

}  // namespace
