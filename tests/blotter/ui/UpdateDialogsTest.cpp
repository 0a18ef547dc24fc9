// The self-update's dialogs: their texts and buttons, a real modal answered by a click, and the
// flow answered through Dialogs so no test waits on a modal.
#include <gtest/gtest.h>

#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/core/FakePlatform.h"
#include "blotter/controller/shell/UpdateDialogs.h"
#include "blotter/utils/ConfigGenerator.h"
#include "support/MouseReach.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {

// The search covers every depth and any kind of button, so comparing with a full list also catches
// an extra button or a changed order. For a message box the order is that of its child objects,
// not of the screen.
QStringList buttonTexts(const QWidget& w) {
    QStringList out;
    for (const QAbstractButton* b : w.findChildren<QAbstractButton*>())
        out << b->text();
    return out;
}

TEST(UpdateDialogs, TextsAndButtons) {
    // The tags and the line break must come back character for character: notes read as HTML would
    // lose the tags.
    auto summary = UpdateDialogs::buildSummary("3.1.9", "<b>nuevo</b>\nlínea");
    EXPECT_EQ(summary->windowTitle(), "Resumen de Actualización");
    EXPECT_EQ(summary->findChild<QLabel*>("header")->text(),
              "Resumen detallado de la actualización a la versión 3.1.9");
    auto* text = summary->findChild<QPlainTextEdit*>("updateText");
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), "<b>nuevo</b>\nlínea");
    EXPECT_EQ(buttonTexts(*summary), QStringList({"Actualizar", "Salir"}));
    // Inside a QDialog, Qt makes push buttons auto-default unless told otherwise, and Enter would
    // then press one. Both flags must be off for an update to need a deliberate choice.
    for (const QPushButton* b : summary->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();

    auto confirm = UpdateDialogs::buildConfirmation();
    EXPECT_EQ(confirm->windowTitle(), "Actualización Disponible");
    EXPECT_EQ(confirm->text(), "Una nueva versión de la aplicación está disponible.");
    EXPECT_EQ(confirm->informativeText(), "¿Deseas actualizar ahora?");
    EXPECT_EQ(buttonTexts(*confirm), QStringList({"Sí", "Salir"}));

    auto progress = UpdateDialogs::buildProgress();
    EXPECT_EQ(progress->windowTitle(), "Actualizando...");
    EXPECT_TRUE(buttonTexts(*progress).isEmpty());
    auto* bar = progress->findChild<QProgressBar*>("progress");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);  // indeterminate

    auto success = UpdateDialogs::buildSuccess();
    EXPECT_EQ(success->windowTitle(), "Actualización Completada");
    EXPECT_EQ(success->text(),
              "La actualización se ha completado exitosamente. La aplicación se cerrará en 5 segundos.");
    // Asserted because the next line dereferences the button.
    ASSERT_TRUE(success->button(QMessageBox::Ok));
    EXPECT_EQ(success->button(QMessageBox::Ok)->text(), "Aceptar");  // never the toolkit's "OK"

    // The error goes through Dialogs, which shows its text as plain text.
    Dialogs::startRecording();
    UpdateDialogs dialogs;
    // With recording on no modal opens, and with no answer queued the alert still comes back as
    // Accept.
    EXPECT_EQ(dialogs.showError(nullptr, "<img src=x>No se pudo"), UpdateUi::Answer::Accept);
    const auto shown = Dialogs::takeShown();
    Dialogs::stopRecording();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Alert);
    EXPECT_EQ(shown[0].message.icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].message.title, "Error");
    EXPECT_EQ(shown[0].message.header, "Ha ocurrido un error durante la actualización.");
    EXPECT_EQ(shown[0].message.text, "<img src=x>No se pudo");
}

// Closing the window without a button must give None, distinct from the Exit of "Salir": the flow
// ends the program on Exit and merely stops on None.
TEST(UpdateDialogs, ModalAnswersFollowTheClickedButton) {
    UpdateDialogs dialogs;
    struct Case {
        const char* button;
        UpdateUi::Answer expected;
    } cases[] = {
        {"Actualizar", UpdateUi::Answer::Accept}, {"Salir", UpdateUi::Answer::Exit}, {nullptr, UpdateUi::Answer::None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "closed");
        // Queued before showSummary blocks, the timer fires inside the dialog's own event loop.
        // Its captures by reference hold because that call, and so this loop pass, is still
        // running.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // A failed assertion here leaves only the lambda; the test body goes on.
            ASSERT_NE(modal, nullptr);
            if (!c.button) {
                modal->close();
                return;
            }
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->text() == c.button && !clickAsUser(b))
                    modal->close();  // the failure is told; the dialog is not left waiting
        });
        EXPECT_EQ(dialogs.showSummary(nullptr, "3.1.9", "x"), c.expected);
    }
}

TEST(UpdateDialogs, ProgressAndSuccessOpenAndClose) {
    UpdateDialogs dialogs;
    dialogs.showProgress(nullptr);
    ASSERT_NE(dialogs.progressDialog(), nullptr);
    EXPECT_TRUE(dialogs.progressDialog()->isVisible());
    dialogs.closeProgress();
    // A deferred delete waits for an event loop, and this test runs none, so it is delivered by
    // hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialogs.progressDialog(), nullptr);

    dialogs.showSuccess(nullptr);
    ASSERT_NE(dialogs.successDialog(), nullptr);
    dialogs.successDialog()->close();  // the user pressed OK early
    // Destroys the dialog now, so that closeSuccess meets one already gone and not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialogs.closeSuccess();  // nothing left to close
    EXPECT_EQ(dialogs.successDialog(), nullptr);
}

// Runs the update flow with exits recorded by a fake platform, so a test can end "the program" and
// carry on, and with dialogs answered from a queue.
class UpdateFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::setCurrent(platform);
        UpdateDialogs::install();
        Dialogs::startRecording();
    }
    // The recorder, the flow's dialogs and the current platform are shared by the whole process;
    // left in place they would reach into later tests.
    void TearDown() override {
        Dialogs::stopRecording();
        ConfigGenerator::setUi(nullptr);
        Platform::setCurrent(nullptr);
    }
    // GoogleTest builds a new fixture for each test, so the list of exits starts empty.
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
};

// The exits add up over the three parts: one after the summary is declined, two after the
// confirmation is declined, and still two after the summary is closed without an answer.
TEST_F(UpdateFlowTest, SalirInEitherDialogEndsTheProgramAndNoAnswerRunsOn) {
    Dialogs::queueAnswer({false, {}});
    ConfigGenerator::showUpdateSummaryDialog(nullptr, "3.1.9", "notas <b>1</b>", {});
    EXPECT_EQ(platform->exits(), std::vector<int>{0});
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.title, "Resumen de Actualización");
    EXPECT_EQ(shown[0].message.header, "Resumen detallado de la actualización a la versión 3.1.9");
    EXPECT_EQ(shown[0].message.text, "notas <b>1</b>");

    // Answers are used in the order queued: the first accepts the summary, the second declines the
    // confirmation that follows it.
    Dialogs::queueAnswer({true, {}});
    Dialogs::queueAnswer({false, {}});
    ConfigGenerator::showUpdateSummaryDialog(nullptr, "3.1.9", "notas", {});
    EXPECT_EQ(platform->exits().size(), 1u);  // the confirmation is posted, not shown yet
    // Taking the shown dialogs also empties the record, so the next take holds the confirmation
    // alone.
    EXPECT_EQ(Dialogs::takeShown().size(), 1u);
    // Runs the posted confirmation, which uses up the second answer and adds the second exit with
    // code 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->exits(), std::vector<int>({0, 0}));
    shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.icon, QMessageBox::Question);
    EXPECT_EQ(shown[0].message.title, "Actualización Disponible");
    EXPECT_EQ(shown[0].message.header, "Una nueva versión de la aplicación está disponible.");
    EXPECT_EQ(shown[0].message.text, "¿Deseas actualizar ahora?");

    // The summary closed without a button: nothing follows.
    Dialogs::stopRecording();
    // Recording is off, so a real summary opens and blocks; this closes it from within its own
    // loop.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    ConfigGenerator::showUpdateSummaryDialog(nullptr, "3.1.9", "notas", {});
    // Gives a posted confirmation its chance to run; without this turn of the loop, the unchanged
    // count would not show that nothing followed.
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->exits().size(), 2u);
    EXPECT_FALSE(ConfigGenerator::downloadRunning());
}

}  // namespace
