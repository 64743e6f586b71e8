#pragma once

#include "util/Error.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

// Raised when an amount's arithmetic leaves the range of the type (about ±922 trillion): the
// operation stops instead of going on with a wrapped value.
class AmountOverflow : public VexiloError {
public:
    using VexiloError::VexiloError;
};

// A fixed-point decimal with four decimal places, held as a count of ten-thousandths.
// Every money value and running count of the reconciliation uses it, so sums are exact. Every
// operation whose result would not fit throws AmountOverflow.
class Amount {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Amount() = default;

    static constexpr Amount fromRaw(std::int64_t tenThousandths) { return Amount(tenThousandths); }
    static constexpr Amount fromUnits(std::int64_t units) {
        if (units > kMaxRaw / Scale || units < kMinRaw / Scale)
            overflow(Op::Units, units);
        return Amount(units * Scale);
    }
    // A value given as an integer with a decimal scale (value * 10^scale), as a database column
    // delivers it. Extra decimals are rounded to four, an exact half to the even digit.
    static Amount fromScaled(std::int64_t value, int scale);
    // A double rounded to four decimals (half to even on the decimal text of the double); zero for
    // a value that is not finite.
    static Amount fromDouble(double value);

    // Parses a plain decimal text: optional blanks, optional sign, digits, at most one decimal
    // separator `decimalSep`, optional exponent (e/E with optional sign and digits), optional
    // blanks. No thousands separator. Rounded to four decimals, an exact half to the even digit.
    // Returns nothing when the text is not such a number or is out of range.
    static std::optional<Amount> parse(QStringView text, QChar decimalSep = QLatin1Char('.'));

    constexpr std::int64_t raw() const { return m_v; }
    double toDouble() const { return static_cast<double>(m_v) / Scale; }
    constexpr bool isZero() const { return m_v == 0; }

    // Rounded to `decimals` (0..4) places, an exact half to the even digit.
    Amount rounded(int decimals) const;
    Amount roundedTo2() const { return rounded(2); }

    // Plain text with "." and exactly `decimals` (0..4) digits after it, rounded half to even;
    // a leading "-" for negative values; no thousands separator.
    QString toPlainString(int decimals = 4) const;
    // The same with `decimalSep` for the "." and, unless it is null, `groupSep` between each group
    // of three digits of the whole part.
    QString toText(int decimals, QChar decimalSep, QChar groupSep) const;

    constexpr Amount operator-() const {
        if (m_v == kMinRaw)
            overflow(Op::Negate, m_v);
        return Amount(-m_v);
    }
    constexpr Amount operator+(Amount o) const {
        if (o.m_v > 0 ? m_v > kMaxRaw - o.m_v : m_v < kMinRaw - o.m_v)
            overflow(Op::Add, m_v, o.m_v);
        return Amount(m_v + o.m_v);
    }
    constexpr Amount operator-(Amount o) const {
        if (o.m_v < 0 ? m_v > kMaxRaw + o.m_v : m_v < kMinRaw + o.m_v)
            overflow(Op::Subtract, m_v, o.m_v);
        return Amount(m_v - o.m_v);
    }
    constexpr Amount& operator+=(Amount o) { return *this = *this + o; }
    constexpr Amount& operator-=(Amount o) { return *this = *this - o; }
    constexpr auto operator<=>(const Amount&) const = default;

private:
    static constexpr std::int64_t kMaxRaw = INT64_MAX;
    static constexpr std::int64_t kMinRaw = INT64_MIN;

    constexpr explicit Amount(std::int64_t v) : m_v(v) {}
    enum class Op { Add, Subtract, Negate, Units, Scaled, Round };
    // Throws AmountOverflow naming the operation and its operands (raw values; for Units the
    // number of units, for Scaled the value and its scale).
    [[noreturn]] static void overflow(Op op, std::int64_t a, std::int64_t b = 0);
    std::int64_t m_v = 0;
};
