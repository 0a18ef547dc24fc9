#pragma once

#include "routing.pb.h"

#include <google/protobuf/repeated_field.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <string>

// What a reaction does to one field of the ticket: enabled or disabled (none: as it was)
// and a new text (none: the text stays; "" empties it).
struct FieldChange {
    std::optional<bool> enabled;
    std::optional<QString> text;
};

// The order-type reaction: which of the four fields an order type enables.
struct OrderTypeFields {
    FieldChange chkIndivisible;
    FieldChange spread;
    FieldChange limit;
    FieldChange priceOrder;
};

// The strategy reaction. The widget applies, in this order: "Indivisible" disabled; the
// time rows shown or hidden; the main window's divider; then spread, limit and price.
// With limitTakesPrice the price's current text goes into limit before the price's own
// change (BEST).
struct StrategyFields {
    bool chkIndivisibleEnabled = false;
    bool timeRowsVisible = false;  // vboxTimeEffective, vboxTimeExpire
    double divider = 0.4;          // divider 0 of the main window's split pane
    FieldChange spread;
    FieldChange limit;
    FieldChange priceOrder;
    bool limitTakesPrice = false;
};

// What a replace of a working order carries, by its strategy: the blotter's action bar lets
// the user edit exactly these, and the desk reads exactly these. The quantity always goes.
struct ReplaceFields {
    bool price = false;
    bool spread = false;
    bool limit = false;
    // The strategy, spread and limit pairs are shown (an order without a strategy hides them).
    bool strategyShown = true;
};

// Small rules of the ticket: field tables per order type and strategy, the account list,
// the symbol suggestions.
class TicketRules {
public:
    // The currency of a destination whose default routing names none: CLP on XSGO, USD on
    // IB_SMART; none elsewhere (the ticket keeps what it shows).
    static std::optional<messages::Currency> fallbackCurrency(messages::SecurityExchangeRouting destination);
    // BEST, TRAILING and the basket strategies: limit; HOLGURA: price and spread; OCO: spread
    // and limit; any other: price. Always from the action bar.
    static ReplaceFields replaceFields(messages::StrategyOrder strategy);
    // MARKET_CLOSE enables "Indivisible" only; LIMIT disables "Indivisible", spread and limit
    // and enables the price; any other type disables those three; none disables
    // "Indivisible" only.
    static OrderTypeFields orderTypeFields(std::optional<messages::OrdType> type);

    // The field table of a strategy; none when no strategy is selected (nothing changes).
    static std::optional<StrategyFields> strategyFields(std::optional<messages::StrategyOrder> strategy);

    // "Todas" (any case, blanks and control characters around it ignored), or a text whose
    // lower-case form starts with "todas " or contains "todas las". An absent text is not.
    static bool isAllAccounts(const std::optional<QString>& account);

    // The order of the account list, a consistent order: accounts whose text before the first
    // "/" holds digits (read as a number that fits 64 bits) come first, by that number and
    // then by text; the others follow by text (UTF-16 units). 9/0 < 10/0, 12/0 < CTA/1.
    static bool accountLess(const QString& a, const QString& b);
    // Negative, zero or positive as accountLess orders a and b.
    static int compareAccounts(const QString& a, const QString& b);

    // The ticket's account list from the user's record: trimmed, "Todas" (any case) dropped,
    // sorted stably with accountLess.
    static QStringList ticketAccounts(const google::protobuf::RepeatedPtrField<std::string>& accounts);

    // The text without the blanks and control characters (codes up to 32) at either end, the
    // trimming account texts, symbols and typed numbers get.
    static QString trim(const QString& text);

    // A known symbol matches the typed text when its lower-case form contains the typed
    // text's anywhere: "ab" matches "XABC" and "AB", not "A-B".
    static bool suggestionMatch(const QString& typed, const QString& symbol);
};
