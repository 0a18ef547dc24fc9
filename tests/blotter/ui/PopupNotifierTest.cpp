#include "blotter/Repository.h"
#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSequentialAnimationGroup>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cstdlib>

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
        for (NotificationPopup* p : presenter->visiblePopups())
            delete p;
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        Repository::resetForTests();
    }
    QPoint basePosition(const QSize& size) const {
        const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
        const Notifier& n = Notifier::INSTANCE();
        const QPoint requested(int(Notifier::calcX(n.popupLocation(), usable, n.width(), n.offsetX())),
                               int(Notifier::calcY(n.popupLocation(), usable, n.height(), n.offsetY())));
        return PopupNotifier::keepInside(requested, size, usable);
    }
    // The icon shown is the kind's: its solid pixels carry the kind's colour.
    static bool showsColour(const QLabel* label, QColor expected) {
        const QImage img = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        if (img.size() != QSize(30, 30))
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

TEST_F(Popups, FourKindsStackUpwardFromTheBase) {
    ASSERT_FALSE(PopupNotification::INFO_ICON().isNull());
    EXPECT_EQ(PopupNotification::INFO_ICON().size(), QSize(25, 24));
    EXPECT_FALSE(stage.isVisible());
    Notifier& n = Notifier::INSTANCE();
    n.notifyInfo("Info", "A");
    n.notifySuccess("Éxito", "B");
    n.notifyWarning("Aviso", "C");
    n.notifyError("Error", "D");
    QCoreApplication::processEvents();
    EXPECT_TRUE(stage.isVisible());  // the first pop-up shows the main window

    const auto popups = presenter->visiblePopups();
    ASSERT_EQ(popups.size(), 4);
    const QColor colours[] = {QColor(0x00, 0x85, 0xCE), QColor(0x4C, 0xB4, 0x2E), QColor(0xFD, 0xD3, 0x26),
                              QColor(0xFF, 0x22, 0x00)};
    const char* titles[] = {"Info", "Éxito", "Aviso", "Error"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(popups[i]->findChild<QLabel*>(QStringLiteral("title"))->text(), QString::fromUtf8(titles[i]));
        EXPECT_TRUE(showsColour(popups[i]->findChild<QLabel*>(QStringLiteral("icon")), colours[i])) << i;
        EXPECT_EQ(popups[i]->findChild<QLabel*>(QStringLiteral("icon"))->size(), QSize(30, 30));
        EXPECT_TRUE(popups[i]->isVisible());
        EXPECT_EQ(popups[i]->parentWidget(), &stage);
        EXPECT_GE(popups[i]->width(), 300);
        EXPECT_GE(popups[i]->height(), 80);
    }
    // Newest at the base position, the oldest one step (h + s = 105) above, then two and three.
    const QPoint base = basePosition(popups[3]->size());
    EXPECT_EQ(popups[3]->pos(), base);
    EXPECT_EQ(popups[0]->pos(), base - QPoint(0, 105));
    EXPECT_EQ(popups[1]->pos(), base - QPoint(0, 210));
    EXPECT_EQ(popups[2]->pos(), base - QPoint(0, 315));
}

// A pop-up whose place would cover a button of the main window ("Pánico" in a laptop's corner)
// rises just above it, and takes its own place again once the button is gone.
TEST_F(Popups, APopUpRisesAboveAMainWindowButtonItWouldCover) {
    const QPoint base = basePosition(QSize(300, 80));
    const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
    stage.setGeometry(usable);
    auto* panic = new QPushButton(QString::fromUtf8("Pánico"), &stage);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    // The button across the pop-up's base place, as the blotter's bar lies at 1366x768.
    panic->setGeometry(QRect(stage.mapFromGlobal(base + QPoint(40, -12)), QSize(130, 24)));
    panic->show();
    Notifier::INSTANCE().notifyInfo("Noticias", "COPEC informa un hecho esencial");
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->visiblePopups().size(), 1);
    NotificationPopup* popup = presenter->visiblePopups().front();
    const QRect button(panic->mapToGlobal(QPoint(0, 0)), panic->size());
    EXPECT_FALSE(popup->frameGeometry().intersects(button));
    EXPECT_LT(popup->frameGeometry().bottom(), button.top());
    EXPECT_GE(popup->frameGeometry().bottom(), button.top() - 10);  // just above, not far away
    delete panic;
    Notifier::INSTANCE().notifyInfo("Noticias", "CHILE informa un hecho esencial");
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->visiblePopups().size(), 2);
    EXPECT_EQ(presenter->visiblePopups().back()->pos(), basePosition(presenter->visiblePopups().back()->size()));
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

// A pop-up over a showing main window leaves the window the user is in (news, console) in front:
// the main window is neither raised nor activated, the pop-up stays on top.
TEST_F(Popups, APopUpLeavesTheShowingMainWindowBehindTheOthers) {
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
    NotificationPopup* popup = presenter->visiblePopups()[0];
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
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
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("title"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("message"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("message"))->text(),
              QString::fromUtf8("<img src=x>línea 1\nlínea 2"));
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("<b>rechazo</b>"));

    ASSERT_TRUE(first->fade());
    EXPECT_EQ(first->fade()->totalDuration(), 4500);  // 4000 ms opaque, 500 ms fade
    const QPoint secondPos = popups[1]->pos();
    first->fade()->setCurrentTime(first->fade()->totalDuration());
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->visiblePopups(), QList<NotificationPopup*>{popups[1]});
    EXPECT_EQ(popups[1]->pos(), secondPos);  // a pop-up that goes does not move the others
}

TEST_F(Popups, SwitchOffAndDirectNotify) {
    Repository::notification = false;
    Notifier::INSTANCE().notifyWarning("Desconexión", "Intentando reconectar");
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter->visiblePopups().isEmpty());
    Notifier::INSTANCE().notify(PopupNotification("t", "directo"));
    EXPECT_EQ(presenter->visiblePopups().size(), 1);
    EXPECT_TRUE(
        presenter->visiblePopups()[0]->findChild<QLabel*>(QStringLiteral("icon"))->isHidden());  // no image, no icon
}

TEST(PopupPlacement, ScreenOfAPointAndKeepingInside) {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    EXPECT_EQ(PopupNotifier::screenIndexFor(QPointF(100, 100), screens), 0);
    EXPECT_EQ(PopupNotifier::screenIndexFor(QPointF(1920, 500), screens), 0);  // an edge counts as inside
    EXPECT_EQ(PopupNotifier::screenIndexFor(QPointF(2500, 500), screens), 1);
    EXPECT_EQ(PopupNotifier::screenIndexFor(QPointF(2500, 1050), screens), -1);
    // A window centred on the second screen with its top-left corner on the first: x comes from
    // the second screen, y from the first.
    const QRect window(1500, 100, 1000, 600);
    EXPECT_EQ(PopupNotifier::screenIndexFor(
                  QPointF(window.x() + window.width() / 2.0, window.y() + window.height() / 2.0), screens),
              1);
    EXPECT_EQ(PopupNotifier::screenIndexFor(QPointF(window.topLeft()), screens), 0);

    const QRect usable(0, 25, 1920, 1055);
    const QSize size(300, 80);
    EXPECT_EQ(PopupNotifier::keepInside(QPoint(1610, 1025), size, usable), QPoint(1610, 1000));  // the worked example
    EXPECT_EQ(PopupNotifier::keepInside(QPoint(1610, -300), size, usable), QPoint(1610, 25));    // held at the top
    EXPECT_EQ(PopupNotifier::keepInside(QPoint(1800, 500), size, usable), QPoint(1620, 500));
    EXPECT_EQ(PopupNotifier::keepInside(QPoint(-5, 500), size, usable), QPoint(0, 500));
}
