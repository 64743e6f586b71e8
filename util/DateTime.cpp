/*
 * Converts between calendar values and serial days, where the whole part selects the day and the
 * size of the fraction gives the time, also before the epoch.
 */
#include "util/DateTime.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
}

namespace dt {

std::optional<TDateTime> encode(int year, int month, int day, int hour, int minute, int second, int msec) {
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return std::nullopt;
    const double days = static_cast<double>(kEpoch.daysTo(QDate(year, month, day)));
    const double frac = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
    // Before the epoch the time is subtracted: 1899-12-29 06:00 is -1.25, and truncating that
    // gives back day -1.
    return days >= 0 ? days + frac : days - frac;
}

TDateTime fromQDate(const QDate& d) {
    return static_cast<double>(kEpoch.daysTo(d));
}

TDateTime fromQDateTime(const QDateTime& d) {
    const QTime t = d.time();
    // An invalid date fails in encode and becomes 0, the "not given" value.
    return encode(d.date().year(), d.date().month(), d.date().day(), t.hour(), t.minute(), t.second(), t.msec())
        .value_or(0.0);
}

QDate toQDate(TDateTime v) {
    return kEpoch.addDays(static_cast<qint64>(std::trunc(v)));
}

QDateTime toQDateTime(TDateTime v) {
    const double whole = std::trunc(v);
    // Rounding to whole milliseconds absorbs the inexact binary fraction.
    const auto ms = static_cast<qint64>(std::llround(std::fabs(v - whole) * 86400000.0));
    return QDateTime(toQDate(v), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % 86400000)));
}

} // namespace dt
