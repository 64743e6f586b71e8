#pragma once

#include <QtGlobal>

#include <functional>
#include <thread>

namespace testsupport {

// The program's waits on a server (db::runBlockingCall) made as the window makes them: the call on a
// thread of its own while the calling thread goes on, here calling `tick` with the time the call has
// waited every few milliseconds, as the window handles its events meanwhile (a test presses "Sair"
// from it). Installed for its lifetime; a wait begun on another thread runs at once, as in the window.
class WaitingAsTheWindowDoes {
public:
    explicit WaitingAsTheWindowDoes(std::function<void(qint64 waitedMs)> tick);
    ~WaitingAsTheWindowDoes();
    WaitingAsTheWindowDoes(const WaitingAsTheWindowDoes&) = delete;
    WaitingAsTheWindowDoes& operator=(const WaitingAsTheWindowDoes&) = delete;

private:
    std::thread::id m_owner = std::this_thread::get_id();
};

} // namespace testsupport
