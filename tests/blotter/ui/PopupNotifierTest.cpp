#include "blotter/Repository.h"
#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/StoreNotice.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSequentialAnimationGroup>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtCore/QTimer>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <thread>

namespace {

class Popups : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        Repository::resetForTests();
        Notifier::INSTANCE().resetForTests();
        presenter = PopupNotifier::install();
        stage.resize(400, 300);
        stage.move(20, 20);
        Notifier::INSTANCE().setStage(&stage);
    }
    void TearDown() override {
        presenter->clear();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        Repository::resetForTests();
    }
    // The icon shown is the kind's: its solid pixels carry the kind's colour.
    static bool showsColour(const QLabel* label, QColor expected) {
        const QImage img = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        if (img.size() != QSize(16, 16))
            return false;
        long r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() > 220) {
                    r += c.red();
                    g += c.green();
                    b += c.blue();
                    ++n;
                }
            }
        if (n == 0)
            return false;
        return std::abs(r / n - expected.red()) < 30 && std::abs(g / n - expected.green()) < 30 &&
               std::abs(b / n - expected.blue()) < 30;
    }

    QWidget stage;
    std::shared_ptr<PopupNotifier> presenter;
};

}  // namespace

TEST_F(Popups, FourKindsShowInTheMainWindowsOwnLayout) {
    ASSERT_FALSE(PopupNotification::INFO_ICON().isNull());
    EXPECT_EQ(PopupNotification::INFO_ICON().size(), QSize(25, 24));
    EXPECT_FALSE(stage.isVisible());
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    Notifier& n = Notifier::INSTANCE();
    n.notifyInfo("Info", "A");
    n.notifySuccess("Éxito", "B");
    n.notifyWarning("Atención", "C");
    n.notifyError("Rechazo", "D");
    QCoreApplication::processEvents();
    EXPECT_TRUE(stage.isVisible());  // the first notice shows the main window

    // Three kept: the oldest gave way to the fourth.
    const auto popups = presenter->visiblePopups();
    ASSERT_EQ(popups.size(), PopupNotifier::kMaxShown);
    const QColor colours[] = {QColor(0x4C, 0xB4, 0x2E), QColor(0xFD, 0xD3, 0x26), QColor(0xFF, 0x22, 0x00)};
    const char* titles[] = {"Éxito", "Atención", "Rechazo"};
    const char* kinds[] = {"Éxito", "Aviso", "Error"};  // what the notice is called, whatever its title
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(popups[i]->findChild<QLabel*>(QStringLiteral("title"))->text(), QString::fromUtf8(titles[i]));
        EXPECT_EQ(popups[i]->accessibleName(), QString::fromUtf8(kinds[i]));
        EXPECT_TRUE(showsColour(popups[i]->findChild<QLabel*>(QStringLiteral("icon")), colours[i])) << i;
        // The newest shows, counting the two that wait behind it.
        EXPECT_EQ(popups[i]->isVisible(), i == 2) << i;
        EXPECT_FALSE(popups[i]->isWindow());
        EXPECT_TRUE(stage.isAncestorOf(popups[i]));
    }
    EXPECT_EQ(popups[2]->waitingLabel()->text(), QStringLiteral("+2"));
    EXPECT_EQ(popups[2]->waitingLabel()->toolTip(), QString::fromUtf8("2 avisos más"));
    // Dismissed, the one behind it takes its place and its count.
    ASSERT_TRUE(clickAsUser(popups[2]->dismissButton()));
    QCoreApplication::processEvents();
    const auto left = presenter->visiblePopups();
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(left[1]->isVisible());
    EXPECT_EQ(left[1]->titleLabel()->text(), QString::fromUtf8("Atención"));
    EXPECT_EQ(left[1]->waitingLabel()->text(), QStringLiteral("+1"));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore) << "a notice is no window of its own";
    // The oldest's text shows again: it left the screen.
    EXPECT_FALSE(Notifier::INSTANCE().recentMessages().contains(QStringLiteral("A")));
}

// A notice lies in the window's own strip, whose room is kept while there is nothing to say: no
// control moves when one, then three notices come and when they go, and a click aimed at a
// button before a notice came lands on that button.
TEST_F(Popups, NothingMovesWhenNoticesComeAndGo) {
    QWidget desk;
    auto* column = new QVBoxLayout(&desk);
    auto* content = new QWidget(&desk);
    column->addWidget(content, 1);
    auto* panic = new QPushButton(QString::fromUtf8("Pánico"), &desk);
    column->addWidget(panic);
    int clicks = 0;
    QObject::connect(panic, &QPushButton::clicked, [&] { ++clicks; });
    NoticeArea* area = NoticeArea::attach(&desk);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(NoticeArea::attach(&desk), area) << "one area a window";
    desk.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    desk.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk));
    settleUi();
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect panicAt = global(panic), contentAt = global(content), areaAt = global(area);
    EXPECT_TRUE(area->isVisible()) << "the room is kept while there is nothing to say";
    EXPECT_GT(areaAt.height(), 0);
    EXPECT_FALSE(areaAt.intersects(panicAt));
    EXPECT_FALSE(areaAt.intersects(contentAt));

    const auto still = [&](const char* when) {
        settleUi();
        EXPECT_EQ(global(panic), panicAt) << when;
        EXPECT_EQ(global(content), contentAt) << when;
        EXPECT_EQ(global(area), areaAt) << when;
        if (NotificationPopup* shown = area->shownRow()) {
            EXPECT_TRUE(areaAt.contains(global(shown))) << when << ": the notice reaches past its room";
        }
    };
    // The mouse rests on "Pánico"; a notice comes before the click.
    const QPoint aim = panicAt.center();
    Notifier::INSTANCE().notifyInfo(QStringLiteral("Noticias"), QStringLiteral("Hecho esencial"));
    QCoreApplication::processEvents();
    EXPECT_EQ(clickAtAsUser(&desk, aim), panic);
    EXPECT_EQ(clicks, 1);
    still("one notice");
    for (int i = 0; i < 3; ++i)
        Notifier::INSTANCE().notifyWarning(QString::number(i), QStringLiteral("Aviso %1").arg(i));
    QCoreApplication::processEvents();
    ASSERT_EQ(area->rows().size(), PopupNotifier::kMaxShown);
    still("three notices");
    while (NotificationPopup* shown = area->shownRow()) {
        ASSERT_TRUE(clickAsUser(shown->dismissButton()));
        QCoreApplication::processEvents();
        still("a notice dismissed");
    }
    EXPECT_EQ(clickAtAsUser(&desk, aim), panic);
    EXPECT_EQ(clicks, 2);
}

// A paste of 2,000 lines with an empty quantity is one notice that counts the refused lines and
// spells out the first few; the UI keeps answering and a notice of another title keeps its own.
TEST_F(Popups, ABurstOfOneTitleIsOneCountedNotice) {
    stage.show();
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("BUY\tCOPEC\tXSGO\t\tCTA201\t\t\t\tNQ\t100\t\t031\tT2\tCS\tSURTIDO");
    const QString pasted = lines.join(QLatin1Char('\n'));
    OrdersHelper::setClipboardSource([pasted] { return std::optional<QString>(pasted); });
    EXPECT_FALSE(OrdersHelper::pastedBasket().has_value());
    OrdersHelper::setClipboardSource(nullptr);
    Notifier::INSTANCE().notifyInfo("Noticias", "COPEC informa un hecho esencial");
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    for (int turn = 0; turn < 5 && !answered; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(answered) << "a timer waited behind the burst";
    QCoreApplication::processEvents();
    EXPECT_LE(presenter->noticeCount(), PopupNotifier::kMaxShown);
    const auto popups = presenter->visiblePopups();
    ASSERT_EQ(popups.size(), 2);
    // The refused lines, then the one that says the paste held no order: 2,001 texts.
    const NotificationPopup* refusals = popups[0];
    EXPECT_EQ(refusals->titleLabel()->text(), QString::fromUtf8("Error cargando basket (2001 avisos)"));
    const QStringList shown = refusals->messageLabel()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), PopupNotifier::kMaxLines + 1);
    for (int i = 0; i < PopupNotifier::kMaxLines; ++i)
        EXPECT_TRUE(shown[i].startsWith(QString::fromUtf8("Línea %1: ").arg(i + 1))) << shown[i].toStdString();
    EXPECT_EQ(shown.back(), QString::fromUtf8("… y 1998 más"));
    EXPECT_EQ(popups.back()->titleLabel()->text(), QStringLiteral("Noticias"));
}

// A broker that floods the window's notices for long, burst after burst of 100,000 distinct
// texts, each burst taken by the UI thread in between as it would be: what the notices, the
// strip and the recent texts keep stays bounded, and the count still tells every text.
TEST_F(Popups, AFloodThatGoesOnKeepsTheNoticesBounded) {
    stage.show();
    constexpr int kBursts = 5;
    constexpr int kBurst = 100000;
    for (int b = 0; b < kBursts; ++b) {
        std::thread broker([b] {
            for (int i = 0; i < kBurst; ++i)
                Notifier::INSTANCE().notifyWarning(QStringLiteral("Aviso"), QStringLiteral("%1-%2").arg(b).arg(i));
        });
        broker.join();
        QCoreApplication::processEvents();
        SCOPED_TRACE(b);
        // One notice for the title and one for the texts left out, however long the flood.
        EXPECT_EQ(presenter->noticeCount(), 2);
        for (int i = 0; i < presenter->noticeCount(); ++i)
            EXPECT_LE(presenter->keptTexts(i), PopupNotifier::kKeptTexts);
        EXPECT_LE(static_cast<std::size_t>(Notifier::INSTANCE().recentMessages().size()), Notifier::kRecentKept);
        EXPECT_EQ(presenter->visiblePopups().size(), 2);
    }
    // Each burst's newest kPendingKept reached the notice of their title; the count says all of them.
    const auto popups = presenter->visiblePopups();
    const auto aviso = std::find_if(popups.begin(), popups.end(), [](const NotificationPopup* p) {
        return p->titleLabel()->text().startsWith(QStringLiteral("Aviso ("));
    });
    ASSERT_NE(aviso, popups.end());
    EXPECT_EQ((*aviso)->titleLabel()->text(),
              QStringLiteral("Aviso (%1 avisos)").arg(kBursts * static_cast<int>(Notifier::kPendingKept)));
}

// The same text while its notice shows adds nothing; once the user dismisses it, it shows again.
TEST_F(Popups, ARepeatAfterDismissalShowsAgain) {
    stage.resize(600, 300);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    Notifier& n = Notifier::INSTANCE();
    n.notifyError("Rechazo", "Cantidad vacía");
    n.notifyError("Rechazo", "Cantidad vacía");
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->visiblePopups().size(), 1);
    EXPECT_EQ(presenter->visiblePopups()[0]->titleLabel()->text(), QStringLiteral("Rechazo"));
    settleUi();
    ASSERT_TRUE(clickAsUser(presenter->visiblePopups()[0]->dismissButton()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter->visiblePopups().isEmpty());
    EXPECT_EQ(presenter->noticeCount(), 0);
    n.notifyError("Rechazo", "Cantidad vacía");
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->visiblePopups().size(), 1);
    EXPECT_EQ(presenter->visiblePopups()[0]->messageLabel()->text(), QString::fromUtf8("Cantidad vacía"));
}

// Counts the activations of the window it watches.
class Activations : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::WindowActivate;
        return false;
    }
};

// A notice over a showing main window leaves the window the user is in (news, console) in front:
// the main window is neither raised nor activated.
TEST_F(Popups, ANoticeLeavesTheShowingMainWindowBehindTheOthers) {
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    QWidget news;
    news.resize(200, 100);
    news.show();
    news.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&news));
    Activations activations;
    stage.installEventFilter(&activations);

    Notifier::INSTANCE().notifyInfo("Consola de Noticias", "está abierta");
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(presenter->visiblePopups().size(), 1);
    EXPECT_TRUE(presenter->visiblePopups()[0]->isVisible());
    EXPECT_EQ(activations.count, 0);
    EXPECT_NE(QApplication::activeWindow(), &stage);
}

TEST_F(Popups, TextsArePlainAndEachFadesOnItsOwn) {
    Notifier& n = Notifier::INSTANCE();
    n.notifyError("<b>rechazo</b>", "<img src=x>línea 1\nlínea 2");
    n.notifyInfo("t", "segundo");
    QCoreApplication::processEvents();
    auto popups = presenter->visiblePopups();
    ASSERT_EQ(popups.size(), 2);
    NotificationPopup* first = popups[0];
    EXPECT_EQ(first->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->messageLabel()->text(), QString::fromUtf8("<img src=x>línea 1\nlínea 2"));
    EXPECT_EQ(first->titleLabel()->text(), QStringLiteral("<b>rechazo</b>"));

    ASSERT_TRUE(presenter->fadeOf(0));
    ASSERT_TRUE(presenter->fadeOf(1));
    EXPECT_EQ(presenter->fadeOf(1)->totalDuration(), 4500);   // 4000 ms opaque, 500 ms fade
    EXPECT_EQ(presenter->fadeOf(0)->totalDuration(), 20500);  // an error is read before it goes
    presenter->fadeOf(0)->setCurrentTime(presenter->fadeOf(0)->totalDuration());
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->visiblePopups(), QList<NotificationPopup*>{popups[1]});
    // An outlived text shows again.
    n.notifyError("<b>rechazo</b>", "<img src=x>línea 1\nlínea 2");
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->visiblePopups().size(), 2);
}

TEST_F(Popups, SwitchOffAndDirectNotify) {
    Repository::notification = false;
    Notifier::INSTANCE().notifyWarning("Desconexión", "Intentando reconectar");
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter->visiblePopups().isEmpty());
    Notifier::INSTANCE().notify(PopupNotification("t", "directo"));
    EXPECT_EQ(presenter->visiblePopups().size(), 1);
    EXPECT_TRUE(presenter->visiblePopups()[0]->iconLabel()->isHidden());  // no image, no icon
    EXPECT_EQ(presenter->visiblePopups()[0]->accessibleName(), QStringLiteral("Aviso"));
}

// What the basket's "X" posts on a full disk: the removal that was not kept, then that the line
// went. The error shows, whole inside the strip, for the whole of its life (its time driven here,
// step by step, as the animation clock would), whatever the "Notificaciones" switch says; the
// info waits behind it, "+1" lists both texts whole, and the info shows after.
TEST_F(Popups, AnErrorPostedWithAnInfoIsReadForItsWholeLifeWhateverTheSwitch) {
    stage.resize(1366, 200);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    NoticeArea* area = NoticeArea::attach(&stage);
    ASSERT_NE(area, nullptr);
    const QString what = QString::fromUtf8("La orden Compra 100 CHILE quitada del basket");
    const QString error = StoreNotice::notKeptText(what);
    const QString info =
        QString::fromUtf8("La orden Compra 100 CHILE se quitó del basket; al servidor no se le envió nada.");
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (const bool switchOn : {true, false}) {
        SCOPED_TRACE(switchOn ? "switch on" : "switch off");
        presenter->clear();
        Repository::notification = switchOn;
        StoreNotice::notKept(what);
        Notifier::INSTANCE().notifyInfo(QStringLiteral("Orden quitada"), info);
        QCoreApplication::processEvents();
        settleUi();
        ASSERT_EQ(presenter->noticeCount(), switchOn ? 2 : 1);
        QSequentialAnimationGroup* life = presenter->fadeOf(0);
        ASSERT_TRUE(life);
        const int opaque = int(PopupNotifier::lifetimeOf(PopupNotification::Kind::Error).count());
        for (int t = 0; t <= opaque; t += 500) {
            life->setCurrentTime(t);
            QCoreApplication::processEvents();
            SCOPED_TRACE(t);
            NotificationPopup* shown = area->shownRow();
            ASSERT_TRUE(shown);
            ASSERT_TRUE(shown->isVisible());
            EXPECT_EQ(shown->titleLabel()->text(), QString::fromUtf8(StoreNotice::kTitle));
            EXPECT_EQ(shown->messageLabel()->text(), error);
            EXPECT_EQ(shown->graphicsEffect(), nullptr) << "opaque until its fade";
            EXPECT_TRUE(global(area).contains(global(shown)));
            EXPECT_TRUE(global(shown).contains(global(shown->messageLabel())));
            const QLabel* text = shown->messageLabel();
            EXPECT_LE(text->fontMetrics().horizontalAdvance(error), text->width()) << "the error is cut on screen";
            if (switchOn) {
                EXPECT_EQ(shown->waitingLabel()->text(), QStringLiteral("+1"));
            }
        }
        if (switchOn) {
            // "+1" opens both notices, the error first, each whole.
            NotificationPopup* shown = area->shownRow();
            ASSERT_TRUE(clickAsUser(shown->waitingLabel()));
            QCoreApplication::processEvents();
            QFrame* list = area->openList();
            ASSERT_TRUE(list);
            EXPECT_TRUE(list->isVisible());
            const auto texts = list->findChildren<QLabel*>(QStringLiteral("noticeText"));
            ASSERT_EQ(texts.size(), 2);
            EXPECT_EQ(texts[0]->text(), QString::fromUtf8(StoreNotice::kTitle) + QLatin1Char('\n') + error);
            EXPECT_EQ(texts[1]->text(), QStringLiteral("Orden quitada\n") + info);
            list->close();
        }
        life->setCurrentTime(life->totalDuration());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (switchOn) {
            ASSERT_EQ(presenter->noticeCount(), 1);
            ASSERT_TRUE(area->shownRow());
            EXPECT_EQ(area->shownRow()->messageLabel()->text(), info);
        } else {
            EXPECT_EQ(presenter->noticeCount(), 0);
            EXPECT_EQ(area->shownRow(), nullptr);
        }
    }
}

// Three errors kept and an info comes: the info is the one left out, never an error. Of two
// errors the newer shows; the older's time stands still behind it.
TEST_F(Popups, AnInfoNeverPushesAnErrorOut) {
    Notifier& n = Notifier::INSTANCE();
    for (int i = 0; i < PopupNotifier::kMaxShown; ++i)
        n.notifyError(QStringLiteral("E%1").arg(i), QStringLiteral("falló %1").arg(i));
    n.notifyInfo(QStringLiteral("Noticias"), QStringLiteral("Hecho esencial"));
    QCoreApplication::processEvents();
    const auto popups = presenter->visiblePopups();
    ASSERT_EQ(popups.size(), PopupNotifier::kMaxShown);
    for (int i = 0; i < PopupNotifier::kMaxShown; ++i)
        EXPECT_EQ(popups[i]->titleLabel()->text(), QStringLiteral("E%1").arg(i));
    // Left out, it may come again.
    EXPECT_FALSE(n.recentMessages().contains(QStringLiteral("Hecho esencial")));
    for (int i = 0; i < PopupNotifier::kMaxShown; ++i) {
        EXPECT_EQ(popups[i]->isVisible(), i == PopupNotifier::kMaxShown - 1) << i;
        EXPECT_EQ(presenter->fadeOf(i)->state(),
                  i == PopupNotifier::kMaxShown - 1 ? QAbstractAnimation::Running : QAbstractAnimation::Paused)
            << i;
    }
    // The one shown dismissed, the next error shows and its time runs from where it stood.
    const int stood = presenter->fadeOf(1)->currentTime();
    ASSERT_TRUE(clickAsUser(popups.back()->dismissButton()));
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->noticeCount(), PopupNotifier::kMaxShown - 1);
    EXPECT_EQ(presenter->shownIndex(), 1);
    EXPECT_EQ(presenter->fadeOf(1)->state(), QAbstractAnimation::Running);
    EXPECT_GE(presenter->fadeOf(1)->currentTime(), stood);
    EXPECT_LT(presenter->fadeOf(1)->currentTime(), PopupNotifier::kErrorLifetime.count());
}

// What the stores say at start and at login, with a home folder deep enough to fill the line:
// each shows whole in the strip of a 1366-wide window, the path shortened, never what is lost.
TEST_F(Popups, EveryStoreNoticeReadsWholeInTheStrip) {
    stage.resize(1366, 200);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    NoticeArea* area = NoticeArea::attach(&stage);
    const QString deep = QStringLiteral("/home/operadores/mesa-de-dinero/terminal-principal-respaldo/nq/Halvane");
    const struct {
        const char* name;
        std::function<void()> post;
        QString text;
    } rows[] = {
        {"folder not writable", [&] { StoreNotice::folderNotWritable(deep); },
         StoreNotice::folderNotWritableText(deep)},
        {"login not kept, old stays", [] { StoreNotice::loginNotKept(true); }, StoreNotice::loginNotKeptText(true)},
        {"login not kept", [] { StoreNotice::loginNotKept(false); }, StoreNotice::loginNotKeptText(false)},
        {"login not forgettable", [&] { StoreNotice::loginNotForgettable(deep); },
         StoreNotice::loginNotForgettableText(deep)},
        {"set aside",
         [&] { StoreNotice::setAside(QString::fromUtf8("órdenes quitadas de los baskets"), deep + "/x.bad"); },
         StoreNotice::setAsideText(QString::fromUtf8("órdenes quitadas de los baskets"), deep + "/x.bad")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        presenter->clear();
        r.post();
        QCoreApplication::processEvents();
        settleUi();
        NotificationPopup* shown = area->shownRow();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->messageLabel()->text(), r.text);
        EXPECT_FALSE(r.text.contains(deep)) << "the path whole";
        const QLabel* label = shown->messageLabel();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(r.text), label->width()) << r.text.toStdString();
    }
    EXPECT_TRUE(StoreNotice::folderNotWritableText(deep).startsWith(
        QString::fromUtf8("Lo que cambie en esta sesión (columnas, estilo, órdenes quitadas de los baskets, usuario "
                          "recordado) no se guardará")));
}
