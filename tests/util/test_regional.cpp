/*
 * Checks how amounts and dates become text and are read back under the settings that regional::set
 * installs as shared state. The fixture puts the Brazilian settings in place before each test, and
 * the last test installs its own to show that formatting and parsing both follow them. Expected
 * amounts go through A, which takes a decimal point whatever separator is in force.
 */
#include "util/Regional.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class RegionalTest : public ::testing::Test {
protected:
    // Runs before each test, so the settings the last test leaves behind do not reach another one,
    // whatever the order.
    void SetUp() override { regional::set(RegionalSettings::brazilianPortuguese()); }
};

// Takes only literals that Amount::parse accepts: the result is dereferenced unchecked.
Amount A(const char* t) {
    return *Amount::parse(QString::fromLatin1(t));
}

} // namespace

TEST_F(RegionalTest, FormatsTheProgramsMasks) {
    EXPECT_EQ(regional::formatPlain2(A("1234.5")), QStringLiteral("1234,50"));
    EXPECT_EQ(regional::formatThousands2(A("1234.5")), QStringLiteral("1.234,50"));
    EXPECT_EQ(regional::formatThousands2(A("1234567.891")), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(regional::formatThousands2(A("-1234.5")), QStringLiteral("-1.234,50"));
    EXPECT_EQ(regional::formatThousands2(A("999.99")), QStringLiteral("999,99"));
    EXPECT_EQ(regional::formatThousands2(A("1000000")), QStringLiteral("1.000.000,00"));
    // 100.995 is halfway between 100.99 and 101.00; the even last digit wins and the carry reaches
    // the whole part.
    EXPECT_EQ(regional::formatThousands2(A("-100.995")), QStringLiteral("-101,00"));
    // The raw value counts ten-thousandths, so the minimum is -922337203685477.5808. Its positive
    // counterpart does not fit in 64 bits, which a formatter that simply negates would trip over.
    EXPECT_EQ(regional::formatThousands2(Amount::fromRaw(std::numeric_limits<std::int64_t>::min())),
              QStringLiteral("-922.337.203.685.477,58"));
    EXPECT_EQ(regional::formatCount(Amount::fromRaw(std::numeric_limits<std::int64_t>::max())),
              QStringLiteral("922337203685478"));
    EXPECT_EQ(regional::formatPlain2(Amount()), QStringLiteral("0,00"));
    EXPECT_EQ(regional::formatPlain2(A("-2.5")), QStringLiteral("-2,50"));
    // Rounds to zero, and the minus sign must go with it.
    EXPECT_EQ(regional::formatPlain2(A("-0.004")), QStringLiteral("0,00"));
    EXPECT_EQ(regional::formatPlain2(A("10.005")), QStringLiteral("10,00")); // half to even
    EXPECT_EQ(regional::formatCount(A("42")), QStringLiteral("42"));
    EXPECT_EQ(regional::formatCount(A("-3")), QStringLiteral("-3"));
}

TEST_F(RegionalTest, ParsesAmountsWithTheDecimalCommaOnly) {
    EXPECT_EQ(regional::parseAmount(QStringLiteral("1234,50")), A("1234.5"));
    EXPECT_EQ(regional::parseAmount(QStringLiteral("  -2,50 ")), A("-2.5"));
    // Grouping dots are refused, so the output of formatThousands2 is not valid input from 1.000
    // upwards.
    EXPECT_FALSE(regional::parseAmount(QStringLiteral("1.234,50")).has_value());
    EXPECT_FALSE(regional::parseAmount(QStringLiteral("1234.50")).has_value());
    EXPECT_FALSE(regional::parseAmount(QString()).has_value());
}

TEST_F(RegionalTest, ShortDatesAreDayMonthYear) {
    EXPECT_EQ(regional::formatDate(QDate(2026, 3, 1)), QStringLiteral("01/03/2026"));
    EXPECT_EQ(regional::formatDate(TDateTime(0)), QStringLiteral("30/12/1899"));
    EXPECT_EQ(regional::parseDate(QStringLiteral("01/03/2026")), QDate(2026, 3, 1));
    // Day and month may lack the leading zero when read, though formatDate writes it.
    EXPECT_EQ(regional::parseDate(QStringLiteral("1/3/2026")), QDate(2026, 3, 1));
    EXPECT_FALSE(regional::parseDate(QStringLiteral("31/02/2026")).has_value());
    EXPECT_FALSE(regional::parseDate(QStringLiteral("2026-03-01")).has_value());
    EXPECT_FALSE(regional::parseDate(QStringLiteral("abc")).has_value());
    EXPECT_FALSE(regional::parseDate(QString()).has_value());
}

TEST_F(RegionalTest, AnotherRegionReadsDatesWithItsOwnFormat) {
    RegionalSettings us;
    us.decimalSeparator = QLatin1Char('.');
    us.thousandSeparator = QLatin1Char(',');
    us.shortDateFormat = QStringLiteral("M/d/yyyy");
    regional::set(us);
    EXPECT_EQ(regional::formatDate(QDate(2026, 3, 1)), QStringLiteral("3/1/2026"));
    // a date written on a Brazilian machine is read with this machine's format
    EXPECT_EQ(regional::parseDate(QStringLiteral("01/03/2026")), QDate(2026, 1, 3));
    // With the month first, 31 is no month; there is no second try as day first.
    EXPECT_FALSE(regional::parseDate(QStringLiteral("31/03/2026")).has_value());
    EXPECT_EQ(regional::formatThousands2(A("1234.5")), QStringLiteral("1,234.50"));
}
