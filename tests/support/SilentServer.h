#pragma once

// A server on 127.0.0.1 that accepts every connection and never answers: the peer a client meets
// when a server hangs. Accepts on a thread of its own, so it works with or without an event loop.

#include <QString>

#include <atomic>
#include <thread>

namespace testsupport {

class SilentServer {
public:
    SilentServer();  // listening when constructed
    ~SilentServer(); // closes every connection it accepted
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    quint16 port() const { return m_port; }
    // A database name on this server as the Firebird client takes it ("127.0.0.1/port:path").
    QString databaseName(const QString& path = QStringLiteral("/silent/keru.fdb")) const;
    int accepted() const { return m_accepted.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<quint16> m_listening{0};
    quint16 m_port = 0;
    std::thread m_thread;
};

} // namespace testsupport
