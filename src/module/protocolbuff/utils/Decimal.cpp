#include "module/protocolbuff/utils/Decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace {

using Unscaled = Decimal::Unscaled;
__extension__ typedef unsigned __int128 UUnscaled;

// Entries run from 10^0 to 10^38, the largest power of ten a signed 128-bit integer holds; one
// more entry would overflow and stop the constant from compiling.
constexpr std::array<Unscaled, 39> makePowers() {
    std::array<Unscaled, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
constexpr auto kPowers = makePowers();

Unscaled checkedMul(Unscaled a, Unscaled b) {
    Unscaled r = 0;
    // Signed overflow is undefined behaviour in C++, so the builtin detects it instead of a check
    // on the result afterwards.
    if (__builtin_mul_overflow(a, b, &r))
        throw std::overflow_error("Decimal: out of range");
    return r;
}

Unscaled checkedAdd(Unscaled a, Unscaled b) {
    Unscaled r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("Decimal: out of range");
    return r;
}

// The limit matches the last index of kPowers, so pow10(scale_) cannot throw for a constructed
// Decimal.
void checkScale(int scale) {
    if (scale < 0 || scale > Decimal::kMaxScale)
        throw std::overflow_error("Decimal: scale out of range");
}

// |value| as unsigned, valid for the most negative value too.
UUnscaled magnitude(Unscaled v) { return v < 0 ? UUnscaled(0) - static_cast<UUnscaled>(v) : static_cast<UUnscaled>(v); }

}  // namespace

Decimal::Decimal(std::int64_t unscaled, int scale) : unscaled_(unscaled), scale_(scale) { checkScale(scale); }

Decimal Decimal::ofUnscaled(Unscaled unscaled, int scale) {
    checkScale(scale);
    Decimal d;
    d.unscaled_ = unscaled;
    d.scale_ = scale;
    return d;
}

Unscaled Decimal::pow10(int exponent) {
    if (exponent < 0 || exponent >= static_cast<int>(kPowers.size()))
        throw std::overflow_error("Decimal: power out of range");
    return kPowers[static_cast<std::size_t>(exponent)];
}

Unscaled Decimal::divideRounded(Unscaled num, Unscaled den, RoundingMode mode) {
    if (den == 0)
        throw std::domain_error("Decimal: division by zero");
    // Division truncates towards zero, so q is already the DOWN result and the modes only decide
    // whether to move one step away from zero.
    const Unscaled q = num / den;
    const Unscaled r = num % den;
    if (r == 0)
        return q;
    // Taken from the operands because q can lose the sign: -1/2 gives q = 0, yet UP must return
    // -1.
    const int sign = ((num < 0) != (den < 0)) ? -1 : 1;
    const UUnscaled ar = magnitude(r);
    const UUnscaled ad = magnitude(den);
    // For 25/10, q is 2, ar is 5 and other is 5, a tie: HALF_UP gives 3, HALF_DOWN and HALF_EVEN
    // give 2. For 35/10 HALF_EVEN gives 4, since q = 3 is odd.
    const UUnscaled other = ad - ar;  // distance to the next whole quotient
    bool away = false;
    switch (mode) {
    case RoundingMode::UP:
        away = true;
        break;
    case RoundingMode::DOWN:
        away = false;
        break;
    case RoundingMode::CEILING:
        away = sign > 0;
        break;
    case RoundingMode::FLOOR:
        away = sign < 0;
        break;
    case RoundingMode::HALF_UP:
        away = ar >= other;
        break;
    case RoundingMode::HALF_DOWN:
        away = ar > other;
        break;
    case RoundingMode::HALF_EVEN:
        // q % 2 is -1 for a negative odd q, so the test is against 0 and not 1.
        away = ar > other || (ar == other && (q % 2) != 0);
        break;
    }
    return away ? q + sign : q;
}

// Drops the sign, which toPlainString puts back; the digits are filled in from the end of the
// buffer, and 39 is the most a 128-bit magnitude needs.
std::string Decimal::toDigits(Unscaled value) {
    UUnscaled m = magnitude(value);
    if (m == 0)
        return "0";
    char buf[48];
    int i = sizeof(buf);
    while (m != 0) {
        buf[--i] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    }
    return std::string(buf + i, buf + sizeof(buf));
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    Unscaled unscaled = 0;
    int digits = 0;
    int scale = 0;
    bool seenPoint = false;
    // Leading zeros do not use up the digit limit, but those after the point still raise the
    // scale: "0.001" has one significant digit and scale 3.
    bool significant = false;
    int significantDigits = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        ++digits;
        if (seenPoint)
            ++scale;
        if (c != '0')
            significant = true;
        if (significant) {
            if (++significantDigits > 38)
                return std::nullopt;
        }
        // Cannot overflow: at most 38 significant digits keep the value below 10^38.
        unscaled = unscaled * 10 + (c - '0');
    }
    // Rejects the empty text, a lone sign and a lone point.
    if (digits == 0)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return std::nullopt;
        ++i;
        const char* first = text.data() + i;
        const char* last = text.data() + text.size();
        // from_chars refuses a leading "+", which to_chars writes in the text fromDouble passes
        // here, such as "1e+02".
        if (first < last && *first == '+')
            ++first;
        if (first == last)
            return std::nullopt;
        auto [ptr, ec] = std::from_chars(first, last, exponent);
        if (ec != std::errc() || ptr != last)
            return std::nullopt;
        if (exponent > 1000 || exponent < -1000)
            return std::nullopt;
    }
    // "1.5e3" arrives as 15 with scale 1 and exponent 3, so newScale is -2 and 15 is multiplied by
    // 100 to give 1500 at scale 0.
    long newScale = scale - exponent;
    try {
        if (newScale < 0) {
            unscaled = checkedMul(unscaled, pow10(static_cast<int>(-newScale)));
            newScale = 0;
            // The digit limit holds for exponent forms too, or 1e38 would write a plain
            // text ("1" and 38 zeros) that no longer reads back.
            if (unscaled >= pow10(kMaxScale))
                return std::nullopt;
        }
        if (newScale > kMaxScale)
            return std::nullopt;
        // The sign is applied last, so the limit check above sees a non-negative number; "-0"
        // becomes plain zero.
        return ofUnscaled(negative ? -unscaled : unscaled, static_cast<int>(newScale));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Decimal> Decimal::fromDouble(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    char buf[64];
    // Called without a precision, to_chars gives the shortest digits that round-trip, whatever the
    // locale: 0.1 becomes "1e-01", which parse reads as 1 with scale 1.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
    if (ec != std::errc())
        return std::nullopt;
    return parse(std::string_view(buf, static_cast<std::size_t>(ptr - buf)));
}

double Decimal::toDouble() const {
    // from_chars, not strtod: the program runs under the user's C locale, whose decimal
    // mark may be ",".
    const std::string text = toPlainString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string Decimal::unscaledDigits() const { return toDigits(unscaled_); }

std::string Decimal::toPlainString() const {
    std::string digits = toDigits(unscaled_);
    std::string out = unscaled_ < 0 ? "-" : "";
    if (scale_ == 0)
        return out + digits;
    const auto s = static_cast<std::size_t>(scale_);
    // Pads with zeros so that one digit stands before the point: -5 with scale 3 becomes "0005"
    // and then "-0.005".
    if (digits.size() <= s)
        digits.insert(0, s - digits.size() + 1, '0');
    out += digits.substr(0, digits.size() - s);
    out += '.';
    out += digits.substr(digits.size() - s);
    return out;
}

// Raising the scale is exact and ignores mode, but can overflow and throw; lowering it rounds, so
// 1.25 to scale 1 under HALF_EVEN is 125/10, giving 1.2.
Decimal Decimal::setScale(int newScale, RoundingMode mode) const {
    checkScale(newScale);
    if (newScale == scale_)
        return *this;
    if (newScale > scale_)
        return ofUnscaled(checkedMul(unscaled_, pow10(newScale - scale_)), newScale);
    return ofUnscaled(divideRounded(unscaled_, pow10(scale_ - newScale), mode), newScale);
}

Decimal Decimal::abs() const { return unscaled_ < 0 ? negate() : *this; }

// Uses the checked product because the most negative 128-bit value has no positive counterpart;
// abs and subtract throw in that case too.
Decimal Decimal::negate() const { return ofUnscaled(checkedMul(unscaled_, -1), scale_); }

// 1.5 + 0.25 becomes 150 + 25 at scale 2, giving 1.75. Aligning the scales can itself overflow and
// throw, before the sum is formed.
Decimal Decimal::add(const Decimal& other) const {
    const int s = std::max(scale_, other.scale_);
    const Unscaled a = checkedMul(unscaled_, pow10(s - scale_));
    const Unscaled b = checkedMul(other.unscaled_, pow10(s - other.scale_));
    return ofUnscaled(checkedAdd(a, b), s);
}

Decimal Decimal::subtract(const Decimal& other) const { return add(other.negate()); }

// Trailing zeros are not trimmed, so scales adding up to more than 38 throw even if the product
// would fit with fewer decimals.
Decimal Decimal::multiply(const Decimal& other) const {
    return ofUnscaled(checkedMul(unscaled_, other.unscaled_), scale_ + other.scale_);
}

Decimal Decimal::divideToIntegral(const Decimal& divisor, RoundingMode mode) const {
    if (divisor.unscaled_ == 0)
        throw std::domain_error("Decimal: division by zero");
    // a/10^sa / (b/10^sb) = (a * 10^sb) / (b * 10^sa)
    const Unscaled num = checkedMul(unscaled_, pow10(divisor.scale_));
    const Unscaled den = checkedMul(divisor.unscaled_, pow10(scale_));
    // 7.5 / 0.2 becomes 750/20, which is 37 with remainder 10, a tie: HALF_UP gives 38 and
    // HALF_DOWN 37. Rounding happens once, on the exact fraction.
    return ofUnscaled(divideRounded(num, den, mode), 0);
}

int Decimal::compareTo(const Decimal& other) const {
    const int sa = signum();
    const int sb = other.signum();
    if (sa != sb)
        return sa < sb ? -1 : 1;
    // Zeros are equal whatever their scales.
    if (sa == 0)
        return 0;
    // Same sign: whole parts first, then the fractions brought to a common scale (both
    // below 10^38, so nothing overflows).
    const Unscaled ia = unscaled_ / pow10(scale_);
    const Unscaled ib = other.unscaled_ / pow10(other.scale_);
    if (ia != ib)
        return ia < ib ? -1 : 1;
    const int s = std::max(scale_, other.scale_);
    // Remainders keep the sign of their value, so negatives order correctly without a special
    // case: for -1.5 and -1.25 the whole parts match and -50 < -25 returns -1.
    const Unscaled fa = (unscaled_ % pow10(scale_)) * pow10(s - scale_);
    const Unscaled fb = (other.unscaled_ % pow10(other.scale_)) * pow10(s - other.scale_);
    if (fa == fb)
        return 0;
    return fa < fb ? -1 : 1;
}
