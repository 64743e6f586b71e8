/*
 * Installs a runner that moves a blocking call to a worker thread and ticks on the owner's thread
 * until it ends.
 */
#include "tests/support/WaitingAsTheWindowDoes.h"

#include "db/BlockingCall.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <exception>

namespace testsupport {

WaitingAsTheWindowDoes::WaitingAsTheWindowDoes(std::function<void(qint64 waitedMs)> tick) {
    db::setBlockingCallRunner([tick = std::move(tick), owner = m_owner](const std::function<void()>& call) {
        if (std::this_thread::get_id() != owner) {
            call();
            return;
        }
        // Carries the call's exception across threads; it is read only after the join.
        std::exception_ptr error;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Checked again because the call may have ended during the sleep.
            if (!done)
                tick(waited.elapsed());
        }
        worker.join();
        if (error)
            std::rethrow_exception(error);
    });
}

WaitingAsTheWindowDoes::~WaitingAsTheWindowDoes() {
    // An empty function takes the runner out again.
    db::setBlockingCallRunner({});
}

} // namespace testsupport
