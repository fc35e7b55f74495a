// The floor: the least a program can do to fetch one file over N ranged HTTP/1.1 connections on
// Linux. It asks for the length once (a one-byte range), reserves the file's blocks with
// fallocate(FALLOC_FL_KEEP_SIZE), then runs one thread per connection, each asking for its
// share and moving the body socket -> pipe -> file with splice(2), the file splices taken one at
// a time (a mutex) as a careful downloader's are. No retries, no resume, no checks beyond the
// status: it is a yardstick for the benchmarks, not a tool.
//
//   floor HOST PORT PATH OUTPUT CONNECTIONS
//
// Built by the bench scripts with: g++ -O2 -std=c++20 -pthread bench/floor.cpp -o floor

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* g_host;
int g_port;
const char* g_path;
std::mutex g_fileSplice;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

int Connect() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Die("socket");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(g_port));
    if (::inet_pton(AF_INET, g_host, &sa.sin_addr) != 1) Die("address");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) Die("connect");
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends a ranged GET and reads its head. What came after the head in the same read is left in
// `rest`. Returns the head.
std::string AskRange(int fd, long long first, long long last, std::string& rest) {
    char req[1024];
    const int n = std::snprintf(req, sizeof req,
                                "GET %s HTTP/1.1\r\nHost: %s:%d\r\nRange: bytes=%lld-%lld\r\n"
                                "Connection: close\r\n\r\n",
                                g_path, g_host, g_port, first, last);
    if (::write(fd, req, static_cast<size_t>(n)) != n) Die("write");
    std::string got;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0) Die("read head");
        got.append(buf, static_cast<size_t>(r));
        const auto end = got.find("\r\n\r\n");
        if (end != std::string::npos) {
            rest = got.substr(end + 4);
            got.resize(end + 4);
            return got;
        }
        if (got.size() > 65536) Die("head too long");
    }
}

long long TotalOf(const std::string& head) {
    if (head.compare(0, 12, "HTTP/1.1 206") != 0) {
        std::fprintf(stderr, "floor: not a 206: %.40s\n", head.c_str());
        std::exit(1);
    }
    const auto at = head.find("Content-Range: bytes ");
    const auto slash = at == std::string::npos ? at : head.find('/', at);
    if (slash == std::string::npos) Die("no Content-Range");
    return std::atoll(head.c_str() + slash + 1);
}

void Fetch(int out, long long first, long long last) {
    const int fd = Connect();
    std::string rest;
    const std::string head = AskRange(fd, first, last, rest);
    (void)TotalOf(head);
    long long at = first;
    if (!rest.empty()) {
        if (::pwrite(out, rest.data(), rest.size(), at) != static_cast<ssize_t>(rest.size()))
            Die("pwrite");
        at += static_cast<long long>(rest.size());
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) Die("pipe");
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);
    while (at <= last) {
        const size_t want = static_cast<size_t>(std::min<long long>(last - at + 1, 1 << 20));
        const ssize_t in = ::splice(fd, nullptr, pipeFds[1], nullptr, want, SPLICE_F_MOVE);
        if (in < 0) Die("splice in");
        if (in == 0) break;
        std::lock_guard<std::mutex> hold(g_fileSplice);
        ssize_t left = in;
        while (left > 0) {
            loff_t off = at;
            const ssize_t moved = ::splice(pipeFds[0], nullptr, out, &off,
                                           static_cast<size_t>(left), SPLICE_F_MOVE);
            if (moved <= 0) Die("splice out");
            left -= moved;
            at += moved;
        }
    }
    if (at != last + 1) {
        std::fprintf(stderr, "floor: short piece %lld-%lld\n", first, last);
        std::exit(1);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: floor HOST PORT PATH OUTPUT CONNECTIONS\n");
        return 2;
    }
    g_host = argv[1];
    g_port = std::atoi(argv[2]);
    g_path = argv[3];
    const int connections = std::max(1, std::atoi(argv[5]));

    long long total = 0;
    {
        const int fd = Connect();
        std::string rest;
        total = TotalOf(AskRange(fd, 0, 0, rest));
        ::close(fd);
    }
    const int out = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) Die("open output");
    if (total > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, total) != 0) Die("fallocate");

    std::vector<std::thread> threads;
    const long long share = (total + connections - 1) / connections;
    for (long long first = 0; first < total; first += share) {
        const long long last = std::min(total, first + share) - 1;
        threads.emplace_back(Fetch, out, first, last);
    }
    for (auto& t : threads) t.join();
    if (::ftruncate(out, total) != 0) Die("ftruncate");
    ::close(out);
    return 0;
}
