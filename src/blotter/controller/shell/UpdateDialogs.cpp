/*
 * Builds the self-update's dialogs and turns clicks into UpdateUi answers. For the two questions,
 * a builder tags its buttons with an answer and run() connects them, waits and returns the answer
 * of the one clicked. Progress and success do not wait: they are shown, held through QPointers and
 * deleted by Qt when closed. The question texts come from the message functions, which feed both
 * the widgets and the recorded path, so the two cannot drift apart.
 */
#include "blotter/controller/shell/UpdateDialogs.h"

#include "blotter/controller/style/StyleSheet.h"
#include "blotter/utils/ConfigGenerator.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The night sheet on every dialog, whatever the main window's style.
void styleDialog(QDialog& dialog) { dialog.setStyleSheet(StyleSheet::nightOrEmpty()); }

// A QPushButton inside a dialog is auto-default unless told otherwise, and Enter could then press
// it. Both flags are off so that a stray Enter neither starts the update nor exits.
QPushButton* neutralButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Answer property carried by each answering button.
constexpr const char* kAnswer = "updateAnswer";

// Stored as a plain int, which run() casts back to an Answer. A button without this property is
// ignored by run().
void tag(QAbstractButton* button, UpdateUi::Answer answer) { button->setProperty(kAnswer, int(answer)); }

}  // namespace

// The dialogs have no parent to delete them, so one still open goes here. A dialog already deleted
// on closing has left its QPointer null, and deleting null does nothing.
UpdateDialogs::~UpdateDialogs() {
    delete progress_.data();
    delete success_.data();
}

void UpdateDialogs::install() { ConfigGenerator::setUi(std::make_shared<UpdateDialogs>()); }

Dialogs::Message UpdateDialogs::summaryMessage(const QString& remoteVersion, const QString& updateText) {
    return {QMessageBox::NoIcon, QStringLiteral("Resumen de Actualización"),
            QStringLiteral("Resumen detallado de la actualización a la versión ") + remoteVersion, updateText};
}

Dialogs::Message UpdateDialogs::confirmationMessage() {
    return {QMessageBox::Question, QStringLiteral("Actualización Disponible"),
            QStringLiteral("Una nueva versión de la aplicación está disponible."),
            QStringLiteral("¿Deseas actualizar ahora?")};
}

Dialogs::Message UpdateDialogs::errorMessage(const QString& message) {
    Dialogs::Message m{QMessageBox::Critical, QStringLiteral("Error"),
                       QStringLiteral("Ha ocurrido un error durante la actualización."), message};
    m.styled = true;
    return m;
}

// Waits for one of the tagged buttons and returns its answer. The message is used only while
// Dialogs records; otherwise the dialog already carries its texts. The buttons must be tagged
// before this call, as the tags are read once, before the dialog opens.
UpdateUi::Answer UpdateDialogs::run(QDialog& dialog, const Dialogs::Message& message) {
    // Dialogs::confirm's own buttons would rename "Salir": only its recording answers here.
    if (Dialogs::recording())
        return Dialogs::confirm(nullptr, message) ? Answer::Accept : Answer::Exit;
    Answer answer = Answer::None;
    // The search is recursive, so it also finds the buttons that sit inside a button box.
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        const QVariant value = button->property(kAnswer);
        if (value.isValid())
            QObject::connect(button, &QAbstractButton::clicked, &dialog, [&answer, &dialog, value] {
                // Written before done(), which ends the wait. The captured references hold because
                // this frame outlives the wait. "Salir" also finishes as Accepted: that code only
                // says a tagged button was clicked, and the answer says which. So "Salir" returns
                // Exit, while Esc in the summary rejects the dialog and returns None. A message
                // box gives custom buttons an opaque result of its own, hence the explicit code.
                answer = Answer(value.toInt());
                dialog.done(QDialog::Accepted);
            });
    }
    // Declined, as every box is, when the windows go while it is open.
    if (Dialogs::execTracked(dialog) != QDialog::Accepted)
        return Answer::None;
    return answer;
}

// The caller owns the dialog, and the dialog owns its children, so the bare news below need no
// delete.
std::unique_ptr<QDialog> UpdateDialogs::buildSummary(const QString& remoteVersion, const QString& updateText) {
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName(QStringLiteral("updateSummary"));
    const Dialogs::Message m = summaryMessage(remoteVersion, updateText);
    dialog->setWindowTitle(m.title);
    auto* layout = new QVBoxLayout(dialog.get());
    auto* header = new QLabel(m.header, dialog.get());
    header->setObjectName(QStringLiteral("header"));
    // The header contains the remote version. A label left to detect the format would render tags
    // in it as markup.
    header->setTextFormat(Qt::PlainText);
    layout->addWidget(header);
    auto* text = new QPlainTextEdit(dialog.get());
    text->setObjectName(QStringLiteral("updateText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setPlainText(m.text);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog.get());
    QPushButton* update = neutralButton(QStringLiteral("Actualizar"), dialog.get());
    QPushButton* quit = neutralButton(QStringLiteral("Salir"), dialog.get());
    tag(update, Answer::Accept);
    tag(quit, Answer::Exit);
    // An action role emits neither accepted nor rejected, so a click closes the summary only
    // through the connections run() makes.
    buttons->addButton(update, QDialogButtonBox::ActionRole);
    buttons->addButton(quit, QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    styleDialog(*dialog);
    return dialog;
}

std::unique_ptr<QMessageBox> UpdateDialogs::buildConfirmation() {
    auto box = std::make_unique<QMessageBox>();
    box->setObjectName(QStringLiteral("updateConfirmation"));
    const Dialogs::Message m = confirmationMessage();
    box->setIcon(m.icon);
    box->setWindowTitle(m.title);
    box->setText(m.header);
    box->setInformativeText(m.text);
    QPushButton* yes = neutralButton(QStringLiteral("Sí"), box.get());
    QPushButton* quit = neutralButton(QStringLiteral("Salir"), box.get());
    tag(yes, Answer::Accept);
    tag(quit, Answer::Exit);
    // With two action-role buttons the box finds no escape button, so Esc has no effect and the
    // user has to pick one. A reject role on "Salir" would let Esc press it.
    box->addButton(yes, QMessageBox::ActionRole);
    box->addButton(quit, QMessageBox::ActionRole);
    styleDialog(*box);
    return box;
}

std::unique_ptr<QDialog> UpdateDialogs::buildProgress() {
    // Customized hints with only the title leave out the close button, so the title bar offers no
    // way to dismiss a running download.
    auto dialog = std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setObjectName(QStringLiteral("updateProgress"));
    dialog->setWindowTitle(QStringLiteral("Actualizando..."));
    auto* layout = new QVBoxLayout(dialog.get());
    auto* header = new QLabel(QStringLiteral("Descargando actualización..."), dialog.get());
    header->setObjectName(QStringLiteral("header"));
    layout->addWidget(header);
    auto* bar = new QProgressBar(dialog.get());
    bar->setObjectName(QStringLiteral("progress"));
    bar->setRange(0, 0);  // indeterminate
    layout->addWidget(bar);
    styleDialog(*dialog);
    return dialog;
}

std::unique_ptr<QMessageBox> UpdateDialogs::buildSuccess() {
    auto box = std::make_unique<QMessageBox>();
    box->setObjectName(QStringLiteral("updateSuccess"));
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Actualización Completada"));
    box->setText(
        QStringLiteral("La actualización se ha completado exitosamente. La aplicación se cerrará en 5 segundos."));
    // Must come before the next line: button() returns null until the standard button exists.
    box->setStandardButtons(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(QString::fromLatin1(Dialogs::kOk));
    styleDialog(*box);
    return box;
}

// The stage is not used as a parent; the dialog is a window of its own and is destroyed on return,
// after the answer has been taken.
UpdateUi::Answer UpdateDialogs::showSummary(QWidget*, const QString& remoteVersion, const QString& updateText) {
    auto dialog = buildSummary(remoteVersion, updateText);
    return run(*dialog, summaryMessage(remoteVersion, updateText));
}

UpdateUi::Answer UpdateDialogs::showConfirmation(QWidget*) {
    auto box = buildConfirmation();
    return run(*box, confirmationMessage());
}

void UpdateDialogs::showProgress(QWidget*) {
    // Closes the previous one first, or it would stay on screen with no pointer left to close it.
    closeProgress();
    // Ownership leaves the unique_ptr because the dialog deletes itself on closing; keeping both
    // would delete it twice.
    progress_ = buildProgress().release();
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    progress_->show();
}

// Does nothing when none is open. The pointer is not cleared here: it turns null when Qt deletes
// the closed dialog.
void UpdateDialogs::closeProgress() {
    if (progress_)
        progress_->close();
}

// Same ownership and order as showProgress(). It returns at once, and the five seconds in the text
// are only text here: this class runs no timer.
void UpdateDialogs::showSuccess(QWidget*) {
    closeSuccess();
    success_ = buildSuccess().release();
    success_->setAttribute(Qt::WA_DeleteOnClose);
    success_->show();
}

void UpdateDialogs::closeSuccess() {
    if (success_)
        success_->close();
}

// Unlike the other dialogs, this one hands the stage on. The answer carries no choice, so it is
// the same for every message.
UpdateUi::Answer UpdateDialogs::showError(QWidget* stage, const QString& message) {
    // Its one button is also the escape button: however it closes, it was acknowledged.
    Dialogs::alert(stage, errorMessage(message));
    return Answer::Accept;
}
