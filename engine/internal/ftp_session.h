#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/internal/ftp_protocol.h"
#include "engine/internal/protocol_session.h"
#include "engine/internal/timed_socket.h"

namespace qb {

// A worker's FTP side: login (direct, through the FTP proxy, or through the HTTP proxy's tunnel),
// the passive (EPSV, else PASV) and active (PORT, or EPRT over IPv6) data connections, the
// probe's resume test and size (SIZE, MLST, a listing line, or none: one stream), and the
// transfer of one piece. Each attempt logs in anew on its own control connection.
class FtpSession : public ProtocolSession {
public:
    explicit FtpSession(SessionLink& link) : ProtocolSession(link) {}

    int Probe() override;
    int GetPiece() override;
    void Abort() override {
        ctrlSock_.Abort();
        listenSock_.Abort();
        dataSock_.Abort();
    }
    // A copy overtaken while it still logs in has nothing left to log in for.
    void AbortBody() override {
        ctrlSock_.Abort();
        dataSock_.Abort();
    }
    void ClearBodyAbort() override {
        ctrlSock_.ClearAbort();
        dataSock_.ClearAbort();
    }
    bool TakeProbeAnswer(ProtocolSession& probe) override;

private:
    // The reply's code, or -1 when a line cannot be read; `line` keeps the reply's last line and
    // `lines`, when given, receives every line.
    int ReadReply(CTimedSocket& s, std::string& line, std::vector<std::string>* lines = nullptr);
    // Sends one command; a command refused for a line break in its argument (nullopt) is not sent.
    bool SendCommand(CTimedSocket& s, const std::optional<std::string>& command);
    // What went wrong is said through Failed: in the Status column for the probe, as the
    // attempt's error for a piece (shown when the run ends with blocks missing).
    void ReportConnectFailure(const CTimedSocket& s);
    bool Login();
    // The folders and the name the URL's path gives (before any connection is made); false, with
    // the failure said, for a path no command may carry or one that names no file.
    bool PathFromUrl();
    // After the login: a CWD into each of the URL's folders in turn.
    bool EnterFolders();
    // MDTM of the file: its time as a Last-Modified line into `time`, empty when the server gives
    // none it can say; false when the exchange broke.
    bool AskFileTime(std::string& time);
    // A piece's own login: the file still has the time the probe saw. False when the exchange
    // broke, or when the server names another time (the job starts over or ends as changed).
    bool SameFileTime();
    // What went wrong while setting up a data connection, for the status text.
    enum DataFailure : int {
        DataOk = 0, DataIo, DataStopped, PasvRefused, PasvUnreadable, DataSockFailed,
        DataOpenFailed, ListenSockFailed, ListenFailed, GetPortFailed, GetNameFailed, PortRefused,
        AcceptFailed,
    };
    // Passive: EPSV or PASV and the connection to the server; active: the listening connection
    // and PORT or EPRT. `reply` holds the last reply line read.
    int OpenDataConnection(std::string& reply);
    int OpenPassive(std::string& reply);
    int OpenActive(std::string& reply);
    // Active mode, after the transfer command: the server's connection becomes the data connection.
    int AcceptDataConnection();
    // After RETR: the preliminary reply and, in active mode, the server's connection, in either
    // order. False when the attempt cannot go on; a refusal is posted to the Status column.
    // `code` is the reply's: 1xx when the end-of-transfer reply is still to come.
    bool AwaitTransfer(std::string& reply, int& code);
    // The host a passive data connection goes to, from the reply's address (see the .cpp).
    std::string PassiveDataHost(const std::string& replyAddress) const;
    // True when `address` is the control connection's peer or an address of the job's host.
    bool IsServerAddress(const std::string& address) const;
    void ReportDataFailure(int failure, const std::string& reply);
    void CloseConnections();
    // The probe's ways to the size (ftp_probe.cpp). nullopt when the server did not say; `failed`
    // is set when the exchange broke, its text already shown.
    std::optional<int64_t> SizeFromServer(bool& failed);
    std::optional<int64_t> SizeFromListing(bool& failed);
    // The probe fetches a file whose size is not known on its own: ProbeCompleted or -1.
    int FetchStream();
    // After a piece whose connection delivered up to the announced end of the file: the data
    // connection must end there. False (and the job failed) when it does not.
    bool EndsAtTheAnnouncedSize();
    // After a piece whose data connection ended early: a server that calls that transfer
    // complete has a shorter file than it announced.
    void CheckShortTransfer(int preliminaryCode);

    // Control, listening (active mode) and data connections.
    CTimedSocket ctrlSock_, listenSock_, dataSock_;
    // This worker's server refused EPSV: its later pieces ask with PASV at once.
    bool epsvRefused_ = false;
    // The probe stays logged in on ctrlSock_ for the first piece (ADAPTIVE); the piece that took
    // the connection over skips the login once, and states its restart point even at 0, since
    // the probe's resume test left one.
    bool keptLogin_ = false;
    bool loggedIn_ = false;
    // Where the file is, from the login's folder on (PathFromUrl).
    FtpUrlPath where_;
    // The file's time as the probe's MDTM gave it, as a Last-Modified line; empty when none.
    std::string fileTime_;
};

}  // namespace qb
