#pragma once

// A footer with the link replaced by a recorder, pop-ups and alerts captured, and the
// preferences in the test location.

#include "blotter/Repository.h"
#include "blotter/controller/AdminController.h"
#include "blotter/controller/FooterController.h"
#include "blotter/controller/Resources.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"

#include <gtest/gtest.h>

#include <google/protobuf/message.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <memory>
#include <vector>

class RecordingPresenter : public PopupPresenter {
public:
    struct Shown {
        QString title;
        QString message;
    };
    void setStage(QWidget*) override {}
    void show(const PopupNotification& popup) override { shown.push_back({popup.TITLE, popup.MESSAGE}); }
    void stop() override {}
    std::vector<Shown> shown;
};

class FooterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        QStandardPaths::setTestModeEnabled(true);
        Repository::resetForTests();
        Repository::setDolarSymbol(QStringLiteral("USD/CLP"));
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(popups);
        Repository::setSenderForTests([this](const google::protobuf::Message& m) {
            if (!linkUp)
                return false;
            sent.emplace_back(m.New());
            sent.back()->CopyFrom(m);
            return true;
        });
        FooterController::setAlertPresenter([this](const FooterController::Alert& a) { alerts.push_back(a); });
        footer = std::make_unique<FooterController>();
    }
    void TearDown() override {
        footer.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->testAttribute(Qt::WA_DeleteOnClose))
                delete w;
        FooterController::setAlertPresenter(nullptr);
        FooterController::setDesktopModeTarget(nullptr);
        Repository::setSenderForTests(nullptr);
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        Repository::resetForTests();
        QStandardPaths::setTestModeEnabled(false);
    }

    template <typename T>
    std::vector<T> sentOf() const {
        std::vector<T> out;
        for (const auto& m : sent)
            if (m->GetDescriptor() == T::descriptor())
                out.push_back(static_cast<const T&>(*m));
        return out;
    }
    // Runs what the notifier and the footer posted to the UI thread.
    static void drain() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::vector<QString> labels() const {
        return {footer->lblBid()->text(), footer->lblAsk()->text(), footer->lblLast()->text()};
    }

    std::shared_ptr<RecordingPresenter> popups = std::make_shared<RecordingPresenter>();
    std::vector<std::unique_ptr<google::protobuf::Message>> sent;
    std::vector<FooterController::Alert> alerts;
    bool linkUp = true;
    std::unique_ptr<FooterController> footer;
};
