/*
 * Turns the text of XML values into integers, amounts, reals and date-times. Amounts and
 * date-times first try a reader for the common form that makes no copy, and what it declines goes
 * to general rules that accept more spellings. Amounts and reals share normaliseDecimal and
 * isPlainDecimal, so both treat separators alike. They differ on bad input: toInteger and toAmount
 * give 0 when they find no number, while toRealStrict and toDateTime throw NFeError with the text
 * as it came. A change to a quick reader must keep its results equal to the general path.
 */
#include "nfe/XmlValue.h"

#include "nfe/NFeError.h"

#include <QStringList>

#include <limits>
#include <optional>

namespace xmlvalue {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Optional blanks, optional sign, digits with at most one ".", optional exponent, optional blanks.
bool isPlainDecimal(QByteArrayView t) {
    // The unsigned cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative
    // and count as blanks.
    qsizetype i = 0, n = t.size();
    while (i < n && static_cast<unsigned char>(t[i]) <= 32)
        ++i;
    while (n > i && static_cast<unsigned char>(t[n - 1]) <= 32)
        --n;
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    bool digit = false, sep = false;
    for (; i < n; ++i) {
        if (isDigit(t[i]))
            digit = true;
        else if (t[i] == '.' && !sep)
            sep = true;
        else
            break;
    }
    // A digit on either side of the point is enough, so "5." and ".5" pass while "." and "+" do
    // not.
    if (!digit)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (i >= n || !isDigit(t[i]))
            return false;
        while (i < n && isDigit(t[i]))
            ++i;
    }
    return i == n;
}

struct Month {
    const char16_t* name;
    const char16_t* number;
};

// Portuguese abbreviations, then the English ones that differ. The numbers have two digits so that
// "2024-OUT-05" becomes "2024-10-05", the ten characters joinParts keeps as the date.
constexpr Month kMonths[] = {{u"JAN", u"01"}, {u"FEV", u"02"}, {u"MAR", u"03"}, {u"ABR", u"04"}, {u"MAI", u"05"},
                             {u"JUN", u"06"}, {u"JUL", u"07"}, {u"AGO", u"08"}, {u"SET", u"09"}, {u"OUT", u"10"},
                             {u"NOV", u"11"}, {u"DEZ", u"12"}, {u"FEB", u"02"}, {u"APR", u"04"}, {u"MAY", u"05"},
                             {u"AUG", u"08"}, {u"SEP", u"09"}, {u"OCT", u"10"}, {u"DEC", u"12"}};

bool hasLetter(const QString& s) {
    for (QChar c : s)
        if (c.isLetter())
            return true;
    return false;
}

QString pad2(const QString& s) {
    return s.size() >= 2 ? s : QString(2 - s.size(), QLatin1Char('0')) + s;
}

// A year-first date part (first "/" at the fifth character) as YYYY/MM/DD; a missing day is 01.
QString yearFirst(const QString& date) {
    // A day-first date passes unchanged, and convertYmd then refuses "05/03/2024" because its last
    // part has more than two digits.
    if (date.indexOf(QLatin1Char('/')) != 4)
        return date;
    const QStringList parts = date.split(QLatin1Char('/'));
    const QString day = parts.size() > 2 ? parts.at(2) : QStringLiteral("01");
    return parts.at(0) + QLatin1Char('/') + pad2(parts.at(1)) + QLatin1Char('/') + pad2(day);
}

// Date part, a blank, time and zone, as the layout's date-time text is taken apart.
QString joinParts(QString s) {
    qsizetype split = s.indexOf(QLatin1Char('T'));
    if (split < 0)
        split = s.indexOf(QLatin1Char(' '));
    // Dashes become slashes only in the date, so a "-" found later in the rest can be read as the
    // start of the zone.
    QString date = (split < 0 ? s : s.left(split)).left(10);
    date.replace(QLatin1Char('-'), QLatin1Char('/'));
    date = yearFirst(date);
    const QString after = split < 0 ? QString() : s.mid(split + 1);
    qsizetype zoneAt = after.indexOf(QLatin1Char('-'));
    if (zoneAt < 0)
        zoneAt = after.indexOf(QLatin1Char('+'));
    if (zoneAt < 0)
        zoneAt = after.indexOf(QLatin1Char(' '));
    QString time = zoneAt < 0 ? after : after.left(zoneAt);
    const QString zone = zoneAt < 0 ? QString() : after.mid(zoneAt);
    // Fractions of a second are cut from the time alone, after the zone is set aside:
    // "10:20:30.123-03:00" becomes "10:20:30-03:00".
    const qsizetype dot = time.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        time.truncate(dot);
    return date + QLatin1Char(' ') + time + zone;
}

bool endsWithZone(const QString& s) {
    if (s.size() < 6)
        return false;
    // Only a sign and hh:mm with the colon counts as a zone. One written "-0300" stays on the
    // text, and convertYmd then refuses its seconds part.
    const QStringView z = QStringView(s).right(6);
    auto dig = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    return (z[0] == QLatin1Char('+') || z[0] == QLatin1Char('-')) && dig(z[1]) && dig(z[2]) &&
           z[3] == QLatin1Char(':') && dig(z[4]) && dig(z[5]);
}

// Digits only, 1..maxLen of them.
bool number(QStringView s, int maxLen, int& out) {
    if (s.isEmpty() || s.size() > maxLen)
        return false;
    // Callers pass a maxLen of 4 at most, so the sum cannot overflow. After a failure `out` may
    // hold part of the number.
    out = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        out = out * 10 + (c.unicode() - '0');
    }
    return true;
}

// year/month/day with an optional hh:mm or hh:mm:ss after blanks.
std::optional<TDateTime> convertYmd(const QString& text) {
    const QString s = text.trimmed();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QStringView datePart = blank < 0 ? QStringView(s) : QStringView(s).left(blank);
    const QStringView timePart = blank < 0 ? QStringView() : QStringView(s).mid(blank + 1).trimmed();
    const auto d = datePart.split(QLatin1Char('/'));
    int y = 0, m = 0, day = 0, hh = 0, mm = 0, ss = 0;
    if (d.size() != 3 || !number(d[0], 4, y) || !number(d[1], 2, m) || !number(d[2], 2, day))
        return std::nullopt;
    // Without a time the result is midnight; an hour alone, with no minutes, is refused.
    if (!timePart.isEmpty()) {
        const auto t = timePart.split(QLatin1Char(':'));
        if (t.size() < 2 || t.size() > 3 || !number(t[0], 2, hh) || !number(t[1], 2, mm) ||
            (t.size() == 3 && !number(t[2], 2, ss)))
            return std::nullopt;
    }
    // Only digit counts were checked above. The values go to dt::encode as they are, and an empty
    // result becomes an NFeError in toDateTime.
    return dt::encode(y, m, day, hh, mm, ss);
}

} // namespace

QString notAFloatMessage(const QString& text) {
    return QStringLiteral("'%1' não é um número válido").arg(text);
}

QString notADateTimeMessage(const QString& text) {
    return QStringLiteral("'%1' não é uma data e hora válida").arg(text);
}

// Signs and separators are dropped like other characters: "-12" gives 12 and "1.50" gives 150.
std::int32_t toInteger(QByteArrayView text) {
    std::int64_t v = 0;
    bool any = false;
    for (char c : text) {
        if (!isDigit(c))
            continue;
        any = true;
        v = v * 10 + (c - '0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        if (v > std::numeric_limits<std::int32_t>::max())
            return 0;
    }
    return any ? static_cast<std::int32_t>(v) : 0;
}

QByteArray normaliseDecimal(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    // Searched from the end, since the last separator is the decimal one: "1.234,56" becomes
    // "1234.56", but "1,234" becomes "1.234", a little over one.
    qsizetype last = -1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == '.' || text[i] == ',') {
            last = i;
            break;
        }
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == last)
            out.append('.');
        else if (c != '.' && c != ',')
            out.append(c);
    }
    return out;
}

namespace {

// The common form of a document's amount: optional blanks, optional sign, at most 14 digits, at most
// one "." with at most four digits after it, optional blanks; read without a copy. Anything else
// (a comma, an exponent, more decimals, a longer number) is left to the general reader, which
// also names a number beyond the range.
std::optional<Amount> plainAmount(QByteArrayView text) {
    qsizetype i = 0, n = text.size();
    while (i < n && static_cast<unsigned char>(text[i]) <= 32)
        ++i;
    while (n > i && static_cast<unsigned char>(text[n - 1]) <= 32)
        --n;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t units = 0;
    int digits = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        if (++digits > 14) // 14 digits and four decimals stay below the raw value's range
            return std::nullopt;
        units = units * 10 + (text[i] - '0');
    }
    std::int64_t fraction = 0;
    int decimals = 0;
    if (i < n && text[i] == '.') {
        for (++i; i < n && isDigit(text[i]); ++i) {
            if (++decimals > 4) // rounded by the general reader
                return std::nullopt;
            fraction = fraction * 10 + (text[i] - '0');
        }
    }
    // Leftover bytes or no digit at all mean this is not the common form; toAmount then decides
    // between 0 and another spelling.
    if (i != n || digits + decimals == 0)
        return std::nullopt;
    // Pads the fraction to four digits: "12.5" has read 5 with one decimal, which becomes 5000.
    for (int d = decimals; d < 4; ++d)
        fraction *= 10;
    const std::int64_t raw = units * Amount::Scale + fraction;
    // The sign is applied to the whole raw value, so "-0.5" stays negative although its units are
    // 0.
    return Amount::fromRaw(negative ? -raw : raw);
}

} // namespace

Amount toAmount(QByteArrayView text) {
    if (text.isEmpty())
        return Amount();
    if (const std::optional<Amount> a = plainAmount(text))
        return *a;
    const QByteArray plain = normaliseDecimal(text);
    if (!isPlainDecimal(plain))
        return Amount();
    if (const std::optional<Amount> a = Amount::parse(QString::fromLatin1(plain)))
        return *a;
    // A number, but beyond what an amount holds: named, never read as 0.
    throw AmountOverflow(QStringLiteral("Valor fora do intervalo que o programa representa: %1 (o maior é %2).")
                             .arg(QString::fromUtf8(text).trimmed(),
                                  Amount::fromRaw(std::numeric_limits<std::int64_t>::max()).toPlainString(4)));
}

double toRealStrict(QByteArrayView text) {
    const QByteArray plain = normaliseDecimal(text);
    bool ok = isPlainDecimal(plain);
    const double v = ok ? plain.trimmed().toDouble(&ok) : 0.0;
    if (!ok)
        throw NFeError(notAFloatMessage(QString::fromUtf8(text)));
    return v;
}

namespace {

// The usual form "YYYY-MM-DDThh:mm:ss+hh:mm" (or -hh:mm), read without the general rules below,
// which give the same for it; false for any other text (and for year 0000, which they read as 0).
bool usualDateTime(QByteArrayView t, std::optional<TDateTime>& out) {
    // In the pattern "9" stands for any digit and "+" for either sign; other characters must match
    // exactly.
    static constexpr char kPattern[] = "9999-99-99T99:99:99+99:99";
    if (t.size() != 25)
        return false;
    for (qsizetype i = 0; i < 25; ++i) {
        const char p = kPattern[i], c = t[i];
        if (p == '9' ? !isDigit(c) : p == '+' ? (c != '+' && c != '-') : c != p)
            return false;
    }
    const auto at = [&](qsizetype i, qsizetype n) {
        int v = 0;
        for (qsizetype k = i; k < i + n; ++k)
            v = v * 10 + (t[k] - '0');
        return v;
    };
    if (at(0, 4) == 0)
        return false;
    // The offset is matched but not used: the local time is kept, not shifted to UTC. `out` may be
    // empty although the form matched.
    out = dt::encode(at(0, 4), at(5, 2), at(8, 2), at(11, 2), at(14, 2), at(17, 2));
    return true;
}

} // namespace

TDateTime toDateTime(QByteArrayView text) {
    if (text.isEmpty())
        return 0;
    // A text of the usual form that dt::encode turns down throws here, without trying the general
    // rules.
    if (std::optional<TDateTime> usual; usualDateTime(text, usual)) {
        if (!usual)
            throw NFeError(notADateTimeMessage(QString::fromUtf8(text)));
        return *usual;
    }
    const QString original = QString::fromUtf8(text);
    QString s = original.toUpper();
    // Month names must go before joinParts runs, because the T in "SET", "OUT" or "OCT" would be
    // taken for the date and time separator.
    if (hasLetter(s)) {
        for (const Month& m : kMonths)
            s.replace(QString::fromUtf16(m.name), QString::fromUtf16(m.number));
    }
    // Comes after the month names, since "DEZ" would lose its last letter.
    s.remove(QLatin1Char('Z'));
    // joinParts puts a blank after the date even when no time follows; trimming it lets the length
    // tests below see "202403" as 6 characters, read as 2024/03/01, and "20240305" as 8.
    s = joinParts(s).trimmed();
    if (s.size() == 6)
        s = s.left(4) + QLatin1Char('/') + s.mid(4, 2) + QStringLiteral("/01");
    else if (s.size() == 8)
        s = s.left(4) + QLatin1Char('/') + s.mid(4, 2) + QLatin1Char('/') + s.mid(6, 2);
    // Tested before conversion so that zero dates such as "0000-00-00" or "00/00/0000" give 0
    // instead of an error.
    if (s == QLatin1String("0") || s.contains(QLatin1String("0000/")) || s.contains(QLatin1String("/0000")))
        return 0;
    if (endsWithZone(s))
        s.chop(6);
    const auto v = convertYmd(s);
    if (!v)
        throw NFeError(notADateTimeMessage(original));
    return *v;
}

} // namespace xmlvalue
