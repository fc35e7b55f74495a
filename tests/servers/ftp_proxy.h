#pragma once
// A small FTP proxy of the "USER user@host:port" kind, for the proxy mode tests: it greets, takes
// an optional proxy login (USER and PASS of its own), then reads "USER user@host[:port]", connects
// to that server (127.0.0.0/8 only), logs in there as user and relays both directions until either
// side closes. Data connections do not pass through it: the server's PASV replies reach the client
// unchanged. Records the USER lines it received. A thread per session; stops within ~100 ms.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::test {

struct FtpProxyOptions {
    std::string user{}, pass{};  // empty user: no proxy login asked
    // The proxy login is done at its USER (230): no PASS is asked.
    bool userLogsIn = false;
};

class FtpProxy {
public:
    // Null when no port can be bound.
    static std::unique_ptr<FtpProxy> Start(FtpProxyOptions options = {});
    ~FtpProxy();
    FtpProxy(const FtpProxy&) = delete;
    FtpProxy& operator=(const FtpProxy&) = delete;

    int port() const { return port_; }
    // The USER lines clients sent, without line ends, in arrival order.
    std::vector<std::string> userLines() const;
    int sessions() const { return sessions_.load(); }
    int relayed() const { return relayed_.load(); }  // sessions that reached a server

private:
    explicit FtpProxy(FtpProxyOptions o) : options_(std::move(o)) {}
    void AcceptLoop();
    void Session(int fd);

    FtpProxyOptions options_;
    int listener_ = -1;
    int stopFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> sessions_{0}, relayed_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> userLines_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace qb::test
