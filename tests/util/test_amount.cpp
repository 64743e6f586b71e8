/*
 * Checks fixed-point amounts through their raw value, an integer counting ten-thousandths, so 1.0
 * is raw 10000. Text, database numerics and doubles go in, and raw values or plain text are
 * compared on the way out. Two rules run through the tests: a tie rounds to the even neighbour,
 * and a result outside 64 bits is refused, by an empty result when parsing and by AmountOverflow
 * in arithmetic and conversions.
 */
#include "util/Amount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

struct ParseCase {
    const char* text;
    char sep;
    bool ok;
    // Compared only when ok is true; refused texts carry 0 as a filler.
    long long raw;
};

} // namespace

// Ties are judged on the whole remainder: 0.00005 is 0.5 raw and goes to 0, 0.000051 is just above
// the tie and goes to 1, and 0.00015 is 1.5 raw and goes to 2. The largest text accepted is
// INT64_MAX raw; one ten-thousandth more is refused.
TEST(Amount, ParsesDecimalTextRoundingHalfToEven) {
    const ParseCase cases[] = {
        {"1.23456", '.', true, 12346},
        {"1.23455", '.', true, 12346}, // half -> even (…46)
        {"1.23445", '.', true, 12344}, // half -> even (…44)
        {"1.234451", '.', true, 12345},
        {"-1.23455", '.', true, -12346},
        {"10,50", ',', true, 105000},
        {"  7,25 ", ',', true, 72500},
        {"+3", '.', true, 30000},
        {"0.00005", '.', true, 0},
        {"0.000051", '.', true, 1},
        {"0.00015", '.', true, 2},
        {"1e3", '.', true, 10000000},
        {"1.5E-2", '.', true, 150},
        {"922337203685477.5807", '.', true, 9223372036854775807LL},
        {"922337203685477.5808", '.', false, 0},
        {"1.234,50", ',', false, 0}, // no thousands separator
        {"12a", '.', false, 0},
        {"", '.', false, 0},
        {"-", '.', false, 0},
        {".5", '.', true, 5000},
        {"5.", '.', true, 50000},
    };
    for (const auto& c : cases) {
        const auto a = Amount::parse(QString::fromLatin1(c.text), QLatin1Char(c.sep));
        // Fatal, because the next check dereferences the result.
        ASSERT_EQ(a.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a->raw(), c.raw) << c.text;
        }
    }
}

// A binary double cannot hold 0.10 exactly and would drift over 100000 additions; the raw sum is
// 100000 times 1000, exactly 10000 units.
TEST(Amount, SumsAreExact) {
    Amount sum;
    for (int i = 0; i < 100000; ++i)
        sum += *Amount::parse(u"0.10");
    EXPECT_EQ(sum, Amount::fromUnits(10000));
    EXPECT_EQ((*Amount::parse(u"10.00") - *Amount::parse(u"12.50")).toPlainString(2), QStringLiteral("-2.50"));
}

// 2.345 is 234.5 hundredths and goes to the even 234, 2.355 goes from 235.5 to 236, and negative
// amounts mirror this.
TEST(Amount, RoundsToTwoDecimalsHalfToEven) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"2.345", "2.34"},   {"2.355", "2.36"}, {"2.3451", "2.35"}, {"-2.345", "-2.34"},
                 {"-2.355", "-2.36"}, {"0.005", "0.00"}, {"0.015", "0.02"},  {"10.004", "10.00"}};
    for (const auto& c : cases)
        EXPECT_EQ(Amount::parse(QString::fromLatin1(c.in))->roundedTo2().toPlainString(2), QString::fromLatin1(c.out))
            << c.in;
}

// The second argument is a power of ten: 1250 with -2 is 12.50, raw 125000. Scales below -4 lose
// digits and round.
TEST(Amount, FromScaledReadsDatabaseNumericsExactly) {
    EXPECT_EQ(Amount::fromScaled(123456, -4).raw(), 123456);           // NUMERIC(15,4)
    EXPECT_EQ(Amount::fromScaled(-123456789012, -8).raw(), -12345679); // -1234.56789012 -> -1234.5679
    EXPECT_EQ(Amount::fromScaled(100005000, -8).raw(), 10000);         // 1.00005 -> half to even 1.0000
    EXPECT_EQ(Amount::fromScaled(100015000, -8).raw(), 10002);         // 1.00015 -> 1.0002
    EXPECT_EQ(Amount::fromScaled(42, 0).raw(), 420000);
    EXPECT_EQ(Amount::fromScaled(1250, -2).raw(), 125000);
}

TEST(Amount, PlainTextHasFixedDecimals) {
    EXPECT_EQ(Amount::fromRaw(-5).toPlainString(4), QStringLiteral("-0.0005"));
    // An amount that rounds to zero is shown without its minus sign.
    EXPECT_EQ(Amount::fromRaw(-5).toPlainString(2), QStringLiteral("0.00"));
    EXPECT_EQ(Amount::fromUnits(1234).toPlainString(0), QStringLiteral("1234"));
    EXPECT_EQ(Amount::fromDouble(0.1).raw(), 1000);
}

TEST(Amount, ArithmeticOutOfRangeThrowsInsteadOfWrapping) {
    const Amount max = Amount::fromRaw(INT64_MAX), min = Amount::fromRaw(INT64_MIN);
    const Amount cent = Amount::fromRaw(100);
    const struct {
        const char* name;
        std::function<Amount()> op;
    } outOfRange[] = {
        {"max + cent", [&] { return max + cent; }},
        {"min + -cent", [&] { return min + (-cent); }},
        {"min - cent", [&] { return min - cent; }},
        {"max - -cent", [&] { return max - (-cent); }},
        {"-min", [&] { return -min; }},
        {"+= past max",
         [&] {
             Amount a = max;
             a += cent;
             return a;
         }},
        {"-= past min",
         [&] {
             Amount a = min;
             a -= cent;
             return a;
         }},
        {"101 documents of 9 999 999 999 999,99",
         [] {
             Amount sum;
             // One document is about 1e17 raw, so 92 of them still fit below 9.22e18 and the 93rd
             // addition throws.
             for (int i = 0; i < 101; ++i)
                 sum += *Amount::parse(u"9999999999999.99");
             return sum;
         }},
        {"units", [] { return Amount::fromUnits(INT64_MAX / 1000); }},
        {"scaled value", [] { return Amount::fromScaled(INT64_MAX / 100 + 1, -2); }},
        {"scaled past the decimals", [] { return Amount::fromScaled(1, 16); }},
        {"double", [] { return Amount::fromDouble(1e20); }},
        {"rounding up past max", [&] { return max.rounded(0); }},
    };
    // Factors count as well as sums: 1 with scale 16 needs 1e20 raw. Rounding max to whole units
    // would need 922337203685478, just past the limit.
    for (const auto& c : outOfRange) {
        try {
            const Amount wrapped = c.op();
            ADD_FAILURE() << c.name << " gave " << wrapped.toPlainString().toStdString();
        } catch (const AmountOverflow& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Valor fora do limite: "))) << c.name;
        }
    }
    // The edges themselves are in range.
    EXPECT_EQ((max - cent + cent).raw(), INT64_MAX);
    EXPECT_EQ((min + cent - cent).raw(), INT64_MIN);
    // The negative range reaches one further than the positive one, so -max fits while -min does
    // not.
    EXPECT_EQ((-max).raw(), -INT64_MAX);
    // Zero fits at any scale, since no power of ten makes it larger.
    EXPECT_EQ(Amount::fromScaled(0, 30).raw(), 0);
    EXPECT_EQ(Amount::fromUnits(INT64_MAX / 10000).raw(), INT64_MAX / 10000 * 10000);
}
