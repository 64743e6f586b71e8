/*
 * Pins down how xmlvalue turns the text of an XML value into integers, amounts, reals and dates.
 * The tests are tables of input and expected result, followed by the inputs that must be refused.
 * They also fix how tolerant each conversion is: integers and amounts turn unreadable text into 0,
 * while reals and dates throw an NFeError that quotes it. An amount that is a number but too large
 * throws AmountOverflow instead.
 */
#include "nfe/XmlValue.h"
#include "nfe/NotasFiscais.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// Everything that is not a digit is dropped, the sign and separators included, so "-5" gives 5 and
// "  12.3 " gives 123. A result beyond 32 bits gives 0: 2147483647 is kept, 2147483648 is not.
TEST(XmlValue, IntegerKeepsOnlyDigits) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"", 0},
                 {"123", 123},
                 {"  12.3 ", 123},
                 {"-5", 5},
                 {"abc", 0},
                 {"0001", 1},
                 {"2147483647", 2147483647},
                 {"2147483648", 0},
                 {"99999999999999", 0},
                 {"1a2b3", 123}};
    for (const auto& c : cases)
        EXPECT_EQ(xmlvalue::toInteger(c.text), c.value) << c.text;
}

// The last separator, point or comma, is the decimal one and earlier ones are dropped: "1.234,56"
// is 1234.56, "1.2.3" is 12.3, and "1.000" is 1, not a thousand. Beyond four decimals an exact
// half goes to the even digit: 1.23455 rises to 1.2346, while 1.23465 falls to 1.2346. Text that
// is no number gives 0.
TEST(XmlValue, DecimalSeparatorRule) {
    const struct {
        const char* text;
        const char* amount; // toPlainString(4)
    } cases[] = {{"1.234,56", "1234.5600"},
                 {"1,234.56", "1234.5600"},
                 {"12,5", "12.5000"},
                 {"1.000", "1.0000"},
                 {"10,50", "10.5000"},
                 {"10.50", "10.5000"},
                 {"1.2.3", "12.3000"},
                 {"-3,5", "-3.5000"},
                 {"1e2", "100.0000"},
                 {"1.23456", "1.2346"},
                 {"1.23455", "1.2346"},
                 {"1.23465", "1.2346"},
                 {"", "0.0000"},
                 {"abc", "0.0000"},
                 {"12 34", "0.0000"},
                 {",5", "0.5000"},
                 {"1,2,3,4", "123.4000"},
                 {" 7.25 ", "7.2500"},
                 {"+.5", "0.5000"},
                 {"5.", "5.0000"},
                 {"-0.00", "0.0000"},
                 {".", "0.0000"},
                 {"-", "0.0000"},
                 {"12.3a", "0.0000"},
                 {"99999999999999.9999", "99999999999999.9999"},
                 {"-99999999999999.99999", "-100000000000000.0000"},
                 {"000000000000000012.5", "12.5000"},
                 {"2.50000000000000000000001", "2.5000"}};
    for (const auto& c : cases)
        EXPECT_EQ(xmlvalue::toAmount(c.text).toPlainString(4), QString::fromUtf8(c.amount)) << c.text;
}

// A number beyond the range of an amount is an error that names it, never 0.
TEST(XmlValue, AmountBeyondTheRangeIsNamed) {
    // 922337203685478 lies just above the largest amount, 922337203685477.5807, which the last
    // check below requires to be read exactly.
    for (const char* big : {"1e28", "10000000000000000000000000000.00", "-1E20", "922337203685478"}) {
        try {
            const Amount a = xmlvalue::toAmount(big);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << big << " read as " << a.toPlainString(4).toStdString();
        } catch (const AmountOverflow& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(big))) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Valor fora do intervalo"))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(xmlvalue::toAmount("922337203685477.5807").toPlainString(4), QStringLiteral("922337203685477.5807"));
}

// Uses the same separator rule as amounts, so "1.000,5" is 1000.5, but bad or empty text throws
// instead of giving 0.
TEST(XmlValue, RealIsStrict) {
    EXPECT_DOUBLE_EQ(xmlvalue::toRealStrict("4.00"), 4.0);
    EXPECT_DOUBLE_EQ(xmlvalue::toRealStrict("3,10"), 3.1);
    EXPECT_DOUBLE_EQ(xmlvalue::toRealStrict("1.000,5"), 1000.5);
    for (const char* bad : {"", "abc", "4.00a", "string", "1e", "."}) {
        try {
            xmlvalue::toRealStrict(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const NFeError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' não é um número válido").arg(QString::fromUtf8(bad)));
        }
    }
}

// The time is kept as written: a fraction of a second is cut and an offset is dropped, not
// applied, so 14:30 with +01:00 stays 14:30. A missing day becomes 1 and a missing time midnight.
// Month names are accepted in Portuguese ("dez") and English ("May"). Empty text, "0" and an
// all-zero date give 0, with no error.
TEST(XmlValue, DateTimeForms) {
    const struct {
        const char* text;
        const char* iso; // nullptr: 0
    } cases[] = {
        {"2024-05-10T14:30:00-03:00", "2024-05-10T14:30:00"},
        {"2024-05-10T14:30:00.123Z", "2024-05-10T14:30:00"},
        {"2024-05-10T14:30:00+01:00", "2024-05-10T14:30:00"},
        {"2024-05-10T14:30:00Z", "2024-05-10T14:30:00"},
        {"2024-05-10T14:30:00", "2024-05-10T14:30:00"},
        {"2024-05-10 14:30", "2024-05-10T14:30:00"},
        {"2024-05-10", "2024-05-10T00:00:00"},
        {"2024-5-1T08:05:09-02:00", "2024-05-01T08:05:09"},
        {"2024-05", "2024-05-01T00:00:00"},
        {"202405", "2024-05-01T00:00:00"},
        {"20240510", "2024-05-10T00:00:00"},
        {"2024-dez-10T10:00:00", "2024-12-10T10:00:00"},
        {"2024-May-10", "2024-05-10T00:00:00"},
        {"2010-12-01T00:31:15", "2010-12-01T00:31:15"},
        {"", nullptr},
        {"0", nullptr},
        {"0000-00-00T00:00:00", nullptr},
    };
    for (const auto& c : cases) {
        const TDateTime v = xmlvalue::toDateTime(c.text);
        if (!c.iso)
            EXPECT_EQ(v, 0.0) << c.text;
        else
            EXPECT_EQ(dt::toQDateTime(v).toString(Qt::ISODate), QString::fromUtf8(c.iso)) << c.text;
    }
}

// Covers words, a month, hour or day that does not exist, day-first dates with slashes, an offset
// without its colon, and a time without a date.
TEST(XmlValue, DateTimeThatCannotBeConvertedFails) {
    for (const char* bad : {"ontem", "2024-13-10T10:00:00", "2024-05-10T25:00:00", "2024-02-30", "10/05/2024",
                            "2024-05-10T14:30:00-0300", "T14:30:00"}) {
        try {
            xmlvalue::toDateTime(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const NFeError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' não é uma data e hora válida").arg(QString::fromUtf8(bad)));
        }
    }
}

} // namespace
