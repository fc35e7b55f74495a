// The FTP probe: the resume test, the size (SIZE, MLST's size fact, the listing line) and, when
// the size stays unknown, the download of the whole file in one stream.
#include "engine/internal/ftp_protocol.h"
#include "engine/internal/ftp_session.h"
#include "engine/internal/job.h"
#include "engine/internal/stream_file.h"
#include "resources/string_table.h"

namespace qb {

std::optional<int64_t> FtpSession::SizeFromServer(bool& failed) {
    std::string line;
    failed = true;
    if (!SendCommand(ctrlSock_, FtpCommand("TYPE I"))) return std::nullopt;
    const int code = ReadReply(ctrlSock_, line);
    if (code == -1) return std::nullopt;
    if (code != 200) {
        ProbeFailed(ErrorKind::ServerError, WithDetail(LoadString(IDS_CANT_GET_SIZE), FtpTrimLineEnd(line)));
        return std::nullopt;
    }
    if (!SendCommand(ctrlSock_, FtpCommand("SIZE", where_.name))) return std::nullopt;
    const int sizeCode = ReadReply(ctrlSock_, line);
    if (sizeCode == -1) return std::nullopt;
    failed = false;
    if (sizeCode / 100 == 2) {
        if (std::optional<int64_t> size = ParseSizeReply(line)) return size;
    }
    // No SIZE (RFC 3659 made it a part of MLST's world; some servers answer only the one): the
    // size fact of MLST, which a server sends between the reply's first and last line.
    failed = true;
    if (!SendCommand(ctrlSock_, FtpCommand("MLST", where_.name))) return std::nullopt;
    std::vector<std::string> lines;
    const int mlstCode = ReadReply(ctrlSock_, line, &lines);
    if (mlstCode == -1) return std::nullopt;
    failed = false;
    if (mlstCode / 100 != 2) return std::nullopt;
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        if (std::optional<int64_t> size = ParseMlstSize(lines[i])) return size;
    return std::nullopt;
}

std::optional<int64_t> FtpSession::SizeFromListing(bool& failed) {
    const file& job = this->job();
    std::string line;
    failed = true;
    if (!SendCommand(ctrlSock_, FtpCommand("TYPE A"))) return std::nullopt;
    int code = ReadReply(ctrlSock_, line);
    if (code == -1) return std::nullopt;
    if (code != 200) {
        ProbeFailed(ErrorKind::ServerError, WithDetail(LoadString(IDS_CANT_GET_SIZE), FtpTrimLineEnd(line)));
        return std::nullopt;
    }
    const int data = OpenDataConnection(line);
    if (data != DataOk) {
        ReportDataFailure(data, line);
        return std::nullopt;
    }
    if (!SendCommand(ctrlSock_, FtpCommand("LIST", where_.name))) return std::nullopt;
    code = ReadReply(ctrlSock_, line);
    if (code == -1) return std::nullopt;
    if (!(code == 150 || (job.PASV && code == 125))) {
        ProbeFailed(ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), FtpTrimLineEnd(line)));
        return std::nullopt;
    }
    if (!job.PASV) {
        const int accepted = AcceptDataConnection();
        if (accepted != DataOk) {
            ReportDataFailure(accepted, line);
            return std::nullopt;
        }
    }
    if (!RecvLine(dataSock_, line)) {
        ProbeFailed(ErrorKind::ServerError, LoadString(IDS_CANT_FIND_FILE));
        return std::nullopt;
    }
    const std::optional<int64_t> listed = ParseListingSize(line);
    // The rest of the listing is not needed, and the control connection may carry a transfer
    // next: the listing's end reply is read first.
    dataSock_.Close();
    if (!(listed && *listed > 0) && ReadReply(ctrlSock_, line) == -1) return std::nullopt;
    failed = false;
    return listed;
}

int FtpSession::FetchStream() {
    file& job = this->job();
    std::string line;
    auto fail = [&] {
        CloseConnections();
        return -1;
    };
    if (!SendCommand(ctrlSock_, FtpCommand("TYPE I"))) return fail();
    int code = ReadReply(ctrlSock_, line);
    if (code == -1) return fail();
    if (code != 200) {
        ProbeFailed(ErrorKind::ServerError, WithDetail(LoadString(IDS_CANT_GET_SIZE), FtpTrimLineEnd(line)));
        return fail();
    }
    // The resume test left a restart offset of 10 with the server, which many keep until the
    // next transfer: the stream must begin at the file's first byte.
    if (job.ISCONTINUE) {
        if (!SendCommand(ctrlSock_, FtpRestCommand(0))) return fail();
        code = ReadReply(ctrlSock_, line);
        if (code == -1) return fail();
        if (code != 350) {
            ProbeFailed(ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), FtpTrimLineEnd(line)));
            return fail();
        }
    }
    const int data = OpenDataConnection(line);
    if (data != DataOk || Stopped()) {
        ReportDataFailure(data, line);
        return fail();
    }
    if (!SendCommand(ctrlSock_, FtpCommand("RETR", where_.name))) return fail();
    int preliminary = 0;
    // A refusal ends the job when asking again cannot change it (AwaitTransfer's kind).
    if (!AwaitTransfer(line, preliminary)) return fail();
    StreamFile out(job, link_);
    if (!out.Begin(fileTime_, "")) return fail();
    std::vector<char>* buffer = link_.Buffer();
    if (!buffer) {
        ProbeFailed(ErrorKind::Network, LoadString(IDS_MEMORY_ERROR));
        out.End(false);
        return fail();
    }
    job.Post(msg::ConnUp{});
    bool ended = false;  // the data connection ended in order
    while (!Stopped()) {
        const int64_t got = dataSock_.ReadAvailable(buffer->data(), buffer->size());
        if (got <= 0) {
            ended = got == 0 && !Stopped();
            break;
        }
        if (!out.Append(buffer->data(), static_cast<size_t>(got))) break;
    }
    job.Post(msg::ConnDown{});
    // In stream mode the end of the data connection is the end of the file only when the server
    // calls the transfer complete; an abort closes it as well.
    bool whole = ended && preliminary / 100 == 2;
    bool said = false;
    if (ended && !whole) {
        code = ReadReply(ctrlSock_, line);
        whole = code / 100 == 2;
        if (!whole && code != -1) {
            ProbeFailed(ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), FtpTrimLineEnd(line)));
            said = true;
        }
        if (code == -1 && !Stopped() && !ctrlSock_.PeerClosed()) {
            // The data ended in order and the server, still connected, let a whole read time-out
            // pass without saying whether that was the file: it is not taken for the file, and
            // asking again would only wait as long once more for a reply this server does not send.
            ProbeFailed(ErrorKind::Protocol, LoadString(IDS_FTP_NO_TRANSFER_END));
        }
        said = said || code == -1;
    }
    if (!whole && !said && !out.WriteFailed() && !Stopped()) ProbeFailed(ErrorKind::Network, LoadString(IDS_RECEIVING));
    out.End(whole);
    if (whole) SendText(ctrlSock_, FtpCommand("QUIT"));
    CloseConnections();
    return whole ? ProbeCompleted : -1;
}

int FtpSession::Probe() {
    file& job = this->job();
    auto fail = [&] {
        CloseConnections();
        return -1;
    };
    // The size is known: report it and leave.
    // `keep`: the control connection has no reply outstanding (a listing's end may still come).
    auto sized = [&](int64_t size, bool keep) {
        link_.SetProbeSize(size);
        PostFigures({.total = size});
        if (keep && job.settings().ADAPTIVE) {
            // Logged in already: the first piece goes on from here instead of logging in again.
            listenSock_.Close();
            dataSock_.Close();
            keptLogin_ = true;
            return 0;
        }
        const bool quitSent = SendText(ctrlSock_, FtpCommand("QUIT"));
        CloseConnections();
        return quitSent ? 0 : -1;
    };
    if (!PathFromUrl()) return -1;
    if (!ctrlSock_.Create()) {
        ProbeFailed(ErrorKind::Network, LoadString(IDS_CANT_CREATE_SOCK));
        return -1;
    }
    if (!OpenConnection(ctrlSock_, job.url.host, job.url.port, false)) return fail();
    if (!Login() || !EnterFolders()) return fail();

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

    // The file's time goes with its size into the job, so that a resumed run can tell another
    // version of the file by either; a server without MDTM simply gives none.
    if (!AskFileTime(fileTime_)) return fail();
    link_.SetProbeIdentity(fileTime_, "");

    PostStatus(LoadString(IDS_GET_FILE_SIZE));
    bool failed = false;
    std::optional<int64_t> size;
    if (!job.USELIST) {
        size = SizeFromServer(failed);
        if (failed) return fail();
    }
    // Without a size from the server, the listing's line of the file tells it.
    const bool fromServer = size.has_value();
    if (!size) {
        size = SizeFromListing(failed);
        if (failed) return fail();
    }
    if (size && *size > 0) return sized(*size, fromServer);
    // A listing that cannot be read leaves the size unknown, and a size of 0 may only be what a
    // server says of what it cannot measure: either way one stream settles it, and its end (the
    // server calling the transfer complete) is the file's.
    return FetchStream();
}

}  // namespace qb
