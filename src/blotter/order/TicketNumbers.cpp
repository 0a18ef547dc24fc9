#include "blotter/order/TicketNumbers.h"

#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/Decimal.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "blotter/utils/GridFormats.h"
#include "blotter/utils/NumberLocale.h"

#include <algorithm>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.LanzadorController");
    return logger;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The longest start of text that forms a number: an optional "-", digits, one ".",
// digits, and an exponent ("E", an optional "-", digits) when one follows; at least one digit
// before the exponent. Blanks are not skipped. The value read is the double that text stands
// for, kept exact when it is a whole number that fits 64 bits.
std::optional<Decimal> leadingNumber(const QString& text) {
    qsizetype i = 0;
    std::string number;
    if (i < text.size() && text[i] == u'-') {
        number += '-';
        ++i;
    }
    bool sawDigit = false;
    while (i < text.size() && isDigit(text[i])) {
        number += static_cast<char>(text[i].unicode());
        sawDigit = true;
        ++i;
    }
    if (i < text.size() && text[i] == u'.') {
        number += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            number += static_cast<char>(text[i].unicode());
            sawDigit = true;
            ++i;
        }
    }
    if (!sawDigit)
        return std::nullopt;
    if (i < text.size() && text[i] == u'E') {
        qsizetype j = i + 1;
        std::string exponent = "E";
        if (j < text.size() && text[j] == u'-') {
            exponent += '-';
            ++j;
        }
        bool expDigit = false;
        while (j < text.size() && isDigit(text[j]) && exponent.size() < 12) {
            exponent += static_cast<char>(text[j].unicode());
            expDigit = true;
            ++j;
        }
        if (expDigit)
            number += exponent;
    }
    const auto exact = Decimal::parse(number);
    if (!exact)
        return std::nullopt;
    const Decimal whole = exact->setScale(0, RoundingMode::DOWN);
    if (whole == *exact && whole.unscaled() >= std::numeric_limits<std::int64_t>::min() &&
        whole.unscaled() <= std::numeric_limits<std::int64_t>::max())
        return whole;
    // Anything else is read as a double first, as the display shows it.
    double value = 0;
    const std::string plain = exact->toPlainString();
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || ptr != plain.data() + plain.size())
        return std::nullopt;
    return Decimal::fromDouble(value);
}

DecimalFormatSymbols enUs() { return NumberGenerator::formatoMilesDecimal(); }

}  // namespace

QString TicketNumbers::formatearNumero(const QString& text) {
    QString s = text;
    s.replace(u',', u'.');
    const bool decimals = s.contains(u'.');
    const auto value = leadingNumber(s.isEmpty() ? QStringLiteral("0") : s);
    if (!value) {
        BLOG_ERROR(log(), "formatearNumero: no se puede leer un número en '{}'", s.toStdString());
        return s.isEmpty() ? QStringLiteral("0") : s;
    }
    const DecimalFormat format(decimals ? "#,##0.################" : "#,##0", enUs());
    return QString::fromStdString(format.format(*value));
}

namespace {

// The number typed so far, its whole part regrouped with `group`, what follows `point` as typed;
// what follows the number dropped. Empty when the text holds no digit yet (shown as typed).
struct Typed {
    QString sign;
    QString whole;
    bool point = false;
    QString fraction;
    qsizetype end = 0;
};

Typed readTyped(const QString& s, QChar point) {
    Typed t;
    qsizetype i = 0;
    if (i < s.size() && s[i] == u'-')
        t.sign = s[i++];
    while (i < s.size() && isDigit(s[i]))
        t.whole += s[i++];
    t.point = i < s.size() && s[i] == point;
    if (t.point) {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            t.fraction += s[i++];
    }
    t.end = i;
    return t;
}

QString regrouped(Typed t, QChar group, QChar point) {
    while (t.whole.size() > 1 && t.whole.front() == u'0')
        t.whole.remove(0, 1);
    if (t.whole.isEmpty())
        t.whole = QStringLiteral("0");
    for (qsizetype at = t.whole.size() - 3; at > 0; at -= 3)
        t.whole.insert(at, group);
    return t.sign + t.whole + (t.point ? QString(point) + t.fraction : QString());
}

// The Chilean symbols and minus sign, as the terminal's grids write numbers.
DecimalFormat chilean(const char* pattern, int maxFraction) {
    DecimalFormat f = GridFormats::make(pattern, NumberLocale::chilean());
    f.setMaximumFractionDigits(
        std::clamp(maxFraction, f.getMinimumFractionDigits(), DecimalFormat::kMaxFractionDigits));
    return f;
}

// The decimals a value has, trailing zeros aside ("1745.50" has 1).
QString trimmedPlain(const Decimal& value) {
    QString s = QString::fromStdString(value.toPlainString());
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

int ownDecimals(const Decimal& value) {
    const QString s = trimmedPlain(value);
    const qsizetype point = s.indexOf(u'.');
    return point < 0 ? 0 : static_cast<int>(s.size() - point - 1);
}

}  // namespace

QString TicketNumbers::typedShown(const QString& text) {
    QString s = text;
    s.remove(u'.');
    if (s.isEmpty())
        return QStringLiteral("0");
    const Typed t = readTyped(s, u',');
    if (t.whole.isEmpty() && t.fraction.isEmpty())
        return s;
    return regrouped(t, u'.', u',');
}

std::optional<Decimal> TicketNumbers::readProgram(const QString& text) {
    QString s = text.trimmed();
    s.remove(u',');
    return Decimal::parse(s.toStdString());
}

QString TicketNumbers::shownQuantity(const Decimal& value) {
    return QString::fromStdString(chilean("#,##0", ownDecimals(value)).format(value));
}

QString TicketNumbers::shownPrice(const Decimal& value, std::optional<messages::SecurityExchangeMarketData> market) {
    // The book's own text for a price: its tick's decimals, never fewer than the price has.
    const char* pattern =
        market ? NumberGenerator::patternByTick(Ticks::conversorExdestination(*market, value)) : "#,##0";
    return QString::fromStdString(chilean(pattern, ownDecimals(value)).format(value));
}

QString TicketNumbers::plainText(const Decimal& value) { return trimmedPlain(value); }

QString TicketNumbers::money(double value, messages::Currency currency) {
    static const DecimalFormat cents("#,##0.00");
    static const DecimalFormat amount("#,##0.###");
    switch (currency) {
    case messages::USD:
        return QStringLiteral("US$") + QString::fromStdString(cents.format(value));
    case messages::CLP:
    case messages::NO_CURRENCY:
        return QStringLiteral("$") + QString::fromStdString(amount.format(value));
    default:
        return QString::fromStdString(MessageUtils::enumName(currency)) + u' ' +
               QString::fromStdString(amount.format(value));
    }
}

QString TicketNumbers::formatearNumeroBestHit(const QString& text) {
    QString s = text;
    s.remove(u',');
    return s.isEmpty() ? QStringLiteral("0") : s;
}

QString TicketNumbers::shortestText(double value) {
    return QString::fromStdString(NumberGenerator::shortestText(value));
}
