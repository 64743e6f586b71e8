#pragma once

#include <functional>

// Ending on a signal: SIGTERM, SIGINT and SIGHUP (a logout, a service manager, `timeout`, Ctrl+C)
// end the programs cleanly, whatever another library (the Firebird client installs its own
// handlers) does with them. The program's one place for the system's signal calls.
//
// install() blocks the three signals in the calling thread, and so in every thread started after
// it, and waits for them on a thread of its own: no handler of anyone ever runs for them. The first
// one is remembered (received()) and calls the work registered with a CancelOnSignal, which then
// stops as a cancel stops it, its connections closed and nothing written; the program ends with
// endIfReceived(), as the signal would have ended it (the parent sees the signal). Without such
// work (nothing being read or written that needs an orderly stop), a second signal, or no end
// within ten seconds, the process ends at once.
namespace termination {

// Call first in main(), before any thread starts.
void install();

// The signal that asked the program to end; 0 when none came.
int received();

// After the program cleaned up: ends the process as the received signal does; returns when none came.
void endIfReceived();

// While it lives, `cancel` is called (from the signal's thread) on the first signal, or at once
// when one came before. One at a time; the last one made is the one called.
class CancelOnSignal {
public:
    explicit CancelOnSignal(std::function<void()> cancel);
    ~CancelOnSignal();
    CancelOnSignal(const CancelOnSignal&) = delete;
    CancelOnSignal& operator=(const CancelOnSignal&) = delete;

private:
    std::function<void()> m_previous;
};

} // namespace termination
