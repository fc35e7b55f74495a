// The FTP side of a worker: login (direct, through the FTP proxy, or through the HTTP proxy's
// tunnel, which OpenConnection sets up), the passive and active data connections, and the
// transfer of one piece. The probe is in ftp_probe.cpp.
#include "engine/internal/ftp_session.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "engine/internal/file_version.h"
#include "engine/internal/ftp_protocol.h"
#include "engine/internal/host_lookup.h"
#include "engine/internal/job.h"
#include "engine/internal/socket_totals.h"
#include "resources/string_table.h"

namespace qb {

namespace {
// "Error: A user name, password or path holds a line break; it was not sent".
constexpr uint32_t kIdsFtpLineBreak = 60100;
// A reply of more lines than this is no reply this client asked for.
constexpr size_t kMaxReplyLines = 10000;

bool ResolvesTo(const std::string& host, const std::string& address) {
    const std::optional<SocketAddress> want = ParseIpAddress(address);
    if (!want) return false;
    if (const std::optional<SocketAddress> literal = ParseIpAddress(host)) return literal->Text() == want->Text();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0) return false;
    bool found = false;
    for (addrinfo* a = res; a && !found; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress s;
        std::memcpy(&s.storage, a->ai_addr, a->ai_addrlen);
        s.length = a->ai_addrlen;
        found = s.Text() == want->Text();
    }
    freeaddrinfo(res);
    return found;
}
}  // namespace

int FtpSession::ReadReply(CTimedSocket& s, std::string& line, std::vector<std::string>* lines) {
    FtpReplyReader reader;
    if (lines) lines->clear();
    size_t count = 0;
    do {
        if (!RecvLine(s, line) || ++count > kMaxReplyLines) {
            if (!link_.IsProbe() && !Stopped()) link_.SetError({ErrorKind::Network, LoadString(IDS_RECEIVING)});
            return -1;
        }
        if (lines) lines->push_back(line);
    } while (!reader.Feed(line));
    return reader.code();
}

bool FtpSession::SendCommand(CTimedSocket& s, const std::optional<std::string>& command) {
    if (!command) {
        // The job's own login or path cannot be sent, now or on another attempt.
        Failed(ErrorKind::Protocol, LoadString(kIdsFtpLineBreak));
        return false;
    }
    if (!SendText(s, *command)) {
        if (!link_.IsProbe() && !Stopped()) link_.SetError({ErrorKind::Network, LoadString(IDS_SENDING)});
        return false;
    }
    return true;
}

void FtpSession::ReportConnectFailure(const CTimedSocket& s) {
    // The probe has been told by OpenConnection, and a name that does not exist says so itself.
    if (link_.IsProbe() || s.LastConnectFailure() == ConnectFailure::NoSuchName) return;
    Failed(ConnectFailureKind(s.LastConnectFailure()), LoadString(job().LiveSettings()->PROXY ? IDS_CANT_CONNECT_PROXY : IDS_CANT_CONNECT_SERVER));
}

void FtpSession::CloseConnections() {
    ctrlSock_.Close();
    listenSock_.Close();
    dataSock_.Close();
}

bool FtpSession::Login() {
    const file& job = this->job();
    const auto live = job.LiveSettings();
    const DownloadSettings& st = *live;
    std::string line;
    auto status = [&](uint32_t id) {
        if (link_.IsProbe()) PostStatus(LoadString(id));
    };
    auto fail = [&] {
        ctrlSock_.Close();
        return false;
    };
    const int greeting = ReadReply(ctrlSock_, line);
    if (greeting != 220) {
        // A failed read has already said so.
        if (greeting != -1) Failed(ErrorKind::ServerError, LoadString(IDS_CANT_CONNECT_SERVER));
        return fail();
    }
    // One command and the replies it may get: the code of the one that came, or 0 when the
    // login cannot go on (anything else was answered, or the exchange broke).
    auto exchange = [&](const std::optional<std::string>& command, int want, int alsoLoggedIn = 0) {
        if (!SendCommand(ctrlSock_, command)) return 0;
        const int code = ReadReply(ctrlSock_, line);
        if (code == -1) return 0;
        if (code != want && (alsoLoggedIn == 0 || code != alsoLoggedIn)) {
            Failed(ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), FtpTrimLineEnd(line)));
            return 0;
        }
        return code;
    };
    // A USER answered with 230 is logged in already (RFC 959: an anonymous server that asks no
    // password, a proxy that lets anyone through): no PASS follows it.
    const bool viaFtpProxy = st.PROXY && st.FTPNO == 1;
    if (viaFtpProxy && st.FTPAUTH) {
        status(IDS_SEND_PROXY_USER);
        const int proxyUser = exchange(FtpCommand("USER", st.FTPUSER), 331, 230);
        if (proxyUser == 0) return fail();
        if (proxyUser == 331) {
            status(IDS_SEND_PROXY_PASSWORD);
            if (!exchange(FtpCommand("PASS", st.FTPPASS), 230)) return fail();
        }
    }
    status(IDS_SEND_USER);
    const int user = exchange(FtpUserCommand(job.LoginUser(), job.url.host, job.url.port, viaFtpProxy), 331, 230);
    if (user == 0) return fail();
    if (user == 230) return true;
    status(IDS_SEND_PASSWORD);
    if (!exchange(FtpCommand("PASS", job.LoginPass()), 230)) return fail();
    return true;
}

bool FtpSession::PathFromUrl() {
    std::optional<FtpUrlPath> where = SplitFtpUrlPath(job().url.path);
    if (!where) {
        Failed(ErrorKind::Protocol, LoadString(kIdsFtpLineBreak));
        return false;
    }
    if (where->name.empty()) {
        Failed(ErrorKind::Protocol, LoadString(IDS_FTP_URL_NAMES_FOLDER));
        return false;
    }
    where_ = std::move(*where);
    return true;
}

bool FtpSession::EnterFolders() {
    std::string line;
    for (const std::string& folder : where_.folders) {
        if (!SendCommand(ctrlSock_, FtpCommand("CWD", folder))) return false;
        const int code = ReadReply(ctrlSock_, line);
        if (code == -1) return false;
        if (code / 100 != 2) {
            // A folder that is not there (or not ours to enter) stays so: not asked again.
            const ErrorKind kind = code / 100 == 4 ? ErrorKind::ServerError : ErrorKind::ServerRefused;
            Failed(kind, FormatString(LoadString(IDS_FTP_NO_FOLDER), {folder, FtpTrimLineEnd(line)}));
            return false;
        }
    }
    return true;
}

bool FtpSession::AskFileTime(std::string& time) {
    std::string line;
    if (!SendCommand(ctrlSock_, FtpCommand("MDTM", where_.name))) return false;
    if (ReadReply(ctrlSock_, line) == -1) return false;
    time = MdtmReplyAsLastModified(line).value_or("");
    return true;
}

bool FtpSession::SameFileTime() {
    file& job = this->job();
    if (job.FILETIME.empty()) return true;  // the probe had no time to compare with
    std::string now;
    if (!AskFileTime(now)) return false;
    // A server that cannot say just now is not taken for a changed file; another time is: the
    // blocks of this login would be another version's, spliced into the probe's. The job starts
    // over on the new version once, or ends.
    if (!IsAnotherVersion({"", job.FILETIME, -1}, {"", now, -1})) return true;
    job.AnotherVersionSeen();
    return false;
}

bool FtpSession::IsServerAddress(const std::string& address) const {
    std::string peer;
    if (ctrlSock_.PeerAddress(peer) && peer == address) return true;
    return ResolvesTo(job().url.host, address);
}

// A PASV reply can name any address; obeying it would let a server (or whoever rewrote its reply)
// point the client at a third machine. The data connection therefore goes to the machine the
// control connection reaches: its peer when direct; the job's host through the HTTP proxy's
// tunnel (the tunnel's far end); through the FTP proxy, the reply's address when it is the proxy
// itself or the job's host (the server behind the proxy), otherwise the proxy. An EPSV reply
// names no address at all: its port is on the machine of the control connection.
std::string FtpSession::PassiveDataHost(const std::string& replyAddress) const {
    const file& job = this->job();
    const auto live = job.LiveSettings();
    const DownloadSettings& st = *live;
    if (st.PROXY && st.FTPNO == 0) return job.url.host;
    if (st.PROXY && st.FTPNO == 1 && !replyAddress.empty() && IsServerAddress(replyAddress)) return replyAddress;
    std::string peer;
    return ctrlSock_.PeerAddress(peer) ? peer : job.url.host;
}

int FtpSession::OpenDataConnection(std::string& reply) {
    return job().PASV ? OpenPassive(reply) : OpenActive(reply);
}

int FtpSession::OpenPassive(std::string& reply) {
    const auto live = job().LiveSettings();
    auto connect = [&](const std::string& host, uint16_t port) -> int {
        if (!dataSock_.Create()) return DataSockFailed;
        if (!OpenConnection(dataSock_, host, port, true)) {
            dataSock_.Close();
            return DataOpenFailed;
        }
        return Stopped() ? DataStopped : DataOk;
    };
    // EPSV first (RFC 2428): it works over IPv6 and through address translation, where PASV's
    // address is wrong or absent, and servers today may refuse PASV. Through the FTP proxy,
    // which hands the server's replies through unchanged, an EPSV port would be taken for the
    // proxy's own: PASV there, whose address names the server.
    const bool viaFtpProxy = live->PROXY && live->FTPNO == 1;
    if (!viaFtpProxy && !epsvRefused_) {
        if (!SendCommand(ctrlSock_, FtpCommand("EPSV"))) return DataIo;
        const int code = ReadReply(ctrlSock_, reply);
        if (code == -1) return DataIo;
        const std::optional<uint16_t> port = code == 229 ? ParseEpsvReply(reply) : std::nullopt;
        if (port) return connect(PassiveDataHost(""), *port);
        // Refused for good, or answered in a form that cannot be read: PASV from now on. A
        // passing refusal (4xx) is asked again next time.
        if (code / 100 != 4) epsvRefused_ = true;
    }
    if (!SendCommand(ctrlSock_, FtpCommand("PASV"))) return DataIo;
    const int code = ReadReply(ctrlSock_, reply);
    if (code == -1) return DataIo;
    if (code != 227) return PasvRefused;
    const std::optional<FtpPassiveAddress> address = ParsePasvReply(reply);
    if (!address) return PasvUnreadable;
    return connect(PassiveDataHost(address->dotted()), address->port);
}

int FtpSession::OpenActive(std::string& reply) {
    // The server connects back over the control connection's family: PORT names IPv4 addresses
    // only, EPRT (RFC 2428) either.
    if (!listenSock_.CreateLike(ctrlSock_)) return ListenSockFailed;
    if (!listenSock_.Listen(5)) return ListenFailed;
    uint16_t port = 0;
    if (!listenSock_.LocalPort(port)) return GetPortFailed;
    SocketAddress local;
    if (!ctrlSock_.LocalEndpoint(local)) return GetNameFailed;
    std::optional<std::string> command;
    if (local.family() == AF_INET6) {
        command = FtpEprtCommand(true, local.Text(), port);
    } else {
        std::string address;
        if (!ctrlSock_.LocalAddress(address)) return GetNameFailed;
        command = FtpPortCommand(address, port);
    }
    if (!SendCommand(ctrlSock_, command)) return DataIo;
    const int code = ReadReply(ctrlSock_, reply);
    if (code == -1) return DataIo;
    return code == 200 ? DataOk : PortRefused;
}

int FtpSession::AcceptDataConnection() {
    const bool accepted = listenSock_.Accept(dataSock_);
    listenSock_.Close();
    if (!accepted) return AcceptFailed;
    // Whoever reaches the listening port first would otherwise feed the file: only the server
    // (or the FTP proxy in front of it) may connect back.
    std::string peer;
    if (!dataSock_.PeerAddress(peer) || !IsServerAddress(peer)) {
        dataSock_.Close();
        return AcceptFailed;
    }
    return DataOk;
}

bool FtpSession::AwaitTransfer(std::string& reply, int& code) {
    const file& job = this->job();
    code = 0;
    // Active mode: a server may connect before its preliminary reply or after it, and a refusal
    // comes with no connection at all. Whichever arrives first is taken first, so a refusal is
    // heard at once and a server that connects and sends before it answers is not held up.
    bool connected = job.PASV;
    if (!connected) {
        const int first = CTimedSocket::WaitReadable(ctrlSock_, listenSock_, g_acceptTimeout.load(std::memory_order_relaxed));
        if (first == -1 || Stopped()) {
            Failed(ErrorKind::Network, LoadString(IDS_FTP_ACCEPT));
            return false;
        }
        if (first == 1) {
            if (AcceptDataConnection() != DataOk) {
                Failed(ErrorKind::Network, LoadString(IDS_FTP_ACCEPT));
                return false;
            }
            connected = true;
        }
    }
    code = ReadReply(ctrlSock_, reply);
    if (code == -1) return false;
    // A completion reply in place of the preliminary one still leaves the data to be read: the
    // blocks that arrive decide, as they do after a 150.
    if (code / 100 != 1 && code / 100 != 2) {
        // The probe sends RETR only for a file of unknown size, so a piece is usually the first to
        // hear that the file cannot be read (permissions, a directory): the row says why it does
        // not move, and says it again when the run ends for it.
        const std::string text = WithDetail(LoadString(IDS_FTP_RETR_REFUSED), FtpTrimLineEnd(reply));
        // A permanent refusal (5xx: no such file, no permission) is not asked again, by this
        // piece or by the job when the probe hears it; a transient one (4xx) is.
        const ErrorKind kind = code / 100 == 5 ? ErrorKind::ServerRefused : ErrorKind::ServerError;
        if (link_.IsProbe()) {
            ProbeFailed(kind, text);
        } else {
            link_.SetError({kind, text});
            PostStatus(text);
        }
        return false;
    }
    if (connected) return true;
    if (AcceptDataConnection() != DataOk) {
        Failed(ErrorKind::Network, LoadString(IDS_FTP_ACCEPT));
        return false;
    }
    return true;
}

void FtpSession::ReportDataFailure(int failure, const std::string& reply) {
    switch (failure) {
    case PasvRefused: Failed(ErrorKind::ServerError, WithDetail(LoadString(IDS_FTP_PASV), FtpTrimLineEnd(reply))); break;
    case PasvUnreadable:
        Failed(ErrorKind::ServerError, WithDetail(LoadString(IDS_FTP_PASV), PasvReplyHasParenthesis(reply) ? FtpTrimLineEnd(reply) : ""));
        break;
    case DataSockFailed:
    case ListenSockFailed: Failed(ErrorKind::Network, LoadString(IDS_CANT_CREATE_SOCK)); break;
    case DataOpenFailed: Failed(ErrorKind::Network, LoadString(IDS_CANT_OPEN_DATA)); break;
    case ListenFailed: Failed(ErrorKind::Network, LoadString(IDS_FTP_LISTEN)); break;
    case GetPortFailed: Failed(ErrorKind::Network, LoadString(IDS_FTP_GETPORT)); break;
    case GetNameFailed: Failed(ErrorKind::Network, LoadString(IDS_FTP_GETNAME)); break;
    case PortRefused: Failed(ErrorKind::ServerError, WithDetail(LoadString(IDS_FTP_PORT), FtpTrimLineEnd(reply))); break;
    case AcceptFailed: Failed(ErrorKind::Network, LoadString(IDS_FTP_ACCEPT)); break;
    default: break;  // a failed send or read has said so itself
    }
}

bool FtpSession::EndsAtTheAnnouncedSize() {
    file& job = this->job();
    char extra = 0;
    const int64_t r = dataSock_.ReadAvailable(&extra, 1);
    if (r == 0) return true;
    // The last block is not the file's end until the connection has ended there: it goes back
    // into the map, so that no later run takes the file for finished.
    job.MarkBlockMissing(job.MapLength() - 1);
    if (Stopped()) return false;
    if (r > 0) {
        // The server sends more than the size it announced: the file is not the one measured.
        job.FailJob({ErrorKind::FileChanged, LoadString(IDS_FILE_CHANGED)});
    } else {
        // Silence or a broken connection where the end should be: whether more was coming is not
        // known. The run ends, and its next attempt fetches the last block again.
        job.FailJob({ErrorKind::Network, LoadString(IDS_RECEIVING)});
    }
    return false;
}

void FtpSession::CheckShortTransfer(int preliminaryCode) {
    if (!dataSock_.PeerClosed() || Stopped()) return;
    // The server ended the data connection before the piece's end. A transfer it calls complete
    // means the file ends there, short of the size it announced; an aborted one (426, 451) is
    // only a failed attempt.
    bool complete = preliminaryCode / 100 == 2;
    if (!complete && preliminaryCode / 100 == 1) {
        std::string line;
        complete = ReadReply(ctrlSock_, line) / 100 == 2;
    }
    if (complete) job().FailJob({ErrorKind::FileChanged, LoadString(IDS_FILE_CHANGED)});
}

bool FtpSession::TakeProbeAnswer(ProtocolSession& probe) {
    auto* from = dynamic_cast<FtpSession*>(&probe);
    if (!from || !from->keptLogin_ || !from->ctrlSock_.IsOpen()) return false;
    ctrlSock_.TakeConnection(from->ctrlSock_);
    from->keptLogin_ = false;
    epsvRefused_ = from->epsvRefused_;
    loggedIn_ = true;
    return true;
}

int FtpSession::GetPiece() {
    file& job = this->job();
    auto fail = [&] {
        CloseConnections();
        return -1;
    };
    const bool taken = loggedIn_ && ctrlSock_.IsOpen();
    loggedIn_ = false;
    if (!PathFromUrl()) return fail();
    // The probe's login has changed into the file's folder already.
    if (!taken) {
        if (!ctrlSock_.Create()) {
            Failed(ErrorKind::Network, LoadString(IDS_CANT_CREATE_SOCK));
            return -1;
        }
        if (!OpenConnection(ctrlSock_, job.url.host, job.url.port, false)) {
            ReportConnectFailure(ctrlSock_);
            return fail();
        }
        if (!Login() || !EnterFolders() || !SameFileTime()) return fail();
    }
    std::string line;
    auto refused = [&] {
        Failed(ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), FtpTrimLineEnd(line)));
        return fail();
    };
    if (!SendCommand(ctrlSock_, FtpCommand("TYPE I"))) return fail();
    int code = ReadReply(ctrlSock_, line);
    if (code == -1) return fail();
    if (code != 200) return refused();
    const int data = OpenDataConnection(line);
    if (data != DataOk || Stopped()) {
        ReportDataFailure(data, line);
        return fail();
    }
    const uint64_t first = link_.CurrentBlock();
    const int64_t offset = static_cast<int64_t>(first) * kBlockSize;
    if (first != 0 || (taken && job.ISCONTINUE)) {
        if (!SendCommand(ctrlSock_, FtpRestCommand(offset))) return fail();
        code = ReadReply(ctrlSock_, line);
        if (code == -1) return fail();
        if (code != 350) return refused();
    }
    if (!SendCommand(ctrlSock_, FtpCommand("RETR", where_.name))) return fail();
    int preliminary = 0;
    if (!AwaitTransfer(line, preliminary)) return fail();
    job.Post(msg::ConnUp{});
    int result = link_.ReceivePiece(dataSock_);
    const bool ownResult = !Stopped() && !link_.Overtaken();
    // This connection brought the file up to the size announced: it must end there.
    if (result == 0 && ownResult && offset + static_cast<int64_t>(link_.BodyBytesRead()) == job.LENGTH &&
        !EndsAtTheAnnouncedSize())
        result = -1;
    else if (result != 0 && ownResult)
        CheckShortTransfer(preliminary);
    if (result == 0) {
        // The piece is in the file: the end-of-transfer reply is not awaited, and a control
        // connection that broke meanwhile changes nothing.
        SendText(ctrlSock_, FtpCommand("QUIT"));
    }
    CloseConnections();
    job.Post(msg::ConnDown{});
    return result == 0 ? 0 : -1;
}

}  // namespace qb
