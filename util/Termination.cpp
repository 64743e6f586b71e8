#include "util/Termination.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifndef Q_OS_WIN
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace termination {

namespace {

constexpr auto Grace = std::chrono::seconds(10);

std::atomic<int> g_received{0};

std::mutex& cancelMutex() {
    static std::mutex m;
    return m;
}

std::function<void()>& currentCancel() {
    static std::function<void()> cancel;
    return cancel;
}

[[noreturn]] void endBy(int signal) {
    std::fflush(nullptr);
#ifndef Q_OS_WIN
    // The default action, whatever handler another library put in place, and the signal let through
    // in this thread: the process ends as killed by it.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
#else
    std::_Exit(128 + signal);
#endif
}

// The first signal: remembered, the registered work cancelled, and a last end set for when the
// program does not end by itself; without registered work, the end at once. A later one ends the
// process at once.
void onSignal(int signal) {
    int none = 0;
    if (!g_received.compare_exchange_strong(none, signal))
        endBy(g_received.load());
    {
        const std::lock_guard<std::mutex> lock(cancelMutex());
        // No work registered: nothing is being written or read that needs an orderly stop.
        if (!currentCancel())
            endBy(signal);
        currentCancel()();
    }
    std::thread([signal] {
        std::this_thread::sleep_for(Grace);
        endBy(signal);
    }).detach();
}

#ifdef Q_OS_WIN
void windowsHandler(int signal) {
    // The runtime calls it on a thread of its own for Ctrl+C; it must be installed again.
    std::signal(signal, windowsHandler);
    onSignal(signal);
}
#endif

} // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifndef Q_OS_WIN
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([set] {
            for (;;) {
                int signal = 0;
                if (::sigwait(&set, &signal) == 0)
                    onSignal(signal);
            }
        }).detach();
#else
        std::signal(SIGINT, windowsHandler);
        std::signal(SIGTERM, windowsHandler);
#endif
    });
}

int received() {
    return g_received.load();
}

void endIfReceived() {
    if (const int signal = received())
        endBy(signal);
}

CancelOnSignal::CancelOnSignal(std::function<void()> cancel) {
    const std::lock_guard<std::mutex> lock(cancelMutex());
    m_previous = std::move(currentCancel());
    currentCancel() = std::move(cancel);
    if (received() && currentCancel())
        currentCancel()();
}

CancelOnSignal::~CancelOnSignal() {
    const std::lock_guard<std::mutex> lock(cancelMutex());
    currentCancel() = std::move(m_previous);
}

} // namespace termination
