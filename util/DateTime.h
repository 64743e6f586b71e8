#pragma once

#include <QDate>
#include <QDateTime>

#include <optional>

// A date-time held as a serial number of days counted from 1899-12-30; the fraction is the
// time of day. 0 means "not given". No time zone: the clock time as written.
using TDateTime = double;

namespace dt {

// Builds a serial date-time; nothing when any part is out of range.
std::optional<TDateTime> encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                int msec = 0);
TDateTime fromQDate(const QDate& d);
TDateTime fromQDateTime(const QDateTime& d);
QDate toQDate(TDateTime v);
QDateTime toQDateTime(TDateTime v);

} // namespace dt
