// The FTP side of a worker: login (direct, through the FTP proxy, or through the HTTP proxy's
// tunnel, which OpenConnection sets up), the passive and active data connections, the probe's
// resume test and size, and the transfer of one piece.
#include "engine/internal/ftp_session.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include "engine/internal/ftp_protocol.h"
#include "engine/internal/job.h"
#include "engine/internal/socket_totals.h"
#include "resources/string_table.h"

namespace qb {

namespace {
// "Error: A user name, password or path holds a line break; it was not sent".
constexpr uint32_t kIdsFtpLineBreak = 60100;

bool ResolvesTo(const std::string& host, const std::string& dotted) {
    in_addr want{};
    if (inet_pton(AF_INET, dotted.c_str(), &want) != 1) return false;
    in_addr literal{};
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1) return literal.s_addr == want.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0) return false;
    bool found = false;
    for (addrinfo* a = res; a && !found; a = a->ai_next)
        found = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == want.s_addr;
    freeaddrinfo(res);
    return found;
}
}  // namespace

int FtpSession::ReadReply(CTimedSocket& s, std::string& line) {
    FtpReplyReader reader;
    do {
        if (!RecvLine(s, line)) return -1;
    } while (!reader.Feed(line));
    return reader.code();
}

bool FtpSession::SendCommand(CTimedSocket& s, const std::optional<std::string>& command) {
    if (!command) {
        if (link_.IsProbe()) PostStatus(LoadString(kIdsFtpLineBreak));
        return false;
    }
    return SendText(s, *command);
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
        if (greeting != -1) status(IDS_CANT_CONNECT_SERVER);
        return fail();
    }
    // One command and the one reply it must get; anything else ends the login.
    auto exchange = [&](const std::optional<std::string>& command, int want) {
        if (!SendCommand(ctrlSock_, command)) return false;
        const int code = ReadReply(ctrlSock_, line);
        if (code == -1) return false;
        if (code != want) {
            if (link_.IsProbe()) PostStatus(LoadString(IDS_ERROR_PREFIX) + FtpTrimLineEnd(line));
            return false;
        }
        return true;
    };
    const bool viaFtpProxy = st.PROXY && st.FTPNO == 1;
    if (viaFtpProxy && st.FTPAUTH) {
        status(IDS_SEND_PROXY_USER);
        if (!exchange(FtpCommand("USER", st.FTPUSER), 331)) return fail();
        status(IDS_SEND_PROXY_PASSWORD);
        if (!exchange(FtpCommand("PASS", st.FTPPASS), 230)) return fail();
    }
    status(IDS_SEND_USER);
    if (!exchange(FtpUserCommand(job.LoginUser(), job.url.host, job.url.port, viaFtpProxy), 331)) return fail();
    status(IDS_SEND_PASSWORD);
    if (!exchange(FtpCommand("PASS", job.LoginPass()), 230)) return fail();
    return true;
}

bool FtpSession::IsServerAddress(const std::string& dotted) const {
    std::string peer;
    if (ctrlSock_.PeerAddress(peer) && peer == dotted) return true;
    return ResolvesTo(job().url.host, dotted);
}

// A PASV reply can name any address; obeying it would let a server (or whoever rewrote its reply)
// point the client at a third machine. The data connection therefore goes to the machine the
// control connection reaches: its peer when direct; the job's host through the HTTP proxy's
// tunnel (the tunnel's far end); through the FTP proxy, the reply's address when it is the proxy
// itself or the job's host (the server behind the proxy), otherwise the proxy.
std::string FtpSession::PassiveDataHost(const std::string& replyAddress) const {
    const file& job = this->job();
    const auto live = job.LiveSettings();
    const DownloadSettings& st = *live;
    if (st.PROXY && st.FTPNO == 0) return job.url.host;
    if (st.PROXY && st.FTPNO == 1 && IsServerAddress(replyAddress)) return replyAddress;
    std::string peer;
    return ctrlSock_.PeerAddress(peer) ? peer : job.url.host;
}

int FtpSession::OpenDataConnection(std::string& reply) {
    const file& job = this->job();
    if (job.PASV) {
        if (!SendCommand(ctrlSock_, FtpCommand("PASV"))) return DataIo;
        const int code = ReadReply(ctrlSock_, reply);
        if (code == -1) return DataIo;
        if (code != 227) return PasvRefused;
        const std::optional<FtpPassiveAddress> address = ParsePasvReply(reply);
        if (!address) return PasvUnreadable;
        if (!dataSock_.Create()) return DataSockFailed;
        if (!OpenConnection(dataSock_, PassiveDataHost(address->dotted()), address->port, true)) {
            dataSock_.Close();
            return DataOpenFailed;
        }
        return Stopped() ? DataStopped : DataOk;
    }
    if (!listenSock_.Create()) return ListenSockFailed;
    if (!listenSock_.Listen(5)) return ListenFailed;
    uint16_t port = 0;
    if (!listenSock_.LocalPort(port)) return GetPortFailed;
    std::string address;
    if (!ctrlSock_.LocalAddress(address)) return GetNameFailed;
    if (!SendCommand(ctrlSock_, FtpPortCommand(address, port))) return DataIo;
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

bool FtpSession::AwaitTransfer(std::string& reply) {
    const file& job = this->job();
    // Active mode: a server may connect before its preliminary reply or after it, and a refusal
    // comes with no connection at all. Whichever arrives first is taken first, so a refusal is
    // heard at once and a server that connects and sends before it answers is not held up.
    bool connected = job.PASV;
    if (!connected) {
        const int first = CTimedSocket::WaitReadable(ctrlSock_, listenSock_, g_acceptTimeout.load(std::memory_order_relaxed));
        if (first == -1 || Stopped()) return false;
        if (first == 1) {
            if (AcceptDataConnection() != DataOk) return false;
            connected = true;
        }
    }
    const int code = ReadReply(ctrlSock_, reply);
    if (code == -1) return false;
    // A completion reply in place of the preliminary one still leaves the data to be read: the
    // blocks that arrive decide, as they do after a 150.
    if (code / 100 != 1 && code / 100 != 2) {
        // The probe never sends RETR, so a piece is the first to hear that the file cannot be
        // read (permissions, a directory): the row says why it does not move, and says it again
        // when the run ends for it.
        const std::string text = LoadString(IDS_FTP_RETR_REFUSED) + FtpTrimLineEnd(reply);
        // A permanent refusal (5xx: no such file, no permission) is not asked again by this
        // piece; a transient one (4xx) is.
        link_.SetRefused(code / 100 == 5);
        link_.SetError(text);
        PostStatus(text);
        return false;
    }
    return connected || AcceptDataConnection() == DataOk;
}

void FtpSession::PostDataFailure(int failure, const std::string& reply) {
    if (!link_.IsProbe()) return;
    const std::string error = LoadString(IDS_ERROR_PREFIX);
    switch (failure) {
    case PasvRefused: PostStatus(LoadString(IDS_FTP_PASV) + FtpTrimLineEnd(reply)); break;
    case PasvUnreadable:
        PostStatus(LoadString(IDS_FTP_PASV) + (PasvReplyHasParenthesis(reply) ? FtpTrimLineEnd(reply) : ""));
        break;
    case DataSockFailed:
    case ListenSockFailed: PostStatus(LoadString(IDS_CANT_CREATE_SOCK)); break;
    case DataOpenFailed: PostStatus(LoadString(IDS_CANT_OPEN_DATA)); break;
    case ListenFailed: PostStatus(LoadString(IDS_FTP_LISTEN)); break;
    case GetPortFailed: PostStatus(LoadString(IDS_FTP_GETPORT)); break;
    case GetNameFailed: PostStatus(LoadString(IDS_FTP_GETNAME)); break;
    case PortRefused: PostStatus(LoadString(IDS_FTP_PORT) + FtpTrimLineEnd(reply)); break;
    case AcceptFailed: PostStatus(LoadString(IDS_FTP_ACCEPT)); break;
    default: break;  // a failed send or read has posted its own text
    }
}

int FtpSession::GetPiece() {
    file& job = this->job();
    auto fail = [&] {
        CloseConnections();
        return -1;
    };
    if (!ctrlSock_.Create()) return -1;
    if (!OpenConnection(ctrlSock_, job.url.host, job.url.port, false) || !Login()) return fail();
    std::string line;
    if (!SendCommand(ctrlSock_, FtpCommand("TYPE I")) || ReadReply(ctrlSock_, line) != 200) return fail();
    if (OpenDataConnection(line) != DataOk || Stopped()) return fail();
    const uint64_t first = link_.CurrentBlock();
    if (first != 0) {
        if (!SendText(ctrlSock_, FtpRestCommand(static_cast<int64_t>(first) * kBlockSize))) return fail();
        if (ReadReply(ctrlSock_, line) != 350) return fail();
    }
    if (!SendCommand(ctrlSock_, FtpCommand("RETR", job.url.path))) return fail();
    if (!AwaitTransfer(line)) return fail();
    job.Post(msg::ConnUp{});
    const int result = link_.ReceivePiece(dataSock_);
    if (result == 0) {
        // The piece is in the file: the end-of-transfer reply is not awaited, and a control
        // connection that broke meanwhile changes nothing.
        SendText(ctrlSock_, FtpCommand("QUIT"));
    }
    CloseConnections();
    job.Post(msg::ConnDown{});
    return result == 0 ? 0 : -1;
}

int FtpSession::Probe() {
    file& job = this->job();
    auto fail = [&] {
        CloseConnections();
        return -1;
    };
    auto errorWithLine = [&](uint32_t id, const std::string& reply) {
        PostStatus(LoadString(id) + FtpTrimLineEnd(reply));
        return fail();
    };
    // The size is known: report it and leave.
    auto sized = [&](int64_t size) {
        link_.SetProbeSize(size);
        PostStatus(std::to_string(size), ColTotal);
        const bool quitSent = SendText(ctrlSock_, FtpCommand("QUIT"));
        CloseConnections();
        return quitSent ? 0 : -1;
    };
    if (IsIpv6Literal(job.url.host)) { job.noRetry = true; return errorWithLine(kIdsFtpNoIpv6, ""); }
    if (!ctrlSock_.Create()) {
        PostStatus(LoadString(IDS_CANT_CREATE_SOCK));
        return -1;
    }
    if (!OpenConnection(ctrlSock_, job.url.host, job.url.port, false)) return fail();
    if (!Login()) return fail();

    PostStatus(LoadString(IDS_TEST_RESUME));
    std::string line;
    if (!SendText(ctrlSock_, FtpRestCommand(10))) return fail();
    if (ReadReply(ctrlSock_, line) == 350) {
        job.ISCONTINUE = 1;
    } else {
        // One piece on one connection: a restart at any other block would be refused.
        job.ISCONTINUE = 0;
        job.THREADSIZE = 0;
        job.MAXNUM = 1;
    }

    PostStatus(LoadString(IDS_GET_FILE_SIZE));
    int64_t size = 0;
    if (!job.USELIST) {
        if (!SendCommand(ctrlSock_, FtpCommand("TYPE I"))) return fail();
        const int code = ReadReply(ctrlSock_, line);
        if (code == -1) return fail();
        if (code != 200) return errorWithLine(IDS_CANT_GET_SIZE, line);
        if (!SendCommand(ctrlSock_, FtpCommand("SIZE", job.url.path))) return fail();
        if (ReadReply(ctrlSock_, line) / 100 == 2) size = ParseSizeReply(line).value_or(0);
    }
    if (size > 0) return sized(size);

    // No size yet: the first line of a listing names it.
    if (!SendCommand(ctrlSock_, FtpCommand("TYPE A"))) return fail();
    int code = ReadReply(ctrlSock_, line);
    if (code == -1) return fail();
    if (code != 200) return errorWithLine(IDS_CANT_GET_SIZE, line);
    const int failure = OpenDataConnection(line);
    if (failure != DataOk) {
        PostDataFailure(failure, line);
        return fail();
    }
    if (!SendCommand(ctrlSock_, FtpCommand("LIST", job.url.path))) return fail();
    code = ReadReply(ctrlSock_, line);
    if (code == -1) return fail();
    if (!(code == 150 || (job.PASV && code == 125))) return errorWithLine(IDS_ERROR_PREFIX, line);
    if (!job.PASV) {
        const int accepted = AcceptDataConnection();
        if (accepted != DataOk) {
            PostDataFailure(accepted, line);
            return fail();
        }
    }
    if (!RecvLine(dataSock_, line)) {
        PostStatus(LoadString(IDS_CANT_FIND_FILE));
        return fail();
    }
    // A line without a number where the size should stand is no size of 0: the job would end as
    // finished with an empty file.
    const std::optional<int64_t> listed = ParseListingSize(line);
    if (!listed) {
        PostStatus(LoadString(IDS_CANT_GET_SIZE));
        return fail();
    }
    return sized(*listed);
}

}  // namespace qb
