#pragma once
// Our own FTP server for what a real one will not do on cue: a multi-line greeting, REST refused,
// SIZE refused, MLST facts and a listing line of our choosing, EPSV or PASV refused, a limit on
// sessions, a PASV reply that names another address, a
// control connection that breaks after the data, data connections closed early, RETR refused or
// answered in another order or without its end reply, a login without PASS, a home folder other
// than the root (CWD moves through the folders above the file), MDTM. It serves one
// file at one path, in passive and active mode, on 127.0.0.1 only, and records every command.
// A thread per session; stops within ~100 ms.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qb::test {

struct ScriptedFtpOptions {
    std::string content{};
    std::string path = "/file.bin";
    std::string user{}, pass{};  // empty user: any login is accepted
    bool multiLineGreeting = false;
    bool refuseRest = false;     // every REST answered 500
    bool refuseSize = false;     // SIZE answered 550
    // The first LIST line (CR LF added); unset: a Unix long listing of the file.
    std::optional<std::string> listingLine{};
    // The facts line of an MLST reply (a space put in front); unset: MLST is not implemented.
    std::optional<std::string> mlstFacts{};
    // Sessions after this many are greeted "421 Too many connections." and closed (0: no limit).
    int sessionLimit = 0;
    // The address named in PASV replies, "h1,h2,h3,h4"; the data port always listens on 127.0.0.1.
    std::string pasvAddress = "127,0,0,1";
    // Active mode: the address the server's data connections come from (127.0.0.0/8).
    std::string activeSource = "127.0.0.1";
    // The control connection is closed as soon as a RETR's data has been sent.
    bool breakControlAfterData = false;
    // The first N RETRs (-1: every one) send only part of what they owe, then close the data
    // connection and answer 426.
    int closeDataEarly = 0;
    // What such a RETR sends before it closes; -1: half of what it owes.
    int64_t earlyBytes = -1;
    // The first N RETRs (-1: every one) are answered with retrRefusal and open no data connection.
    int refuseRetr = 0;
    std::string retrRefusal = "550 Permission denied.";
    // The preliminary reply to a RETR that is served.
    std::string retrPreliminary = "150 Opening BINARY mode data connection.";
    // Active mode: the preliminary reply goes out before the server connects (by default it
    // connects first, then answers).
    bool replyBeforeConnect = false;
    // After a RETR's data no end-of-transfer reply is sent; the control connection stays open.
    bool withholdTransferEnd = false;
    // Each data connection sends at most this many bytes a second (0: as fast as it can).
    int64_t bytesPerSecond = 0;
    // A login is answered after this many milliseconds (a server slow to log in).
    int loginDelayMs = 0;
    // Fixed answers: a verb (upper case, or "GREETING") and the whole reply line sent instead of
    // doing the command (a PASV, PORT or LIST answered this way opens no data connection).
    std::map<std::string, std::string> answers{};
    // The login's folder: names without a leading '/' are taken from the current folder, which
    // starts here and moves with CWD. The folders that exist are those above `path` and `home`.
    std::string home = "/";
    // MDTM's answer for the file, "YYYYMMDDHHMMSS"; unset: MDTM is not implemented.
    std::optional<std::string> mdtm{};
    // USER is answered "230 Login successful." (an anonymous server that asks no password).
    bool userLogsIn = false;
    // The file is replaced during the run: MDTM answers laterMdtm after its first
    // mdtmChangesAfter answers (unset: always mdtm).
    std::optional<std::string> laterMdtm{};
    int mdtmChangesAfter = 0;
};

class ScriptedFtpServer {
public:
    // Null when no port can be bound.
    static std::unique_ptr<ScriptedFtpServer> Start(ScriptedFtpOptions options);
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    int port() const { return port_; }
    // "ftp://127.0.0.1:<port>" + path (the file's path when empty).
    std::string url(const std::string& path = "") const;
    // Every command line received, without its line end, in arrival order over all sessions.
    std::vector<std::string> commands() const;
    bool received(const std::string& prefix) const;  // some command begins with prefix
    int sessions() const { return sessions_.load(); }
    int retrCount() const { return retrs_.load(); }
    int64_t dataBytesSent() const { return dataBytes_.load(); }

private:
    explicit ScriptedFtpServer(ScriptedFtpOptions o) : options_(std::move(o)) {}
    void AcceptLoop();
    void Session(int fd);
    bool SendData(int control, int data, int64_t offset, bool early);
    void Record(const std::string& line);

    ScriptedFtpOptions options_;
    int listener_ = -1;
    int stopFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> sessions_{0}, retrs_{0}, earlyLeft_{0}, sessionsSeen_{0}, mdtms_{0};
    std::atomic<int64_t> dataBytes_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// Blocking socket helpers of the FTP test servers (this file and ftp_proxy.cpp); every wait
// ends at a signal on stopFd (an eventfd) or after kWaitMs.
namespace ftpio {
constexpr int kWaitMs = 10000;
// 1 ready, 0 timed out, -1 stopped or failed.
int WaitFor(int fd, short events, int stopFd, int timeoutMs);
bool SendAll(int fd, const std::string& s, int stopFd);
// One line without its line end; false at the end of the connection, a stop or a time-out.
bool ReadLine(int fd, std::string& pending, std::string& line, int stopFd);
// A listening socket on 127.0.0.1 at a free port; -1 on failure.
int ListenLoopback(int& port);
int AcceptOne(int listener, int stopFd);
// Connects to a 127.0.0.0/8 address only, from `source` when set; -1 for any other address or
// a failure.
int ConnectTo(const std::string& dotted, int port, const std::string& source = "");
// The acceptor thread's loop: each connection gets a thread of its own running `session`, counted
// in `sessions`, and is closed after it; ends when `stop` is raised.
void AcceptSessions(std::atomic<bool>& stop, int listener, int stopFd, std::mutex& mutex,
                    std::vector<std::thread>& threads, std::atomic<int>& sessions,
                    const std::function<void(int fd)>& session);
// Stops a server of an acceptor thread and one thread per connection: raises `stop`, wakes every
// wait through `stopFd`, joins the threads and closes both descriptors.
void StopServerThreads(std::atomic<bool>& stop, int stopFd, std::thread& acceptor, std::mutex& mutex,
                       std::vector<std::thread>& threads, int listener);
}  // namespace ftpio

}  // namespace qb::test
