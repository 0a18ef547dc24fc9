/*
 * Builds a new FooterController for each test on top of process-wide state (repository, notifier,
 * dialogs) and resets that state afterwards. The recorders are installed before the footer is
 * made, so what its constructor sends or announces is caught too, and teardown removes the footer
 * first, while they still stand. A test clicks a control by name, lets posted work run with
 * drain(), then reads the labels, the pop-ups in popups and the messages through sentOf().
 */
#pragma once

// A footer, shown, with the link replaced by a recorder, pop-ups and dialogs captured, and the
// preferences in the test location. Tests reach its controls by their names in the view.

#include "blotter/Repository.h"
#include "support/SentMessages.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/shell/Resources.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStandardPaths>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <memory>
#include <vector>

class RecordingPresenter : public PopupPresenter {
public:
    // Copies of the two texts, so a test can read them after the pop-up itself is gone. They add
    // up until the test clears them.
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
        sent = std::make_unique<SentMessages>();
        Dialogs::startRecording();
        footer = std::make_unique<FooterController>();
        footer->show();
    }
    void TearDown() override {
        footer.reset();
        // Windows a test opened and left open have no footer to delete them. They are deleted
        // outright, since closing them would merely post the deletion.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->testAttribute(Qt::WA_DeleteOnClose))
                delete w;
        Dialogs::stopRecording();
        FooterController::setDesktopModeTarget(nullptr);
        sent.reset();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        Repository::resetForTests();
        QStandardPaths::setTestModeEnabled(false);
    }

    template <typename T>
    std::vector<T> sentOf() const {
        return sent->template of<T>();
    }
    // A name that is not found fails the test and returns null.
    QAbstractButton* button(const char* name) const {
        auto* b = footer->findChild<QAbstractButton*>(QString::fromLatin1(name));
        EXPECT_TRUE(b) << name;
        return b;
    }
    QLabel* label(const char* name) const {
        auto* l = footer->findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_TRUE(l) << name;
        return l;
    }
    // Typing, letter by letter; QTest::keyClicks takes only ASCII.
    static void typeInto(QWidget* w, const QString& text) {
        for (const QChar c : text) {
            // The text travels in the event itself, so a letter such as "ó" needs no key code.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
    // A user's click on the footer's control of that name.
    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    // The alerts shown since the last call.
    static std::vector<Dialogs::Message> alerts() {
        std::vector<Dialogs::Message> out;
        for (const auto& shown : Dialogs::takeShown()) {
            // A dialog of another kind fails the test, but its message is still returned.
            EXPECT_EQ(shown.kind, Dialogs::Kind::Alert);
            out.push_back(shown.message);
        }
        return out;
    }
    // Runs what the notifier and the footer posted to the UI thread.
    static void drain() {
        // Several rounds, because work run in one may post more for the next, such as a layout
        // after a new text.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::vector<QString> labels() const {
        return {label("lblBid")->text(), label("lblAsk")->text(), label("lblLast")->text()};
    }

    // Shared, because the notifier is handed the same presenter.
    std::shared_ptr<RecordingPresenter> popups = std::make_shared<RecordingPresenter>();
    std::unique_ptr<SentMessages> sent;
    std::unique_ptr<FooterController> footer;
};
