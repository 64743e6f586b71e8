#pragma once

// Parts of a test that must run as an ordinary user. Root passes every permission check, so a
// read-only folder or an unreadable file shows nothing while the tests run as root (as CI does).
// When the process runs as root, an ActAsOrdinaryUser switches the effective user and group to
// 65534 ("nobody") for its lifetime; otherwise it changes nothing and the current user acts.
// giveToOrdinaryUser hands a file or folder to that user (a no-op when not root). POSIX only.

#include <QFile>
#include <QString>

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
    if (runningAsRoot())
        (void)::chown(QFile::encodeName(path).constData(), OrdinaryUserId, OrdinaryUserId);
}

class ActAsOrdinaryUser {
public:
    ActAsOrdinaryUser() : m_switched(runningAsRoot()) {
        if (m_switched) {
            (void)::setegid(OrdinaryUserId);
            (void)::seteuid(OrdinaryUserId);
        }
    }
    ~ActAsOrdinaryUser() {
        if (m_switched) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    ActAsOrdinaryUser(const ActAsOrdinaryUser&) = delete;
    ActAsOrdinaryUser& operator=(const ActAsOrdinaryUser&) = delete;

private:
    bool m_switched;
};

} // namespace testsupport
#endif
