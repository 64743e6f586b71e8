#pragma once

// Parts of a test that must run as an ordinary user. Root passes every permission check, so a
// read-only folder or an unreadable file shows nothing while the tests run as root (as CI does).
// When the process runs as root, an ActAsOrdinaryUser switches the effective user and group to
// 65534 ("nobody") for its lifetime; otherwise it changes nothing and the current user acts.
// giveToOrdinaryUser hands a file or folder to that user (a no-op when not root). POSIX only.

#include <QFile>
#include <QString>

#include <cstdlib>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

constexpr unsigned OrdinaryUserId = 65534;

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

inline void giveToOrdinaryUser(const QString& path) {
    // A path that could not be given fails the test that then uses it.
    if (runningAsRoot() && ::chown(QFile::encodeName(path).constData(), OrdinaryUserId, OrdinaryUserId) != 0)
        return;
}

class ActAsOrdinaryUser {
public:
    ActAsOrdinaryUser() : m_switched(runningAsRoot()) {
        if (m_switched) {
            m_switched = ::setegid(OrdinaryUserId) == 0 && ::seteuid(OrdinaryUserId) == 0;
        }
    }
    ~ActAsOrdinaryUser() {
        if (m_switched) {
            if (::seteuid(0) != 0 || ::setegid(0) != 0)
                std::abort(); // the rest of the tests would run as the ordinary user
        }
    }
    ActAsOrdinaryUser(const ActAsOrdinaryUser&) = delete;
    ActAsOrdinaryUser& operator=(const ActAsOrdinaryUser&) = delete;

private:
    bool m_switched;
};

} // namespace testsupport
#endif
