// bench_relay LISTEN_PORT TARGET_PORT DELAY_MS STATS_FILE
//
// A relay on 127.0.0.1 that stands for a slow link: it accepts connections on LISTEN_PORT, opens one
// to TARGET_PORT for each, and passes every byte on in both directions, each chunk held DELAY_MS
// milliseconds (a fraction allowed) after it arrived, so that a round trip costs twice the delay.
// It counts the client's round trips: each time the client sends after the server last spoke (or
// first) is one. After every connection closes it rewrites STATS_FILE with one line:
//   connections=C open=O round_trips=R bytes_up=U bytes_down=D
// Runs until killed (SIGTERM or SIGINT).
//
// POSIX only (sockets, ppoll): the month benchmark runs on Linux.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
    std::size_t sent = 0;
};

// One direction of a connection: bytes read from `from`, held, then written to `to`.
struct Direction {
    int from = -1, to = -1;
    std::deque<Chunk> held;
    bool eof = false;      // `from` has no more to say
    bool shutDown = false; // `to` was told so
};

struct Pair {
    Direction up;   // client -> server
    Direction down; // server -> client
    bool serverSpokeLast = true;
};

struct Stats {
    long long connections = 0, open = 0, roundTrips = 0, up = 0, down = 0;
};

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

void noDelay(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void writeStats(const char* path, const Stats& s) {
    const std::string tmp = std::string(path) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fprintf(f, "connections=%lld open=%lld round_trips=%lld bytes_up=%lld bytes_down=%lld\n", s.connections,
                     s.open, s.roundTrips, s.up, s.down);
        std::fclose(f);
        std::rename(tmp.c_str(), path);
    }
}

// Reads what `d.from` has; false when the connection failed.
bool readSide(Direction& d, Clock::duration delay, long long& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(d.from, buffer, sizeof buffer);
        if (n > 0) {
            d.held.push_back({Clock::now() + delay, std::vector<char>(buffer, buffer + n), 0});
            bytes += n;
            continue;
        }
        if (n == 0) {
            d.eof = true;
            return true;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

// Writes the chunks that are due; false when the connection failed.
bool writeSide(Direction& d) {
    const auto now = Clock::now();
    while (!d.held.empty() && d.held.front().due <= now) {
        Chunk& c = d.held.front();
        const ssize_t n = write(d.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.sent += static_cast<std::size_t>(n);
        if (c.sent < c.bytes.size())
            return true;
        d.held.pop_front();
    }
    if (d.eof && d.held.empty() && !d.shutDown) {
        shutdown(d.to, SHUT_WR);
        d.shutDown = true;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_relay LISTEN_PORT TARGET_PORT DELAY_MS STATS_FILE\n");
        return 2;
    }
    const int listenPort = std::atoi(argv[1]), targetPort = std::atoi(argv[2]);
    const auto delay =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(std::atof(argv[3])));
    const char* statsPath = argv[4];
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(listenPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 16) != 0) {
        std::perror("bench_relay: listen");
        return 1;
    }
    fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);

    Stats stats;
    writeStats(statsPath, stats);
    std::vector<std::unique_ptr<Pair>> pairs;
    while (!g_stop) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        auto wake = Clock::time_point::max();
        for (const auto& p : pairs)
            for (const Direction* d : {&p->up, &p->down}) {
                short events = d->eof ? 0 : POLLIN;
                if (!d->held.empty()) {
                    if (d->held.front().due <= Clock::now())
                        fds.push_back({d->to, POLLOUT, 0});
                    wake = std::min(wake, d->held.front().due);
                }
                fds.push_back({d->from, events, 0});
            }
        timespec timeout{1, 0};
        if (wake != Clock::time_point::max()) {
            const auto wait = std::max(Clock::duration::zero(), wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        }
        if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR)
            break;

        for (;;) {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0)
                break;
            const int server = connectTo(targetPort);
            if (server < 0) {
                close(client);
                continue;
            }
            noDelay(client);
            noDelay(server);
            auto p = std::make_unique<Pair>();
            p->up.from = p->down.to = client;
            p->up.to = p->down.from = server;
            pairs.push_back(std::move(p));
            ++stats.connections;
            ++stats.open;
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            Pair& p = **it;
            const std::size_t heldUp = p.up.held.size();
            bool ok = readSide(p.up, delay, stats.up);
            if (p.up.held.size() > heldUp && p.serverSpokeLast) {
                ++stats.roundTrips;
                p.serverSpokeLast = false;
            }
            const std::size_t heldDown = p.down.held.size();
            ok = readSide(p.down, delay, stats.down) && ok;
            if (p.down.held.size() > heldDown)
                p.serverSpokeLast = true;
            ok = writeSide(p.up) && writeSide(p.down) && ok;
            const bool done = p.up.shutDown && p.down.shutDown;
            if (!ok || done) {
                close(p.up.from);
                close(p.up.to);
                it = pairs.erase(it);
                --stats.open;
                writeStats(statsPath, stats);
            } else {
                ++it;
            }
        }
    }
    writeStats(statsPath, stats);
    return 0;
}
