#pragma once

#include "blotter/Repository.h"
#include "blotter.pb.h"
#include "blotter/controller/LanzadorController.h"
#include "blotter/controller/MarketDataPortfolioViewController.h"
#include "blotter/controller/PrincipalController.h"
#include "blotter/controller/Resources.h"
#include "marketdata.pb.h"
#include "blotter/model/StatisticVO.h"
#include "sessions.pb.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <memory>
#include <string>
#include <vector>

// A main window with no server: what it sends is recorded, the name prompt answers from a list.
class PrincipalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        Repository::resetForTests();
        Repository::setUsername(QStringLiteral("ana"));
        Repository::setSenderForTests([this](const google::protobuf::Message& m) {
            std::shared_ptr<google::protobuf::Message> copy(m.New());
            copy->CopyFrom(m);
            sent.push_back(std::move(copy));
            return true;
        });
        PrincipalController::setNamePrompt([this](QWidget*) -> std::optional<QString> {
            ++prompts;
            if (answers.empty())
                return std::nullopt;
            auto a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    void TearDown() override {
        window.reset();
        drain();
        PrincipalController::setNamePrompt(nullptr);
        MarketDataPortfolioViewController::setLastSelectedStatistic(std::nullopt);
        Repository::setSenderForTests(nullptr);
        Repository::resetForTests();
    }

    PrincipalController* open() {
        window = std::make_unique<PrincipalController>();
        return window.get();
    }
    // Runs what was posted to the UI thread (the floating mirror, deferred deletes).
    static void drain() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template <typename T>
    std::vector<T> sentOf() const {
        std::vector<T> out;
        for (const auto& m : sent)
            if (m->GetDescriptor() == T::descriptor())
                out.push_back(static_cast<const T&>(*m));
        return out;
    }

    static messages::Statistic statistic(const std::string& symbol, messages::SecurityExchangeMarketData exchange = messages::BCS) {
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
        for (int i = 0; i < window->tpMkData()->count(); ++i)
            out << window->tpMkData()->tabText(i);
        return out;
    }
    QString selectedTitle() const {
        const int i = window->tpMkData()->currentIndex();
        return i < 0 ? QString() : window->tpMkData()->tabText(i);
    }
    QStringList symbolsOf(const MarketDataPortfolioViewController* grid) const {
        QStringList out;
        for (auto* row : grid->data())
            out << (row && row->getStatistic() ? QString::fromStdString(row->getStatistic()->symbol()) : QString());
        return out;
    }
    MarketDataPortfolioViewController* grid(const QString& name) const {
        const auto& grids = window->marketDataPortfolioViewControllers();
        const auto it = grids.find(name);
        return it == grids.end() ? nullptr : it->second.data();
    }

    std::vector<std::shared_ptr<google::protobuf::Message>> sent;
    std::vector<QString> answers;
    int prompts = 0;
    std::unique_ptr<PrincipalController> window;
};
