#pragma once

#include "util/Amount.h"
#include "util/DateTime.h"

#include <QDate>
#include <QString>

#include <optional>

// The workstation's regional number and date settings. The program is used with the Brazilian
// Portuguese ones (decimal comma, thousands point, dd/MM/yyyy); tests pin them.
struct RegionalSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
    // Short date pattern with d, dd, M, MM, yy, yyyy and one separator character.
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");

    static RegionalSettings brazilianPortuguese();
    // The settings of the process's locale; the C/POSIX locale gives the Brazilian ones.
    static RegionalSettings fromSystem();
};

namespace regional {

const RegionalSettings& current();
void set(const RegionalSettings& settings);

// Number masks of the program.
enum class Mask {
    Count,      // "####0"
    Plain2,     // "####0.00" and "###0.00"
    Thousands2, // "#,##0.00"
};

QString format(Amount value, Mask mask);
inline QString formatCount(Amount v) {
    return format(v, Mask::Count);
}
inline QString formatPlain2(Amount v) {
    return format(v, Mask::Plain2);
}
inline QString formatThousands2(Amount v) {
    return format(v, Mask::Thousands2);
}

// A text read back as an amount: the regional decimal separator, no thousands separator,
// surrounding blanks allowed; rounded to four decimals.
std::optional<Amount> parseAmount(const QString& text);

// The regional short date text of a date (DateToStr).
QString formatDate(const QDate& date);
// The short date of a serial date-time; 0 formats as 30/12/1899.
QString formatDate(TDateTime value);
// The regional text-to-date conversion (StrToDate); nothing when the text is not a date.
std::optional<QDate> parseDate(const QString& text);

} // namespace regional
