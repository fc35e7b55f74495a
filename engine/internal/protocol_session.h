#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <string>

#include "engine/job_columns.h"
#include "engine/internal/session_link.h"

namespace qb {

class CTimedSocket;
class HttpResponseHead;
struct DownloadSettings;

// One worker's conversation with the server in one protocol, over connections it owns: the
// probe and the pieces. The set-up of a connection, directly or through the proxies, is common
// to both protocols and lives here.
class ProtocolSession {
public:
    explicit ProtocolSession(SessionLink& link) : link_(link) {}
    virtual ~ProtocolSession() = default;
    ProtocolSession(const ProtocolSession&) = delete;
    ProtocolSession& operator=(const ProtocolSession&) = delete;

    // The probe: a ProbeResult (sized, or completed when it fetched a file of unknown length
    // itself), or -1 when it failed; it has said why in the Status column.
    virtual int Probe() = 0;
    // One piece, blocks current..last: 0 when done, -1 when the attempt failed (it has said why,
    // with its kind, through the link), kPieceHandedOver when another worker reads its blocks.
    virtual int GetPiece() = 0;
    static constexpr int kPieceHandedOver = 1;
    // Any thread: ends every wait of every connection at once.
    virtual void Abort() = 0;
    // Any thread (another worker, under the job's list lock): ends the wait on the body.
    virtual void AbortBody() = 0;
    // The worker's thread, before its next piece: the body connection may wait again.
    virtual void ClearBodyAbort() = 0;
    // Before this worker's thread starts, with the probe's thread ended: the probe's answer, whose
    // body from the file's first byte on still waits on its connection, becomes this session's
    // first piece. False when the probe holds no such answer.
    virtual bool TakeProbeAnswer(ProtocolSession& probe) { return false; }
    // The worker is done: a connection that can carry another request is left for the next
    // job (or worker) asking the same place. The worker's own thread, after its last piece.
    virtual void KeepConnection() {}

protected:
    file& job() const { return link_.Job(); }
    // Where this worker's connections go (the job's URL or a mirror's).
    const JobUrl& Url() const { return link_.Url(); }
    bool Https() const { return link_.Url().protocol == ProtocolHttps; }
    bool Stopped() const { return link_.StopFlag().load(); }
    void PostStatus(const std::string& text) { link_.PostStatus(text); }
    void PostFigures(msg::JobFigures figures) { link_.PostFigures(std::move(figures)); }
    // The probe failed: the text goes to the Status column, and the kind is the run's.
    void ProbeFailed(ErrorKind kind, const std::string& text);
    // A failure of this attempt, unless the worker is stopping: the probe's at once, a piece's
    // kept for its retry and the run's end.
    void Failed(ErrorKind kind, const std::string& text);
    // Connection set-up, directly or through the proxies; `dataFlag` for an FTP data connection.
    bool OpenConnection(CTimedSocket& s, const std::string& host, uint16_t port, bool dataFlag);
    // After a failed Connect to `host`: true (and the failure said, of kind Lookup) when the
    // name does not exist.
    bool NameNotFound(const CTimedSocket& s, const std::string& host);
    bool SendText(CTimedSocket& s, const std::string& text);
    bool RecvLine(CTimedSocket& s, std::string& line);
    // The head of an HTTP answer, interim answers read past, within the head's limits. False
    // when it failed: head.failure() says whether it was no status line or too large; otherwise
    // a read failed (and RecvLine has said so).
    bool ReadHead(CTimedSocket& s, HttpResponseHead& head);

    SessionLink& link_;
};

bool IsHttps(const file& job);
// An HTTP job through the proxy in Get mode: the request names the whole URL and cannot carry
// TLS, so https always tunnels instead.
bool ViaGetProxy(const file& job, const DownloadSettings& st);
bool ViaGetProxy(const JobUrl& url, const DownloadSettings& st);

}  // namespace qb
