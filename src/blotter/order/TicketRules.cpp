/*
 * Turns an order type, a strategy, a destination or an account text into plain values for the
 * ticket to apply; nothing here touches a widget or keeps state between calls. The field tables
 * start from a default struct, in which an unset FieldChange leaves its field alone, and a case
 * sets just what differs. The account list is built by trimming and filtering the raw texts and
 * then sorting them with accountLess, which itself compares texts exactly as they come.
 */
#include "blotter/order/TicketRules.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

FieldChange on() { return FieldChange{true, std::nullopt}; }
FieldChange off() { return FieldChange{false, std::nullopt}; }
// The optional holds an empty string here, which clears the field; on and off hold no string, so
// the text survives.
FieldChange emptied(bool enabled) { return FieldChange{enabled, QString()}; }

// The number of an account: the digits of its text before the first "/", when there are
// any and they fit a signed 64-bit integer.
std::optional<std::int64_t> accountNumber(const QString& account) {
    const qsizetype slash = account.indexOf(u'/');
    const QStringView head = slash < 0 ? QStringView(account) : QStringView(account).left(slash);
    std::int64_t value = 0;
    bool any = false;
    for (const QChar c : head) {
        // Other characters are skipped, not treated as an end: "12-3/0" reads as 123.
        if (c < u'0' || c > u'9')
            continue;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits (the largest 64-bit value), while 8 gives up on the number.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        any = true;
    }
    // Tells "0/1", whose number is 0, from "CTA/1", which has none.
    if (!any)
        return std::nullopt;
    return value;
}

}  // namespace

OrderTypeFields TicketRules::orderTypeFields(std::optional<messages::OrdType> type) {
    OrderTypeFields f;
    // Set before the null test so that a missing type disables it too.
    f.chkIndivisible = off();
    if (!type)
        return f;
    switch (*type) {
    case messages::MARKET_CLOSE:
        f.chkIndivisible = on();
        break;
    case messages::LIMIT:
        f.spread = off();
        f.limit = off();
        f.priceOrder = on();
        break;
    // The price is left as it was, unlike under LIMIT.
    default:
        f.spread = off();
        f.limit = off();
        break;
    }
    return f;
}

std::optional<StrategyFields> TicketRules::strategyFields(std::optional<messages::StrategyOrder> strategy) {
    // No selection differs from NONE_STRATEGY, which has a table of its own that empties spread
    // and limit.
    if (!strategy)
        return std::nullopt;
    StrategyFields f;
    switch (*strategy) {
    case messages::BEST:
        f.spread = emptied(false);
        f.limit = on();
        f.limitTakesPrice = true;
        f.priceOrder = emptied(false);
        break;
    case messages::BASKET_PASSIVE:
        f.spread = emptied(false);
        f.limit = emptied(true);
        f.priceOrder = emptied(false);
        break;
    case messages::BASKET_AGGRESSIVE:
    case messages::BASKET_LAST:
        f.spread = emptied(false);
        f.limit = FieldChange{true, QStringLiteral("2")};
        f.priceOrder = emptied(false);
        break;
    case messages::HOLGURA:
        f.spread = on();
        f.limit = emptied(false);
        f.priceOrder = on();
        break;
    // The one case that changes the time rows and the divider. Every other strategy carries the
    // struct's defaults, so leaving VWAP hides the rows and puts the divider back to 0.4.
    case messages::VWAP:
        f.timeRowsVisible = true;
        f.divider = 0.45;
        f.limit = on();
        f.priceOrder = off();
        break;
    case messages::NONE_STRATEGY:
        f.spread = emptied(false);
        f.limit = emptied(false);
        f.priceOrder = on();
        break;
    // Spread and limit are disabled but keep their text, whereas NONE_STRATEGY empties them.
    default:  // OCO, TRAILING, BASKET, SCALPING
        f.spread = off();
        f.limit = off();
        f.priceOrder = on();
        break;
    }
    return f;
}

bool TicketRules::isAllAccounts(const std::optional<QString>& account) {
    if (!account)
        return false;
    const QString t = TicketRules::trim(*account);
    if (t.compare(QStringLiteral("Todas"), Qt::CaseInsensitive) == 0)
        return true;
    const QString lower = t.toLower();
    // The blank after "todas" keeps a longer word such as "Todasx" from matching.
    return lower.startsWith(QStringLiteral("todas ")) || lower.contains(QStringLiteral("todas las"));
}

bool TicketRules::accountLess(const QString& a, const QString& b) {
    const auto na = accountNumber(a);
    const auto nb = accountNumber(b);
    // Equal numbers fall through to the text, so "9/0" and "9/1" still have a fixed order.
    if (na && nb && *na != *nb)
        return *na < *nb;
    // A numbered account must precede any unnumbered one for the sort to be valid. By text alone
    // such pairs could form a circle: "B9" < "A10" by number, then "A10" < "AB" and "AB" < "B9" by
    // text.
    if (na.has_value() != nb.has_value())
        return na.has_value();
    return a < b;
}

int TicketRules::compareAccounts(const QString& a, const QString& b) {
    if (accountLess(a, b))
        return -1;
    // Zero is returned only for identical texts, since accountLess ends on a full text comparison.
    return accountLess(b, a) ? 1 : 0;
}

QStringList TicketRules::ticketAccounts(const google::protobuf::RepeatedPtrField<std::string>& accounts) {
    std::vector<QString> list;
    for (const std::string& raw : accounts) {
        QString account = TicketRules::trim(QString::fromStdString(raw));
        // Compared after trimming, so " TODAS " is dropped as well. Duplicates are not removed.
        if (account.compare(QStringLiteral("Todas"), Qt::CaseInsensitive) != 0)
            list.push_back(std::move(account));
    }
    std::stable_sort(list.begin(), list.end(), accountLess);
    return QStringList(list.begin(), list.end());
}

QString TicketRules::trim(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    // Works on character codes, so a no-break space (160) stays, which QString::trimmed would
    // remove. A text of blanks alone ends with from equal to to and gives an empty string.
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

bool TicketRules::suggestionMatch(const QString& typed, const QString& symbol) {
    // An empty typed text matches every symbol.
    return symbol.toLower().contains(typed.toLower());
}

std::optional<messages::Currency> TicketRules::fallbackCurrency(messages::SecurityExchangeRouting destination) {
    switch (destination) {
    case messages::XSGO:
        return messages::CLP;
    case messages::IB_SMART:
        return messages::USD;
    default:
        return std::nullopt;
    }
}

ReplaceFields TicketRules::replaceFields(messages::StrategyOrder strategy) {
    ReplaceFields f;
    switch (static_cast<int>(strategy)) {
    case messages::BEST:
    case messages::BASKET_PASSIVE:
    case messages::BASKET_AGGRESSIVE:
    case messages::BASKET_LAST:
        f.limit = true;
        break;
    case messages::HOLGURA:
        f.price = true;
        f.spread = true;
        break;
    case messages::TRAILING:
        f.limit = true;
        break;
    case messages::OCO:
        f.spread = true;
        f.limit = true;
        break;
    case messages::NONE_STRATEGY:
        f.price = true;
        f.strategyShown = false;
        break;
    // Any strategy without a case above, an unknown number included, lets the price alone be
    // edited.
    default:
        f.price = true;
        break;
    }
    return f;
}
