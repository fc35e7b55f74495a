// Connection set-up shared by HTTP and FTP: directly, through the HTTP proxy's tunnel (CONNECT),
// in the HTTP proxy's Get mode, or through the FTP proxy.
#include "engine/internal/protocol_session.h"

#include "engine/internal/http_head.h"
#include "engine/internal/http_head_text.h"
#include "engine/internal/http_protocol.h"
#include "engine/internal/job.h"
#include "engine/internal/timed_socket.h"
#include "resources/string_table.h"

namespace qb {

bool IsHttps(const file& job) { return job.url.protocol == ProtocolHttps; }

// True for an FTP URL as well when these settings hold, so OpenConnection tests for FTP first.
bool ViaGetProxy(const JobUrl& url, const DownloadSettings& st) { return st.PROXY && st.HTTPNO == 1 && url.protocol != ProtocolHttps; }

bool ViaGetProxy(const file& job, const DownloadSettings& st) { return ViaGetProxy(job.url, st); }

// Does not look at the stop flag: a caller whose wait may have been ended by a stop tests
// Stopped() first.
void ProtocolSession::ProbeFailed(ErrorKind kind, const std::string& text) { job().AttemptFailed({kind, text}); }

void ProtocolSession::Failed(ErrorKind kind, const std::string& text) {
    if (Stopped()) return;
    if (link_.IsProbe()) ProbeFailed(kind, text);
    else link_.SetError({kind, text});
}

// A partial send counts as failed. Stopped() is asked again afterwards because a stop may be what
// ended the send. Only the probe reports here; a piece just gets false.
bool ProtocolSession::SendText(CTimedSocket& s, const std::string& text) {
    if (Stopped() || s.SendAll(text) != static_cast<int64_t>(text.size())) {
        if (link_.IsProbe() && !Stopped()) ProbeFailed(ErrorKind::Network, LoadString(IDS_SENDING));
        return false;
    }
    return true;
}

// Every negative result is a receive failure here, a line over the limit included; ReadHead tells
// the two apart.
bool ProtocolSession::RecvLine(CTimedSocket& s, std::string& line) {
    if (Stopped() || s.ReadLine(line, HttpResponseHead::kMaxLine) < 0) {
        if (link_.IsProbe() && !Stopped()) ProbeFailed(ErrorKind::Network, LoadString(IDS_RECEIVING));
        return false;
    }
    return true;
}

bool ProtocolSession::ReadHead(CTimedSocket& s, HttpResponseHead& head) {
    std::string line;
    while (true) {
        if (Stopped()) return false;
        const int64_t r = s.ReadLine(line, HttpResponseHead::kMaxLine);
        // Noted in the head and not reported, so that the caller can word the failure from
        // head.failure().
        if (r == CTimedSocket::kLineTooLong) {
            head.LineTooLong();
            return false;
        }
        if (r < 0) {
            if (link_.IsProbe() && !Stopped()) ProbeFailed(ErrorKind::Network, LoadString(IDS_RECEIVING));
            return false;
        }
        // FeedLine returns false when it wants no more lines, whether the head is finished or
        // refused; Complete() says which.
        if (!head.FeedLine(line)) return head.Complete();
    }
}

// True means the failure has been reported, so callers then leave out their general message. It
// goes through Failed, and so reaches a piece's link as well as the probe.
bool ProtocolSession::NameNotFound(const CTimedSocket& s, const std::string& host) {
    if (s.LastConnectFailure() != ConnectFailure::NoSuchName || Stopped()) return false;
    // The resolver says the name does not exist: asking again in a moment cannot change that,
    // so the job ends at once instead of running through its retries.
    Failed(ErrorKind::Lookup, FormatString(LoadString(IDS_CANT_RESOLVE), {host}));
    return true;
}

bool ProtocolSession::OpenConnection(CTimedSocket& s, const std::string& host, uint16_t port, bool dataFlag) {
    // `st` refers to what `live` holds, so `live` has to stay in scope for as long as the settings
    // are used.
    const auto live = job().LiveSettings();
    const DownloadSettings& st = *live;
    const bool ftp = link_.Url().protocol == ProtocolFtp;
    if (!st.PROXY) {
        if (Stopped() || !s.Connect(host, port)) {
            // NameNotFound comes first because it reports the more exact reason; the general
            // message is for the probe's other failures.
            if (!NameNotFound(s, host) && link_.IsProbe() && !Stopped())
                ProbeFailed(ConnectFailureKind(s.LastConnectFailure()), LoadString(IDS_CANT_CONNECT_SERVER));
            return false;
        }
        return true;
    }
    std::string proxyHost;
    uint16_t proxyPort = 0;
    // With FTPNO 0 an FTP job uses the HTTP proxy too, for its control and data connections alike.
    if (!ftp || st.FTPNO == 0) {
        proxyHost = st.HTTPADDRESS;
        proxyPort = static_cast<uint16_t>(st.HTTPPORT);
    } else if (dataFlag) {
        // With the FTP proxy only the control connection goes to the proxy's address; a data
        // connection goes to the host and port the caller passed.
        proxyHost = host;
        proxyPort = port;
    } else {
        proxyHost = st.FTPADDRESS;
        proxyPort = static_cast<uint16_t>(st.FTPPORT);
    }
    if (Stopped() || !s.Connect(proxyHost, proxyPort)) {
        if (!NameNotFound(s, proxyHost) && link_.IsProbe() && !Stopped())
            ProbeFailed(ConnectFailureKind(s.LastConnectFailure()), LoadString(IDS_CANT_CONNECT_PROXY));
        return false;
    }
    // In Get mode, and with the FTP proxy below, no tunnel is needed: the connection is ready as
    // soon as it is made.
    if (!ftp && ViaGetProxy(link_.Url(), st)) return true;
    if (ftp && st.FTPNO == 1) return true;
    // The tunnel leads to the caller's host and port, not to the proxy address connected to above.
    // https always comes this way when a proxy is on.
    if (!SendText(s, BuildConnectRequest(host, port, st.HTTPAUTH != 0, st.HTTPUSER, st.HTTPPASS))) return false;
    // The proxy's failures are the way's to the server: another attempt may find it working.
    HttpResponseHead head;
    // When failure() is None a read failed or the worker is stopping, and ReadHead has already
    // said what there was to say; a second report would repeat it.
    if (!ReadHead(s, head)) {
        if (link_.IsProbe() && head.failure() != HttpResponseHead::Failure::None)
            ProbeFailed(ErrorKind::Network, head.failure() == HttpResponseHead::Failure::NoStatus
                                                ? WithDetail(LoadString(IDS_ERROR_PREFIX), head.statusLine())
                                                : HeadFailureText(head));
        return false;
    }
    // Any status but 200 means no tunnel. After a 200 the socket carries the server's own bytes,
    // and the caller starts its protocol on it.
    if (head.status() != 200) {
        if (link_.IsProbe()) ProbeFailed(ErrorKind::Network, WithDetail(LoadString(IDS_ERROR_PREFIX), head.statusLine()));
        return false;
    }
    return true;
}

}  // namespace qb
