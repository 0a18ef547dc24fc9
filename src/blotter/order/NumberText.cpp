/*
 * Reads a number written by the user by trying the text twice: with dots as group marks and a
 * comma for decimals, then the other way round. When only one attempt succeeds, or both agree,
 * that value is taken. When they differ, a typed field takes the house reading and other text is
 * refused with a message showing both. The sign is removed before the attempts and put back on the
 * value.
 */
#include "blotter/order/NumberText.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace {

// True for an empty text, so callers check for emptiness where it matters. Digits of other scripts
// are refused.
bool allDigits(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// OutOfRange means the marks were in order but Decimal::parse gave no value.
enum class Shape { None, OutOfRange, Read };
struct Attempt {
    Shape shape = Shape::None;
    Decimal value;
};

// An unsigned text read with one pair of marks.
Attempt readWith(const QString& body, QChar group, QChar decimal) {
    if (body.count(decimal) > 1)
        return {};
    const qsizetype at = body.indexOf(decimal);
    const QString whole = at < 0 ? body : body.left(at);
    const QString fraction = at < 0 ? QString() : body.mid(at + 1);
    if (at >= 0 && (fraction.isEmpty() || !allDigits(fraction)))
        return {};
    QString digits;
    if (whole.contains(group)) {
        const QStringList groups = whole.split(group);
        const QString& lead = groups.front();
        // A grouped number cannot start with 0, so "0.123" has a single reading, the fraction.
        if (lead.isEmpty() || lead.size() > 3 || lead.front() == u'0' || !allDigits(lead))
            return {};
        for (qsizetype k = 1; k < groups.size(); ++k)
            if (groups[k].size() != 3 || !allDigits(groups[k]))
                return {};
        digits = groups.join(QString());
    } else {
        // A missing whole part is accepted only before a decimal mark: ",5" becomes 0.5 in the
        // house reading.
        if (!allDigits(whole) || (whole.isEmpty() && at < 0))
            return {};
        digits = whole.isEmpty() ? QStringLiteral("0") : whole;
    }
    const QString plain = fraction.isEmpty() ? digits : QString(digits + QLatin1Char('.') + fraction);
    const auto value = Decimal::parse(plain.toStdString());
    if (!value)
        return {Shape::OutOfRange, {}};
    return {Shape::Read, *value};
}

// What the user wrote, as told back: long pastes cut short.
QString echoed(const QString& text) {
    constexpr qsizetype kLongest = 40;
    const QString shown = text.size() > kLongest ? text.left(kLongest) + QChar(0x2026) : text;
    return QChar(0x00AB) + shown + QChar(0x00BB);
}

// A reading that cannot be taken for the other one: the whole number without groups, a
// fraction in the house notation with any number of decimals but three.
QString unmistakable(const Decimal& value) {
    // Three digits after a mark could pass for a group, so 1.234 is shown as "1,2340" and 1.500 as
    // "1,50". Only zeros are dropped or added, so the value does not change.
    if (value.scale() == 0)
        return QString::fromStdString(value.toPlainString());
    Decimal shown = value;
    while (shown.scale() > 0 && shown.unscaled() % 10 == 0)
        shown = shown.setScale(shown.scale() - 1, RoundingMode::DOWN);
    int scale = std::max(2, shown.scale());
    if (scale == 3)
        scale = 4;
    QString text = QString::fromStdString(shown.setScale(scale, RoundingMode::DOWN).toPlainString());
    return text.replace(u'.', u',');
}

}  // namespace

NumberText::Reading NumberText::read(const QString& text, const QString& field, Convention convention,
                                     bool allowNegative) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, QStringLiteral("El campo %1 está vacío.").arg(field)};
    const bool negative = trimmed.front() == u'-';
    if (negative && !allowNegative)
        return {std::nullopt,
                QString::fromUtf8("El campo %1 no admite números negativos: %2.").arg(field, echoed(trimmed))};
    QString body = negative ? trimmed.mid(1) : trimmed;
    // What typing leaves on the way to the decimals ("12,") is the whole number typed so far.
    const bool typing = convention == Convention::House;
    // Only one trailing comma is forgiven: "12," reads as 12, but "1,234," is left whole and
    // refused.
    if (typing && body.size() > 1 && body.back() == u',' && body.count(u',') == 1)
        body.chop(1);

    const Attempt house = readWith(body, u'.', u',');
    const Attempt paste = readWith(body, u',', u'.');
    const auto signedValue = [negative](const Decimal& d) { return negative ? d.negate() : d; };
    // Both readings succeed and differ only for a single mark followed by exactly three digits:
    // "1.234" is 1234 in the house form and 1.234 in the other. One of the two is therefore a
    // whole number, which the advice below relies on.
    if (house.shape == Shape::Read && paste.shape == Shape::Read && house.value != paste.value) {
        // A typed field's own form is the one the terminal writes in it.
        if (typing)
            return {signedValue(house.value), QString()};
        const Decimal own = signedValue(paste.value);
        const Decimal other = signedValue(house.value);
        const Decimal& whole = own.scale() == 0 ? own : other;
        const Decimal& fraction = own.scale() == 0 ? other : own;
        // This form of arg fills all places in one pass, so a "%2" inside the user's text is not
        // replaced.
        return {std::nullopt,
                QString::fromUtf8("%1 en %2 puede leerse como %3 o como %4: escríbalo sin separador de miles (%5) "
                                  "o con decimales (%6).")
                    .arg(echoed(trimmed), field, unmistakable(own), unmistakable(other), unmistakable(whole),
                         unmistakable(fraction))};
    }
    // A typed field also accepts the other form when the house one fails: "12.5" has no valid
    // group and reads as 12.5.
    for (const Attempt* a : {&house, &paste})
        if (a->shape == Shape::Read)
            return {signedValue(a->value), QString()};
    // Reached only when neither attempt gave a value, so an overflow in one does not hide a good
    // reading in the other.
    if (house.shape == Shape::OutOfRange || paste.shape == Shape::OutOfRange)
        return {std::nullopt, QString::fromUtf8("El campo %1 está fuera de rango: %2.").arg(field, echoed(trimmed))};
    return {std::nullopt, QString::fromUtf8("El campo %1 no es un número: %2.").arg(field, echoed(trimmed))};
}

// The message is dropped, so empty, malformed and out-of-range text all come back as none; the
// empty field name is never shown.
std::optional<Decimal> NumberText::typed(const QString& text) {
    return read(text, QString(), Convention::House, true).value;
}
