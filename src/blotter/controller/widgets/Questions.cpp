/*
 * Turns a confirmation into a styled question box, giving it the default title when its own is
 * empty, and puts it to the user, handing back the answer from Dialogs::confirm().
 */
#include "blotter/controller/widgets/Questions.h"

Dialogs::Message Questions::message(const Confirmation& c) {
    Dialogs::Message m;
    m.icon = QMessageBox::Question;
    m.title = c.title.isEmpty() ? QString::fromUtf8(Confirmations::kTitle) : c.title;
    m.header = c.header;
    m.text = c.text;
    m.textColor = c.colour;
    m.styled = true;
    m.styleClass = QStringLiteral("alert-dialog");
    m.utility = true;
    return m;
}

bool Questions::ask(QWidget* parent, const Outgoing& outgoing) {
    return Dialogs::confirm(parent, message(outgoing.question()));
}
