// A relay that makes loopback look like a long link: every byte it carries arrives half a round
// trip later than it was sent, a new connection's first bytes wait one round trip more (the
// handshake a real link would cost), and what the server sends each connection may be held to a
// rate. The benchmarks put it between a client and nginx to measure a queue of jobs over a WAN on
// one machine.
//
//   relay TARGET_PORT RTT_MS [RATE_BYTES_PER_SECOND]
//
// It listens on a free port of 127.0.0.1, prints that port on a line of its own, and relays to
// 127.0.0.1:TARGET_PORT until killed. When it ends it writes "relay: N connections" to stderr.
// Built by the bench scripts with: g++ -O2 -std=c++20 -pthread bench/relay.cpp -o relay

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int g_targetPort;
std::chrono::microseconds g_oneWay;
std::chrono::microseconds g_handshake;
long long g_rate;  // bytes a second from the server to the client; 0: no limit
std::atomic<long> g_connections{0};

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;  // empty: the sender closed its side
};

// One direction of one connection: a reader that stamps what it reads with when it may go on,
// and a writer that sends it then.
struct Direction {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Chunk> queue;
    size_t queued = 0;
    bool dead = false;  // the writer's peer is gone: nothing more is sent
};

void Read(int from, Direction& d, Clock::duration firstWait) {
    if (firstWait.count() > 0) std::this_thread::sleep_for(firstWait);
    for (;;) {
        std::vector<char> buf(65536);
        const ssize_t n = ::read(from, buf.data(), buf.size());
        const auto due = Clock::now() + g_oneWay;
        std::unique_lock<std::mutex> hold(d.lock);
        // Bounded: a writer that cannot keep up holds the reader back, as a window would.
        d.changed.wait(hold, [&] { return d.dead || d.queued < (8u << 20); });
        if (d.dead) return;
        if (n <= 0) {
            d.queue.push_back({due, {}});
            d.changed.notify_all();
            return;
        }
        buf.resize(static_cast<size_t>(n));
        d.queued += buf.size();
        d.queue.push_back({due, std::move(buf)});
        d.changed.notify_all();
    }
}

void Write(int to, Direction& d, long long rate) {
    const auto start = Clock::now();
    long long sent = 0;
    for (;;) {
        Chunk c;
        {
            std::unique_lock<std::mutex> hold(d.lock);
            d.changed.wait(hold, [&] { return !d.queue.empty(); });
            c = std::move(d.queue.front());
            d.queue.pop_front();
            d.queued -= c.bytes.size();
            d.changed.notify_all();
        }
        std::this_thread::sleep_until(c.due);
        if (c.bytes.empty()) {
            ::shutdown(to, SHUT_WR);
            return;
        }
        size_t at = 0;
        while (at < c.bytes.size()) {
            size_t step = c.bytes.size() - at;
            if (rate > 0) {
                step = std::min<size_t>(step, 16384);
                const auto allowed = start + std::chrono::microseconds(sent * 1000000 / rate);
                std::this_thread::sleep_until(allowed);
            }
            const ssize_t w = ::write(to, c.bytes.data() + at, step);
            if (w <= 0) {
                // The peer is gone: end this direction's reader, and through the shutdown the
                // other direction's, so no thread waits for ever.
                {
                    std::unique_lock<std::mutex> hold(d.lock);
                    d.dead = true;
                    d.queue.clear();
                    d.queued = 0;
                    d.changed.notify_all();
                }
                ::shutdown(to, SHUT_RDWR);
                return;
            }
            at += static_cast<size_t>(w);
            sent += w;
        }
    }
}

int ConnectTarget() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(g_targetPort));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Relay(int client) {
    const int server = ConnectTarget();
    if (server < 0) {
        ::close(client);
        return;
    }
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto up = std::make_unique<Direction>();
    auto down = std::make_unique<Direction>();
    std::thread upRead(Read, client, std::ref(*up), g_handshake);
    std::thread upWrite(Write, server, std::ref(*up), 0LL);
    std::thread downRead(Read, server, std::ref(*down), Clock::duration::zero());
    std::thread downWrite(Write, client, std::ref(*down), g_rate);
    upRead.join();
    upWrite.join();
    downRead.join();
    downWrite.join();
    ::close(server);
    ::close(client);
}

void Report(int) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "relay: %ld connections\n", g_connections.load());
    (void)!::write(2, line, static_cast<size_t>(n));
    ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: relay TARGET_PORT RTT_MS [RATE_BYTES_PER_SECOND]\n");
        return 2;
    }
    g_targetPort = std::atoi(argv[1]);
    const long rttUs = std::atol(argv[2]) * 1000;
    g_oneWay = std::chrono::microseconds(rttUs / 2);
    g_handshake = std::chrono::microseconds(rttUs);
    g_rate = argc > 3 ? std::atoll(argv[3]) : 0;
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGTERM, Report);
    ::signal(SIGINT, Report);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener, 1024) != 0) {
        std::perror("relay: listen");
        return 1;
    }
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    std::printf("%d\n", ntohs(sa.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++g_connections;
        std::thread(Relay, client).detach();
    }
}
