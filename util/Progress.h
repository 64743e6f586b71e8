#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// How far a long piece of work has got: the stage it runs under (the status text), items done of
// the total and the time left, estimated from the pace so far.
struct ProgressInfo {
    QString stage;
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::int64_t msLeft = -1; // -1 while unknown (nothing done yet)

    // 0..100; 100 for an empty piece of work.
    int percent() const;
};

// "1.234 de 3.000 (41%) - restam 0:42": done of total with thousands points, and the time left
// once it is known (m:ss, or h:mm:ss from an hour on).
QString progressText(const ProgressInfo& info);
// The progress line of a terminal "stage: 1.234 de 3.000 (41%) - restam 0:42" in at most `columns`
// - 1 characters (the last column left free, so the terminal never wraps): the stage is shortened
// first ("…"), then the time left, then the line is cut.
QString progressLine(const ProgressInfo& info, int columns);
// The time left of work of which `done` of `total` took `elapsedMs`; -1 while nothing is done.
std::int64_t estimateMsLeft(std::int64_t elapsedMs, std::int64_t done, std::int64_t total);
// "restam 0:42" (m:ss, or h:mm:ss from an hour on); empty when unknown.
QString timeLeftText(std::int64_t msLeft);

// Paces the reports of a piece of work: one when it starts (0 of total), then at most one per
// interval, and always the last (total of total), in order; each with the time left. The clock
// (milliseconds, never going back) is a seam for tests.
class ProgressMeter {
public:
    using Sink = std::function<void(const ProgressInfo&)>;
    using Clock = std::function<std::int64_t()>;

    explicit ProgressMeter(Sink sink, Clock clock = {}, std::int64_t intervalMs = 100);

    // Starts a stage of `total` items and reports 0 of it.
    void start(const QString& stage, std::int64_t total);
    // `done` items of the stage are finished (values beyond the total count as the total).
    void advance(std::int64_t done);
    // The stage is complete: reports total of total unless already reported.
    void finish();
    // The stage ends without completing (an error, a cancel): nothing more is reported.
    void stop() { m_active = false; }
    bool active() const { return m_active; }

private:
    void report(std::int64_t now);

    Sink m_sink;
    Clock m_clock;
    std::int64_t m_interval;
    ProgressInfo m_info;
    std::int64_t m_startedAt = 0;
    std::int64_t m_lastReport = 0;
    std::int64_t m_reportedDone = -1;
    bool m_active = false;
};
