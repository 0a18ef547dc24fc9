// The screens a user meets in the middle of an action, after a real login against the local
// trading server, at the test screen's size (a desktop's by default; a laptop's with
// BLOTTER_TEST_SCREEN=1366x768) in both styles: an administrator typing a custody correction and
// the question that follows it, a basket with a filled and a working order, and the ticket's
// question before a new order goes out. Each lies within the screen, and every text in it stands
// out from its background and has room for all of itself, read from the rendered pixels.
//
// For a person to look at: WINDOW_SHOTS=folder saves each as <folder>/<name>-<style>.png
// (custody-edit, custody-confirm, basket-orders, ticket-confirm, ticket-confirm-sale, paste-confirm,
// longest-confirm), WINDOW_SHOTS_ONLY=name,name keeps to the ones named and WINDOW_SHOTS_STYLE=night
// or day to one style; scripts/screenshot -w runs it.
#include "MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"
// After the fixture: its actor headers must come before Qt's keywords.
#include "../Readability.h"
#include "../positions/CustodyTableDriver.h"
#include "WindowShots.h"

#include "blotter/controller/account/PositionHistoricalController.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/basket/BasketTabController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/widgets/ScreenFit.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/account/CustodyTableModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/order/OrdersHelper.h"
#include "support/FormChild.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"

#include <QtCharts/QChart>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsTextItem>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>
#include <QtWidgets/QToolButton>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

using readability::Shortfall;

// One clipboard line of the basket format for "ana" (account CTA201, operator 031).
QString basketLine(const char* side, double qty, const QString& price) {
    return QStringLiteral("%1\tCOPEC\tXSGO\t%2\tCTA201\t\t\t\tNQ\t%3\t\t031\tT2\tCS\tSURTIDO")
        .arg(QString::fromLatin1(side))
        .arg(qty)
        .arg(price);
}

using windowshots::settle;

class ActionScreens : public WithRecordedPopups<MainWindowLogin> {
protected:
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != stage.get() && w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose))
                w->close();
        OrdersHelper::setClipboardSource(nullptr);
        Repository::setDayMode(false);
        WithRecordedPopups::TearDown();
    }

    static bool wanted(const std::string& name) { return windowshots::wanted(name); }

    // The styles to read: both, or the one WINDOW_SHOTS_STYLE names.
    static std::vector<bool> styles() {
        std::vector<bool> out;
        if (!windowshots::skipped("night"))
            out.push_back(false);
        if (!windowshots::skipped("day"))
            out.push_back(true);
        return out;
    }

    static std::string where(const char* name, bool day) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return std::string(name) + " " + std::to_string(area.width()) + "x" + std::to_string(area.height()) +
               (day ? " day" : " night");
    }

    // Reads one state of a window: within the screen, every text whole and standing out, every
    // button under the mouse where it is drawn, no table's rows waiting behind a mark. What is cut only past a
    // sideways-scrolling table's edge is printed, not failed.
    void look(QWidget* window, const char* name, bool day) {
        settle();
        const std::string at = where(name, day);
        const QRect area = ScreenFit::available(window);
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << at << ": window " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " outside the screen's " << area.width() << "x" << area.height();
        const QImage shot = window->grab().toImage();
        const std::string contrast = readability::describe(at, readability::contrastShortfalls(window, shot));
        std::string cuts, scrolled;
        for (const Shortfall& f : readability::fitShortfalls(window))
            (f.pastEdge ? scrolled : cuts) += (f.pastEdge ? "known cut: " : "") + readability::describe(at, {f});
        // Columns a sideways scroll away.
        std::cout << scrolled;
        EXPECT_TRUE(contrast.empty()) << "Texts that do not stand out from their background:\n" << contrast;
        EXPECT_TRUE(cuts.empty()) << "Texts shown cut:\n" << cuts;
        const std::string unreached = readability::describe(at, readability::reachShortfalls(window));
        EXPECT_TRUE(unreached.empty()) << "Buttons the mouse does not reach:\n" << unreached;
        const std::string waiting = readability::describe(at, readability::waitingShortfalls(window));
        EXPECT_TRUE(waiting.empty()) << "Tables whose rows wait behind a mark:\n" << waiting;
        const std::string unnamed = readability::describe(at, readability::accessibilityShortfalls(window));
        EXPECT_TRUE(unnamed.empty()) << "Buttons a screen reader does not find:\n" << unnamed;
        if (const char* dir = std::getenv("WINDOW_SHOTS"); dir && wanted(name)) {
            const QString file = QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) +
                                 (day ? QStringLiteral("-day.png") : QStringLiteral("-night.png"));
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
        }
    }

    // Shows the box the dialog seam would have shown for this question, over the window that
    // asked it, and reads it as the user would.
    void lookAtQuestion(const Dialogs::Shown& asked, const char* name, bool day) {
        ASSERT_FALSE(asked.parent.isNull()) << name << ": the question has no window to stand over";
        const auto box = Dialogs::confirmBox(asked.parent, asked.message);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        // A wrapped line splits what is read together ("Cuenta: CTA201", "old → new").
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap())
                continue;
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
                    << where(name, day) << ": \"" << line.toStdString() << "\" wraps";
        }
        // Every line inside the box and the screen, as laid out in its label's width.
        const auto inside = readability::boxShortfalls(box.get());
        EXPECT_TRUE(inside.empty()) << readability::describe(where(name, day), inside);
        look(box.get(), name, day);
        box->close();
    }

    // The one question the last action asked.
    static Dialogs::Shown question() {
        auto shown = Dialogs::takeShown();
        EXPECT_EQ(shown.size(), 1u);
        if (shown.empty())
            return {};
        EXPECT_EQ(shown.back().kind, Dialogs::Kind::Confirm);
        return shown.back();
    }

    // "Paste Order" of these lines in this style, its question declined.
    Dialogs::Shown askPasted(LanzadorController* t, const QString& clipboard, bool day) {
        OrdersHelper::setClipboardSource([clipboard] { return std::optional<QString>(clipboard); });
        Repository::setDayMode(day);
        settleUi();
        Dialogs::takeShown();
        Dialogs::queueAnswer({false, {}});
        clickAsUser(formChild<QPushButton>(t, "paste"));
        return question();
    }

    PrincipalController* logInAndWait() {
        PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        EXPECT_NE(main, nullptr);
        if (!main)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
        const bool ready = QTest::qWaitFor(
            [&] {
                return formChild<QComboBox>(main->lanzadorController(), "acAccount")->count() == 2 &&
                       !main->subscribeBook().empty();
            },
            10000);
        EXPECT_TRUE(ready) << "the user's record never reached the ticket";
        return ready ? main : nullptr;
    }

    // The user clicks the tab of `tabs` titled so.
    static void clickTab(QTabWidget* tabs, const QString& title) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == title) {
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
                ASSERT_EQ(tabs->currentIndex(), i) << title.toStdString();
                return;
            }
        FAIL() << "no tab " << title.toStdString();
    }
};

// Where the open editor does not show its whole text: narrower or lower than its type.
std::string editorCut(QLineEdit* editor) {
    QStyleOptionFrame opt;
    opt.initFrom(editor);
    opt.lineWidth = editor->hasFrame() ? editor->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, editor) : 0;
    const QMargins margins = editor->textMargins();
    // The line edit keeps two pixels on each side of its text.
    const QRect room = editor->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &opt, editor)
                           .adjusted(margins.left() + 2, margins.top(), -margins.right() - 2, -margins.bottom());
    const QFontMetrics fm(editor->font());
    const int needed = fm.horizontalAdvance(editor->text());
    if (room.width() < needed || room.height() < fm.height() ||
        editor->visibleRegion().boundingRect() != editor->rect())
        return "editor \"" + editor->text().toStdString() + "\": text " + std::to_string(needed) + "x" +
               std::to_string(fm.height()) + " px in " + std::to_string(room.width()) + "x" +
               std::to_string(room.height()) + " px";
    return {};
}

TEST_F(ActionScreens, ACustodyCorrectionReadsWholeWhileTypedAndWhenAsked) {
    if (!wanted("custody-edit") && !wanted("custody-confirm"))
        GTEST_SKIP() << "WINDOW_SHOTS_ONLY";
    PrincipalController* main = logInAndWait();
    ASSERT_NE(main, nullptr);
    auto* view = main->positionsViewController();
    ASSERT_NE(view, nullptr);
    PositionHistoricalController* custody = view->positionHistoricalView();
    QTableView* table = custody->tableView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() > 0 && custody->model()->editable(); }, 10000))
        << "no editable custody rows for an administrator";
    for (const bool day : styles()) {
        Repository::setDayMode(day);  // as the footer's switch does
        clickTab(formChild<QTabWidget>(main, "tabPrincipa"), QStringLiteral("Posiciones"));
        int page = -1;
        for (int i = 0; i < view->tabPane()->count(); ++i)
            if (view->tabPane()->widget(i)->isAncestorOf(custody) || view->tabPane()->widget(i) == custody)
                page = i;
        ASSERT_GE(page, 0) << "the custody table is on no tab";
        clickTab(view->tabPane(), view->tabPane()->tabText(page));
        settle();

        QLineEdit* editor = custodytest::editCell(table, 0, CustodyTableModel::AvailableQuantity);
        ASSERT_NE(editor, nullptr) << "no editor opened on the quantity";
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("1.500"));
        ASSERT_EQ(editor->text(), QStringLiteral("1.500"));
        EXPECT_EQ(editorCut(editor), "") << where("custody-edit", day);
        look(stage.get(), "custody-edit", day);

        Dialogs::takeShown();
        Dialogs::queueAnswer({false, {}});  // declined: the holding stays as the server has it
        QTest::keyClick(editor, Qt::Key_Return);
        const Dialogs::Shown asked = question();
        EXPECT_EQ(asked.message.header, QStringLiteral("¿Enviar la corrección?"));
        EXPECT_TRUE(asked.message.text.contains(QStringLiteral("→ 1.500"))) << asked.message.text.toStdString();
        lookAtQuestion(asked, "custody-confirm", day);
        // Whatever the decline left open, the next style starts from the table.
        for (auto* open : table->findChildren<QLineEdit*>(QStringLiteral("custodyEditor")))
            if (open->isVisible())
                QTest::keyClick(open, Qt::Key_Escape);
        settle();
    }
}

TEST_F(ActionScreens, ABasketWithAFilledAndAWorkingOrderReadsWhole) {
    if (!wanted("basket-orders"))
        GTEST_SKIP() << "WINDOW_SHOTS_ONLY";
    PrincipalController* main = logInAndWait();
    ASSERT_NE(main, nullptr);
    auto* entry = formChild<QPushButton>(main, "openBaskets");
    ASSERT_NE(entry, nullptr);
    clickAsUser(entry);
    BasketController* window = BasketController::current();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));

    // One buy that crosses any offer, one that rests far below the market, one sale far above it.
    const QString header = OrdersHelper::columns().join(QLatin1Char('\t'));
    const QString pasted =
        header + QLatin1Char('\n') +
        QStringList{basketLine("BUY", 1, QStringLiteral("1.000.000")), basketLine("BUY", 10, QStringLiteral("1")),
                    basketLine("SELL", 2500, QStringLiteral("99999"))}
            .join(QLatin1Char('\n')) +
        QLatin1Char('\n');
    OrdersHelper::setClipboardSource([pasted] { return std::optional<QString>(pasted); });
    Dialogs::queueAnswer({true, {}});
    clickAsUser(window->basketCopy());
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->receivedOf<messages::Basket>().size() == 1; },
                                         std::chrono::seconds(10)));
    const messages::Basket sent = server->receivedOf<messages::Basket>().front();
    ASSERT_EQ(sent.orders_size(), 3);
    BasketTabController* tab = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tab = window->tabFor("SURTIDO");
            return tab && tab->executionsOrderController()->rows()->rowCount() == 3;
        },
        10000));
    window->tabBasket()->setCurrentWidget(tab);
    Dialogs::queueAnswer({true, {}});
    clickAsUser(tab->execButton());
    const auto statusOf = [&](int k) {
        for (const auto& o : tab->executionsOrderController()->rows()->orders())
            if (o.id() == sent.orders(k).id())
                return o.ordstatus();
        return messages::OrderStatus{};
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return statusOf(0) == messages::FILLED && statusOf(1) == messages::NEW && statusOf(2) == messages::NEW; },
        10000))
        << "the basket's orders did not reach filled and working";

    for (const bool day : styles()) {
        Repository::setDayMode(day);
        clickAsUser(entry);  // shown again, in the style in use
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->tabBasket()->setCurrentWidget(tab);
        look(window, "basket-orders", day);
        // Each pie's slices are named whole: in the texts the chart draws itself, or in labels the
        // reading above found whole.
        for (int i = 0; i < 3; ++i) {
            QChart* chart = tab->chart(i);
            QStringList drawn;
            for (QGraphicsItem* item : chart->scene()->items())
                if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                    drawn << text->toPlainText();
            for (QLabel* label : tab->chartContainer()->findChildren<QLabel*>())
                if (label->isVisible())
                    drawn << label->text();
            for (QPieSlice* slice : qobject_cast<QPieSeries*>(chart->series().at(0))->slices())
                EXPECT_TRUE(drawn.contains(slice->label()))
                    << where("basket-orders", day) << ": slice \"" << slice->label().toStdString() << "\" drawn as "
                    << drawn.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

TEST_F(ActionScreens, TheTicketsQuestionBeforeANewOrderReadsWhole) {
    if (!wanted("ticket-confirm"))
        GTEST_SKIP() << "WINDOW_SHOTS_ONLY";
    PrincipalController* main = logInAndWait();
    ASSERT_NE(main, nullptr);
    LanzadorController* t = main->lanzadorController();
    // The first watch-list row reaches the ticket first; the user types over it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !formChild<QLineEdit>(t, "ticket")->text().isEmpty(); }, 10000));
    settleUi();
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("COPEC"));
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("1000"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
            return offers && offers->rowCount() > 0 && offers->entryAt(0)->getSymbol() == QStringLiteral("COPEC");
        },
        10000));
    clickAsUser(formChild<QPushButton>(t, "hitR"));
    // A buy's question is green and a sale's red: each must read on the box's background.
    for (const bool day : styles()) {
        Repository::setDayMode(day);
        for (const char* side : {"Compra", "Venta"}) {
            choose(formChild<QComboBox>(t, "sideOrder"), QString::fromLatin1(side));
            choose(formChild<QComboBox>(t, "acAccount"), QStringLiteral("CTA201"));
            settleUi();
            Dialogs::takeShown();
            Dialogs::queueAnswer({false, {}});  // declined: nothing goes out
            clickAsUser(formChild<QPushButton>(t, "routeOrder"));
            const Dialogs::Shown asked = question();
            EXPECT_EQ(asked.message.header, QStringLiteral("¿Desea enviar la nueva orden de %1 ?").arg(side));
            EXPECT_TRUE(asked.message.text.endsWith(
                QString::fromUtf8("Destino: XSGO - Moneda: CLP - Cuenta: CTA201\nLiquidación: T2")))
                << asked.message.text.toStdString();
            // The buy's is the one shot.
            lookAtQuestion(asked, std::string(side) == "Compra" ? "ticket-confirm" : "ticket-confirm-sale", day);
        }
    }
    EXPECT_TRUE(server->receivedOf<messages::NewOrderRequest>().empty());
    // One accepted: it is the only order the server hears, as the link keeps the order of sends.
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<messages::NewOrderRequest>().empty(); },
                                         std::chrono::seconds(10)));
    EXPECT_EQ(server->receivedOf<messages::NewOrderRequest>().size(), 1u);
}

// Eighty pasted lines: the question lists every order and still fits the screen, its lines
// scrolling and its buttons in view.
TEST_F(ActionScreens, ALongPasteQuestionListsEveryOrderAndFitsTheScreen) {
    if (!wanted("paste-confirm"))
        GTEST_SKIP() << "WINDOW_SHOTS_ONLY";
    PrincipalController* main = logInAndWait();
    ASSERT_NE(main, nullptr);
    LanzadorController* t = main->lanzadorController();
    QString clipboard;
    for (int k = 0; k < 80; ++k)
        clipboard += QStringLiteral("BUY\tCOPEC\tXSGO\t%1\tCTA201\t\t\t\tNQ\t5000\t\t031\tT2\tCS\n").arg(100 + k);
    for (const bool day : styles()) {
        const Dialogs::Shown asked = askPasted(t, clipboard, day);
        EXPECT_EQ(asked.message.text.count(QStringLiteral(" - Cuenta: CTA201 - Destino: XSGO")), 80);
        ASSERT_FALSE(asked.parent.isNull());
        const auto box = Dialogs::confirmBox(asked.parent, asked.message);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry())) << where("paste-confirm", day);
        for (QPushButton* button : box->findChildren<QPushButton*>())
            EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                << where("paste-confirm", day) << ": " << button->text().toStdString();
        look(box.get(), "paste-confirm", day);
        box->close();
    }
    OrdersHelper::setClipboardSource(nullptr);
    EXPECT_TRUE(server->receivedOf<messages::NewOrderRequest>().empty());
}

// The longest line a paste makes, every term on it (OCO with spread and limit, cash settlement,
// a visible part, another broker, a basket, an execution strategy): it breaks between its terms
// inside the box, every term whole, at both screen sizes.
TEST_F(ActionScreens, TheLongestPastedLineShowsWholeInsideItsBox) {
    if (!wanted("longest-confirm"))
        GTEST_SKIP() << "WINDOW_SHOTS_ONLY";
    PrincipalController* main = logInAndWait();
    ASSERT_NE(main, nullptr);
    LanzadorController* t = main->lanzadorController();
    const QString line = QStringLiteral(
        "SELL\tCOPEC\tXSGO\t1000001\tCTA201\tOCO\t6,5401\t6500\tIBKR\t6500\t10\t031\tCASH\tCS\tBK-PRUEBA-01\t"
        "AGGRESSIVE\n");
    for (const bool day : styles()) {
        const Dialogs::Shown asked = askPasted(t, line + line, day);
        for (const char* term : {"Estrategia: OCO", "Spread: 6,5401", "Liquidación: CASH", "Broker: IBKR",
                                 "Basket: BK-PRUEBA-01", "Estrategia de ejecución: AGGRESSIVE"})
            EXPECT_TRUE(asked.message.text.contains(QString::fromUtf8(term))) << term;
        lookAtQuestion(asked, "longest-confirm", day);
    }
    OrdersHelper::setClipboardSource(nullptr);
    EXPECT_TRUE(server->receivedOf<messages::NewOrderRequest>().empty());
}

}  // namespace
