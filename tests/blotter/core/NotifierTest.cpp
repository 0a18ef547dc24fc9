#include "blotter/Repository.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QThread>

#include <thread>

namespace {

class RecordingPresenter : public PopupPresenter {
public:
    struct Shown {
        QString title;
        QString message;
        bool onUiThread;
        PopupNotification::Kind kind;
    };
    void setStage(QWidget*) override {}
    void show(const PopupNotification& popup) override {
        shown.push_back({popup.TITLE, popup.MESSAGE, QThread::currentThread() == qApp->thread(), popup.KIND});
    }
    void stop() override {}
    std::vector<Shown> shown;
};

class NotifierFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        Notifier::INSTANCE().resetForTests();
        presenter = std::make_shared<RecordingPresenter>();
        Notifier::INSTANCE().setPresenter(presenter);
        Notifier::INSTANCE().setClock([this] { return now; });
    }
    void TearDown() override {
        QCoreApplication::processEvents();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        Repository::resetForTests();
    }
    std::vector<QString> messages() const {
        std::vector<QString> out;
        for (const auto& s : presenter->shown)
            out.push_back(s.message);
        return out;
    }
    void advance(std::chrono::milliseconds d) { now += d; }

    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::shared_ptr<RecordingPresenter> presenter;
};

}  // namespace

TEST_F(NotifierFixture, RepeatedMessagesWaitForTheNextEmptying) {
    Notifier& n = Notifier::INSTANCE();
    n.notifyWarning("Desconexión", "Intentando reconectar");
    n.notifyWarning("Desconexión", "Intentando reconectar");
    n.notifyInfo("Otro título", "Intentando reconectar");  // title and kind play no part
    n.notifyError("Error", "otro texto");
    EXPECT_TRUE(presenter->shown.empty());  // nothing before the UI thread runs the tasks
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(), (std::vector<QString>{"Intentando reconectar", "otro texto"}));

    advance(std::chrono::seconds(29));
    n.notifyWarning("Desconexión", "Intentando reconectar");
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->shown.size(), 2u);

    advance(std::chrono::seconds(1));  // the 30-second emptying
    n.notifyWarning("Desconexión", "Intentando reconectar");
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->shown.size(), 3u);
}

// A text whose notice the user dismissed shows again at once; the others wait as before. Each
// notice carries the kind it was sent as.
TEST_F(NotifierFixture, AForgottenTextShowsAgainWithinTheWindow) {
    using K = PopupNotification::Kind;
    Notifier& n = Notifier::INSTANCE();
    n.notifyInfo("a", "uno");
    n.notifySuccess("b", "dos");
    n.notifyWarning("c", "tres");
    n.notifyError("d", "cuatro");
    n.notify("e", "cinco", QImage());
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->shown.size(), 5u);
    const K kinds[] = {K::Info, K::Success, K::Warning, K::Error, K::Plain};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(presenter->shown[i].kind, kinds[i]) << i;

    n.forget({"dos", "cuatro", "nunca dicho"});
    for (const char* m : {"uno", "dos", "tres", "cuatro"})
        n.notifyError("d", m);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(), (std::vector<QString>{"uno", "dos", "tres", "cuatro", "cinco", "dos", "cuatro"}));
    EXPECT_EQ(n.recentMessages(), (QStringList{"uno", "tres", "cinco", "dos", "cuatro"}));
}

TEST_F(NotifierFixture, SwitchOffShowsAndRecordsNothing) {
    Notifier& n = Notifier::INSTANCE();
    Repository::notification = false;
    n.notifyWarning("t", "m");
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter->shown.empty());
    EXPECT_TRUE(n.recentMessages().isEmpty());
    Repository::notification = true;
    n.notifyWarning("t", "m");
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(), (std::vector<QString>{"m"}));
}

// The switch silences what informs; what says something failed or was not done shows all the
// same, and is remembered as any shown text is.
TEST_F(NotifierFixture, SwitchOffLeavesWhatFailedOrWasNotDoneShown) {
    using K = PopupNotification::Kind;
    Notifier& n = Notifier::INSTANCE();
    Repository::notification = false;
    n.notifyInfo("Orden quitada", "informa");
    n.notifySuccess("Listo", "logrado");
    n.notifyWarning("Desconexión", "Intentando reconectar");
    n.notifyError("Sin guardar", "no se pudo guardar");
    n.notifyNotDone("Exec All", "no se envió");
    n.notify("t", "simple", QImage());
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(), (std::vector<QString>{"no se pudo guardar", "no se envió"}));
    ASSERT_EQ(presenter->shown.size(), 2u);
    EXPECT_EQ(presenter->shown[0].kind, K::Error);
    EXPECT_EQ(presenter->shown[1].kind, K::Warning);
    EXPECT_EQ(n.recentMessages(), (QStringList{"no se pudo guardar", "no se envió"}));
}

TEST_F(NotifierFixture, DirectNotifyIgnoresSwitchAndRecentMessages) {
    Notifier& n = Notifier::INSTANCE();
    Repository::notification = false;
    n.notify(PopupNotification("t", "m"));
    Repository::notification = true;
    n.notify(PopupNotification("t", "m"));
    n.notifyInfo("t", "m");  // the direct calls recorded nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(), (std::vector<QString>{"m", "m", "m"}));
}

TEST_F(NotifierFixture, CallsFromOtherThreadsRunOnTheUiThreadInOrder) {
    std::thread worker([] {
        for (int i = 0; i < 20; ++i)
            Notifier::INSTANCE().notifyInfo("t", QString::number(i));
    });
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->shown.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(presenter->shown[i].message, QString::number(i));
        EXPECT_TRUE(presenter->shown[i].onUiThread);
    }
}

TEST(NotifierPlacement, PositionsByGroup) {
    using P = Notifier::PopupLocation;
    const QRectF usable(0, 25, 1920, 1055);  // usable bounds (0, 25) to (1920, 1080)
    struct Case {
        P location;
        double x;
        double y;
    };
    const Case cases[] = {
        {P::TOP_RIGHT, 1610, 1025},  // the worked example (the window then keeps itself at 1000)
        {P::TOP_LEFT, 10, 1025},
        {P::TOP_CENTER, 810, 1025},
        {P::CENTER, 810, 25 + (1055 - 80) * 0.5},
        {P::CENTER_LEFT, 10, 25 + (1055 - 80) * 0.5},
        {P::BOTTOM_RIGHT, 1610, 25 + 1055 - 80 - 1000},
        {P::BOTTOM_LEFT, 10, 25 + 1055 - 80 - 1000},
        {P::BASELINE_LEFT, 0, 0},
        {P::BASELINE_RIGHT, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Notifier::calcX(c.location, usable, 300, 10), c.x) << int(c.location);
        EXPECT_DOUBLE_EQ(Notifier::calcY(c.location, usable, 80, 1000), c.y) << int(c.location);
    }
}

TEST(NotifierSettings, LifetimeIsClamped) {
    Notifier& n = Notifier::INSTANCE();
    using std::chrono::milliseconds;
    for (auto [in, out] : {std::pair{1000, 2000}, {30000, 20000}, {5000, 5000}, {2000, 2000}}) {
        n.setPopupLifetime(milliseconds(in));
        EXPECT_EQ(n.getPopupLifetime(), milliseconds(out)) << in;
    }
    n.resetForTests();
    EXPECT_EQ(n.getPopupLifetime(), milliseconds(4000));
}

namespace {

// Counts the tasks run on the UI thread (every post is a meta-call event).
class PostedTasks : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

}  // namespace

// A broker's burst of 100,000 small notices reaches the UI thread as one task: the newest
// kPendingKept, in order, after one notice that counts the others. A notice after the burst
// shows by itself.
TEST_F(NotifierFixture, ABurstReachesTheUiThreadAsOneTaskWithItsNewestNoticesAndACount) {
    constexpr int kBurst = 100000;
    constexpr int kKept = static_cast<int>(Notifier::kPendingKept);
    PostedTasks posted;
    QCoreApplication::instance()->installEventFilter(&posted);
    std::thread worker([] {
        for (int i = 0; i < kBurst; ++i)
            Notifier::INSTANCE().notifyWarning(QStringLiteral("Aviso %1").arg(i % 7), QString::number(i));
    });
    worker.join();
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&posted);
    EXPECT_EQ(posted.count, 1);
    ASSERT_EQ(presenter->shown.size(), static_cast<std::size_t>(kKept) + 1);
    EXPECT_EQ(presenter->shown[0].title, QString::fromUtf8(Notifier::kLeftOutTitle));
    EXPECT_TRUE(presenter->shown[0].message.contains(QString::number(kBurst - kKept)))
        << presenter->shown[0].message.toStdString();
    EXPECT_EQ(presenter->shown[0].kind, PopupNotification::Kind::Warning);
    for (int i = 0; i < kKept; ++i) {
        EXPECT_EQ(presenter->shown[static_cast<std::size_t>(i) + 1].message, QString::number(kBurst - kKept + i));
        EXPECT_TRUE(presenter->shown[static_cast<std::size_t>(i) + 1].onUiThread);
    }

    Notifier::INSTANCE().notifyError("Error", "después");
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->shown.size(), static_cast<std::size_t>(kKept) + 2);
    EXPECT_EQ(presenter->shown.back().message, "después");
}
