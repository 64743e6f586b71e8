/*
 * Forwards bytes between clients and a server on one thread, which alone owns every socket, and
 * withholds the server's replies past a set number of round trips. Other threads steer it and read
 * its counts only through atomics. The port is fixed before the thread starts, so it can be read
 * without a lock. openingRoundTrips() runs a real connection through such a relay to learn the
 * number to stall after.
 */
#include "tests/support/StallingRelay.h"

#include "tests/support/FbTestDatabase.h"

#include "db/Fb.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace testsupport {

namespace {

// One client and its connection to the server.
struct Pair {
    // -1 marks a pair whose sockets are closed; the loop removes it at the end of the pass.
    int client = -1;
    int server = -1;
    int roundTrips = 0;
    // Starts true so that the client's first bytes count as round trip 1.
    bool serverSpokeLast = true;
};

// Binds to port 0, which the zeroed address holds, so the system picks a free port; getsockname
// then tells which one.
int listenOnLoopback(quint16* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Returns -1 when the connection fails, with the socket already closed; otherwise the caller owns
// the descriptor.
int connectTo(const QString& host, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

StallingRelay::StallingRelay(const QString& host, quint16 port) {
    const int listener = listenOnLoopback(&m_port);
    m_thread = std::thread([this, host, port, listener] {
        std::vector<Pair> pairs;
        char buffer[65536];
        // The 20 ms poll limit bounds how long a stop request goes unseen when no socket is
        // active.
        while (!m_stop) {
            // Rebuilt on each pass: index 0 is the listener, and pair i has its client at 1 + 2i
            // and its server at 2 + 2i.
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(listener, nullptr, nullptr);
                // A client counts as accepted only once the server side is connected too;
                // otherwise it is closed at once.
                const int server = client >= 0 ? connectTo(host, port) : -1;
                if (server >= 0) {
                    pairs.push_back({client, server});
                    ++m_accepted;
                } else if (client >= 0) {
                    ::close(client);
                }
            }
            // A pair added in this pass has no entry in fds yet: with one older pair fds has 3
            // entries and the new pair would need index 4, so it waits for the next poll.
            for (std::size_t i = 0; i < pairs.size() && 1 + 2 * i + 1 < fds.size(); ++i) {
                Pair& p = pairs[i];
                if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP)) {
                    const ssize_t n = ::read(p.client, buffer, sizeof buffer);
                    if (n <= 0) {
                        ::close(p.client);
                        ::close(p.server);
                        p.client = p.server = -1;
                        continue;
                    }
                    // Only a change of speaker counts, so a request that arrives in several reads
                    // is still one round trip.
                    if (p.serverSpokeLast) {
                        p.serverSpokeLast = false;
                        ++p.roundTrips;
                        if (p.roundTrips > m_roundTrips)
                            m_roundTrips = p.roundTrips;
                    }
                    (void)::send(p.server, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
                }
                if (fds[1 + 2 * i + 1].revents & (POLLIN | POLLHUP)) {
                    const ssize_t n = ::read(p.server, buffer, sizeof buffer);
                    if (n <= 0) {
                        if (m_stallAfter < 0) { // a stalled connection stays open
                            ::close(p.client);
                            ::close(p.server);
                            p.client = p.server = -1;
                        }
                        continue;
                    }
                    // Loaded once, so both comparisons use the same value even if a test changes
                    // it meanwhile. With 2, the replies to trips 1 and 2 pass and those to trip 3
                    // are dropped; serverSpokeLast then stays false, so the count stays at 3.
                    const int after = m_stallAfter.load();
                    if (after >= 0 && p.roundTrips > after)
                        continue; // taken and dropped: the client waits on
                    p.serverSpokeLast = true;
                    (void)::send(p.client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
                }
            }
            // Removal waits until here because erasing inside the loop would shift the pairs
            // against their entries in fds.
            std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
        }
        for (const Pair& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        ::close(listener);
    });
}

// The thread uses the members, so it must end before they are destroyed; it closes the sockets
// itself on its way out.
StallingRelay::~StallingRelay() {
    m_stop = true;
    m_thread.join();
}

QString StallingRelay::databaseName(const QString& path) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(path);
}

int openingRoundTrips() {
    FbTestDatabase database(QStringLiteral("trips"));
    StallingRelay relay;
    db::FbConnection c;
    c.setDatabaseName(relay.databaseName(database.path()));
    c.setPassword(fbPassword());
    c.open();
    db::FbTransaction tr(c);
    tr.start();
    // Read before close(), so that the traffic of closing is not counted.
    const int trips = relay.roundTrips();
    c.close();
    return trips;
}

} // namespace testsupport
#endif
