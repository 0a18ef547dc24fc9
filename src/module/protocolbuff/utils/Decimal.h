#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a value is brought to fewer digits.
enum class RoundingMode {
    UP,         // away from zero
    DOWN,       // towards zero
    CEILING,    // towards +infinity
    FLOOR,      // towards -infinity
    HALF_UP,    // nearest; a tie goes away from zero
    HALF_DOWN,  // nearest; a tie goes towards zero
    HALF_EVEN,  // nearest; a tie goes to the even neighbour
};

// Exact decimal number with a scale: value = unscaled * 10^-scale, 0 <= scale <= kMaxScale.
// Two decimals of equal value may differ in scale (0.01 and 0.010): the comparison operators
// compare values, sameRepresentation compares both. The scale carries through arithmetic
// (sum: the larger scale; product: the sum of scales) and so into the plain text.
//
// An immutable value type; safe to share between threads. Arithmetic that leaves the
// 128-bit range throws std::overflow_error (prices and quantities never come near it).
class Decimal {
public:
    __extension__ typedef __int128 Unscaled;
    static constexpr int kMaxScale = 38;

    Decimal() = default;
    Decimal(std::int64_t unscaled, int scale);
    static Decimal ofUnscaled(Unscaled unscaled, int scale);

    // Plain or exponent text: "-12.340", "+1", ".5", "1.", "1E-5", "1.5e3". A negative
    // resulting scale is brought to 0 (1.5e3 is 1500). No value for anything else, white
    // space included, or out of range.
    static std::optional<Decimal> parse(std::string_view text);
    // The shortest decimal that reads back as the same double (0.1 is 0.1, not its binary
    // expansion). No value for NaN, infinities and doubles out of range (more than kMaxScale
    // decimals, as 5e-324 needs, or beyond 128 bits, as 1e300).
    static std::optional<Decimal> fromDouble(double value);

    Unscaled unscaled() const { return unscaled_; }
    int scale() const { return scale_; }
    int signum() const { return unscaled_ > 0 ? 1 : (unscaled_ < 0 ? -1 : 0); }
    bool isZero() const { return unscaled_ == 0; }

    double toDouble() const;
    // Digits without exponent, all scale digits shown: 0.010, -3.200, 1500.
    std::string toPlainString() const;
    // The digits of |unscaled| ("0" for zero).
    std::string unscaledDigits() const;

    Decimal setScale(int newScale, RoundingMode mode) const;
    Decimal abs() const;
    Decimal negate() const;
    Decimal add(const Decimal& other) const;
    Decimal subtract(const Decimal& other) const;
    Decimal multiply(const Decimal& other) const;
    // The exact quotient rounded to a whole number (scale 0). Throws std::domain_error on
    // a zero divisor.
    Decimal divideToIntegral(const Decimal& divisor, RoundingMode mode) const;

    int compareTo(const Decimal& other) const;
    bool sameRepresentation(const Decimal& other) const {
        return unscaled_ == other.unscaled_ && scale_ == other.scale_;
    }

    friend Decimal operator+(const Decimal& a, const Decimal& b) { return a.add(b); }
    friend Decimal operator-(const Decimal& a, const Decimal& b) { return a.subtract(b); }
    friend Decimal operator*(const Decimal& a, const Decimal& b) { return a.multiply(b); }
    friend Decimal operator-(const Decimal& a) { return a.negate(); }
    friend bool operator==(const Decimal& a, const Decimal& b) { return a.compareTo(b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) { return a.compareTo(b) <=> 0; }

    // Quotient num/den rounded with mode (den != 0). Shared with the number formatter.
    static Unscaled divideRounded(Unscaled num, Unscaled den, RoundingMode mode);
    static Unscaled pow10(int exponent);
    static std::string toDigits(Unscaled magnitude);

private:
    Unscaled unscaled_ = 0;
    int scale_ = 0;
};
