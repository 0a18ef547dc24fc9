// The trading desktop opened from the main window's footer, on the market data of the
// in-process trading server: the user types an instrument into the desktop's ticket, its book
// and trades fill from the server, and a click on a level fills the desktop's ticket.
#include "MainWindowLoginFixture.h"
#include "support/FormChild.h"

#include "blotter/controller/desktop/DesktopBookController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <cstdlib>

namespace {

// For a person to look at: DESKTOP_SCREENSHOTS=folder saves the desktop in both orientations
// and both styles at 1920x1080 and 1366x768.
void saveScreenshots(MarketDataViewerController* desktop) {
    const char* folder = std::getenv("DESKTOP_SCREENSHOTS");
    if (!folder)
        return;
    const QString at = QString::fromLocal8Bit(folder);
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)})
        for (bool vertical : {true, false})
            for (bool day : {false, true}) {
                desktop->setConfByuser(vertical);
                desktop->applyStyle(day);
                desktop->resize(size);
                QTest::qWait(400);
                const QString name = QStringLiteral("%1/desktop-%2x%3-%4-%5.png")
                                         .arg(at)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"))
                                         .arg(day ? QStringLiteral("day") : QStringLiteral("night"));
                EXPECT_TRUE(desktop->grab().save(name));
            }
}

TEST_F(MainWindowLogin, TheDesktopShowsTheInstrumentItsTicketNamesAndFillsItsOwnTicket) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !formChild<QLineEdit>(main->lanzadorController(), "ticket")->text().isEmpty(); }, 10000));
    const QString symbol = formChild<QLineEdit>(main->lanzadorController(), "ticket")->text();

    auto* open = main->findChild<QToolButton*>(QStringLiteral("btnEscritorio"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Escritorio"));
    // On a 1366-pixel screen the footer shows it as an icon that still says what it opens.
    stage->showNormal();
    stage->resize(1366, 768);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->toolButtonStyle() == Qt::ToolButtonIconOnly; }, 5000));
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(open->toolTip(), QStringLiteral("Escritorio"));
    EXPECT_EQ(open->accessibleName(), QStringLiteral("Escritorio"));
    ASSERT_TRUE(clickAsUser(open));
    QPointer<MarketDataViewerController> desktop = MarketDataViewerController::current();
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desktop));
    ASSERT_TRUE(clickAsUser(open));
    EXPECT_EQ(MarketDataViewerController::current(), desktop.data()) << "one desktop at a time";

    LanzadorController* ticket = desktop->lanzadorController();
    // The user picks the Santiago exchange, where the main window's instrument trades.
    const int xsgo = formChild<QComboBox>(ticket, "secExchOrder")->findText(QStringLiteral("XSGO"));
    ASSERT_GE(xsgo, 0);
    formChild<QComboBox>(ticket, "secExchOrder")->setCurrentIndex(xsgo);
    QTest::keyClicks(formChild<QLineEdit>(ticket, "ticket"), symbol);
    QTest::keyClick(formChild<QLineEdit>(ticket, "ticket"), Qt::Key_Return);
    QTableView* offers = desktop->offerViewTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offers->model()->rowCount() > 0; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->marketDataTradeTable()->model()->rowCount() > 0; }, 15000));
    const auto book = Repository::book(desktop->getSubscribeBook().toStdString());
    ASSERT_TRUE(book);
    EXPECT_EQ(desktop->instrumentTape()->getTradesBacking(), book->getTradesVO());
    EXPECT_TRUE(desktop->titelpaneMarketData()->title().startsWith(QString::fromUtf8("Últimas Operaciones Nemo ") +
                                                                   symbol.toUpper()));

    // The best offer sits at the bottom of the vertical offer table, drawn as the trader sees it.
    settleUi();
    const QString mainPrice = formChild<QLineEdit>(main->lanzadorController(), "priceOrder")->text();
    const int best = offers->model()->rowCount() - 1;
    const QRect cell = offers->visualRect(offers->model()->index(best, BookSideModel::PriceColumn));
    QTest::mouseClick(offers->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(formChild<QLineEdit>(ticket, "priceOrder")->text(),
              book->getAskBook()->entryAt(0)->getPrice().value_or(QString()));
    EXPECT_EQ(formChild<QComboBox>(ticket, "sideOrder")->currentText(), QStringLiteral("Compra"));
    EXPECT_EQ(formChild<QLineEdit>(main->lanzadorController(), "priceOrder")->text(), mainPrice)
        << "the main window's ticket stays";

    // The settings dialog lays the desktop's book out side by side.
    QPointer<QWidget> dialog = main->footerController()->changePasswords();
    ASSERT_TRUE(dialog);
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabPane"));
    ASSERT_TRUE(tabs);
    const int modeTab = tabs->indexOf(dialog->findChild<QWidget*>(QStringLiteral("desktopModeTab")));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(modeTab).center());
    ASSERT_TRUE(clickAsUser(dialog->findChild<QCheckBox*>(QStringLiteral("chkLibroHorizontal"))));
    EXPECT_FALSE(desktop->isVertical());
    dialog->close();

    saveScreenshots(desktop);
    desktop->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop; }, 5000));
    EXPECT_EQ(LanzadorController::current(), main->lanzadorController()) << "the main ticket is the shared one again";
}

}  // namespace
