#pragma once

#include "blotter/adaptor/ClientActor.h"

#include "blotter/Repository.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/shell/PrincipalController.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/service/Subscriptions.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "support/FormChild.h"
#include "support/SentMessages.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <memory>
#include <string>

// A desktop (and, where a test asks, a main window) with no server: what they send is
// recorded, the market data is handed to the models as the client actor would.
class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        Repository::resetForTests();
        Repository::setUsername(QStringLiteral("ana"));
        sent = std::make_unique<SentMessages>();
        Dialogs::startRecording();
    }
    void TearDown() override {
        desktop.reset();
        main.reset();
        drain();
        Dialogs::stopRecording();
        sent.reset();
        Repository::isLight = false;
        Repository::resetForTests();
    }
    static void drain() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    MarketDataViewerController* openDesktop() {
        desktop = std::make_unique<MarketDataViewerController>();
        desktop->resize(1600, 1000);
        return desktop.get();
    }
    // The book of an instrument on BCS, T2, CS with these bid and offer prices (best first).
    static std::shared_ptr<BookVO> bookOf(const std::string& symbol, const std::vector<double>& bids,
                                          const std::vector<double>& asks) {
        const auto request = Subscriptions::request(symbol, messages::BCS, messages::T2, messages::CS);
        // A book the server quotes is of an instrument its list names.
        messages::Security listed;
        listed.set_symbol(symbol);
        listed.set_securityexchange(messages::BCS);
        Repository::putSecurity(listed);
        auto book = Repository::createBook(request);
        messages::IncrementalBook b;
        b.set_id(request.id());
        for (double p : bids)
            *b.add_bids() = level(symbol, p);
        for (double p : asks)
            *b.add_asks() = level(symbol, p);
        book->update(b, ++seq());
        QCoreApplication::sendPostedEvents(nullptr, 0);
        return book;
    }
    static messages::DataBook level(const std::string& symbol, double price) {
        messages::DataBook l;
        l.set_price(price);
        l.set_size(2500);
        l.set_account("7777");
        l.set_operator_("035");
        l.set_securityexchange(messages::BCS);
        l.set_symbol(symbol);
        return l;
    }
    static std::uint64_t& seq() {
        static std::uint64_t n = 0;
        return n;
    }
    // The user types the instrument into a ticket and confirms it.
    // The market the tests' books are on (no user record gives the ticket its lists here).
    static void typeInstrument(LanzadorController* ticket, const QString& symbol) {
        ticket->selectDestination(messages::XSGO);
        ticket->selectSettlType(messages::T2);
        ticket->selectSecurityType(messages::CS);
        formChild<QLineEdit>(ticket, "ticket")->clear();
        QTest::keyClicks(formChild<QLineEdit>(ticket, "ticket"), symbol);
        QTest::keyClick(formChild<QLineEdit>(ticket, "ticket"), Qt::Key_Return);
        drain();
    }

    std::unique_ptr<SentMessages> sent;
    std::unique_ptr<PrincipalController> main;
    std::unique_ptr<MarketDataViewerController> desktop;
};
