#include "nfce/RunResult.h"

namespace nfce {

QDate DocumentRow::authorisedDay() const {
    // A document without an authorisation date shows the date of serial 0 (30/12/1899).
    const QDate day = dt::toQDate(authorised);
    return day.isValid() && day.year() >= 1900 ? day : QDate();
}

std::optional<qint64> DocumentRow::shownNumber() const {
    // Nine digits, zero-filled; a longer number shows its last nine.
    if (number < 0)
        return std::nullopt;
    return number % 1000000000;
}

QStringList RunResult::logLines() const {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(log.size()));
    for (const LogEntry& e : log)
        lines.append(e.text);
    return lines;
}

} // namespace nfce
