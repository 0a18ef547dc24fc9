#pragma once

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>

#include <google/protobuf/timestamp.pb.h>

#include <functional>
#include <optional>

class SessionSettings;

// Orders pasted from a spreadsheet: the one reader of the tab-separated order lines. Each line
// becomes a limit order ready to send (PENDING_NEW), checked against the logged-in user's
// accounts and roles; the accepted orders form one basket. Only a header row is skipped: every
// other line that is not accepted is reported with its line number. Reading never sends:
// OrderDesk sends what the callers confirm. Problems are told to the user through the notifier
// ("Error cargando basket" and friends) and logged.
// Not instantiated; every operation runs on the caller's thread (the UI thread for the ticket
// and the basket window).
class OrdersHelper {
public:
    OrdersHelper() = delete;

    // Where the pasted text comes from: none when there is no text at all.
    using ClipboardSource = std::function<std::optional<QString>()>;
    // The system clipboard's plain text (none without a QGuiApplication).
    static ClipboardSource systemClipboard();
    // Replaces the source (tests, or another input); an empty function puts the system one back.
    static void setClipboardSource(ClipboardSource source);

    // The instant every read order is stamped with; TimeGenerator::getTimeProto by default.
    using Clock = std::function<google::protobuf::Timestamp()>;
    // An empty function puts the default back.
    static void setClock(Clock clock);

    // What a read line's order must pass to be kept: the outgoing checks (limits, tick grid,
    // the user's rights), handed in by the gate; the reason, empty when it may go. Without one
    // every read order is kept.
    using OrderCheck = std::function<QString(const messages::Order&)>;
    static void setOrderCheck(OrderCheck check);
    // The session whose user name every read order carries as its operator; handed once at start.
    static void setSession(SessionSettings& session);

    // Reads the clipboard: the basket of the accepted lines in their order (basketID and
    // account of the first), or none after telling the user why (no text, no accepted line).
    // A line that fails unexpectedly is reported and skipped; the rest is still read.
    // With the basket column required, a line that names no basket is refused like any other
    // bad line, and lines of two or more baskets are refused whole, each id told with its line
    // numbers (the basket window's paste; the ticket's sends its orders one by one).
    enum class BasketColumn { Optional, Required };
    static std::optional<messages::Basket> createOrdersFromClipboard(BasketColumn basket = BasketColumn::Optional);
    // createOrdersFromClipboard with anything that escapes it logged: none then. For the
    // ticket's paste and the basket window, which send it through OrderDesk.
    static std::optional<messages::Basket> pastedBasket(BasketColumn basket = BasketColumn::Optional);
    // The columns a line holds, in their order (the last one may be left out); the basket
    // template's header lists them.
    static const QStringList& columns();
    // Older names of pastedBasket: they read, they do not send.
    static std::optional<messages::Basket> sendNewBasketFromClipboard() { return pastedBasket(); }
    static std::optional<messages::Basket> sendNewOrdersFromClipboard() { return pastedBasket(); }

    // One line to one order; none for a header row (first cell "SIDE", any letter case), and,
    // after telling the user why, for a line that cannot be read (a number cell is read by
    // NumberText: a text that reads two ways refuses the line), a quantity of zero or below,
    // or an order the user may not send. A lineNumber above zero heads what is told
    // ("Línea 3: ...").
    static std::optional<messages::Order> createOrderFromString(const QString& line, int lineNumber = 0,
                                                                BasketColumn basket = BasketColumn::Optional);

    // Why the user may not send this order, or none when the account is one of the user's
    // and the destination, broker and strategy are among the user's roles.
    static std::optional<QString> unauthorisedReason(const messages::Order& order,
                                                     const std::optional<messages::User>& user);
};
