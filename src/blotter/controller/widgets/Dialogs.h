#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMessageBox>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

// Every message box and prompt of the terminal goes through here. Texts are always shown as
// plain text. Tests switch to recording: nothing modal opens, each call is journalled and
// takes the next queued answer (accepted, with empty text, when none is queued).
class Dialogs {
public:
    struct Message {
        QMessageBox::Icon icon = QMessageBox::Information;
        QString title;
        QString header;  // bold first line; empty: none
        QString text;
        // Look: the sheet of the style in use on the box itself, its style class, no window frame.
        bool styled = false;
        QString styleClass = QString();
        bool frameless = false;
        // Closes only through its OK button: Escape and a close request do nothing.
        bool onlyByButton = false;
        // The text's colour ("green", "red"); empty: the sheet's.
        QString textColor = QString();
        // A tool window (minimal decorations).
        bool utility = false;
    };
    struct Answer {
        bool accepted = true;
        QString text;
        // Tests: what happens while the question is open, before it is answered.
        std::function<void()> whileOpen = {};
    };
    enum class Kind { Alert, Confirm, Text };
    struct Shown {
        Kind kind;
        Message message;
        QString label;    // the prompt's field label (Text)
        QString initial;  // the prompt's initial text (Text)
        QPointer<QWidget> parent = nullptr;
    };

    // The button texts of every box and prompt.
    static constexpr const char* kOk = "Aceptar";
    static constexpr const char* kCancel = "Cancelar";

    // A message box with one "Aceptar" button (the OK button).
    static void alert(QWidget* parent, const Message& message);
    // "Aceptar"/"Cancelar"; true when accepted.
    static bool confirm(QWidget* parent, const Message& message);
    // The box confirm() shows, not yet shown: its "Aceptar" button has the accept role.
    static std::unique_ptr<QMessageBox> confirmBox(QWidget* parent, const Message& message);
    // One line of text; nullopt when cancelled.
    static std::optional<QString> askText(QWidget* parent, const Message& message, const QString& label,
                                          const QString& initial = QString());

    // What takes windows down goes through here, so that no box outlives the window under it:
    // every open box and prompt is declined first (a question answers no, nothing is sent) and
    // `teardown` runs once the last of them has returned, on a later turn of the loop (at once
    // when none is open). Until then a new box or prompt is declined without showing. Skipped
    // when `context` went meanwhile.
    static void afterOpenClose(QObject* context, std::function<void()> teardown);
    // Boxes and prompts open now (nested, the innermost last).
    static int openCount();
    // A dialog of its own run modally as the boxes are: declined (Rejected) like them.
    static int execTracked(QDialog& dialog);

    // ---- tests
    static void startRecording();
    static void stopRecording();
    static bool recording();
    static void queueAnswer(Answer answer);
    // The answers queued that no box took.
    static void clearAnswers();
    // What was shown since the last call, in order.
    static std::vector<Shown> takeShown();

private:
    class Open;
    static Answer answerFor(Shown shown);
    static void flush();
};
