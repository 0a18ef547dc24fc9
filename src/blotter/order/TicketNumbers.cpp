#include "blotter/order/TicketNumbers.h"

#include "blotter/order/OrderBuilder.h"
#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/Decimal.h"
#include "module/protocolbuff/utils/LogConfig.h"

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

QString TicketNumbers::typedNumber(const QString& text) {
    QString s = text;
    s.remove(u',');
    qsizetype i = 0;
    QString sign;
    if (i < s.size() && s[i] == u'-')
        sign = s[i++];
    QString whole;
    while (i < s.size() && isDigit(s[i]))
        whole += s[i++];
    QString fraction;
    const bool point = i < s.size() && s[i] == u'.';
    if (point) {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            fraction += s[i++];
    }
    if (i < s.size() && s[i] == u'E' && (whole.size() + fraction.size()) > 0)
        return formatearNumero(s);
    if (s.isEmpty())
        return QStringLiteral("0");
    // Nothing read yet ("-", ".", a letter): shown as typed, as formatearNumero would.
    if (whole.isEmpty() && fraction.isEmpty())
        return s;
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u',');
    return sign + whole + (point ? QStringLiteral(".") + fraction : QString());
}

QString TicketNumbers::formatearNumeroBestHit(const QString& text) {
    QString s = text;
    s.remove(u',');
    return s.isEmpty() ? QStringLiteral("0") : s;
}

std::optional<QString> TicketNumbers::amountText(const QString& quantity, const QString& price) {
    QString q = quantity;
    QString p = price;
    q.remove(u',');
    p.remove(u',');
    if (q.isEmpty() || p.isEmpty())
        return std::nullopt;
    const auto qv = OrderBuilder::readNumber(q);
    const auto pv = OrderBuilder::readNumber(p);
    if (!qv || !pv) {
        BLOG_ERROR(log(), "Monto: cantidad '{}' o precio '{}' no numérico", q.toStdString(), p.toStdString());
        return std::nullopt;
    }
    // The house amount format: "." between thousands, "," before the four decimals.
    static const DecimalFormat amount("#,##0.0000");
    return QStringLiteral("$") + QString::fromStdString(amount.format(*qv * *pv));
}

std::optional<double> TicketNumbers::amountValue(const QString& quantity, const QString& price) {
    QString q = quantity;
    QString p = price;
    q.remove(u',');
    p.remove(u',');
    const auto qv = OrderBuilder::readNumber(q);
    const auto pv = OrderBuilder::readNumber(p);
    if (q.isEmpty() || p.isEmpty() || !qv || !pv)
        return std::nullopt;
    return *qv * *pv;
}

QString TicketNumbers::shortestText(double value) {
    return QString::fromStdString(NumberGenerator::shortestText(value));
}
