/*
 * Runs a small FTP server on loopback that offers one in-memory file and can be told through its
 * options to refuse, delay, cut short or misreport. An acceptor thread gives each accepted control
 * connection a thread of its own, which reads commands line by line and answers them until the
 * client leaves or a reply fails. PASV, EPSV or PORT only prepare a data connection; the next RETR
 * or LIST opens it and uses it up. Waits on sockets also watch a shared stop descriptor, so
 * destroying the server can end and join its threads. The transfer, refusal and session counters
 * belong to the server, not to one session.
 */
#include "servers/scripted_ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace qb::test {
namespace ftpio {

// 1 ready, 0 timed out, -1 stopped or failed.
int WaitFor(int fd, short events, int stopFd, int timeoutMs) {
    // Waits in slices of at most 100 ms: a timeout of 250 polls for 100, 100 and 50. A timeout of
    // 0 or less returns 0 without polling at all.
    for (int left = timeoutMs; left > 0; left -= 100) {
        pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int r = ::poll(p, 2, std::min(left, 100));
        if (r < 0) return -1;
        // Stop is checked first, so it wins when both descriptors are ready.
        if (p[1].revents) return -1;
        // Any event counts as ready, a hang-up or error included; the caller's next send or recv
        // then reports it.
        if (p[0].revents) return 1;
    }
    return 0;
}

// Sends the whole string or returns false. The time limit applies to each wait for buffer space,
// not to the whole send, so a slow reader that keeps draining is never timed out.
bool SendAll(int fd, const std::string& s, int stopFd) {
    size_t sent = 0;
    while (sent < s.size()) {
        if (WaitFor(fd, POLLOUT, stopFd, kWaitMs) != 1) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // could end the whole test process. MSG_DONTWAIT keeps the thread from blocking where the
        // stop descriptor can't wake it.
        ssize_t r = ::send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(r);
    }
    return true;
}

// One line without its line end; false at the end of the connection, a stop or a time-out.
bool ReadLine(int fd, std::string& pending, std::string& line, int stopFd) {
    for (;;) {
        // One recv may bring several commands or part of one. What follows the line feed stays in
        // `pending` for the next call, so the caller must pass the same string throughout a
        // connection.
        size_t lf = pending.find('\n');
        if (lf != std::string::npos) {
            line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        // Limits what a peer can pile up without ever sending a line feed.
        if (pending.size() > 64 * 1024) return false;
        if (WaitFor(fd, POLLIN, stopFd, kWaitMs) != 1) return false;
        char buf[4096];
        ssize_t r = ::recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (r <= 0) return false;
        pending.append(buf, static_cast<size_t>(r));
    }
}

// Accepts until stop is set, starting one thread per connection. The thread closes the descriptor
// after `session` returns, so `session` must not close it. Finished threads stay in `threads`
// until StopServerThreads joins them.
void AcceptSessions(std::atomic<bool>& stop, int listener, int stopFd, std::mutex& mutex,
                    std::vector<std::thread>& threads, std::atomic<int>& sessions,
                    const std::function<void(int fd)>& session) {
    while (!stop) {
        pollfd p[2] = {{listener, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The 100 ms limit makes the loop look at `stop` again even if the stop descriptor was
        // never written.
        if (::poll(p, 2, 100) <= 0 || p[1].revents) continue;
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++sessions;
        std::lock_guard<std::mutex> lock(mutex);
        threads.emplace_back([session, fd] {
            session(fd);
            ::close(fd);
        });
    }
}

// Ends the threads, then closes the descriptors. The order matters: the acceptor is joined first,
// so no session thread can be added after the list is taken, and the descriptors are closed last,
// because running threads still poll them.
void StopServerThreads(std::atomic<bool>& stop, int stopFd, std::thread& acceptor, std::mutex& mutex,
                       std::vector<std::thread>& threads, int listener) {
    stop = true;
    if (stopFd >= 0) {
        uint64_t one = 1;
        // Nobody reads this value back, so the descriptor stays readable and wakes every thread
        // that polls it, not just one.
        [[maybe_unused]] ssize_t r = ::write(stopFd, &one, sizeof(one));
    }
    if (acceptor.joinable()) acceptor.join();
    std::vector<std::thread> running;
    {
        // The list is swapped out so that joining happens without the lock. Session threads take
        // the same mutex to record commands, and joining them while holding it could deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        running.swap(threads);
    }
    for (auto& t : running) t.join();
    if (listener >= 0) ::close(listener);
    if (stopFd >= 0) ::close(stopFd);
}

// Binds to port 0, so the kernel picks a free port, which getsockname then reads back. Returns -1
// and leaves `port` alone on failure.
int ListenLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// Returns -1 when no client connects in time or the server is stopping.
int AcceptOne(int listener, int stopFd) {
    if (WaitFor(listener, POLLIN, stopFd, kWaitMs) != 1) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectTo(const std::string& dotted, int port, const std::string& source) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Tests talk to loopback only: an active-mode address elsewhere is refused.
    if (inet_pton(AF_INET, dotted.c_str(), &a.sin_addr) != 1 || (ntohl(a.sin_addr.s_addr) >> 24) != 127) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (!source.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 || (ntohl(from.sin_addr.s_addr) >> 24) != 127 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) {
            ::close(fd);
            return -1;
        }
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace ftpio

namespace {
using namespace ftpio;

// The cast to unsigned char is needed because toupper is undefined for negative char values other
// than EOF.
std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// On failure the returned null also destroys the half-built server, whose destructor copes with
// descriptors of -1 and an acceptor that never started.
std::unique_ptr<ScriptedFtpServer> ScriptedFtpServer::Start(ScriptedFtpOptions options) {
    std::unique_ptr<ScriptedFtpServer> s(new ScriptedFtpServer(std::move(options)));
    s->listener_ = ListenLoopback(s->port_);
    s->stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->listener_ < 0 || s->stopFd_ < 0) return nullptr;
    // Set before the acceptor starts, since sessions count it down.
    s->earlyLeft_ = s->options_.closeDataEarly;
    s->acceptor_ = std::thread([p = s.get()] { p->AcceptLoop(); });
    return s;
}

// Blocks until the acceptor and all session threads have finished, which is what lets them use the
// raw server pointer.
ScriptedFtpServer::~ScriptedFtpServer() {
    ftpio::StopServerThreads(stop_, stopFd_, acceptor_, mutex_, threads_, listener_);
}

// An empty `path` stands for the served file's own path.
std::string ScriptedFtpServer::url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + (path.empty() ? options_.path : path);
}

// Returns a copy, because sessions may append while the caller reads.
std::vector<std::string> ScriptedFtpServer::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

// Tests for a prefix with case respected: lines are kept as the client sent them, so "RETR" does
// not find a "retr" command.
bool ScriptedFtpServer::received(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(commands_.begin(), commands_.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

void ScriptedFtpServer::Record(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(line);
}

void ScriptedFtpServer::AcceptLoop() {
    ftpio::AcceptSessions(stop_, listener_, stopFd_, mutex_, threads_, sessions_, [this](int fd) { Session(fd); });
}

// Sends the file from `offset` and returns true only for a transfer that was meant to be whole and
// was. With 1000 bytes of content and offset 400, 600 bytes remain; an early end with negative
// `earlyBytes` sends 300 of them, and with `earlyBytes` 100 it sends 100. An offset past the end
// sends nothing.
bool ScriptedFtpServer::SendData(int control, int data, int64_t offset, bool early) {
    (void)control;
    const std::string& c = options_.content;
    size_t from = static_cast<size_t>(std::min<int64_t>(offset, static_cast<int64_t>(c.size())));
    size_t n = c.size() - from;
    if (early) n = options_.earlyBytes < 0 ? n / 2 : std::min<size_t>(n, static_cast<size_t>(options_.earlyBytes));
    // In slices, so that a client that has what it wants and closes ends the send.
    const size_t slice = options_.bytesPerSecond > 0 ? 16 * 1024 : 64 * 1024;
    for (size_t done = 0; done < n;) {
        size_t k = std::min<size_t>(slice, n - done);
        if (!SendAll(data, c.substr(from + done, k), stopFd_)) return false;
        done += k;
        dataBytes_ += static_cast<int64_t>(k);
        if (options_.bytesPerSecond > 0) {
            // The pause that gives the rate: a 16384-byte slice at 65536 bytes per second waits
            // 250 ms.
            const int ms = static_cast<int>(static_cast<int64_t>(k) * 1000 / options_.bytesPerSecond);
            // Used as a sleep that stop can interrupt: 0 means the full time went by.
            if (WaitFor(stopFd_, POLLIN, stopFd_, ms) != 0) return false;
        }
    }
    return !early;
}

// Serves one control connection. Returning ends it, as the calling thread then closes `fd`.
void ScriptedFtpServer::Session(int fd) {
    const ScriptedFtpOptions& o = options_;
    auto reply = [&](const std::string& text) { return SendAll(fd, text + "\r\n", stopFd_); };
    // Counts sessions over the server's life, not those open at once: with a limit of 2, the third
    // and later ones get 421 even if the first two are gone.
    if (o.sessionLimit > 0 && ++sessionsSeen_ > o.sessionLimit) {
        reply("421 Too many connections.");
        return;
    }
    // A scripted greeting replaces the whole session: it is sent and the connection closes.
    if (auto g = o.answers.find("GREETING"); g != o.answers.end()) {
        reply(g->second);
        return;
    }
    if (o.multiLineGreeting) {
        // A multi-line reply ends only at a line with the same code followed by a space, so a
        // client must read through to "220 ready".
        if (!reply("220-Scripted FTP server\r\n220-230 a line that looks like another reply\r\n220 ready")) return;
    } else if (!reply("220 ready")) {
        return;
    }
    std::string pending, line, user;
    std::string cwd = o.home;
    // A name as the session's current folder makes it absolute.
    auto resolve = [&](const std::string& name) {
        // With the current folder "/pub", "a.bin" becomes "/pub/a.bin"; at "/" no second slash is
        // added.
        if (!name.empty() && name[0] == '/') return name;
        return (cwd == "/" ? "/" : cwd + "/") + name;
    };
    auto folderExists = [&](const std::string& folder) {
        if (folder == "/") return true;
        // The folders that exist are those leading to the file or the home folder. For
        // "/pub/x/a.bin", "/pub" matches but "/pu" does not, thanks to the slash added before
        // comparing.
        for (const std::string* under : {&o.path, &o.home})
            if (*under == folder || under->rfind(folder + "/", 0) == 0) return true;
        return false;
    };
    int pasvListener = -1;
    std::string activeHost;
    int activePort = 0;
    int64_t restart = 0;
    auto closePasv = [&] {
        if (pasvListener >= 0) ::close(pasvListener);
        // Resetting to -1 keeps a second call from closing a number that may by then belong to
        // another connection.
        pasvListener = -1;
    };
    // The data connection of the transfer command that follows PASV or PORT.
    auto openData = [&]() -> int {
        int d = -1;
        // A passive listener takes precedence over a PORT address. Either serves one transfer
        // only, as both are cleared below whatever the outcome.
        if (pasvListener >= 0) d = AcceptOne(pasvListener, stopFd_);
        else if (activePort) d = ConnectTo(activeHost, activePort, o.activeSource);
        closePasv();
        activePort = 0;
        return d;
    };
    while (!stop_ && ReadLine(fd, pending, line, stopFd_)) {
        // Recorded before it is answered, so a client that has seen the reply can count on finding
        // the command in the list.
        Record(line);
        const size_t space = line.find(' ');
        const std::string verb = Upper(line.substr(0, space));
        const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        bool ok = true;
        // A scripted answer replaces the command's usual handling, so its side effects don't
        // happen either: a fixed reply to CWD leaves the folder unchanged. Keys must be upper case
        // to match.
        if (auto fixed = o.answers.find(verb); fixed != o.answers.end()) {
            ok = reply(fixed->second);
        } else if (verb == "USER") {
            user = arg;
            ok = reply(o.userLogsIn ? "230 Login successful." : "331 Please specify the password.");
        } else if (verb == "CWD") {
            std::string target = resolve(arg);
            while (target.size() > 1 && target.back() == '/') target.pop_back();
            if (folderExists(target)) {
                cwd = target;
                ok = reply("250 Directory successfully changed.");
            } else {
                ok = reply("550 Failed to change directory.");
            }
        } else if (verb == "MDTM" && o.mdtm) {
            // With `mdtmChangesAfter` 1, the first query gets `mdtm` and the next ones
            // `laterMdtm`, as if the file had changed on the server.
            const bool later = o.laterMdtm && ++mdtms_ > o.mdtmChangesAfter;
            ok = resolve(arg) == o.path ? reply("213 " + (later ? *o.laterMdtm : *o.mdtm))
                                        : reply("550 Could not get file modification time.");
        } else if (verb == "PASS") {
            bool good = o.user.empty() || (user == o.user && arg == o.pass);
            // Sleeps in 20 ms steps so that a long login delay doesn't hold up the destructor.
            for (int waited = 0; waited < o.loginDelayMs && !stop_; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ok = reply(good ? "230 Login successful." : "530 Login incorrect.");
        } else if (verb == "REST") {
            if (o.refuseRest) {
                ok = reply("500 Unknown command.");
            } else {
                restart = std::atoll(arg.c_str());
                ok = reply("350 Restart position accepted (" + std::to_string(restart) + ").");
            }
        } else if (verb == "TYPE") {
            ok = reply("200 Type set.");
        } else if (verb == "SIZE") {
            ok = (o.refuseSize || resolve(arg) != o.path) ? reply("550 Could not get file size.")
                                                 : reply("213 " + std::to_string(o.content.size()));
        } else if (verb == "PASV") {
            // Drops a listener left over from an earlier PASV or EPSV that no transfer used.
            closePasv();
            int p = 0;
            pasvListener = ListenLoopback(p);
            // The port goes out as two numbers: 50000 becomes 195,80, since 195 * 256 + 80 =
            // 50000. `pasvAddress` is inserted unchanged, so it needs the comma form too.
            ok = pasvListener >= 0 && reply("227 Entering Passive Mode (" + o.pasvAddress + "," + std::to_string(p / 256) +
                                            "," + std::to_string(p % 256) + ").");
        } else if (verb == "EPSV") {
            closePasv();
            int p = 0;
            pasvListener = ListenLoopback(p);
            ok = pasvListener >= 0 && reply("229 Entering Extended Passive Mode (|||" + std::to_string(p) + "|)");
        } else if (verb == "MLST" && o.mlstFacts) {
            // The facts line starts with a space, as the multi-line reply format of MLST requires.
            ok = resolve(arg) == o.path ? reply("250-Listing " + arg + "\r\n " + *o.mlstFacts + " " + arg + "\r\n250 End")
                               : reply("550 No such file.");
        } else if (verb == "PORT") {
            unsigned h[6] = {};
            if (std::sscanf(arg.c_str(), "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) == 6) {
                // Without this, openData would still prefer the older passive listener. The client
                // is not contacted until the transfer command.
                closePasv();
                activeHost = std::to_string(h[0]) + "." + std::to_string(h[1]) + "." + std::to_string(h[2]) + "." +
                             std::to_string(h[3]);
                // The reverse of the PASV coding: 195 and 80 give port 50000.
                activePort = static_cast<int>(h[4] * 256 + h[5]);
                ok = reply("200 PORT command successful.");
            } else {
                ok = reply("501 Illegal PORT command.");
            }
        } else if (verb == "RETR") {
            // A refused RETR also uses up the prepared data connection, so the client must send
            // PASV or PORT again.
            auto refuse = [&](const std::string& text) {
                closePasv();
                activePort = 0;
                return reply(text);
            };
            if (resolve(arg) != o.path) {
                ok = refuse("550 Failed to open file.");
                continue;
            }
            const int n = ++retrs_;
            // Counts RETRs for the served file across sessions: with `refuseRetr` 2 the first two
            // are refused, and a negative value refuses them all.
            if (o.refuseRetr < 0 || n <= o.refuseRetr) {
                ok = refuse(o.retrRefusal);
                continue;
            }
            // Chooses whether the preliminary reply precedes the data connection or follows it.
            // When it precedes, a failed connection still brings a 425 after it.
            if (o.replyBeforeConnect && !reply(o.retrPreliminary)) break;
            int d = openData();
            if (d < 0) {
                ok = reply("425 Use PORT or PASV first.");
                continue;
            }
            if (!o.replyBeforeConnect) reply(o.retrPreliminary);
            // A negative `closeDataEarly` cuts every transfer; a value of 2 cuts the first two,
            // counted over all sessions.
            bool early = o.closeDataEarly < 0 || earlyLeft_.fetch_sub(1) > 0;
            bool complete = SendData(fd, d, restart, early);
            // A restart position serves one transfer: after REST 400 and a RETR, the next RETR
            // starts at 0 again.
            restart = 0;
            ::close(d);
            if (o.breakControlAfterData) return;
            // The client has the data but gets no final reply, while the control connection stays
            // open for further commands.
            if (o.withholdTransferEnd) continue;
            ok = reply(complete ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
        } else if (verb == "LIST") {
            int d = openData();
            if (d < 0) {
                ok = reply("425 Use PORT or PASV first.");
                continue;
            }
            reply("150 Here comes the directory listing.");
            std::string entry = o.listingLine.value_or("");
            // Without a scripted line, builds one in the style of ls from the file's size and the
            // last part of its path. The argument of LIST is not looked at.
            if (!o.listingLine) {
                char buf[512];
                std::snprintf(buf, sizeof(buf), "-rw-r--r--    1 ftp      ftp      %12zu Jan 01 00:00 %s", o.content.size(),
                              o.path.substr(o.path.rfind('/') + 1).c_str());
                entry = buf;
            }
            SendAll(d, entry + "\r\n", stopFd_);
            ::close(d);
            ok = reply("226 Directory send OK.");
        } else if (verb == "QUIT") {
            reply("221 Goodbye.");
            break;
        } else {
            ok = reply("502 Command not implemented.");
        }
        // Ends the session when a reply could not be sent or no passive listener could be opened.
        if (!ok) break;
    }
    // Covers a PASV or EPSV that no transfer followed.
    closePasv();
}

}  // namespace qb::test
