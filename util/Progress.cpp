/*
 * Turns item counts into Portuguese progress texts and decides when a running stage reports them.
 * A meter goes from `start` through `advance` to `finish` or `stop`; every report passes through
 * one private method, which notes the time and count, estimates the rest and hands the record to
 * the sink. Nothing is locked, so a meter shared between threads needs the caller's own locking.
 */
#include "util/Progress.h"

#include "util/TextEscape.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// Digits with a point between each group of three.
QString grouped(std::int64_t n) {
    QString digits = QString::number(n < 0 ? -n : n);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234.567, then
    // 1.234.567. Stopping before 0 keeps 123 from getting a leading point.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString duration(std::int64_t ms) {
    // Rounds up, so 0:00 appears only when no time is left: 41001 ms counts as 42 s.
    const std::int64_t seconds = (ms + 999) / 1000;
    const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h > 0)
        return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return QString::number(m) + QLatin1Char(':') + two(s);
}

std::int64_t steadyMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

int ProgressInfo::percent() const {
    if (total <= 0)
        return 100;
    // The fraction is cut, so 100 is not shown early: 2999 of 3000 gives 99.
    return static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

QString progressText(const ProgressInfo& info) {
    QString text = grouped(info.done) + QStringLiteral(" de ") + grouped(info.total) + QStringLiteral(" (") +
                   QString::number(info.percent()) + QStringLiteral("%)");
    if (info.done < info.total && info.msLeft >= 0)
        text += QStringLiteral(" - ") + timeLeftText(info.msLeft);
    return text;
}

QString progressLine(const ProgressInfo& info, int columns) {
    const qsizetype room = std::max(columns - 1, 1);
    const QString stage = textescape::escapeControls(info.stage.trimmed());
    const QString figures = progressText(info);
    const QString separator = QStringLiteral(": ");
    if (stage.size() + separator.size() + figures.size() <= room)
        return stage + separator + figures;
    const qsizetype stageRoom = room - separator.size() - figures.size();
    constexpr qsizetype kShortestStage = 8;
    // At least seven characters of the stage and the ellipsis must fit; with less room the stage
    // and the time left are both dropped.
    if (stageRoom >= kShortestStage)
        return stage.left(stageRoom - 1) + QChar(0x2026) + separator + figures;
    ProgressInfo withoutTime = info;
    withoutTime.msLeft = -1;
    const QString counts = progressText(withoutTime);
    if (counts.size() <= room)
        return counts;
    return counts.left(room);
}

std::int64_t estimateMsLeft(std::int64_t elapsedMs, std::int64_t done, std::int64_t total) {
    if (done <= 0)
        return -1;
    // One of 4 items done in 10000 ms gives 10000 * 3 / 1 = 30000 ms.
    return elapsedMs * std::max<std::int64_t>(total - done, 0) / done;
}

QString timeLeftText(std::int64_t msLeft) {
    return msLeft < 0 ? QString() : QStringLiteral("restam ") + duration(msLeft);
}

ProgressMeter::ProgressMeter(Sink sink, Clock clock, std::int64_t intervalMs)
    : m_sink(std::move(sink)), m_clock(clock ? std::move(clock) : Clock(steadyMs)), m_interval(intervalMs) {}

void ProgressMeter::start(const QString& stage, std::int64_t total) {
    m_info = ProgressInfo{stage, 0, std::max<std::int64_t>(total, 0), -1};
    m_active = true;
    m_startedAt = m_clock();
    report(m_startedAt);
}

void ProgressMeter::advance(std::int64_t done) {
    if (!m_active)
        return;
    // The count already held is the lower bound, so a late, smaller value cannot move progress
    // back: it becomes equal and returns without a report.
    done = std::clamp<std::int64_t>(done, m_info.done, m_info.total);
    if (done == m_info.done)
        return;
    m_info.done = done;
    if (done == m_info.total) {
        finish();
        return;
    }
    const std::int64_t now = m_clock();
    if (now - m_lastReport >= m_interval)
        report(now);
}

void ProgressMeter::finish() {
    if (!m_active)
        return;
    m_info.done = m_info.total;
    // `start` has already reported an empty stage as 0 of 0, so it is not reported again here.
    if (m_reportedDone != m_info.total)
        report(m_clock());
    m_active = false;
}

void ProgressMeter::report(std::int64_t now) {
    m_lastReport = now;
    m_reportedDone = m_info.done;
    const std::int64_t elapsed = now - m_startedAt;
    m_info.msLeft = estimateMsLeft(elapsed, m_info.done, m_info.total);
    if (m_sink)
        m_sink(m_info);
}
