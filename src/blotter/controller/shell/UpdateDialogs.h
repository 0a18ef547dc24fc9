#pragma once

#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/utils/UpdateUi.h"

#include <QtCore/QPointer>

#include <memory>

class QDialog;
class QMessageBox;

// The self-update's dialogs as widgets. The summary and the confirmation keep their own buttons
// ("Actualizar"/"Sí" and "Salir") and the night style sheet; while Dialogs records (tests) they
// are answered through it as a confirm (accepted: Accept, refused: Exit). The error is a
// Dialogs alert.
class UpdateDialogs : public UpdateUi {
public:
    UpdateDialogs() = default;
    ~UpdateDialogs() override;

    // Installs the widget dialogs as the self-update's dialogs (once, before the update check).
    static void install();

    Answer showSummary(QWidget* stage, const QString& remoteVersion, const QString& updateText) override;
    Answer showConfirmation(QWidget* stage) override;
    void showProgress(QWidget* stage) override;
    void closeProgress() override;
    void showSuccess(QWidget* stage) override;
    void closeSuccess() override;
    Answer showError(QWidget* stage, const QString& message) override;

    // The dialogs as built (tests look at their texts and buttons).
    static std::unique_ptr<QDialog> buildSummary(const QString& remoteVersion, const QString& updateText);
    static std::unique_ptr<QMessageBox> buildConfirmation();
    static std::unique_ptr<QDialog> buildProgress();
    static std::unique_ptr<QMessageBox> buildSuccess();
    // What the summary, the confirmation and the error say, as Dialogs sees them.
    static Dialogs::Message summaryMessage(const QString& remoteVersion, const QString& updateText);
    static Dialogs::Message confirmationMessage();
    static Dialogs::Message errorMessage(const QString& message);

    // The open non-waiting dialogs (null when closed).
    QDialog* progressDialog() const { return progress_.data(); }
    QMessageBox* successDialog() const { return success_.data(); }

private:
    static Answer run(QDialog& dialog, const Dialogs::Message& message);

    QPointer<QDialog> progress_;
    QPointer<QMessageBox> success_;
};
