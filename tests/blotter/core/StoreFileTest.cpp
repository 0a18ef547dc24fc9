// Each store of the terminal reads only a plain file and never waits on what lies in its place:
// a FIFO or a device is set aside, a folder refused (it may hold someone's files), each with a
// notice, and the store works on.
#include "blotter/Repository.h"
#include "blotter/utils/BasketRemovals.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/EncryptionUtil.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupPresenter.h"
#include "blotter/utils/StoreFile.h"
#include "blotter/utils/StoreNotice.h"
#include "support/FifoGuard.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Stands in for the popup window: each notice's text is kept for the test to read, and nothing is
// drawn.
class Recorded : public PopupPresenter {
public:
    void setStage(QWidget*) override {}
    void show(const PopupNotification& popup) override { messages.push_back(popup.MESSAGE); }
    void stop() override {}
    std::vector<QString> messages;
};

// Puts every path the stores use inside one temporary folder and sends notices to the recorder.
// Repository, Notifier and ConfigManager hold state for the whole process, so it is reset both
// before and after the test.
class StoresInPlaceOfAFile : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        Notifier::INSTANCE().resetForTests();
        presenter = std::make_shared<Recorded>();
        Notifier::INSTANCE().setPresenter(presenter);
        ConfigManager::setHomeFolder(QString::fromStdString(dir.path().string()));
        Repository::setUsername(QStringLiteral("ana"));
        Repository::setCredencialPath(
            QString::fromStdString((dir.path() / "nq" / "Halvane" / "credentials.enc").string()));
    }
    // Pending events run first, while the recorder is still the presenter and the folder still
    // exists. Only then are the process-wide settings undone.
    void TearDown() override {
        QCoreApplication::processEvents();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        ConfigManager::setHomeFolder(std::nullopt);
        Repository::resetForTests();
    }

    TempDir dir;
    std::shared_ptr<Recorded> presenter;
};

enum class Thing { Fifo, Device, Folder };

// What lies in the file's place.
bool lay(Thing thing, const fs::path& file) {
    fs::create_directories(file.parent_path());
    switch (thing) {
    case Thing::Fifo:
        return FifoGuard::lay({file});
    case Thing::Device:
        fs::create_symlink("/dev/zero", file);  // read, it never ends
        return true;
    case Thing::Folder:
        // The folder is not empty, so a removal meant for a single file or an empty folder cannot
        // take it away.
        fs::create_directories(file / "dentro");
        return true;
    }
    // Reached only for a value outside the enum; false then stops the test at its ASSERT_TRUE.
    return false;
}

}  // namespace

// Nine rounds, three stores by three things. Each one empties the place, lays the thing there,
// reads through the store, checks what was moved and told, and then writes.
TEST_F(StoresInPlaceOfAFile, AreSetAsideOrRefusedWithANoticeAndTheStoreWorksOn) {
    struct Store {
        const char* name;
        const char* what;  // as the notice names it
        // Asked of the same code the store uses, so the test lays the thing exactly where the
        // store will look.
        std::function<fs::path()> file;
        std::function<void()> read;  // reads it as the terminal does, and checks nothing came of it
        std::function<bool()> write;
    };
    EncryptionUtil util{std::string("Qz7mPw2xLk9vRt4b")};
    const Store stores[] = {
        {"credentials", "usuario y contraseña recordados",
         [] { return fs::path(Repository::credencialPath()->toStdString()); },
         [&] { EXPECT_NE(util.cargarCredenciales().status, EncryptionUtil::Stored::Status::Loaded); },
         [&] { return util.guardarCredenciales(QStringLiteral("ana"), QStringLiteral("clave")); }},
        {"column settings", "columnas", [] { return fs::path(ConfigManager::resolveFile().toStdString()); },
         [] { EXPECT_EQ(ConfigManager::loadConfig(), ColumnConfig{}); },
         [] {
             // Counts as written only if the save reports success and a new load brings the
             // changed value back.
             ColumnConfig c;
             c.symbol = false;
             return ConfigManager::saveConfig(c) && !ConfigManager::loadConfig().symbol;
         }},
        {"basket removals", "órdenes quitadas de los baskets",
         [] { return fs::path(ConfigManager::userFile(QStringLiteral("basketRemovals.json")).toStdString()); },
         [] {
             // A new object for each read and each write, so nothing an earlier one held in memory
             // can answer.
             EXPECT_FALSE(BasketRemovals(ConfigManager::userFile(QStringLiteral("basketRemovals.json")))
                              .contains("CESTA", "P1"));
         },
         [] {
             return BasketRemovals(ConfigManager::userFile(QStringLiteral("basketRemovals.json"))).add("CESTA", "P1");
         }},
    };
    const std::pair<Thing, const char*> things[] = {
        {Thing::Fifo, "a FIFO"}, {Thing::Device, "a device"}, {Thing::Folder, "a folder"}};
    for (const Store& store : stores) {
        for (const auto& [thing, thingName] : things) {
            SCOPED_TRACE(std::string(store.name) + " in place of " + thingName);
            // Otherwise a notice from an earlier round could satisfy this one's check.
            presenter->messages.clear();
            const fs::path file = store.file();
            std::error_code ec;
            // Removes a link itself and not the device it points to, and a missing path is no
            // error. The ".bad" name is emptied too, since one left by the FIFO round would make
            // the device round pass without any move.
            fs::remove_all(file, ec);
            fs::remove_all(file.string() + ".bad", ec);
            ASSERT_TRUE(lay(thing, file));
            EXPECT_FALSE(FifoGuard::run({file}, store.read)) << "the store waited on it";
            // Lets the event loop deliver the notices before the recorder is searched.
            QCoreApplication::processEvents();
            const bool folder = thing == Thing::Folder;
            // symlink_status looks at the link and not at its target. For credentials.enc as a
            // FIFO or device, the name must be free and credentials.enc.bad must exist; as a
            // folder it stays where it is and no ".bad" appears.
            EXPECT_EQ(fs::exists(fs::symlink_status(file)), folder) << "what is left in the file's place";
            EXPECT_EQ(fs::exists(fs::symlink_status(file.string() + ".bad")), !folder);
            // A folder is not moved, so its notice is built without a new path.
            const QString told = StoreNotice::setAsideText(
                QString::fromUtf8(store.what), folder ? QString() : QString::fromStdString(file.string() + ".bad"));
            EXPECT_NE(std::find(presenter->messages.begin(), presenter->messages.end(), told),
                      presenter->messages.end())
                << told.toStdString();
            // Set aside, the next write makes a plain file; a folder left there takes none.
            EXPECT_EQ(store.write(), !folder);
            // The link itself is examined again, so a write that went through a leftover link
            // would not pass as a plain file.
            EXPECT_EQ(fs::is_regular_file(fs::symlink_status(file)), !folder);
            if (folder)
                fs::remove_all(file);
            Notifier::INSTANCE().forget({told});
        }
    }
}

// A limit refuses instead of cutting: the 4 bytes of "hola" read with a limit of 3 give Failed,
// not "hol". A path with nothing there has its own status, Missing.
TEST(StoreFileRead, ReadsOnlyPlainFilesAndBounded) {
    TempDir dir;
    const fs::path plain = dir.path() / "plain";
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before it is read.
    std::ofstream(plain) << "hola";
    auto read = StoreFile::read(QString::fromStdString(plain.string()));
    EXPECT_EQ(read.status, StoreFile::Read::Status::Read);
    EXPECT_EQ(read.bytes, QByteArray("hola"));
    EXPECT_EQ(StoreFile::read(QString::fromStdString(plain.string()), 3).status, StoreFile::Read::Status::Failed);
    EXPECT_EQ(StoreFile::read(QString::fromStdString((dir.path() / "nada").string())).status,
              StoreFile::Read::Status::Missing);
    const fs::path link = dir.path() / "link";
    fs::create_symlink(plain, link);
    EXPECT_EQ(StoreFile::read(QString::fromStdString(link.string())).bytes, QByteArray("hola")) << "a link to a file";
    // Links are judged by what they lead to. False does not mean that a file is there: the missing
    // path below gives false as well.
    EXPECT_FALSE(StoreFile::notAFile(QString::fromStdString(link.string())));
    EXPECT_TRUE(StoreFile::notAFile(QStringLiteral("/dev/null")));
    EXPECT_FALSE(StoreFile::notAFile(QString::fromStdString((dir.path() / "nada").string())));
}
