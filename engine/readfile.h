#pragma once
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/message_queue.h"
#include "engine/timed_socket.h"

namespace qb {

class file;

// One connection worker: a thread that fetches one piece of its job at a time over its own
// connection, writes the blocks into the local file and marks them in the map; then takes the
// next free piece, takes over the tail of another worker's piece, or ends. The first worker of a
// run is the probe, which learns the size and whether the server resumes.
class readfile {
public:
    readfile(file* owner, bool isProbe);
    ~readfile();
    readfile(const readfile&) = delete;
    readfile& operator=(const readfile&) = delete;

    // Creates the thread with a stack of `stackBytes`; false when it cannot be created.
    bool Start(size_t stackBytes);
    void Post(Message m) { queue_.Post(std::move(m)); }
    // Called from the job list's thread (through the job's StopWorkers): every wait ends at once.
    void StopWorker();
    void Join();
    bool Stopped() const { return stop_.load(); }

    // Blocks still to fetch: last - current + 1 in unsigned arithmetic.
    uint64_t Remaining() const { return last.load() - current.load() + 1; }

    std::atomic<uint64_t> current{0};  // the next block to fetch
    std::atomic<uint64_t> last{0};     // inclusive; a split may lower it from another thread
    const bool isProbe;
    int64_t probeSize = 0;             // bytes, or -1 for a chunked body
    int lastStatus = 0;                // status code of the last HTTP response
    // What the probe learnt of the file's identity: the Last-Modified line as received (line
    // end included) and the ETag value; empty when the server sent none.
    std::string probeFileTime, probeEtag;

    // Connections: FTP control, FTP listening (active mode), FTP data, HTTP.
    CTimedSocket ctrlSock, listenSock, dataSock, httpSock;

private:
    // The job reads the rates and sets the shared and overtaken marks under its own lock.
    friend class file;
    static void* ThreadEntry(void* self);
    void ThreadMain();
    void OnWorkerRun();
    void RunProbe();
    void RunPiece();
    void TrySplit();
    // Blocks a second over the current piece, as measured (0: stalled); below 0 before anything is
    // known.
    double BlocksPerSecond() const;
    void CountPieceBytes(uint64_t bytes);
    void StartPieceClock();
    void StopPieceClock();
    // Under the job's list lock, by the copy that wrote this worker's last blocks: its wait ends.
    void Overtake();
    void ClearOvertaken();
    // After too many attempts in a row without a byte: the rest of the piece goes back to the
    // job for another worker, and this one ends.
    void GiveUpPiece();
    void Done(bool stopped);
    void PostProbeDone(int result);
    // Remembers why the current attempt failed, for the job's status if the run ends unfinished.
    void SetError(const std::string& text);
    bool SleepUnlessStopped(int ms);

    // Shared by HTTP and FTP pieces: receive blocks current..last from the body connection.
    int ReceiveBlocks(CTimedSocket& s);
    bool EnsureBuffer();

    // Connection set-up, directly or through the proxies.
    bool OpenConnection(CTimedSocket& s, const std::string& host, uint16_t port, bool dataFlag);
    bool SendText(CTimedSocket& s, const std::string& text);
    bool RecvLine(CTimedSocket& s, std::string& line);
    bool StartTlsIfNeeded(CTimedSocket& s);
    void PostStatus(const std::string& text, int column = 1);

    // HTTP.
    int HttpProbe();
    int HttpGetPiece();
    // `empty`: the server announced a length of 0, so there is no body to read.
    int HttpGetStream(bool chunked, bool empty = false);
    std::string BuildRequest(bool withRange, uint64_t rangeFirst = 0, uint64_t rangeLast = 0) const;
    void OfferRedirect(const std::string& location);

    // ---- FTP (engine/ftp_exchange.cpp) ----
    int FtpProbe();
    int FtpGetPiece();
    // The reply's code, or -1 when a line cannot be read; `line` keeps the reply's last line.
    int ReadFtpReply(CTimedSocket& s, std::string& line);
    // Sends one command; a command refused for a line break in its argument (nullopt) is not sent.
    bool SendFtpCommand(CTimedSocket& s, const std::optional<std::string>& command);
    bool FtpLogin();
    // What went wrong while setting up a data connection, for the probe's status text.
    enum FtpDataFailure : int {
        FtpDataOk = 0, FtpDataIo, FtpDataStopped, FtpPasvRefused, FtpPasvUnreadable, FtpDataSock,
        FtpDataOpen, FtpListenSock, FtpListenFailed, FtpGetPortFailed, FtpGetNameFailed, FtpPortRefused,
        FtpAcceptFailed,
    };
    // Passive: PASV and the connection to the server; active: the listening connection and PORT.
    // `reply` holds the last reply line read.
    int OpenDataConnection(std::string& reply);
    // Active mode, after the transfer command: the server's connection becomes the data connection.
    int AcceptDataConnection();
    // After RETR: the preliminary reply and, in active mode, the server's connection, in either
    // order. False when the attempt cannot go on; a refusal is posted to the Status column.
    bool AwaitTransfer(std::string& reply);
    // The host a passive data connection goes to, from the reply's address (see the .cpp).
    std::string PassiveDataHost(const std::string& replyAddress) const;
    // True when `dotted` is the control connection's peer or an address of the job's host.
    bool IsFtpServerAddress(const std::string& dotted) const;
    void PostFtpDataFailure(int failure, const std::string& reply);
    void CloseFtpConnections();
    // ---- end FTP ----

    file* owner_;
    std::atomic<bool> stop_{false};
    MessageQueue queue_;
    pthread_t thread_{};
    bool started_ = false;
    bool quit_ = false;
    std::vector<char> buffer_;
    int failuresInRow_ = 0;  // attempts of this piece that failed without a block
    bool refused_ = false;   // the server refused the request for good (404, 410, ...)
    int64_t pauseMs_ = -1;   // the pause a busy server asked for before the next attempt
    std::atomic<bool> endPosted_{false};
    // The rate of the piece being received (read by the worker that looks for one to help).
    std::atomic<uint64_t> pieceBytes_{0};
    std::atomic<int64_t> pieceStartNs_{0};    // 0 between pieces
    std::atomic<double> lastRate_{-1};         // blocks a second of the last piece; below 0: none
    std::atomic<bool> shared_{false};          // these blocks are fetched by two workers
    std::atomic<bool> overtaken_{false};
    uint64_t bodyRead_ = 0;                    // body bytes read of the current response
    bool keepAlive_ = false;                   // httpSock may carry the next request
};

}  // namespace qb
