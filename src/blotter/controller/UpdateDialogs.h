#pragma once

#include "blotter/utils/UpdateUi.h"

#include <QtCore/QPointer>

#include <deque>
#include <memory>

class QDialog;
class QMessageBox;

// The self-update's five dialogs as widgets, all with the night style sheet. Waiting dialogs
// run modally unless a test queued their answer (setNextAnswer), so no test blocks on a modal.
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
    static std::unique_ptr<QMessageBox> buildError(const QString& message);

    // Test seam: the next waiting dialog returns this answer without being shown.
    static void setNextAnswer(Answer answer);
    static void clearNextAnswers();

    // The open non-waiting dialogs (null when closed).
    QDialog* progressDialog() const { return progress_.data(); }
    QMessageBox* successDialog() const { return success_.data(); }

private:
    static Answer run(QDialog& dialog);

    QPointer<QDialog> progress_;
    QPointer<QMessageBox> success_;
};
