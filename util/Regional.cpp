/*
 * Holds one process-wide set of regional settings and uses it to write and read amounts and dates.
 * The set is taken from the system on first use and stays until `set` replaces it. Dates are
 * written and read by the same short pattern, reduced beforehand to day, month, year and simple
 * separators, so the reader can take its separator and part order from it. The shared settings
 * have no lock: replace them only while no other thread uses them.
 */
#include "util/Regional.h"

#include <QLocale>

namespace {

RegionalSettings& store() {
    static RegionalSettings s = RegionalSettings::fromSystem();
    return s;
}

// The first character that is not a part letter separates the parts: dd/MM/yyyy gives a slash. A
// pattern of letters alone falls back to the slash.
QChar dateSeparatorOf(const QString& fmt) {
    for (QChar c : fmt)
        if (c != QLatin1Char('d') && c != QLatin1Char('M') && c != QLatin1Char('y'))
            return c;
    return QLatin1Char('/');
}

// Order of the parts in the pattern: 'd', 'M', 'y'.
QString orderOf(const QString& fmt) {
    // Repeated letters count once, so yyyy-MM-dd gives yMd. A pattern lacking one of the three
    // parts is read as day, month, year.
    QString order;
    for (QChar c : fmt)
        if ((c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) && !order.contains(c))
            order += c;
    if (order.size() != 3)
        return QStringLiteral("dMy");
    return order;
}

} // namespace

RegionalSettings RegionalSettings::brazilianPortuguese() {
    return RegionalSettings{};
}

RegionalSettings RegionalSettings::fromSystem() {
    const QLocale loc = QLocale::system();
    // The C locale stands for no region, so the built-in defaults serve instead.
    if (loc.language() == QLocale::C)
        return brazilianPortuguese();
    RegionalSettings s;
    const QString dp = loc.decimalPoint();
    const QString gs = loc.groupSeparator();
    // Separators are single characters here, so only the first one of the system's text is kept.
    s.decimalSeparator = dp.isEmpty() ? QLatin1Char(',') : dp.at(0);
    s.thousandSeparator = gs.isEmpty() ? QLatin1Char('.') : gs.at(0);
    QString fmt = loc.dateFormat(QLocale::ShortFormat);
    // Keep only the parts the program writes; a short year becomes four digits as the program expects.
    QString clean;
    // Spaces and other text go: "d. M. yyyy" becomes d.M.yyyy.
    for (QChar c : fmt)
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y') || c == QLatin1Char('/') ||
            c == QLatin1Char('.') || c == QLatin1Char('-'))
            clean += c;
    if (!clean.contains(QLatin1Char('d')) || !clean.contains(QLatin1Char('M')) || !clean.contains(QLatin1Char('y')))
        clean = QStringLiteral("dd/MM/yyyy");
    // The test comes first because the replacement would also match inside yyyy and double it;
    // dd/MM/yy becomes dd/MM/yyyy.
    if (!clean.contains(QStringLiteral("yyyy")))
        clean.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    s.shortDateFormat = clean;
    return s;
}

namespace regional {

// The reference is to the shared object itself, so a caller that keeps it sees the values of a
// later `set`.
const RegionalSettings& current() {
    return store();
}
void set(const RegionalSettings& settings) {
    store() = settings;
}

QString format(Amount value, Mask mask) {
    const RegionalSettings& r = current();
    return value.toText(mask == Mask::Count ? 0 : 2, r.decimalSeparator,
                        mask == Mask::Thousands2 ? r.thousandSeparator : QChar());
}

std::optional<Amount> parseAmount(const QString& text) {
    return Amount::parse(text, current().decimalSeparator);
}

// Writes the pattern run by run: 5 March 2024 is 05/03/2024 under dd/MM/yyyy and 5/3/2024 under
// d/M/yyyy. An invalid date has all parts 0 and gives 00/00/0000 under the former.
QString formatDate(const QDate& date) {
    const QString& fmt = current().shortDateFormat;
    QString out;
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        qsizetype run = 1;
        while (i + run < fmt.size() && fmt[i + run] == c)
            ++run;
        if (c == QLatin1Char('d'))
            out += run >= 2 ? QString::number(date.day()).rightJustified(2, QLatin1Char('0'))
                            : QString::number(date.day());
        else if (c == QLatin1Char('M'))
            out += run >= 2 ? QString::number(date.month()).rightJustified(2, QLatin1Char('0'))
                            : QString::number(date.month());
        else if (c == QLatin1Char('y'))
            out += run >= 4 ? QString::number(date.year()).rightJustified(4, QLatin1Char('0'))
                            : QString::number(date.year() % 100).rightJustified(2, QLatin1Char('0'));
        else
            out += QString(run, c);
        i += run;
    }
    return out;
}

QString formatDate(TDateTime value) {
    return formatDate(dt::toQDate(value));
}

std::optional<QDate> parseDate(const QString& text) {
    const QString& fmt = current().shortDateFormat;
    const QChar sep = dateSeparatorOf(fmt);
    const QString order = orderOf(fmt);
    // Empty text still splits into one part, so it is refused by the count below.
    const QStringList parts = text.trimmed().split(sep);
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int values[3] = {0, 0, 0};
    bool have[3] = {false, false, false};
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        // Four digits at most also keep the conversion to int from overflowing.
        if (p.isEmpty() || p.size() > 4)
            return std::nullopt;
        // isDigit accepts digits of other scripts too; the second test leaves only 0 to 9.
        for (QChar c : p)
            if (!c.isDigit() || c.unicode() > 127)
                return std::nullopt;
        values[i] = p.toInt();
        have[i] = true;
    }
    int day = 0, month = 0, year = QDate::currentDate().year();
    int yearDigits = 4;
    for (int i = 0; i < 3; ++i) {
        const QChar role = order[i];
        // Only the year may be left out, and only where it comes last: under dd/MM/yyyy, 5/3 means
        // this year, while under yyyy-MM-dd two parts lack the day and are refused.
        if (!have[i]) {
            if (role != QLatin1Char('y'))
                return std::nullopt;
            continue;
        }
        if (role == QLatin1Char('d'))
            day = values[i];
        else if (role == QLatin1Char('M'))
            month = values[i];
        else {
            year = values[i];
            yearDigits = static_cast<int>(parts[i].trimmed().size());
        }
    }
    // One or two typed digits fall in the current century: in 2024, 5/3/99 means 2099. An omitted
    // year keeps the initial count of 4 and is not shifted.
    if (yearDigits <= 2)
        year += (QDate::currentDate().year() / 100) * 100;
    // Refuses dates missing from the calendar, such as 31/02, which the digit checks let through.
    if (!QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

} // namespace regional
