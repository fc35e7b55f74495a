/*
 * Accepts FTP control connections on loopback and relays each to the server that its client names
 * in "USER user@host[:port]". A session first runs the proxy's own login if one is configured,
 * then connects, swallows the server's greeting, sends a plain USER and copies bytes both ways
 * until either side ends. Sessions share userLines_, guarded by mutex_, and the stop flag and
 * stopFd_ that end them.
 */
#include "servers/ftp_proxy.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "servers/scripted_ftp_server.h"

namespace qb::test {

using namespace ftpio;

std::unique_ptr<FtpProxy> FtpProxy::Start(FtpProxyOptions options) {
    std::unique_ptr<FtpProxy> p(new FtpProxy(std::move(options)));
    p->listener_ = ListenLoopback(p->port_);
    p->stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p->listener_ < 0 || p->stopFd_ < 0) return nullptr;
    // The thread keeps a raw pointer, which stays valid when the unique_ptr moves to the caller;
    // the destructor has to end the thread before the members go.
    p->acceptor_ = std::thread([q = p.get()] { q->AcceptLoop(); });
    return p;
}

FtpProxy::~FtpProxy() {
    ftpio::StopServerThreads(stop_, stopFd_, acceptor_, mutex_, threads_, listener_);
}

std::vector<std::string> FtpProxy::userLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return userLines_;
}

void FtpProxy::AcceptLoop() {
    ftpio::AcceptSessions(stop_, listener_, stopFd_, mutex_, threads_, sessions_, [this](int fd) { Session(fd); });
}

void FtpProxy::Session(int client) {
    auto reply = [&](const std::string& text) { return SendAll(client, text + "\r\n", stopFd_); };
    std::string pending, line;
    // Reads one line and puts what follows the verb into arg: "USER bob" gives "bob". Fails on a
    // lost connection, another verb or an empty argument. USER lines are recorded before that
    // check, so rejected ones show up in userLines() too.
    auto command = [&](const char* verb, std::string& arg) {
        if (!ReadLine(client, pending, line, stopFd_)) return false;
        const std::string v = line.substr(0, line.find(' '));
        if (v == "USER") {
            std::lock_guard<std::mutex> lock(mutex_);
            userLines_.push_back(line);
        }
        if (v != verb || line.size() <= v.size() + 1) return false;
        arg = line.substr(v.size() + 1);
        return true;
    };
    if (!reply("220 FTP proxy ready")) return;
    std::string arg;
    if (!options_.user.empty()) {
        if (!command("USER", arg)) return;
        if (arg != options_.user) {
            reply("530 Unknown proxy user.");
            return;
        }
        if (options_.userLogsIn) {
            reply("230 Proxy login accepted.");
        } else {
            reply("331 Proxy password required.");
            if (!command("PASS", arg)) return;
            if (arg != options_.pass) {
                reply("530 Proxy login incorrect.");
                return;
            }
            reply("230 Proxy login accepted.");
        }
    }
    if (!command("USER", arg)) {
        reply("530 USER user@host[:port] expected.");
        return;
    }
    const size_t at = arg.rfind('@');
    if (at == std::string::npos) {
        reply("530 USER user@host[:port] expected.");
        return;
    }
    const std::string user = arg.substr(0, at);
    std::string host = arg.substr(at + 1);
    int port = 21;
    if (size_t colon = host.find(':'); colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    if (host == "localhost") host = "127.0.0.1";
    const int server = ConnectTo(host, port);
    if (server < 0) {
        reply("421 Cannot reach " + host + ".");
        return;
    }
    // The server's greeting stays here; the client had the proxy's.
    std::string serverPending;
    bool greeted = false;
    // A '-' after the three-digit code marks a line with more to follow, so "220-Hello" is skipped
    // and "220 Ready" decides.
    while (ReadLine(server, serverPending, line, stopFd_)) {
        if (line.size() < 4 || line[3] != '-') {
            greeted = line.rfind("220", 0) == 0;
            break;
        }
    }
    // Whatever the client sent ahead of the reply already sits in pending; it must follow USER
    // here, as the relay loop reads only from the sockets.
    if (!greeted || !SendAll(server, "USER " + user + "\r\n" + pending, stopFd_)) {
        reply("421 The server did not greet.");
        ::close(server);
        return;
    }
    ++relayed_;
    // From here on bytes flow both ways unchanged (the server's lines already read go first).
    bool open = serverPending.empty() || SendAll(client, serverPending, stopFd_);
    char buf[16384];
    while (open && !stop_) {
        pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // A write to stopFd_ wakes this at once; the 100 ms limit also has stop_ checked
        // regularly.
        if (::poll(p, 3, 100) < 0 || p[2].revents) break;
        for (int side = 0; side < 2 && open; ++side) {
            // Tests for any event, not just POLLIN, so that a hangup or error reaches recv and
            // ends the session.
            if (!p[side].revents) continue;
            const int from = side == 0 ? client : server, to = side == 0 ? server : client;
            ssize_t r = ::recv(from, buf, sizeof(buf), MSG_DONTWAIT);
            if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            open = r > 0 && SendAll(to, std::string(buf, static_cast<size_t>(r)), stopFd_);
        }
    }
    ::close(server);
}

}  // namespace qb::test
