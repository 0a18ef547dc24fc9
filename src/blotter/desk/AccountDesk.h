#pragma once

#include "blotter/desk/DeskReply.h"
#include "blotter/desk/OutGate.h"
#include "blotter/model/account/CustodyRows.h"

#include "blotter.pb.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The account corrections an administrator sends: a custody position with one field changed.
class AccountDesk {
public:
    explicit AccountDesk(const OutGate& gate);

    struct CustodyCorrection {
        messages::PositionHistory row;  // as it was when the edit began
        std::optional<CustodyRows::Field> field;
        double number = 0;                                              // a number field's new value
        std::string instrument;                                         // the instrument's new text
        bool editable = false;                                          // the user may correct custody
        const std::vector<messages::PositionHistory>* shown = nullptr;  // the rows shown now
        std::vector<std::string> instruments;                           // the market's instrument list (symbols)
        // Asked with the row as it would go out, once nothing else keeps it back; false: the
        // user said no. None: nobody is asked.
        std::function<bool(const messages::PositionHistory& corrected)> confirm;
    };
    struct CustodyReply {
        DeskReply reply;
        messages::PositionHistory corrected;  // what was sent: the row to show once it went out
    };
    // Refused, with no text, when the field is not one that is corrected or the user may not;
    // refused when a number other than the price variation is negative, when a renamed
    // instrument is not in the market's list (letter case aside; the rename takes the list's
    // spelling) or is one the account already holds (letter case aside), or when a snapshot
    // replaced the row while it was being edited; declined, with nobody asked, when nothing
    // changes, and when the user said no; not sent when the link is down or dropped while the
    // question was open.
    CustodyReply correctCustody(const CustodyCorrection& form);

    static constexpr const char* kLinkDropped =
        "Se perdió la conexión con el servidor: la corrección no se envió y la posición queda como estaba.";

private:
    const OutGate& gate_;
};
