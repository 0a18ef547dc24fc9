/*
 * Drives a real main window through Qt events and compares what it shows with hand-built broker
 * messages. A test may fill the repository first, then opens the window, hands it answers made by
 * the message builders, drains the event queue, and reads the tabs and grids back. The repository,
 * the dialog recording and the last selected statistic are shared by the whole process, so each
 * test starts and ends by resetting them. The window exists only after `open()`, and the helpers
 * that reach into it depend on that.
 */
#pragma once

#include "blotter/Repository.h"
#include "blotter.pb.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/controller/shell/PrincipalController.h"
#include "blotter/controller/shell/Resources.h"
#include "marketdata.pb.h"
#include "blotter/model/market/StatisticVO.h"
#include "sessions.pb.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "support/FormChild.h"
#include "support/SentMessages.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

#include <memory>
#include <string>
#include <vector>

// A main window with no server: what it sends is recorded, its prompts answer from the queue
// of the dialog seam.
class PrincipalFixture : public ::testing::Test {
protected:
    // Opens no window, so a test can still store securities or early answers that the window must
    // find when it opens. The recorder is in place by then, which lets it catch what the window
    // sends while being built.
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        Repository::resetForTests();
        Repository::setUsername(QStringLiteral("ana"));
        sent = std::make_unique<SentMessages>();
        Dialogs::startRecording();
    }
    void TearDown() override {
        // The window goes first, while the recorder and the dialog seam it may still use are in
        // place; the drain then runs the deletions it left queued.
        window.reset();
        drain();
        Dialogs::stopRecording();
        // This selection is static and outlives the window; left set, it would show up in the next
        // test, where one case expects no selection at all.
        MarketDataPortfolioViewController::setLastSelectedStatistic(std::nullopt);
        sent.reset();
        Repository::resetForTests();
    }

    PrincipalController* open() {
        window = std::make_unique<PrincipalController>();
        return window.get();
    }
    // Runs what was posted to the UI thread (the floating mirror, deferred deletes).
    static void drain() {
        // Handling one event can post another, so a single pass could stop halfway; three passes
        // cover short chains, not endless ones.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // Outside a running event loop `processEvents()` leaves `deleteLater()` objects alive,
            // so their deletion is requested explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template <typename T>
    std::vector<T> sentOf() const {
        return sent->of<T>();
    }

    // A part of the window by its name in the view.
    template <typename T = QWidget>
    T* named(const char* name) const {
        T* part = window->findChild<T*>(QString::fromLatin1(name));
        // ASSERT macros need a void function, so a missing part is only recorded as a failure and
        // the caller still receives null.
        EXPECT_NE(part, nullptr) << name;
        return part;
    }
    // The window on screen, so the user's clicks land where the parts are drawn.
    void showWindow() {
        window->resize(1600, 1000);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The user clicks a tab of the watch-list pane.
    void clickTab(int index) {
        QTabBar* bar = formChild<QTabWidget>(window.get(), "tpMkData")->tabBar();
        // A failed ASSERT leaves this helper only; the calling test runs on without the click.
        ASSERT_GE(index, 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        drain();
    }
    // Finds the tab by its page, not its title, since its index moves as lists come and go. Queue
    // the prompt's answer before calling.
    void clickPlus() { clickTab(formChild<QTabWidget>(window.get(), "tpMkData")->indexOf(named("add"))); }
    // The user clicks a row of a grid.
    static void clickRow(MarketDataPortfolioViewController* grid, int row) {
        QTableView* table = grid->marketDataStatisticsTable();
        // The row counts in the table's displayed order, not that of `data()`: with SQM and COPEC
        // stored, sorted by instrument, row 1 is SQM.
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The prompts shown since the last call.
    static int promptsShown() {
        int n = 0;
        // Taking the list empties it, alerts included, so a test that checks an alert must read
        // `takeShown()` itself.
        for (const auto& shown : Dialogs::takeShown())
            n += shown.kind == Dialogs::Kind::Text;
        return n;
    }

    // The server's security list names these instruments on the source.
    static void listed(std::initializer_list<const char*> symbols,
                       messages::SecurityExchangeMarketData source = messages::BCS) {
        for (const char* symbol : symbols) {
            messages::Security s;
            s.set_symbol(symbol);
            s.set_securityexchange(source);
            s.set_securitytype("CS");
            Repository::putSecurity(s);
        }
    }

    static messages::Statistic statistic(const std::string& symbol,
                                         messages::SecurityExchangeMarketData exchange = messages::BCS) {
        messages::Statistic s;
        s.set_symbol(symbol);
        s.set_securityexchange(exchange);
        s.set_settltype(messages::T2);
        s.set_securitytype(messages::CS);
        s.set_bidpx(100);
        s.set_askpx(101);
        return s;
    }
    static messages::Portfolio portfolio(const std::string& id, const std::string& name,
                                         const std::vector<std::string>& symbols) {
        messages::Portfolio p;
        p.set_id(id);
        p.set_nameportfolio(name);
        for (const auto& s : symbols)
            *p.add_asset()->mutable_statistic() = statistic(s);
        return p;
    }
    static messages::PortfolioResponse snapshot(const std::vector<messages::Portfolio>& portfolios) {
        messages::PortfolioResponse r;
        r.set_statusportfolio(messages::SNAPSHOT_PORTFOLIO);
        for (const auto& p : portfolios)
            *r.add_postfolio() = p;
        return r;
    }
    // Without a symbol the asset stays unset. The window id is never filled in: a new portfolio
    // then gets its tab but is not selected, unless the test adds the id.
    static messages::PortfolioResponse answer(messages::StatusPortfolio status, const std::string& name,
                                              const std::string& symbol = {}) {
        messages::PortfolioResponse r;
        r.set_statusportfolio(status);
        r.set_nameportfolio(name);
        if (!symbol.empty())
            *r.mutable_asset()->mutable_statistic() = statistic(symbol);
        return r;
    }

    QStringList tabTitles() const {
        QStringList out;
        for (int i = 0; i < formChild<QTabWidget>(window.get(), "tpMkData")->count(); ++i)
            out << formChild<QTabWidget>(window.get(), "tpMkData")->tabText(i);
        return out;
    }
    QString selectedTitle() const {
        const int i = formChild<QTabWidget>(window.get(), "tpMkData")->currentIndex();
        return i < 0 ? QString() : formChild<QTabWidget>(window.get(), "tpMkData")->tabText(i);
    }
    QStringList symbolsOf(const MarketDataPortfolioViewController* grid) const {
        QStringList out;
        // A row without a statistic yields an empty string, so the list keeps one entry per row.
        for (auto* row : grid->data())
            out << (row && row->getStatistic() ? QString::fromStdString(row->getStatistic()->symbol()) : QString());
        return out;
    }
    // Looks up the portfolio's raw name, which can differ from the tab's escaped title; an unknown
    // name gives null.
    MarketDataPortfolioViewController* grid(const QString& name) const {
        const auto& grids = window->marketDataPortfolioViewControllers();
        const auto it = grids.find(name);
        return it == grids.end() ? nullptr : it->second.data();
    }

    std::unique_ptr<SentMessages> sent;
    std::unique_ptr<PrincipalController> window;
};
