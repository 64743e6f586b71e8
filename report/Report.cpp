/*
 * Turns a report's values into the text it shows and builds table cells and day lists from them.
 * Amounts and counts take their separators from the regional settings, while dates have a fixed
 * dd/MM/yyyy pattern. A cell pairs its text with the raw value, so a writer can still emit a real
 * number or date.
 */
#include "report/Report.h"

#include "util/Regional.h"

#include <algorithm>
#include <set>

namespace report {

QString formatCnpj(const QString& digits) {
    const QString d = digits.trimmed();
    // Any non-digit, such as the punctuation of an already formatted number, returns the input as
    // it came, untrimmed.
    for (QChar c : d)
        if (!c.isDigit())
            return digits;
    if (d.size() == 14)
        return d.left(2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3) + QLatin1Char('/') +
               d.mid(8, 4) + QLatin1Char('-') + d.mid(12, 2);
    if (d.size() == 11)
        return d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3) + QLatin1Char('-') +
               d.mid(9, 2);
    return digits;
}

QString periodText(const QDate& from, const QDate& to) {
    if (!from.isValid() || !to.isValid())
        return QString();
    return from.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a ") +
           to.toString(QStringLiteral("dd/MM/yyyy"));
}

// Formats n as an amount and cuts it at the last decimal separator: 20000 becomes "20.000,00",
// then "20.000".
QString countText(std::int64_t n) {
    const QString text = regional::formatThousands2(Amount::fromUnits(n));
    return text.left(text.lastIndexOf(regional::current().decimalSeparator));
}

QString valueText(const Value& value) {
    struct Visitor {
        QString operator()(const QString& s) const { return s; }
        QString operator()(Amount a) const { return regional::formatThousands2(a); }
        QString operator()(std::int64_t n) const { return countText(n); }
        QString operator()(const QDate& d) const { return d.toString(QStringLiteral("dd/MM/yyyy")); }
        QString operator()(const QDateTime& d) const { return d.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }
    };
    return std::visit(Visitor{}, value);
}

// Only a null `shown` asks for the default text; an empty but non-null one gives a blank cell that
// keeps its value.
Cell amountCell(Amount value, QString shown) {
    return {shown.isNull() ? regional::formatThousands2(value) : std::move(shown), value};
}

Cell integerCell(std::int64_t value, QString shown) {
    return {shown.isNull() ? QString::number(value) : std::move(shown), value};
}

Cell dateCell(const QDate& value) {
    if (!value.isValid())
        return {};
    return {value.toString(QStringLiteral("dd/MM/yyyy")), value};
}

Row textRow(const QStringList& texts) {
    return Row(texts.begin(), texts.end());
}

std::vector<QDate> dayRange(const QDate& from, const QDate& to, const std::vector<QDate>& extra) {
    std::set<QDate> days;
    // Both ends count, so a difference of 399 makes 400 days. A longer range is dropped whole, not
    // shortened, leaving just the valid days of `extra`; the set sorts them and removes
    // duplicates.
    if (from.isValid() && to.isValid() && from <= to && from.daysTo(to) < 400)
        for (QDate d = from; d <= to; d = d.addDays(1))
            days.insert(d);
    for (const QDate& d : extra)
        if (d.isValid())
            days.insert(d);
    return {days.begin(), days.end()};
}

} // namespace report
