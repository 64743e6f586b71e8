#pragma once

// A relay on 127.0.0.1 in front of a server (the Firebird test server by default): it passes every
// byte on in both directions until told to stall; from then on it keeps every connection open and
// goes on taking what the client sends, but passes no reply back: the peer a client meets when a
// server stops answering in the middle of its work. Runs on a thread of its own. POSIX only.
//
// stallAfterRoundTrips(n) answers the first n round trips of each connection, old or new (a round
// trip: the client speaks after the server last spoke), and no later one: with n the round trips of
// a connection's opening (openingRoundTrips(), measured through a first relay), the connections
// open and then hang on their first statement.

#include <QString>

#ifndef _WIN32

#include <atomic>
#include <memory>
#include <thread>

namespace testsupport {

class StallingRelay {
public:
    explicit StallingRelay(const QString& host = QStringLiteral("127.0.0.1"), quint16 port = 3050);
    ~StallingRelay(); // closes every connection
    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    quint16 port() const { return m_port; }
    // A database of the target server reached through the relay ("127.0.0.1/port:path").
    QString databaseName(const QString& path) const;
    // From now on no reply reaches any client.
    void stall() { m_stallAfter = 0; }
    // Each connection has its first n round trips answered and no later one; -1: passes everything.
    void stallAfterRoundTrips(int n) { m_stallAfter = n; }
    // The most round trips a connection has made so far.
    int roundTrips() const { return m_roundTrips.load(); }
    int accepted() const { return m_accepted.load(); }

private:
    std::atomic<int> m_stallAfter{-1};
    std::atomic<int> m_roundTrips{0};
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    quint16 m_port = 0;
    std::thread m_thread;
};

// The round trips that opening a connection (attach, read-only transaction) takes through a relay,
// as the program opens one with the test server's SYSDBA login.
int openingRoundTrips();

} // namespace testsupport
#endif
