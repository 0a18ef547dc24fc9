#include "module/protocolbuff/generator/DecimalFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

__extension__ typedef unsigned __int128 U128;

std::string unsignedDigits(U128 v) {
    if (v == 0)
        return "0";
    char buf[48];
    int i = sizeof(buf);
    while (v != 0) {
        buf[--i] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    return std::string(buf + i, buf + sizeof(buf));
}

int bitLength(std::uint64_t v) { return v == 0 ? 0 : 64 - std::countl_zero(v); }

// Whether a magnitude with a non-zero remainder moves to the next whole number. `cmp` tells
// how the remainder lies against one half (-1 below, 0 exactly, 1 above).
bool roundsAway(U128 quotient, int cmp, bool negative, RoundingMode mode) {
    switch (mode) {
    case RoundingMode::UP:
        return true;
    case RoundingMode::DOWN:
        return false;
    case RoundingMode::CEILING:
        return !negative;
    case RoundingMode::FLOOR:
        return negative;
    case RoundingMode::HALF_UP:
        return cmp >= 0;
    case RoundingMode::HALF_DOWN:
        return cmp > 0;
    case RoundingMode::HALF_EVEN:
        return cmp > 0 || (cmp == 0 && (quotient & 1) != 0);
    }
    return false;
}

// round(|x| * 10^fractionDigits) as integer text, decided on the exact binary value of x.
std::string roundedDigits(double x, int fractionDigits, RoundingMode mode) {
    const bool negative = std::signbit(x);
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int exponentBits = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (exponentBits != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = exponentBits - 1075;
    }
    if (mantissa == 0)
        return "0";
    const auto scaleFactor = static_cast<U128>(Decimal::pow10(fractionDigits));  // < 2^67
    if (exponent >= 0) {
        // A whole number: no rounding needed.
        if (bitLength(mantissa) + exponent + 67 <= 127) {
            return unsignedDigits((static_cast<U128>(mantissa) << exponent) * scaleFactor);
        }
        char buf[400];
        std::snprintf(buf, sizeof(buf), "%.0f", std::fabs(x));  // exact for whole doubles
        return std::string(buf) + std::string(static_cast<std::size_t>(fractionDigits), '0');
    }
    const int shift = -exponent;
    const U128 product = static_cast<U128>(mantissa) * scaleFactor;  // < 2^120
    U128 quotient = 0;
    int cmp = -1;
    if (shift < 127) {
        quotient = product >> shift;
        const U128 remainder = product & ((U128{1} << shift) - 1);
        if (remainder == 0)
            return unsignedDigits(quotient);
        const U128 other = (U128{1} << shift) - remainder;
        cmp = remainder < other ? -1 : (remainder == other ? 0 : 1);
    }
    if (roundsAway(quotient, cmp, negative, mode))
        ++quotient;
    return unsignedDigits(quotient);
}

}  // namespace

DecimalFormat::DecimalFormat(std::string_view pattern, DecimalFormatSymbols symbols) : symbols_(std::move(symbols)) {
    applyPattern(pattern);
}

void DecimalFormat::applyPattern(std::string_view pattern) {
    int minInt = 0;
    int integerDigits = 0;
    int minFrac = 0;
    int maxFrac = 0;
    int sinceGrouping = -1;  // digits after the last ',' (-1: none seen)
    bool inFraction = false;
    bool seenZero = false;
    bool seenOptionalFraction = false;
    for (char c : pattern) {
        if (!inFraction) {
            if (c == '#') {
                if (seenZero)
                    throw std::invalid_argument("DecimalFormat: '#' after '0' in pattern");
                ++integerDigits;
            } else if (c == '0') {
                seenZero = true;
                ++integerDigits;
                ++minInt;
            } else if (c == ',') {
                if (sinceGrouping == 0)
                    throw std::invalid_argument("DecimalFormat: empty group in pattern");
                sinceGrouping = 0;
                continue;
            } else if (c == '.') {
                inFraction = true;
                continue;
            } else {
                throw std::invalid_argument("DecimalFormat: unsupported pattern character");
            }
            if (sinceGrouping >= 0)
                ++sinceGrouping;
        } else {
            if (c == '0') {
                if (seenOptionalFraction)
                    throw std::invalid_argument("DecimalFormat: '0' after '#' in pattern");
                ++minFrac;
                ++maxFrac;
            } else if (c == '#') {
                seenOptionalFraction = true;
                ++maxFrac;
            } else {
                throw std::invalid_argument("DecimalFormat: unsupported pattern character");
            }
        }
    }
    if (integerDigits + maxFrac == 0)
        throw std::invalid_argument("DecimalFormat: pattern without digits");
    if (sinceGrouping == 0)
        throw std::invalid_argument("DecimalFormat: pattern ends with a grouping separator");
    if (maxFrac > kMaxFractionDigits)
        throw std::invalid_argument("DecimalFormat: too many fraction digits");
    minInt_ = minInt;
    minFrac_ = minFrac;
    maxFrac_ = maxFrac;
    groupingUsed_ = sinceGrouping > 0;
    groupingSize_ = sinceGrouping > 0 ? sinceGrouping : 3;
}

std::string DecimalFormat::toPattern() const {
    std::string integer;
    const int length = std::max({minInt_, groupingUsed_ ? groupingSize_ + 1 : 1, 1});
    for (int i = 0; i < length; ++i) {
        const int fromRight = length - i;  // 1-based position from the right
        integer += fromRight <= minInt_ ? '0' : '#';
        if (groupingUsed_ && fromRight > 1 && (fromRight - 1) % groupingSize_ == 0)
            integer += ',';
    }
    std::string out = integer;
    if (maxFrac_ > 0) {
        out += '.';
        out += std::string(static_cast<std::size_t>(minFrac_), '0');
        out += std::string(static_cast<std::size_t>(maxFrac_ - minFrac_), '#');
    }
    return out;
}

void DecimalFormat::setMinimumIntegerDigits(int digits) { minInt_ = std::clamp(digits, 0, 309); }

void DecimalFormat::setMinimumFractionDigits(int digits) {
    minFrac_ = std::clamp(digits, 0, kMaxFractionDigits);
    maxFrac_ = std::max(maxFrac_, minFrac_);
}

void DecimalFormat::setMaximumFractionDigits(int digits) {
    maxFrac_ = std::clamp(digits, 0, kMaxFractionDigits);
    minFrac_ = std::min(minFrac_, maxFrac_);
}

std::string DecimalFormat::render(bool negative, const std::string& roundedMagnitude) const {
    std::string digits = roundedMagnitude;
    const auto fracLen = static_cast<std::size_t>(maxFrac_);
    if (digits.size() <= fracLen)
        digits.insert(0, fracLen + 1 - digits.size(), '0');
    std::string integer = digits.substr(0, digits.size() - fracLen);
    std::string fraction = digits.substr(digits.size() - fracLen);

    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    const auto firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
    if (static_cast<int>(integer.size()) < minInt_)
        integer.insert(0, static_cast<std::size_t>(minInt_) - integer.size(), '0');
    while (static_cast<int>(fraction.size()) > minFrac_ && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    std::string out;
    if (negative && !zero)
        out += symbols_.minusSign;
    if (integer.empty() && fraction.empty()) {
        out += '0';
        return out;
    }
    const std::size_t n = integer.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += integer[i];
        const std::size_t left = n - 1 - i;
        if (groupingUsed_ && groupingSize_ > 0 && left > 0 && left % static_cast<std::size_t>(groupingSize_) == 0) {
            out += symbols_.groupingSeparator;
        }
    }
    if (!fraction.empty()) {
        out += symbols_.decimalSeparator;
        out += fraction;
    }
    return out;
}

std::string DecimalFormat::format(double value) const {
    if (std::isnan(value))
        return symbols_.nan;
    if (std::isinf(value))
        return (value < 0 ? symbols_.minusSign : std::string()) + symbols_.infinity;
    return render(std::signbit(value), roundedDigits(value, maxFrac_, roundingMode_));
}

std::string DecimalFormat::format(const Decimal& value) const {
    if (value.scale() > maxFrac_) {
        const Decimal rounded = value.setScale(maxFrac_, roundingMode_);
        return render(rounded.signum() < 0, rounded.unscaledDigits());
    }
    std::string digits = value.unscaledDigits();
    if (digits != "0")
        digits.append(static_cast<std::size_t>(maxFrac_ - value.scale()), '0');
    return render(value.signum() < 0, digits);
}

std::optional<Decimal> DecimalFormat::parse(std::string_view text) const {
    std::string plain;
    auto startsWith = [&](const std::string& s) { return !s.empty() && text.substr(0, s.size()) == s; };
    if (startsWith(symbols_.minusSign)) {
        plain += '-';
        text.remove_prefix(symbols_.minusSign.size());
    }
    bool seenDecimal = false;
    bool seenDigit = false;
    while (!text.empty()) {
        if (text.front() >= '0' && text.front() <= '9') {
            plain += text.front();
            text.remove_prefix(1);
            seenDigit = true;
        } else if (!seenDecimal && startsWith(symbols_.decimalSeparator)) {
            plain += '.';
            text.remove_prefix(symbols_.decimalSeparator.size());
            seenDecimal = true;
        } else if (!seenDecimal && seenDigit && startsWith(symbols_.groupingSeparator)) {
            text.remove_prefix(symbols_.groupingSeparator.size());
        } else {
            return std::nullopt;
        }
    }
    return Decimal::parse(plain);
}
