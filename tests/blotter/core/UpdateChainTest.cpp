// The self-update end to end against a local HTTPS server with a CA made for the run: offer,
// decline, download, signature check, unpacking, version file, shortcuts and restart.
#include "support/QtFileHelpers.h"
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "blotter/Repository.h"
#include "UpdateTestServer.h"
#include "blotter/utils/UpdateHttpsClient.h"
#include "support/TempDir.h"
#include "blotter/utils/ConfigGenerator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <functional>

namespace {

// Plays the user: dialogs that ask something take the next answer from a queue, and every call is
// noted in order, so a test can compare the whole sequence of windows with the one it expects.
class FakeUi : public UpdateUi {
public:
    // Filled before the check starts, in the order the dialogs will ask. {Accept, Exit} accepts
    // the summary and leaves at the confirmation; progress and success windows use up no answer.
    std::deque<Answer> answers;
    QStringList calls;
    QString summaryVersion, summaryText, errorMessage;

    Answer showSummary(QWidget*, const QString& version, const QString& text) override {
        calls << "summary";
        summaryVersion = version;
        summaryText = text;
        return next();
    }
    Answer showConfirmation(QWidget*) override {
        calls << "confirmation";
        return next();
    }
    void showProgress(QWidget*) override { calls << "progress"; }
    void closeProgress() override { calls << "closeProgress"; }
    void showSuccess(QWidget*) override { calls << "success"; }
    void closeSuccess() override { calls << "closeSuccess"; }
    Answer showError(QWidget*, const QString& message) override {
        calls << "error";
        errorMessage = message;
        return next();
    }

private:
    Answer next() {
        // front() on an empty deque is undefined, so a dialog the test did not foresee gets None
        // and shows up in the list of calls.
        if (answers.empty())
            return Answer::None;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Made once, on first use, and shared by all tests in the process, so each server presents a
// certificate from the same CA that the fixture registers with the client.
const TestPki& pki() {
    static const TestPki value = TestPki::create();
    return value;
}

// One key for the run; SetUp gives its public half to ConfigGenerator. Another
// TestSigner::create() therefore yields a signature that is well formed but foreign.
const TestSigner& signer() {
    static const TestSigner value = TestSigner::create();
    return value;
}

// Runs the event loop in short slices until the condition holds or 20 seconds have passed. The
// condition is asked once more at the end, so one that came true in the last slice still counts.
bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// For tests that expect nothing to happen and so have no condition to wait for: a few short passes
// give an unwanted dialog or exit the chance to appear.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Joins the update code to a fake platform, a local server, a test CA, a test key and a scripted
// user. These go in through static setters that outlast a test, so TearDown takes them back. The
// server has its port from SetUp on, but it answers only once publish() starts it.
class UpdateChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = QString::fromStdString(tmp.path().string()) + "/home";
        QDir().mkpath(home);
        platform->home = home;
        // The desktop's name holds spaces, straight quotes and a curly apostrophe, which
        // PowerShell also reads as a quote. A path pasted into the script text would break it.
        platform->fakePowershell({home + "/Escritorio O’Brien 'x'", QString()});
        Platform::setCurrent(platform);
        server = std::make_unique<UpdateTestServer>(pki());
        Repository::resetForTests();
        ConfigGenerator::resetForTests();
        setSettings(server->base() + "/updatehv/");
        ConfigGenerator::setExtraCaCertificates({pki().ca});
        ConfigGenerator::setUpdatePublicKeyPem(signer().publicPem);
        ConfigGenerator::setNetworkTimeoutMs(5000);
        ConfigGenerator::setSuccessDelayMs(0);
        ConfigGenerator::setUi(ui);
        // Only the path is set, matching the company and application names in the settings. The
        // folder is not created, because the test that declines the summary checks that it never
        // appears.
        install = home + "/nq/Halvane";
        QDir().mkpath(home + "/Escritorio O’Brien 'x'");
    }
    void TearDown() override {
        ConfigGenerator::setUi(nullptr);
        ConfigGenerator::setExtraCaCertificates({});
        ConfigGenerator::setUpdatePublicKeyPem({});
        Platform::setCurrent(nullptr);
        Repository::resetForTests();
    }

    // Also called in the middle of a test to point the client at another address. It may be
    // repeated, as each call sets the same properties again.
    void setSettings(const QString& url) {
        Repository::properties.setProperty("url", url.toStdString());
        Repository::properties.setProperty("shortcutName", "Halvane");
        Repository::properties.setProperty("company", "nq");
        Repository::properties.setProperty("application", "Halvane");
        Repository::properties.setProperty("main_class", "cl.nq.blotter.MainApp");
    }

    // Publishes version 3.1.9 with a package (and its signature, unless empty).
    void publish(const QByteArray& zip, const QByteArray& signature) {
        // The configured address ends in a slash and the client adds another, and the server
        // compares paths as exact text, hence the double slash. The version is wrapped in a space
        // and a line break that must be trimmed to "3.1.9", while the line break inside the update
        // text must survive.
        server->route("/updatehv//config.xml",
                      "<configuration>\n  <version> 3.1.9\n</version>\n<update>Mejoras\nde rendimiento</update>");
        if (!zip.isEmpty())
            server->route("/updatehv//Halvane3.1.9win.zip", zip);
        // Left without a route, the signature's address answers 404, which is how a missing
        // signature is played.
        if (!signature.isEmpty())
            server->route("/updatehv//Halvane3.1.9win.zip.sig", signature);
        // Started after the routes are in place, so no request can meet a half-filled table.
        server->start();
    }

    // The platform records all the programs it is asked to run; those that create a shortcut are
    // told apart by the variable that carries the link's path.
    std::vector<Platform::ProcessRequest> shortcutRuns() const {
        std::vector<Platform::ProcessRequest> out;
        for (const auto& run : platform->runs())
            if (run.environment.contains("BLOTTER_LNK"))
                out.push_back(run);
        return out;
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed only after
    // the server's thread has been joined.
    TempDir tmp;
    QString home, install;
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
    std::shared_ptr<FakeUi> ui = std::make_shared<FakeUi>();
    std::unique_ptr<UpdateTestServer> server;
};

// The whole path with a user who accepts twice. The exit is the last step, so waiting for it means
// that files, shortcut and restart can all be checked afterwards.
TEST_F(UpdateChainTest, AcceptedUpdateDownloadsVerifiesInstallsAndRestarts) {
    const QByteArray zip = makeZip({{"Halvane3.1.9.exe", "new program"}, {"lib/", {}}, {"lib/data.txt", "datos"}});
    // Sent as base64 text here, while the failure tests send the raw signature bytes; their Good
    // cases get past the signature check, so both forms are covered.
    publish(zip, signer().signPackage(zip, "3.1.9").toBase64());
    // An older program to be cleaned up, beside one that shares its prefix but has no version in
    // its name and must stay.
    touch(install + "/Halvane3.1.8.exe");
    touch(install + "/HalvaneSetup.exe");
    touch(home + "/Desktop/Halvane.lnk");
    ui->answers = {UpdateUi::Answer::Accept, UpdateUi::Answer::Accept};

    ConfigGenerator::checkForUpdateAndGenerateConfig(nullptr);
    ASSERT_TRUE(waitFor([&] { return !platform->exits().empty(); })) << ui->calls.join(",").toStdString();

    EXPECT_EQ(ui->calls,
              QStringList({"summary", "confirmation", "progress", "closeProgress", "success", "closeSuccess"}));
    EXPECT_EQ(ui->summaryVersion, "3.1.9");
    EXPECT_EQ(ui->summaryText, "Mejoras\nde rendimiento");
    EXPECT_EQ(Repository::remoteVersion().value_or(""), "3.1.9");

    const QString exe = install + "/Halvane3.1.9.exe";
    const QString package = server->base() + "/updatehv//Halvane3.1.9win.zip";
    EXPECT_EQ(QString::fromUtf8(contents(install + "/config.xml")),
              ConfigGenerator::buildConfigXml("3.1.9", "cl.nq.blotter.MainApp", exe, package));
    EXPECT_EQ(contents(exe), "new program");
    EXPECT_EQ(contents(install + "/lib/data.txt"), "datos");
    EXPECT_FALSE(QFileInfo::exists(install + "/Halvane3.1.9.zip"));
    EXPECT_FALSE(QFileInfo::exists(install + "/Halvane3.1.8.exe"));  // older version cleaned up
    EXPECT_TRUE(QFileInfo::exists(install + "/HalvaneSetup.exe"));
    EXPECT_FALSE(QFileInfo::exists(home + "/Desktop/Halvane.lnk"));  // old shortcut removed

    // One shortcut, in the desktop PowerShell reported first, with the paths outside the script.
    const auto runs = shortcutRuns();
    // Exactly one: a second run would mean a shortcut in another place as well.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments,
              QStringList({"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", ConfigGenerator::shortcutScript()}));
    EXPECT_EQ(runs[0].environment.value("BLOTTER_LNK"), home + "/Escritorio O’Brien 'x'/Halvane.lnk");
    EXPECT_EQ(runs[0].environment.value("BLOTTER_TARGET"), exe);
    EXPECT_EQ(runs[0].environment.value("BLOTTER_WORKDIR"), install);
    EXPECT_GT(runs[0].timeoutMs, 0);

    // Restart: the new program alone, started in its folder.
    const auto started = platform->detached();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, exe);
    EXPECT_TRUE(started[0].arguments.isEmpty());
    EXPECT_EQ(started[0].workingDirectory, install);
    EXPECT_EQ(platform->exits(), std::vector<int>{0});
}

// Leaving at the first dialog must cost no more than the read of the version file. The package and
// signature are published all the same, so a download started too early would show in the request
// list.
TEST_F(UpdateChainTest, DecliningTheSummaryEndsWithoutDownloading) {
    const QByteArray zip = makeZip({{"Halvane3.1.9.exe", "new"}});
    publish(zip, signer().signPackage(zip, "3.1.9"));
    ui->answers = {UpdateUi::Answer::Exit};

    ConfigGenerator::checkForUpdateAndGenerateConfig(nullptr);
    ASSERT_TRUE(waitFor([&] { return !platform->exits().empty(); }));

    EXPECT_EQ(ui->calls, QStringList({"summary"}));
    EXPECT_EQ(platform->exits(), std::vector<int>{0});
    EXPECT_EQ(server->requests(), QStringList({"/updatehv//config.xml"}));  // one read of the version file
    EXPECT_FALSE(QFileInfo::exists(install));
}

TEST_F(UpdateChainTest, DecliningTheConfirmationEnds) {
    // The package is not needed: the confirmation comes before the download, so the version file
    // is the only request.
    publish({}, {});
    ui->answers = {UpdateUi::Answer::Accept, UpdateUi::Answer::Exit};
    ConfigGenerator::checkForUpdateAndGenerateConfig(nullptr);
    ASSERT_TRUE(waitFor([&] { return !platform->exits().empty(); }));
    EXPECT_EQ(ui->calls, QStringList({"summary", "confirmation"}));
    EXPECT_EQ(server->requests().size(), 1);
}

// One row of the failure table: what the server publishes, part of the message the user must see,
// and a file that a bad package would have written outside its folder.
struct FailureCase {
    const char* label;
    std::vector<ZipEntry> entries;  // empty: no package published (404)
    enum { Good, Foreign, Missing } signature;
    const char* message;
    const char* escapedFile;  // relative to home: must not exist afterwards
};

// Listed by its label, not as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

// Adds the table row to the fixture, so each case runs with its own folder, server and fake user.
class UpdateFailureTest : public UpdateChainTest, public ::testing::WithParamInterface<FailureCase> {};

// Whatever the reason, a failed update shows the same windows: progress closes, the error takes
// the place of success, and the exit follows its answer. The three answers are for the summary,
// the confirmation and the error.
TEST_P(UpdateFailureTest, FailureClosesProgressShowsErrorAndTouchesNothing) {
    const FailureCase& c = GetParam();
    QByteArray zip = c.entries.empty() ? QByteArray() : makeZip(c.entries);
    QByteArray signature;
    // Missing falls through both branches and leaves the signature empty, so publish() gives it no
    // route. Foreign signs the same package correctly, but with a key made on the spot.
    if (c.signature == FailureCase::Good && !zip.isEmpty())
        signature = signer().signPackage(zip, "3.1.9");
    else if (c.signature == FailureCase::Foreign)
        signature = TestSigner::create().signPackage(zip, "3.1.9");
    publish(zip, signature);
    // The old shortcut and program are laid first to show that cleaning up belongs to a finished
    // update: after a failure the user can still start the version they had.
    touch(home + "/Desktop/Halvane.lnk");
    touch(install + "/Halvane3.1.8.exe");
    ui->answers = {UpdateUi::Answer::Accept, UpdateUi::Answer::Accept, UpdateUi::Answer::Accept};

    ConfigGenerator::checkForUpdateAndGenerateConfig(nullptr);
    ASSERT_TRUE(waitFor([&] { return !platform->exits().empty(); })) << ui->calls.join(",").toStdString();

    EXPECT_EQ(ui->calls, QStringList({"summary", "confirmation", "progress", "closeProgress", "error"}));
    EXPECT_TRUE(ui->errorMessage.contains(QString::fromUtf8(c.message))) << ui->errorMessage.toStdString();
    EXPECT_EQ(platform->exits(), std::vector<int>{0});  // after OK
    EXPECT_FALSE(QFileInfo::exists(install + "/config.xml"));
    EXPECT_TRUE(shortcutRuns().empty());
    EXPECT_TRUE(QFileInfo::exists(home + "/Desktop/Halvane.lnk"));
    EXPECT_TRUE(QFileInfo::exists(install + "/Halvane3.1.8.exe"));
    EXPECT_TRUE(platform->detached().empty());
    // Null in the rows where no file could land outside the install folder.
    if (c.escapedFile) {
        EXPECT_FALSE(QFileInfo::exists(home + "/" + c.escapedFile));
    }
}

// A missing package, a missing signature and a foreign one all give the same message. In
// DotDotEntry the install folder is nq/Halvane, so "sub/../../escape.txt" climbs out of sub and
// then out of Halvane, to nq/escape.txt. The labels become part of the test names, so they may
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFailureTest,
    ::testing::Values(FailureCase{"NotFound", {}, FailureCase::Missing, "no es auténtico o está incompleto", nullptr},
                      FailureCase{"ForeignSignature",
                                  {{"Halvane3.1.9.exe", "evil"}},
                                  FailureCase::Foreign,
                                  "no es auténtico o está incompleto",
                                  nullptr},
                      FailureCase{"MissingSignature",
                                  {{"Halvane3.1.9.exe", "evil"}},
                                  FailureCase::Missing,
                                  "no es auténtico o está incompleto",
                                  nullptr},
                      FailureCase{"DotDotEntry",
                                  {{"Halvane3.1.9.exe", "new"}, {"sub/../../escape.txt", "pwned"}},
                                  FailureCase::Good,
                                  "Error al descomprimir el archivo: ",
                                  "nq/escape.txt"},
                      FailureCase{"LinkEntry",
                                  {{"link", "/etc/passwd", true}, {"Halvane3.1.9.exe", "new"}},
                                  FailureCase::Good,
                                  "Error al descomprimir el archivo: ",
                                  nullptr},
                      FailureCase{"NoProgram",
                                  {{"readme.txt", "hola"}},
                                  FailureCase::Good,
                                  "No se encontró ningún .exe después de descomprimir.",
                                  nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Calls unzip directly, with no download or signature before it, so the refusal has to come from
// the unpacking itself.
TEST_F(UpdateChainTest, AbsoluteEntryNameIsRefused) {
    const QString outside = home + "/abs.txt";
    const QByteArray zip = makeZip({{outside, "pwned"}, {"Halvane3.1.9.exe", "new"}});
    QDir().mkpath(install);
    const QString file = install + "/p.zip";
    touch(file, zip);
    EXPECT_THROW(ConfigGenerator::unzip(file, install), ConfigGenerator::IoError);
    // Neither the absolute path may be written nor the same path placed under the install folder,
    // which is where joining the two names would lead.
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(install + outside));
}

// A body may end where the server closes the connection, with or without a TLS close_notify;
// one cut short of the length it declared is refused.
TEST_F(UpdateChainTest, BodyEndingAtTheCloseIsWholeAndACutOneIsRefused) {
    using F = UpdateTestServer::Framing;
    // The numbers 0 to 29999 with commas make 168890 bytes, more than one TLS record can hold, so
    // the body arrives in pieces. A lost, repeated or swapped piece would change the text.
    QByteArray body;
    for (int i = 0; i < 30000; ++i)
        body.append(QByteArray::number(i)).append(',');
    const struct {
        const char* label;
        F framing;
        bool whole;
    } cases[] = {
        {"declared length", F::Length, true},
        {"until the close", F::UntilClose, true},
        {"until the close, no close_notify", F::UntilCloseNoNotify, true},
        {"cut short of its length", F::Cut, false},
    };
    // The client is used here without ConfigGenerator, so it must be given the test CA and a
    // time-out of its own.
    UpdateHttpsClient::Options options;
    options.extraCaPem = {pki().caPem};
    options.timeoutMs = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UpdateTestServer one(pki());
        one.route("/paquete.zip", body, c.framing);
        one.start();
        QByteArray got;
        // May be called many times for one body, so it appends.
        const auto sink = [&](const char* data, std::size_t size) {
            got.append(data, qsizetype(size));
            return true;
        };
        if (c.whole) {
            const auto response = UpdateHttpsClient::get(one.base() + "/paquete.zip", options, sink);
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(got, body);
        } else {
            // The sink may already hold the first half, so what it received is not compared: only
            // the exception tells that the body is incomplete.
            EXPECT_THROW(UpdateHttpsClient::get(one.base() + "/paquete.zip", options, sink), UpdateHttpsClient::Error);
        }
    }
}

// A download of a version that is not newer than the installed one is refused before any request.
TEST_F(UpdateChainTest, DownloadOfAnOlderVersionIsRefused) {
    const QByteArray zip = makeZip({{"Halvane3.1.9.exe", "old but signed"}});
    publish(zip, signer().signPackage(zip, "3.1.9"));
    ConfigGenerator::checkForUpdateAndGenerateConfig2(nullptr, {});  // fills the paths, offers 3.1.9
    // Written after the offer, so the installed version becomes 3.2.0 between offer and download.
    // The refusal must therefore come from a comparison made by the download task itself.
    touch(install + "/config.xml", "<version>3.2.0</version>");
    // The check above has already made its own request, so only the difference says whether the
    // download reached the server.
    const int before = server->requests().size();
    const auto failure = ConfigGenerator::runDownloadTask("3.1.9", {});
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QString::fromUtf8("no es más nueva"))) << failure->toStdString();
    EXPECT_EQ(server->requests().size(), before);
    EXPECT_FALSE(QFileInfo::exists(install + "/Halvane3.1.9.exe"));
    // Runs what is still queued while the server and the fakes exist.
    settle();
}

// Cases where nothing is offered: same or older version, Linux, a non-HTTPS address, an unknown CA,
// a host name the certificate does not name.
TEST_F(UpdateChainTest, NoOfferWhenEqualOrWhenTheServerCannotBeTrusted) {
    // Kept outside the table because the socket must stay open after its case has been arranged,
    // until the check has run. -1 means it was never opened.
    int silent = -1;
    // Each case spoils one condition of a setup that would otherwise offer 3.1.9. With 3.1.10
    // installed, versions must be compared as numbers: 10 is above 9, while as text "3.1.10" sorts
    // before "3.1.9". The localhost address reaches the same machine, but the certificate names
    // only 127.0.0.1.
    struct Case {
        const char* label;
        std::function<void()> arrange;
        // 1 where the version file is read and then turned down. 0 where the check stops earlier:
        // the server notes a request only after the TLS handshake, so a refused certificate leaves
        // no trace.
        int expectedRequests;
    } cases[] = {
        {"same version", [&] { touch(install + "/config.xml", "<version>3.1.9</version>"); }, 1},
        {"older version", [&] { touch(install + "/config.xml", "<version>3.1.10</version>"); }, 1},
        {"linux", [&] { platform->os = "Linux"; }, 0},
        {"plain http", [&] { setSettings(QStringLiteral("http://127.0.0.1:%1/updatehv/").arg(server->port())); }, 0},
        {"unknown ca", [&] { ConfigGenerator::setExtraCaCertificates({}); }, 0},
        {"host name", [&] { setSettings(QStringLiteral("https://localhost:%1/updatehv/").arg(server->port())); }, 0},
        {"silent server",
         [&] {
             // Accepts the connection (backlog) but never speaks: the read time-out ends the check.
             silent = ::socket(AF_INET, SOCK_STREAM, 0);
             // The port stays 0, so the system picks a free one, and getsockname reads it back for
             // the address below.
             sockaddr_in addr{};
             addr.sin_family = AF_INET;
             addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             socklen_t len = sizeof addr;
             ::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
             ::listen(silent, 4);
             ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
             // Shortens the wait for this case alone; the loop puts back 5000 at the start of the
             // next round.
             ConfigGenerator::setNetworkTimeoutMs(300);
             setSettings(QStringLiteral("https://127.0.0.1:%1/updatehv/").arg(ntohs(addr.sin_port)));
         },
         0},
        {"version that is a path",
         [&] {
             // A new server, so its count starts at zero, with a version that would climb out of
             // the folder if it were used in a file name.
             server = std::make_unique<UpdateTestServer>(pki());
             server->route("/updatehv//config.xml", "<version>../../../evil</version>");
             server->start();
             setSettings(server->base() + "/updatehv/");
         },
         1},
    };
    // The cases do not undo what they change, so each round first restores the time-out, version
    // file, system name, server, address and CA.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ConfigGenerator::setNetworkTimeoutMs(5000);
        QFile::remove(install + "/config.xml");
        platform->os = "Windows 10";
        server = std::make_unique<UpdateTestServer>(pki());
        setSettings(server->base() + "/updatehv/");
        ConfigGenerator::setExtraCaCertificates({pki().ca});
        // Comes before arrange(), so that a case can override what was published and already knows
        // the server's port.
        publish({}, {});
        c.arrange();
        ui->calls.clear();
        ConfigGenerator::checkForUpdateAndGenerateConfig(nullptr);
        settle();
        EXPECT_TRUE(ui->calls.isEmpty());
        EXPECT_EQ(server->requests().size(), c.expectedRequests);
        EXPECT_TRUE(platform->exits().empty());
    }
    // Closed only now, since closing it earlier would turn the silent server into a refused
    // connection.
    if (silent >= 0)
        ::close(silent);
}

}  // namespace
