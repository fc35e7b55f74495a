#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <optional>
#include <string>

#include "engine/internal/http_head.h"
#include "engine/internal/protocol_session.h"
#include "engine/internal/timed_socket.h"

namespace qb {

// A worker's HTTP (and https) side over one connection: the probe, which learns the size and
// whether the server resumes (or fetches a file of unannounced length whole), and the pieces,
// which keep the connection for the next one when the server does.
class HttpSession : public ProtocolSession {
public:
    explicit HttpSession(SessionLink& link) : ProtocolSession(link) {}

    int Probe() override;
    int GetPiece() override;
    void Abort() override { sock_.Abort(); }
    void AbortBody() override { sock_.Abort(); }
    void ClearBodyAbort() override { sock_.ClearAbort(); }
    bool TakeProbeAnswer(ProtocolSession& probe) override;
    void KeepConnection() override;

private:
    // False when the handshake failed, and `kind` says whether of the certificate.
    bool StartTlsIfNeeded(ErrorKind& kind);
    // `empty`: the server announced a length of 0, or its answer has no body (204), so there is
    // nothing to read.
    int GetStream(const HttpResponseHead& head, bool empty);
    // Why a head cannot be taken (too large, invalid, an unasked 101) or, when its body is
    // `bodyWanted`, why the body cannot be the file's (a transfer coding that cannot be undone,
    // lengths that disagree or do not read): answers the same server sends again, of kind
    // Protocol. Empty otherwise.
    std::string HeadError(const HttpResponseHead& head, bool bodyWanted) const;
    // `fromStart`: the probe's request for the whole file as one range, whose answer may be kept
    // as the first piece.
    std::string BuildRequest(bool withRange, uint64_t rangeFirst = 0, uint64_t rangeLast = 0, bool fromStart = false) const;
    int ProbeOnce(bool ranged);
    // One request for the rest of the piece: GetPiece's results, or kCapped when the server's
    // answer ended before the piece did, having brought blocks.
    int AskPiece();
    static constexpr int kCapped = 3;
    void OfferRedirect(const std::string& location);
    // Where this job's connections lead, as the connection pool tells them apart.
    std::string Place() const;
    // The probe's answer's Link (rel=duplicate) and Digest fields: mirrors and a whole-file hash.
    void TakeMetalinkFields(const HttpResponseHead& head);

    CTimedSocket sock_;
    bool keepAlive_ = false;  // sock_ may carry the next request
    // A head whose body, from the file's first byte on, has not been read from sock_: the probe's
    // answer, kept for the first piece.
    std::optional<HttpResponseHead> answer_;
};

}  // namespace qb
