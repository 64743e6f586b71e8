/*
 * Listens on a free local port, accepts connections and never answers, so a client connects and
 * then waits for a reply. The server and its sockets live wholly in the thread.
 */
#include "tests/support/SilentServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <vector>

namespace testsupport {

SilentServer::SilentServer() {
    std::atomic<bool> ready{false};
    m_thread = std::thread([this, &ready] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        // Must be stored before `ready` is set, because the constructor reads it right after.
        m_listening = server.serverPort();
        ready = true;
        std::vector<QTcpSocket*> kept; // owned by the server; never read, never written
        while (!m_stop) {
            // The 50 ms limit lets the loop notice m_stop, so the destructor's join ends soon.
            if (server.waitForNewConnection(50)) {
                while (QTcpSocket* s = server.nextPendingConnection()) {
                    kept.push_back(s);
                    ++m_accepted;
                }
            }
        }
        for (QTcpSocket* s : kept)
            s->abort();
    });
    while (!ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_port = m_listening;
}

SilentServer::~SilentServer() {
    m_stop = true;
    m_thread.join();
}

QString SilentServer::databaseName(const QString& path) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(path);
}

} // namespace testsupport
