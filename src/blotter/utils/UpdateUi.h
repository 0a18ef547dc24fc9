#pragma once

#include <QtCore/QString>

#include <functional>

class QWidget;

// The self-update's dialogs as the update logic sees them. The widget implementation lives in
// the UI layer (UpdateDialogs); tests install a fake that answers at once.
class UpdateUi {
public:
    enum class Answer {
        Accept,  // "Actualizar" / "Sí" / OK
        Exit,    // "Salir"
        None     // closed without a button
    };

    virtual ~UpdateUi() = default;

    // "Resumen de Actualización" with the update text; waits for the answer.
    virtual Answer showSummary(QWidget* stage, const QString& remoteVersion, const QString& updateText) = 0;
    // "Actualización Disponible"; waits for the answer.
    virtual Answer showConfirmation(QWidget* stage) = 0;
    // Indeterminate "Actualizando..." without buttons; returns at once.
    virtual void showProgress(QWidget* stage) = 0;
    virtual void closeProgress() = 0;
    // "Actualización Completada"; returns at once.
    virtual void showSuccess(QWidget* stage) = 0;
    virtual void closeSuccess() = 0;
    // "Error" with the failure's message; waits for the answer (Accept = OK).
    virtual Answer showError(QWidget* stage, const QString& message) = 0;
};
