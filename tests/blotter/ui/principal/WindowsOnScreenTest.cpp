// Every window a user opens, at the test screen's size (a desktop's by default; a laptop's with
// BLOTTER_TEST_SCREEN=1366x768), in both styles: it lies within the screen's available room, and
// none of its named controls is cut off by the window or by a pane that does not scroll.
//
// For a person to look at: WINDOW_SHOTS=folder saves each window as <folder>/<window>-<style>.png,
// WINDOW_SHOTS_ONLY=name,name keeps to the windows named (main, ruteo, posiciones, saldo, desktop,
// tenbook, tenbook-ticket, baskets, book, trade, tradegeneral, datos, settings, news, console,
// admin, adduser, compact-main, compact-desktop) and
// WINDOW_SHOTS_STYLE=night or day to one style; scripts/screenshot -w runs it.
#include "MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"
// After the fixture: its actor headers must come before Qt's keywords.
#include "../Readability.h"
#include "WindowShots.h"

#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/widgets/LiveValueField.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/widgets/ScreenFit.h"
#include "blotter/Repository.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/account/PositionsTableModel.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/utils/Notifier.h"
#include "support/UiSettle.h"
#include "support/FormChild.h"
#include "support/MouseReach.h"

#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <cstdlib>
#include <functional>
#include <map>
#include <iostream>
#include <set>
#include <string>

namespace {

// Texts a window's present geometry cuts: in each of these tables, which have more columns than
// their pane is wide, a column whose text has its room but reaches past the pane's edge, a
// sideways scroll away (which column it is depends on the screen, the style's type and the data).
const std::vector<readability::KnownCut> kKnownCuts = {
    // Ruteo's orders table, in the main window and in the desktop's lower pane (the desktop's side
    // pane of pre-typed orders has a table of the same name).
    {"ruteo", "tableExecutionReports", nullptr, true},
    {"ruteo", "tableExecutionReports > QHeaderView", nullptr, true},
    {"desktop", "tableExecutionReports", nullptr, true},
    {"desktop", "tableExecutionReports > QHeaderView", nullptr, true},
    // The floating market data window's eighteen columns are wider than its 1500 px.
    {"datos", "marketDataStatisticsTable", nullptr, true},
    {"datos", "marketDataStatisticsTable > QHeaderView", nullptr, true},
    // The simultaneous positions' columns are wider than a laptop's screen and the desktop's
    // lower pane.
    {"posiciones", "tableView", nullptr, true},
    {"posiciones", "tableView > QHeaderView", nullptr, true},
    {"desktop", "tableView", nullptr, true},
    {"desktop", "tableView > QHeaderView", nullptr, true},
    // The compact user's windows: the same wide tables, and the watch list's last columns (as
    // the main window's own test accepts them).
    {"compact-", "tableExecutionReports", nullptr, true},
    {"compact-", "tableExecutionReports > QHeaderView", nullptr, true},
    {"compact-", "tableView", nullptr, true},
    {"compact-", "tableView > QHeaderView", nullptr, true},
    {"compact-main", "marketDataStatisticsTable", nullptr, true},
    {"compact-main", "marketDataStatisticsTable > QHeaderView", nullptr, true},
};

class WindowsOnScreen : public WithRecordedPopups<MainWindowLogin> {
protected:
    ServerOptions options() const override {
        ServerOptions o = MainWindowLogin::options();
        o.users.emplace("operador", "operador1");  // a user without the advanced profile: the compact windows
        return o;
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != stage.get() && w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose))
                w->close();
        LibroEmergentePrincipalController::resetForTests();
        WithRecordedPopups::TearDown();
    }

    static bool wanted(const std::string& name) { return windowshots::wanted(name); }

    static void shoot(QWidget* window, const std::string& name, bool day) {
        const char* dir = std::getenv("WINDOW_SHOTS");
        if (!dir)
            return;
        QTest::qWait(300);
        const QString file = QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromStdString(name) +
                             (day ? QStringLiteral("-day.png") : QStringLiteral("-night.png"));
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
    }

    // Each shortfall of one window, by the widget's name: the window's frame off the screen's
    // room, a named control reaching past the window or cut by a pane that cannot scroll to it.
    static QStringList shortfalls(QWidget* window, const std::string& what) {
        QStringList out;
        const QString where = QString::fromStdString(what) + QStringLiteral(": ");
        const QRect area = ScreenFit::available(window);
        const QRect frame = window->frameGeometry();
        if (!area.contains(frame))
            out << where + QStringLiteral("window %1,%2 %3x%4 outside the screen's %5x%6")
                               .arg(frame.x())
                               .arg(frame.y())
                               .arg(frame.width())
                               .arg(frame.height())
                               .arg(area.width())
                               .arg(area.height());
        const auto controls = window->findChildren<QWidget*>();
        for (QWidget* w : controls) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
                                 qobject_cast<QTabBar*>(w);
            if (!control || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
                !w->isVisible() || w->width() <= 0 || w->height() <= 0)
                continue;
            // The part of the control each ancestor leaves visible; a scrolling pane's content
            // is reachable by scrolling, so the check stops there.
            QRect shown(QPoint(0, 0), w->size());
            QWidget* child = w;
            bool scrolls = false;
            for (QWidget* p = w->parentWidget(); p && !scrolls; child = p, p = p->parentWidget()) {
                if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
                    scrolls = true;
                shown = shown.translated(child->pos()).intersected(QRect(QPoint(0, 0), p->size()));
                if (p == window)
                    break;
            }
            if (scrolls)
                continue;
            const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (shown.size() != w->size() || !area.contains(global))
                out << where + QStringLiteral("%1 \"%2\" shows %3x%4 of %5x%6 at x=%7")
                                   .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                                   .arg(shown.width())
                                   .arg(shown.height())
                                   .arg(w->width())
                                   .arg(w->height())
                                   .arg(global.x());
        }
        return out;
    }

    // Every text of `part` (a window or one page of it) that does not stand out from its
    // background or has no room for all of itself, and every table whose rows wait behind its
    // mark, read from `window`'s rendered pixels, on each
    // page of each of its tab panes in turn. Cuts the known list accepts are printed, not returned.
    // Each further page is saved with the shots as <name>-<tab title>.
    static QStringList unread(QWidget* window, QWidget* part, const std::string& what, const std::string& name,
                              bool day) {
        QStringList out;
        // Read once the page has laid itself out: two readings in a row alike.
        const auto read = [&](const QString& page) {
            const std::string where = page.isEmpty() ? what : what + " [" + page.toStdString() + "]";
            QStringList now, last;
            bool first = true;
            (void)QTest::qWaitFor(
                [&] {
                    now.clear();
                    const QImage whole = window->grab().toImage();
                    const QPoint at = part == window ? QPoint() : part->mapTo(window, QPoint());
                    const QImage shot = whole.copy(QRect(at, part->size()));
                    for (const auto& f : readability::contrastShortfalls(part, shot))
                        now << QString::fromStdString(readability::describe(where, {f})).trimmed();
                    for (const auto& f : readability::reachShortfalls(part))
                        now << QString::fromStdString(readability::describe(where, {f})).trimmed();
                    for (const auto& f : readability::accessibilityShortfalls(part))
                        now << QString::fromStdString(readability::describe(where, {f})).trimmed();
                    for (const auto& f : readability::waitingShortfalls(part))
                        now << QString::fromStdString(readability::describe(where, {f})).trimmed();
                    for (const auto& f : readability::fitShortfalls(part))
                        now << QString::fromStdString((readability::isKnown(kKnownCuts, what, f) ? "known cut: " : "") +
                                                      readability::describe(where, {f}))
                                   .trimmed();
                    const bool same = !first && now == last;
                    first = false;
                    last = now;
                    return same;
                },
                3000);
            for (const QString& line : now)
                if (line.startsWith(QLatin1String("known cut: ")))
                    std::cout << line.toStdString() << "\n";
                else
                    out << line;
        };
        // The tab panes within a page: those with no tab pane between them and it.
        const auto panesIn = [part](QWidget* page) {
            QList<QTabWidget*> panes;
            for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
                QWidget* p = tabs->parentWidget();
                while (p && p != page && !qobject_cast<QTabWidget*>(p))
                    p = p->parentWidget();
                if (p == page && tabs->isVisibleTo(part))
                    panes << tabs;
            }
            return panes;
        };
        // Every page of a pane but the one shown (read with what holds it), and the panes in each.
        std::function<void(QTabWidget*)> walk = [&](QTabWidget* tabs) {
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                    continue;
                if (i != shown) {
                    tabs->setCurrentIndex(i);
                    settle();
                    const QString title = tabs->tabText(i).remove(QLatin1Char('&')).simplified();
                    read(title);
                    if (std::getenv("WINDOW_SHOTS_PAGES"))
                        shoot(window,
                              name + "-" + QString(title).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString(),
                              day);
                }
                for (QTabWidget* inner : panesIn(tabs->widget(i)))
                    walk(inner);
            }
            tabs->setCurrentIndex(shown);
            settle();
        };
        selectFirstRows(part);
        read(QString());
        for (QTabWidget* tabs : panesIn(part))
            walk(tabs);
        out.removeDuplicates();
        return out;
    }

    // The first row of every table of `part` that shows rows and none selected is selected, so
    // the reading measures a selected row as the user sees one (a selection, not a click: the
    // click's own effects belong to the windows' tests).
    static void selectFirstRows(QWidget* part) {
        for (QTableView* table : part->findChildren<QTableView*>()) {
            QItemSelectionModel* selection = table->selectionModel();
            if (!table->isVisibleTo(part) || !selection || !table->model() || table->model()->rowCount() == 0 ||
                table->selectionMode() == QAbstractItemView::NoSelection || selection->hasSelection())
                continue;
            const QModelIndex first = table->model()->index(0, 0);
            selection->select(first,
                              QItemSelectionModel::Select | (table->selectionBehavior() == QAbstractItemView::SelectRows
                                                                 ? QItemSelectionModel::Rows
                                                                 : QItemSelectionModel::NoUpdate));
        }
        settle();
    }

    // The statistics, headers and first rows of a book pane that do not show their whole text
    // in their own type.
    static QStringList cutTexts(LibroEmergenteController* pane, const std::string& what) {
        QStringList out;
        const QString where = QString::fromStdString(what) + QStringLiteral(": ");
        for (LiveValueField* field : pane->findChildren<LiveValueField*>()) {
            const int needed = field->fontMetrics().horizontalAdvance(field->text());
            if (!field->text().isEmpty() && field->contentsRect().width() < needed)
                out << where + QStringLiteral("%1 \"%2\" has %3 of %4 px")
                                   .arg(field->objectName(), field->text())
                                   .arg(field->contentsRect().width())
                                   .arg(needed);
        }
        for (QTableView* table : {pane->bidViewTable(), pane->offerViewTable()}) {
            const QAbstractItemModel* model = table->model();
            for (int c = 0; model && c < model->columnCount(); ++c) {
                if (table->isColumnHidden(c))
                    continue;
                const QString title = model->headerData(c, Qt::Horizontal).toString();
                const int header = table->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 8;
                if (table->columnWidth(c) < header)
                    out << where + QStringLiteral("%1 header \"%2\" has %3 of %4 px")
                                       .arg(table->objectName(), title)
                                       .arg(table->columnWidth(c))
                                       .arg(header);
                for (int r = 0; r < std::min(5, model->rowCount()); ++r) {
                    const QModelIndex index = model->index(r, c);
                    const QString text = index.data().toString();
                    QFont font = table->font();
                    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
                        font = f.value<QFont>();
                    const int needed = QFontMetrics(font).horizontalAdvance(text) + 6;
                    if (table->columnWidth(c) < needed)
                        out << where + QStringLiteral("%1 row %2 \"%3\" has %4 of %5 px")
                                           .arg(table->objectName())
                                           .arg(r)
                                           .arg(text)
                                           .arg(table->columnWidth(c))
                                           .arg(needed);
                }
            }
        }
        return out;
    }

    // The pane's prices that do not show the decimals its book's prices show: its statistics
    // once mixed "6.541,10" with "6.539,6500".
    static QStringList mixedDecimals(LibroEmergenteController* pane, const std::string& what) {
        QStringList out;
        const auto decimals = [](const QString& text) {
            const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
            return comma < 0 ? 0 : static_cast<int>(text.size() - comma - 1);
        };
        const QAbstractItemModel* offers = pane->offerViewTable()->model();
        QString level;
        for (int c = 0; offers && offers->rowCount() > 0 && c < offers->columnCount(); ++c)
            if (offers->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Precio"))
                level = offers->index(0, c).data().toString();
        if (level.isEmpty())
            return {QString::fromStdString(what) + QStringLiteral(": the pane's book shows no price")};
        for (LiveValueField* field :
             {pane->previusClose(), pane->closepriceGen(), pane->highpriceGen(), pane->medioGen(), pane->lowpriceGen()})
            if (!field->text().isEmpty() && decimals(field->text()) != decimals(level))
                out << QString::fromStdString(what) + QStringLiteral(": %1 \"%2\" beside the book's \"%3\"")
                                                          .arg(field->objectName(), field->text(), level);
        return out;
    }

    // Where the main window's tapes do not show their time and price whole and the start of their
    // quantity, or its book cuts a price.
    static QStringList tapesCut(PrincipalController* main, const std::string& what) {
        QStringList out;
        const QString where = QString::fromStdString(what) + QStringLiteral(": ");
        for (const char* pane : {"TabPaneTrade", "tabPaneTradeGeneral"}) {
            auto* tape = formChild<QTableView>(formChild<QWidget>(main, pane), "marketDataTradeTable");
            if (!tape || !tape->model())
                continue;
            const int room = tape->viewport()->width();
            for (int c = 0; c < 3; ++c) {
                const QString title = tape->model()->headerData(c, Qt::Horizontal).toString();
                const int end = tape->columnViewportPosition(c) +
                                (c < 2 ? tape->columnWidth(c)
                                       : tape->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 8);
                if (end > room)
                    out << where + QStringLiteral("%1 column \"%2\" ends at %3 of %4 px")
                                       .arg(QString::fromLatin1(pane), title)
                                       .arg(end)
                                       .arg(room);
            }
        }
        QTableView* offers = main->tableViewBookVController()->offerViewTable();
        if (offers && offers->model() && offers->model()->rowCount() > 0) {
            const QModelIndex price = offers->model()->index(0, BookSideModel::PriceColumn);
            QFont font = offers->font();
            if (const QVariant f = price.data(Qt::FontRole); f.isValid())
                font = f.value<QFont>();
            const int needed = QFontMetrics(font).horizontalAdvance(price.data().toString()) + 6;
            if (offers->columnWidth(BookSideModel::PriceColumn) < needed)
                out << where + QStringLiteral("book price \"%1\" has %2 of %3 px")
                                   .arg(price.data().toString())
                                   .arg(offers->columnWidth(BookSideModel::PriceColumn))
                                   .arg(needed);
        }
        return out;
    }

    // Where the positions totals do not sit under the columns they sum: the buy total under the
    // buy amount, the sell total under the sell amount, the net total ending with the net amount.
    static QStringList totalsMisplaced(QTableView* positions, QTableView* totals, const std::string& what) {
        QStringList out;
        if (!positions || !totals)
            return out;
        using Col = PositionsTableModel;
        const auto edges = [](QTableView* t, int c) {
            const int x = t->viewport()->mapToGlobal(QPoint(t->columnViewportPosition(c), 0)).x();
            return std::pair{x, x + t->columnWidth(c)};
        };
        const struct {
            int total, column;
            bool leftToo;
        } pairs[] = {{2, Col::BuyCashBought, true}, {3, Col::SellCash, true}, {4, Col::NetAmount, false}};
        for (const auto& p : pairs) {
            const auto [tl, tr] = edges(totals, p.total);
            const auto [cl, cr] = edges(positions, p.column);
            if (std::abs(tr - cr) > 1 || (p.leftToo && std::abs(tl - cl) > 1))
                out << QStringLiteral("%1: total %2 spans %3..%4, its column %5..%6")
                           .arg(QString::fromStdString(what),
                                totals->model()->headerData(p.total, Qt::Horizontal).toString())
                           .arg(tl)
                           .arg(tr)
                           .arg(cl)
                           .arg(cr);
        }
        return out;
    }

    static void settle() { windowshots::settle(); }

    void checkEveryWindow(bool day);
    void checkCompactWindows(bool day);
};

// The compact user's main window and trading desktop, read whole: the orders, books and tapes
// they show in less room.
void WindowsOnScreen::checkCompactWindows(bool day) {
    PrincipalController* main = logIn(QStringLiteral("operador"), QStringLiteral("operador1"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->isLightMode(); }, 10000));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string screen =
        std::to_string(area.width()) + "x" + std::to_string(area.height()) + (day ? " day" : " night");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = main->tableViewBookVController()->offerViewTable()->model();
            auto* tape = formChild<QTableView>(formChild<QWidget>(main, "TabPaneTrade"), "marketDataTradeTable");
            return offers && offers->rowCount() > 0 && tape && tape->model() && tape->model()->rowCount() > 0;
        },
        10000))
        << "no book or trades for the ticket's instrument";
    Repository::setDayMode(day);
    settle();
    QStringList found;
    if (wanted("compact-main")) {
        found << shortfalls(stage.get(), "compact-main " + screen);
        found << unread(stage.get(), stage.get(), "compact-main " + screen, "compact-main", day);
        shoot(stage.get(), "compact-main", day);
    }
    if (wanted("compact-desktop")) {
        const QString symbol = main->lanzadorController()->ticket()->text();
        auto* desktop = qobject_cast<MarketDataViewerController*>(
            openBy(formChild<QToolButton>(main->footerController(), "btnEscritorio"),
                   [] { return MarketDataViewerController::current(); }));
        ASSERT_NE(desktop, nullptr) << "compact-desktop did not open";
        LanzadorController* own = desktop->lanzadorController();
        QTest::keyClicks(formChild<QLineEdit>(own, "ticket"), symbol);
        QTest::keyClick(formChild<QLineEdit>(own, "ticket"), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->marketDataTradeTable()->model()->rowCount() > 0; }, 15000))
            << "the compact desktop shows no trades for " << symbol.toStdString();
        settle();
        found << shortfalls(desktop, "compact-desktop " + screen);
        found << unread(desktop, desktop, "compact-desktop " + screen, "compact-desktop", day);
        shoot(desktop, "compact-desktop", day);
    }
    for (const QString& f : found)
        ADD_FAILURE() << f.toStdString();
    Repository::setDayMode(false);
}

void WindowsOnScreen::checkEveryWindow(bool day) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string style = day ? " day" : " night";
    const std::string screen = std::to_string(area.width()) + "x" + std::to_string(area.height()) + style;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = main->tableViewBookVController()->offerViewTable()->model();
            auto* tape = formChild<QTableView>(formChild<QWidget>(main, "TabPaneTrade"), "marketDataTradeTable");
            return offers && offers->rowCount() > 0 && tape && tape->model() && tape->model()->rowCount() > 0;
        },
        10000))
        << "no book or trades for the ticket's instrument";
    // An order of each side away from the book, so the orders tables show working rows in the
    // colours of their side.
    auto* ticket = main->lanzadorController();
    const QString symbol = ticket->ticket()->text();
    for (const auto& [side, price] : {std::pair{"Compra", "1700"}, std::pair{"Venta", "1800"}}) {
        choose(formChild<QComboBox>(ticket, "sideOrder"), QString::fromUtf8(side));
        typeInto(formChild<QLineEdit>(ticket, "priceOrder"), QString::fromLatin1(price));
        formChild<QLineEdit>(ticket, "quantity")->setFocus();
        Dialogs::queueAnswer({true, {}});
        clickAsUser(formChild<QPushButton>(ticket, "routeOrder"));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return OrdersModel::instance().workingOrders().size() >= 2; }, 10000))
        << "the orders did not come back working";
    // As the footer's switch does: every window opened later takes the same style.
    Repository::setDayMode(day);
    settle();
    QStringList found;
    found << tapesCut(main, "main " + screen);
    if (!stage->windowTitle().startsWith(QStringLiteral("Ventana principal")))
        found << QStringLiteral("main %1 | title \"%2\"").arg(QString::fromStdString(screen), stage->windowTitle());
    if (wanted("main")) {
        found << shortfalls(stage.get(), "main " + screen);
        shoot(stage.get(), "main", day);
    }

    // The lower pane's tabs; after Ruteo the market data tab has its width back.
    auto* lower = formChild<QTabWidget>(main, "tabPrincipa");
    ASSERT_NE(lower, nullptr);
    for (const auto& [title, name] : {std::pair{"Ruteo", "ruteo"}, std::pair{"Posiciones", "posiciones"},
                                      std::pair{"Datos del Mercado", "main-after-visit"}}) {
        int index = -1;
        for (int i = 0; i < lower->count(); ++i)
            if (lower->tabText(i) == QString::fromUtf8(title))
                index = i;
        ASSERT_GE(index, 0) << title;
        QTest::mouseClick(lower->tabBar(), Qt::LeftButton, {}, lower->tabBar()->tabRect(index).center());
        ASSERT_EQ(lower->currentIndex(), index) << title;
        settle();
        std::shared_ptr<PopupNotifier> toasts;
        if (std::string(name) == "ruteo" && wanted(name)) {
            // Ruteo as a user works it: an order picked with the mouse (a plain order hides three
            // pairs of the bar) and a news toast showing.
            QTableView* view = main->routingViewController()->workingOrderController()->tableExecutionReports();
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                const QRect cell = view->visualRect(view->model()->index(0, c));
                if (!cell.isEmpty() && view->viewport()->rect().contains(cell.center())) {
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
                    break;
                }
            }
            settle();
            EXPECT_TRUE(OrdersModel::instance().selectedOrder()) << "no order picked in Ruteo";
            toasts = PopupNotifier::install();
            Notifier::INSTANCE().setStage(stage.get());
            Notifier::INSTANCE().notifyInfo(QStringLiteral("Noticias"),
                                            QStringLiteral("COPEC informa un hecho esencial"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !toasts->visiblePopups().isEmpty(); }, 5000)) << "no toast";
        }
        if (wanted(name)) {
            found << shortfalls(stage.get(), std::string(name) + " " + screen);
            // The main window's other texts are read by its own test; here the page.
            if (std::string(name) != "main-after-visit")
                found << unread(stage.get(), lower->currentWidget(), std::string(name) + " " + screen, name, day);
            shoot(stage.get(), name, day);
        }
        if (toasts) {
            // Closed as a user closes it: its own button.
            for (NotificationPopup* p : toasts->visiblePopups())
                if (auto* close = p->findChild<QPushButton*>(QStringLiteral("dismiss")))
                    clickAsUser(close);
            EXPECT_TRUE(QTest::qWaitFor([&] { return toasts->visiblePopups().isEmpty(); }, 5000)) << "the notice stays";
            Notifier::INSTANCE().setPresenter(popups);
        }
    }

    // The balance shows its available cash without a scroll, and each positions total sits under
    // the column it sums.
    QTest::mouseClick(lower->tabBar(), Qt::LeftButton, {}, lower->tabBar()->tabRect(2).center());
    auto* accountTabs = formChild<QTabWidget>(formChild<QWidget>(main, "positionsView"), "tabPane");
    ASSERT_NE(accountTabs, nullptr);
    found << totalsMisplaced(formChild<QTableView>(main, "tablePositions"), formChild<QTableView>(main, "tvTotals"),
                             "posiciones " + screen);
    for (int i = 0; i < accountTabs->count(); ++i)
        if (accountTabs->tabText(i) == QStringLiteral("Saldo"))
            QTest::mouseClick(accountTabs->tabBar(), Qt::LeftButton, {}, accountTabs->tabBar()->tabRect(i).center());
    settle();
    if (wanted("saldo")) {
        for (const char* name : {"saldoDisponibleFieldLabel", "saldoDisponibleField"})
            if (QWidget* w = formChild<QWidget>(main, name); w && w->visibleRegion().boundingRect() != w->rect())
                found << QStringLiteral("saldo %1: \"%2\" not whole without scrolling (%3 of %4 px tall shown)")
                             .arg(QString::fromStdString(screen), QString::fromLatin1(name))
                             .arg(w->visibleRegion().boundingRect().height())
                             .arg(w->height());
        found << shortfalls(stage.get(), "saldo " + screen);
        shoot(stage.get(), "saldo", day);
    }
    QTest::mouseClick(lower->tabBar(), Qt::LeftButton, {}, lower->tabBar()->tabRect(0).center());
    settle();

    auto* footer = main->footerController();
    ASSERT_NE(footer, nullptr);
    // Each window is looked at as it opens: some share a slot and close the one before.
    struct Windows {
        QStringList& found;
        const std::string& screen;
        bool day;
        void push_back(std::pair<const char*, QWidget*> opened) {
            settle();
            if (!opened.second) {
                found << QString::fromLatin1(opened.first) + QStringLiteral(": did not open");
                return;
            }
            // Each window's title names it, in Spanish (an empty one shows the program's name).
            static const std::map<std::string, QString> titles = {
                {"desktop", QStringLiteral("Escritorio")},
                {"tenbook", QStringLiteral("Diez Libros")},
                {"tenbook-ticket", QString::fromUtf8("Lanzador de Órdenes")},
                {"baskets", QStringLiteral("Baskets")},
                {"settings", QStringLiteral("Configuraciones")},
                {"news", QStringLiteral("Consola de Noticias")},
                {"console", QStringLiteral("Consola de Mensajes")},
                {"admin", QString::fromUtf8("Administración de Usuarios")},
                {"adduser", QStringLiteral("Nuevo Usuario")}};
            if (const auto t = titles.find(opened.first);
                t != titles.end() && opened.second->windowTitle() != t->second)
                found << QStringLiteral("%1 %2 | title \"%3\", not \"%4\"")
                             .arg(QString::fromLatin1(opened.first), QString::fromStdString(screen),
                                  opened.second->windowTitle(), t->second);
            found << shortfalls(opened.second, std::string(opened.first) + " " + screen);
            found << unread(opened.second, opened.second, std::string(opened.first) + " " + screen, opened.first, day);
            shoot(opened.second, opened.first, day);
        }
    } windows{found, screen, day};
    auto before = shownNow();
    if (wanted("desktop")) {
        auto* desktop = qobject_cast<MarketDataViewerController*>(openBy(
            formChild<QToolButton>(footer, "btnEscritorio"), [] { return MarketDataViewerController::current(); }));
        // On the main window's instrument, so its book and tapes show rows.
        if (desktop) {
            LanzadorController* own = desktop->lanzadorController();
            choose(formChild<QComboBox>(own, "secExchOrder"), QStringLiteral("XSGO"));
            QTest::keyClicks(formChild<QLineEdit>(own, "ticket"), symbol);
            QTest::keyClick(formChild<QLineEdit>(own, "ticket"), Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return desktop->offerViewTable()->model()->rowCount() > 0 &&
                           desktop->marketDataTradeTable()->model()->rowCount() > 0;
                },
                15000))
                << "the desktop shows no book or trades for " << symbol.toStdString();
            // A level picked with the mouse, as a user starts an order from the book: drawn first.
            settleUi();
            QTableView* offers = desktop->offerViewTable();
            const QRect level = offers->visualRect(offers->model()->index(0, 0));
            QTest::mouseClick(offers->viewport(), Qt::LeftButton, {}, level.center());
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !formChild<QLineEdit>(own, "priceOrder")->text().isEmpty(); }, 5000))
                << "the level picked in the desktop's book priced no ticket";
        }
        windows.push_back({"desktop", desktop});
    }
    if (wanted("tenbook") || wanted("tenbook-ticket")) {
        LibroEmergenteController* pane = nullptr;
        QWidget* books = openBy(formChild<QPushButton>(main->lanzadorController(), "addBookButton"), [] {
            const auto& stages = LibroEmergentePrincipalController::multibookStages();
            return stages.empty() ? nullptr : static_cast<QWidget*>(stages.begin()->second.data());
        });
        // A pane on an instrument with four-decimal prices shows them whole.
        if (auto* window = qobject_cast<LibroEmergentePrincipalController*>(books)) {
            pane = window->pane(0);
            pane->ticket()->clear();
            QTest::keyClicks(pane->ticket(), QStringLiteral("COPEC"));
            clickAsUser(pane->suscribir());
            const bool filled = QTest::qWaitFor(
                [&] {
                    auto* bids = pane->bidViewTable()->model();
                    return bids && bids->rowCount() > 0 && !pane->highpriceGen()->text().isEmpty();
                },
                10000);
            EXPECT_TRUE(filled) << "the pane shows no book for COPEC";
            settle();
            found << cutTexts(pane, "tenbook " + screen);
            found << mixedDecimals(pane, "tenbook " + screen);
        }
        if (wanted("tenbook"))
            windows.push_back({"tenbook", books});
        // A level picked with a double click opens a ticket of its own on that level.
        if (pane && wanted("tenbook-ticket")) {
            QTableView* offers = pane->offerViewTable();
            const QRect level = offers->visualRect(offers->model()->index(0, 0));
            before = shownNow();
            QTest::mouseDClick(offers->viewport(), Qt::LeftButton, {}, level.center());
            QWidget* ticketWindow = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    ticketWindow = titled(QString::fromUtf8(LibroEmergenteController::kTicketTitle), before);
                    return ticketWindow != nullptr;
                },
                10000);
            if (ticketWindow)
                (void)QTest::qWaitForWindowExposed(ticketWindow);
            windows.push_back({"tenbook-ticket", ticketWindow});
            if (ticketWindow)
                ticketWindow->close();
        }
    }
    if (wanted("baskets"))
        windows.push_back({"baskets", openBy(formChild<QPushButton>(main, "openBaskets"),
                                             [] { return BasketController::current(); })});
    const struct {
        const char* button;
        const char* title;
        const char* name;
    } floating[] = {{"abrirBoook", "Book ", "book"},
                    {"abrirTradeMKD", "Trade ", "trade"},
                    {"abrirTradeGeneral", "Trade General", "tradegeneral"},
                    {"datosMercadoFlotante", "Datos de Mercado", "datos"}};
    for (const auto& f : floating) {
        if (!wanted(f.name))
            continue;
        before = shownNow();
        windows.push_back({f.name, openBy(formChild<QPushButton>(main, f.button),
                                          [&] { return titled(QString::fromLatin1(f.title), before); })});
    }
    const struct {
        const char* button;
        const char* name;
    } footerWindows[] = {{"changePassword", "settings"}, {"news", "news"}, {"btnAdminUser", "admin"}};
    for (const auto& f : footerWindows) {
        auto* button = formChild<QToolButton>(footer, f.button);
        if (!wanted(f.name) || !button || !button->isVisible())
            continue;
        before = shownNow();
        QWidget* opened = openBy(button, [&]() -> QWidget* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !before.count(w))
                    return w;
            return nullptr;
        });
        windows.push_back({f.name, opened});
        // The news window and the consoles share one slot.
        if (opened && std::string(f.name) == "news")
            opened->close();
        // "ADD User": the new-user form takes the administration window's place.
        if (opened && std::string(f.name) == "admin" && wanted("adduser")) {
            before = shownNow();
            windows.push_back({"adduser", openBy(formChild<QPushButton>(opened, "btnAddUser"), [&]() -> QWidget* {
                                   for (QWidget* w : QApplication::topLevelWidgets())
                                       if (w->isVisible() && !before.count(w) && w->objectName() == "addusercontroller")
                                           return w;
                                   return nullptr;
                               })});
        }
    }
    if (wanted("console")) {
        before = shownNow();
        windows.push_back({"console", openBy(formChild<QToolButton>(footer, "btnNotification"), [&]() -> QWidget* {
                               for (QWidget* w : QApplication::topLevelWidgets())
                                   if (w->isVisible() && !before.count(w))
                                       return w;
                               return nullptr;
                           })});
    }
    for (const QString& f : found)
        ADD_FAILURE() << f.toStdString();
    Repository::setDayMode(false);
}

TEST_F(WindowsOnScreen, EveryWindowLiesWithinTheScreenAndReadsWholeInTheNightStyle) {
    if (windowshots::skipped("night"))
        GTEST_SKIP() << "WINDOW_SHOTS_STYLE=day";
    checkEveryWindow(false);
}

TEST_F(WindowsOnScreen, TheCompactWindowsLieWithinTheScreenAndReadWholeInBothStyles) {
    for (bool day : {false, true}) {
        if (windowshots::skipped(day ? "day" : "night"))
            continue;
        SCOPED_TRACE(day ? "day" : "night");
        checkCompactWindows(day);
        // Each style from its own login, as the user's stored style is read at login.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != stage.get() && w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose))
                w->close();
        stage.reset();
        LoginController::resetForTests();
    }
}

TEST_F(WindowsOnScreen, EveryWindowLiesWithinTheScreenAndReadsWholeInTheDayStyle) {
    if (windowshots::skipped("day"))
        GTEST_SKIP() << "WINDOW_SHOTS_STYLE=night";
    checkEveryWindow(true);
}

}  // namespace
