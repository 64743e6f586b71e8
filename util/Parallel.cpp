/*
 * Gives each of several indexes its own thread and joins them all before returning, so `work` may
 * use the caller's locals; a count under one mutex drives the callback.
 */
#include "util/Parallel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

void runSideBySide(int n, const std::function<void(int)>& work, const std::function<void(int done)>& waiting) {
    if (n <= 1) {
        for (int i = 0; i < n; ++i)
            work(i);
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            work(i);
            std::lock_guard lock(mutex);
            ++done;
            changed.notify_one();
        });
    {
        std::unique_lock lock(mutex);
        while (done < n) {
            if (waiting) {
                const int now = done;
                // Released so that finishing threads need not wait for the callback.
                lock.unlock();
                waiting(now);
                lock.lock();
            }
            // A notification sent while `waiting` ran unlocked is lost; the timeout bounds that
            // delay to 100 ms.
            changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    for (std::thread& t : threads)
        t.join();
}
