/*
 * Converts amounts between text, doubles, scaled integers and the raw count of ten-thousandths,
 * and rounds and prints them. fromDouble goes through decimal text and parse; fromScaled, rounded
 * and toText share one integer division that rounds half to even, while parse applies the same
 * rule to the digits it has collected. A result that does not fit raises AmountOverflow, except in
 * parse, which returns nothing and leaves the reaction to its caller.
 */
#include "util/Amount.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The index is the exponent. 10^18 is the largest power of ten an int64 holds, so an index must
// stay within 0 to 18.
constexpr std::int64_t kPow10[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000LL,
                                   100000000000LL,
                                   1000000000000LL,
                                   10000000000000LL,
                                   100000000000000LL,
                                   1000000000000000LL,
                                   10000000000000000LL,
                                   100000000000000000LL,
                                   1000000000000000000LL};

// value / divisor rounded to nearest, an exact half to the even quotient (divisor > 0).
std::int64_t divRoundHalfEven(std::int64_t value, std::int64_t divisor) {
    // Division truncates towards zero and the remainder takes the sign of value, so the correction
    // below moves q away from zero. With divisor 10, -25 gives q -2 and r -5, an exact half on an
    // even quotient, and stays -2; -35 gives q -3 and becomes -4.
    std::int64_t q = value / divisor;
    const std::int64_t r = value % divisor;
    if (r == 0)
        return q;
    const auto twice = 2 * static_cast<unsigned long long>(r < 0 ? -r : r);
    const auto d = static_cast<unsigned long long>(divisor);
    if (twice > d || (twice == d && q % 2 != 0))
        q += value < 0 ? -1 : 1;
    return q;
}

QString rawText(std::int64_t raw) {
    return Amount::fromRaw(raw).toPlainString(4);
}

} // namespace

// The operands are printed with all four decimals, which needs no rounding and no range check, so
// building the message cannot overflow in turn.
void Amount::overflow(Op op, std::int64_t a, std::int64_t b) {
    QString expression;
    switch (op) {
    case Op::Add:
        expression = rawText(a) + QStringLiteral(" + ") + rawText(b);
        break;
    case Op::Subtract:
        expression = rawText(a) + QStringLiteral(" - ") + rawText(b);
        break;
    case Op::Negate:
        expression = QStringLiteral("-(") + rawText(a) + QLatin1Char(')');
        break;
    // Here a counts whole units, not ten-thousandths, so it must not go through rawText.
    case Op::Units:
        expression = QString::number(a);
        break;
    case Op::Scaled:
        expression = QStringLiteral("%1E%2").arg(a).arg(b);
        break;
    case Op::Round:
        expression = rawText(a) + QStringLiteral(" arredondado");
        break;
    }
    throw AmountOverflow(QStringLiteral("Valor fora do limite: %1 passa do maior valor que o programa soma, %2")
                             .arg(expression, rawText(std::numeric_limits<std::int64_t>::max())));
}

// Turns the decimal scale into a shift on the raw count: 1234 with scale -2 has shift 2 and
// becomes raw 123400, which is 12.34.
Amount Amount::fromScaled(std::int64_t value, int scale) {
    // value * 10^scale; we want value * 10^(scale+4)
    const int shift = scale + 4;
    if (shift >= 0) {
        // Zero fits at any scale, so it leaves before the shift test can report an overflow.
        if (value == 0)
            return Amount(0);
        // The shift test comes first because it keeps the index inside kPow10. Dividing the limits
        // finds an overflow before the multiplication, where signed overflow would be undefined
        // behaviour.
        if (shift > 18 || value > std::numeric_limits<std::int64_t>::max() / kPow10[shift] ||
            value < std::numeric_limits<std::int64_t>::min() / kPow10[shift])
            overflow(Op::Scaled, value, scale);
        return Amount(value * kPow10[shift]);
    }
    const int down = -shift;
    if (down > 18)
        return Amount(0);
    // 1234550 with scale -6 has down 2: 12345.5 is an exact half on an odd quotient, so the result
    // is raw 12346, or 1.2346.
    return Amount(divRoundHalfEven(value, kPow10[down]));
}

Amount Amount::fromDouble(double value) {
    if (!std::isfinite(value))
        return Amount();
    char buf[64];
    // Seventeen significant digits are enough to identify a double. Very large or small values
    // come out with an exponent, such as 1e+22, which parse accepts.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    const auto parsed = parse(QString::fromLatin1(buf), QLatin1Char('.'));
    if (!parsed) // the text of a finite double is a number: only its size can fail
        throw AmountOverflow(QStringLiteral("Valor fora do limite: %1 passa do maior valor que o programa soma, %2")
                                 .arg(QString::fromLatin1(buf), rawText(std::numeric_limits<std::int64_t>::max())));
    return *parsed;
}

std::optional<Amount> Amount::parse(QStringView text, QChar decimalSep) {
    qsizetype i = 0, n = text.size();
    while (i < n && text[i].unicode() <= 32)
        ++i;
    while (n > i && text[n - 1].unicode() <= 32)
        --n;
    if (i >= n)
        return std::nullopt;
    bool neg = false;
    if (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) {
        neg = text[i] == QLatin1Char('-');
        ++i;
    }
    // Collect significant digits as a decimal string with a decimal exponent.
    QByteArray digits; // without leading zeros
    int exp10 = 0;     // value = digits * 10^exp10
    bool anyDigit = false, seenSep = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            anyDigit = true;
            if (!(digits.isEmpty() && c == QLatin1Char('0')))
                digits.append(static_cast<char>(c.unicode()));
            // Leading zeros after the separator count here although digits drops them: 0.05 gives
            // digits 5 and exp10 -2.
            if (seenSep)
                --exp10;
        } else if (c == decimalSep && !seenSep) {
            seenSep = true;
        } else {
            // Unless an exponent starts here, the later test that the whole text was consumed
            // rejects it; a second separator ends up there too.
            break;
        }
    }
    // An empty digits cannot stand in for this test: 0 stores no digit yet is a number, while a
    // lone sign or separator is not.
    if (!anyDigit)
        return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool eneg = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            eneg = text[i] == QLatin1Char('-');
            ++i;
        }
        if (i >= n || !(text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')))
            return std::nullopt;
        long e = 0;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            e = e * 10 + (text[i].unicode() - '0');
            // The cap keeps e from overflowing on a long run of exponent digits.
            if (e > 100000)
                e = 100000;
        }
        exp10 += static_cast<int>(eneg ? -e : e);
    }
    if (i != n)
        return std::nullopt;
    if (digits.isEmpty())
        return Amount(0);
    // Target: digits * 10^(exp10+4), rounded half to even.
    int shift = exp10 + 4;
    // Integer part digits count after shift
    const int nd = static_cast<int>(digits.size());
    // 12.34565 has digits 1234565 and shift -1, so 6 digits are kept (123456) and the last 5
    // decides the rounding.
    const int intDigits = nd + shift; // number of digits left of the cut
    // The first digit is never zero, so twenty digits mean at least 10^19, beyond an int64.
    if (intDigits > 19)
        return std::nullopt;
    if (intDigits <= 0) {
        // below half a unit unless intDigits == 0 and first digit decides
        if (intDigits < 0)
            return Amount(0);
        // 0.xxxx of one unit: round half even on 0
        const char first = digits[0];
        // 0.00005 is an exact half and gives 0, while 0.000051 has a digit after the 5 and gives
        // raw 1.
        bool up = first > '5';
        if (first == '5') {
            bool rest = false;
            for (int j = 1; j < nd; ++j)
                if (digits[j] != '0') {
                    rest = true;
                    break;
                }
            up = rest; // exact half rounds to even 0
        }
        return Amount(up ? (neg ? -1 : 1) : 0);
    }
    unsigned long long v = 0;
    for (int j = 0; j < intDigits; ++j) {
        // Positions past the collected digits count as zeros: 12 has intDigits 6 and becomes
        // 120000.
        const int d = j < nd ? digits[j] - '0' : 0;
        if (v > (std::numeric_limits<unsigned long long>::max() - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    if (intDigits < nd) {
        const char first = digits[intDigits];
        bool up = first > '5';
        if (first == '5') {
            bool rest = false;
            for (int j = intDigits + 1; j < nd; ++j)
                if (digits[j] != '0') {
                    rest = true;
                    break;
                }
            // On an exact half, 12.34565 stays at 123456, while 12.34575 goes from the odd 123457
            // to 123458.
            up = rest || (v % 2 == 1);
        }
        if (up)
            ++v;
    }
    // The limit is tested on the magnitude after rounding, so negating sv below cannot overflow.
    if (v > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto sv = static_cast<std::int64_t>(v);
    return Amount(neg ? -sv : sv);
}

Amount Amount::rounded(int decimals) const {
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    // Two decimals give unit 100: raw 123450 becomes 12.34 and raw 123550 becomes 12.36.
    const std::int64_t unit = kPow10[4 - decimals];
    const std::int64_t q = divRoundHalfEven(m_v, unit);
    // Rounding away from zero can pass the limit: the largest amount rounded to 0 decimals no
    // longer fits once multiplied back.
    if (q > std::numeric_limits<std::int64_t>::max() / unit || q < std::numeric_limits<std::int64_t>::min() / unit)
        overflow(Op::Round, m_v);
    return Amount(q * unit);
}

QString Amount::toPlainString(int decimals) const {
    return toText(decimals, QLatin1Char('.'), QChar());
}

QString Amount::toText(int decimals, QChar decimalSep, QChar groupSep) const {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    const std::int64_t unit = kPow10[4 - decimals];
    const std::int64_t q = divRoundHalfEven(m_v, unit); // value in 10^-decimals
    // The sign comes from the rounded quotient, so -0.0040 with two decimals prints 0.00 and not
    // -0.00.
    const bool neg = q < 0;
    // Unsigned subtraction gives the magnitude even of the lowest int64, whose negation does not
    // fit in the signed type.
    unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(q) : static_cast<unsigned long long>(q);
    // Written from the last digit backwards: at most 19 digits, 6 group separators, the decimal
    // separator and the sign.
    char16_t buffer[32];
    char16_t* p = buffer + sizeof buffer / sizeof buffer[0];
    for (int i = 0; i < decimals; ++i, a /= 10)
        *--p = static_cast<char16_t>(u'0' + a % 10);
    if (decimals > 0)
        *--p = decimalSep.unicode();
    int written = 0;
    // Runs at least once, so a value below one still gets its 0 before the separator. Raw 12345678
    // with two decimals, "," and "." rounds to 123457 and prints 1.234,57.
    do {
        if (written > 0 && written % 3 == 0 && !groupSep.isNull())
            *--p = groupSep.unicode();
        *--p = static_cast<char16_t>(u'0' + a % 10);
        a /= 10;
        ++written;
    } while (a > 0);
    if (neg)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar*>(p), buffer + sizeof buffer / sizeof buffer[0] - p);
}
