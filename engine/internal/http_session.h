#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <string>

#include "engine/internal/protocol_session.h"
#include "engine/internal/timed_socket.h"

namespace qb {

class HttpResponseHead;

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

private:
    bool StartTlsIfNeeded();
    // `empty`: the server announced a length of 0, so there is no body to read.
    int GetStream(const HttpResponseHead& head, bool empty);
    // Why a head cannot be taken (too large, an unasked 101) or, when its body is `bodyWanted`,
    // why the body cannot be the file's (a transfer coding that cannot be undone, lengths that
    // disagree); `retry` false for those, which the same server sends again. Empty with `retry`
    // true otherwise.
    std::string HeadError(const HttpResponseHead& head, bool bodyWanted, bool& retry) const;
    std::string BuildRequest(bool withRange, uint64_t rangeFirst = 0, uint64_t rangeLast = 0) const;
    void OfferRedirect(const std::string& location);

    CTimedSocket sock_;
    bool keepAlive_ = false;  // sock_ may carry the next request
};

}  // namespace qb
