#pragma once

#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/desk/Outgoing.h"

class QWidget;

// How every road asks before it sends: the question the list of requests carries, in the
// terminal's question box.
class Questions {
public:
    static Dialogs::Message message(const Confirmation& question);
    // True when the user accepted the question of `outgoing`.
    static bool ask(QWidget* parent, const Outgoing& outgoing);
};
