#pragma once
#include "engine/internal/engine_only.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/message_queue.h"
#include "engine/internal/pooled_thread.h"
#include "engine/internal/session_link.h"
#include "engine/internal/splice_pipe.h"
#include "engine/internal/timed_socket.h"

namespace qb {

class file;
class ProtocolSession;

// One connection worker: a thread that fetches one piece of its job at a time over its own
// connection, writes the blocks into the local file and marks them in the map; then takes the
// next free piece, takes over the tail of another worker's piece, or ends. The first worker of a
// run is the probe, which learns the size and whether the server resumes. The protocol itself is
// its session's (HttpSession, FtpSession).
class readfile final : private SessionLink {
public:
    // `source`: the job's source (JobSources) its connections go to; the probe's is the job's own.
    readfile(file* owner, bool isProbe, int source = 0);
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
    // Before Start, with the probe's thread ended: the probe's answer and its connection become
    // this worker's first piece. False when the probe kept none.
    bool TakeProbeAnswer(readfile& probe);

    // Blocks still to fetch: last - current + 1 in unsigned arithmetic.
    uint64_t Remaining() const { return last.load() - current.load() + 1; }

    std::atomic<uint64_t> current{0};  // the next block to fetch
    std::atomic<uint64_t> last{0};     // inclusive; a split may lower it from another thread
    const bool isProbe;
    const uint64_t serial;                   // names this worker in the run's figures
    std::atomic<uint64_t> bytesWritten{0};  // body bytes this worker has written into the file
    int64_t probeSize = 0;             // bytes, or -1 for a chunked body
    // What the probe learnt of the file's identity: the Last-Modified line as received (line
    // end included) and the ETag value; empty when the server sent none.
    std::string probeFileTime, probeEtag;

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
    // known of it.
    double BlocksPerSecond() const;
    // Before the rate is known: what the piece has carried over its time, or -1 right at its start.
    double ShownBlocksPerSecond() const;
    // Seconds since the current piece last wrote blocks, or began; 0 between pieces.
    double SilentSeconds() const;
    // Before its first byte: how much longer the piece's connection is expected to take to start,
    // given `setupSeconds` for one; 0 once it receives.
    double StartsInSeconds(double setupSeconds) const;
    void CountPieceBytes(uint64_t bytes);
    // Accounts for `bytes` just received against the job's speed limit and waits as it asks;
    // false when a stop ended the wait. The wait is kept apart from the connection's own time.
    bool Throttle(size_t bytes);
    // Nanoseconds the job's speed limit has held this piece back so far, `now` included.
    int64_t LimitWaitNs(int64_t now) const;
    // Marked by the job when it keeps fewer connections (a lower speed limit): the worker ends
    // once its piece is over, instead of taking another.
    bool Leaving() const { return leaving_.load(); }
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
    bool SleepUnlessStopped(int ms);

    // Shared by HTTP and FTP pieces: receive blocks current..last from the body connection.
    int ReceiveBlocks(CTimedSocket& s, BodySource* decoded, uint64_t bodyBytes);
    bool EnsureBuffer();
    // The pipe for this job's plain connections, or false when its reads go through the buffer.
    bool EnsurePipe();

    // What the protocol session asks of this worker.
    file& Job() const override { return *owner_; }
    bool IsProbe() const override { return isProbe; }
    const JobUrl& Url() const override { return url_; }
    bool OnMirror() const override { return source_ != 0; }
    void DropSource(const std::string& why) override;
    int Source() const { return source_; }
    const std::atomic<bool>& StopFlag() const override { return stop_; }
    void PostStatus(const std::string& text) override;
    void PostFigures(msg::JobFigures figures) override;
    void SetError(const JobFailure& failure) override;
    uint64_t CurrentBlock() const override { return current.load(); }
    std::pair<uint64_t, uint64_t> PieceBounds() override;
    int ReceivePiece(CTimedSocket& body, BodySource* decoded = nullptr, uint64_t bodyBytes = kWholePiece) override;
    bool TakeWholeBody() override;
    uint64_t BodyBytesRead() const override { return bodyRead_; }
    void TakeBackBlocks() override;
    bool Overtaken() const override { return overtaken_.load(); }
    std::vector<char>* Buffer() override { return EnsureBuffer() ? &buffer_ : nullptr; }
    void SetRetryPause(int64_t ms) override { pauseMs_ = ms; }
    void SetProbeSize(int64_t size) override { probeSize = size; }
    void SetProbeIdentity(const std::string& fileTime, const std::string& etag) override {
        probeFileTime = fileTime;
        probeEtag = etag;
    }

    file* owner_;
    int source_ = 0;
    JobUrl url_;
    std::atomic<bool> stop_{false};
    MessageQueue queue_;
    PooledThread thread_;
    bool quit_ = false;
    std::vector<char> buffer_;
    // A plain connection's body goes through this pipe into the file (made at the first piece).
    SplicePipe pipe_;
    bool pipeTried_ = false;
    int failuresInRow_ = 0;  // attempts of this piece that failed without a block
    ErrorKind attemptKind_ = ErrorKind::None;  // what the current attempt failed of
    std::string attemptText_;                  // and its words
    int64_t pauseMs_ = -1;   // the pause a busy server asked for before the next attempt
    std::atomic<bool> endPosted_{false};
    // The rate of the piece being received (read by the worker that looks for one to help).
    std::atomic<uint64_t> pieceBytes_{0};
    std::atomic<int64_t> pieceStartNs_{0};    // 0 between pieces
    std::atomic<int64_t> lastBlocksNs_{0};    // when the piece last wrote blocks
    std::atomic<int64_t> askedNs_{0};         // when the current attempt began (0: not yet)
    std::atomic<double> lastRate_{-1};         // blocks a second of the last piece; below 0: none
    // The waits the job's speed limit imposed on the current piece: their sum, the start of the
    // one under way (0: none), and the sum when the piece last wrote blocks.
    std::atomic<int64_t> limitWaitNs_{0};
    std::atomic<int64_t> limitSinceNs_{0};
    std::atomic<int64_t> limitWaitAtBlocksNs_{0};
    // The last Throttle waited: the job is at its limit, so what this run gathered is written now
    // instead of growing while the limit holds it back.
    bool heldBack_ = false;
    std::atomic<bool> leaving_{false};         // set under the job's list lock
    std::atomic<bool> shared_{false};          // these blocks are fetched by two workers
    std::atomic<bool> overtaken_{false};
    // The job's one reader of a whole body sent for a range: it reads past blocks others have.
    bool wholeBody_ = false;
    uint64_t bodyRead_ = 0;                    // body bytes read of the current response
    // The runs of blocks [first, first + count) the current response wrote.
    std::vector<std::pair<uint64_t, uint64_t>> written_;
    // The probe and the pieces in the job's protocol, over connections of their own.
    std::unique_ptr<ProtocolSession> session_;
};

}  // namespace qb
