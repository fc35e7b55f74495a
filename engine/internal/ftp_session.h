#pragma once
#include "engine/internal/engine_only.h"
#include <optional>
#include <string>

#include "engine/internal/protocol_session.h"
#include "engine/internal/timed_socket.h"

namespace qb {

// A worker's FTP side: login (direct, through the FTP proxy, or through the HTTP proxy's tunnel),
// the passive and active data connections, the probe's resume test and size, and the transfer of
// one piece. Each attempt logs in anew on its own control connection.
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
    void AbortBody() override { dataSock_.Abort(); }
    void ClearBodyAbort() override { dataSock_.ClearAbort(); }

private:
    // The reply's code, or -1 when a line cannot be read; `line` keeps the reply's last line.
    int ReadReply(CTimedSocket& s, std::string& line);
    // Sends one command; a command refused for a line break in its argument (nullopt) is not sent.
    bool SendCommand(CTimedSocket& s, const std::optional<std::string>& command);
    bool Login();
    // What went wrong while setting up a data connection, for the probe's status text.
    enum DataFailure : int {
        DataOk = 0, DataIo, DataStopped, PasvRefused, PasvUnreadable, DataSockFailed,
        DataOpenFailed, ListenSockFailed, ListenFailed, GetPortFailed, GetNameFailed, PortRefused,
        AcceptFailed,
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
    bool IsServerAddress(const std::string& dotted) const;
    void PostDataFailure(int failure, const std::string& reply);
    void CloseConnections();

    // Control, listening (active mode) and data connections.
    CTimedSocket ctrlSock_, listenSock_, dataSock_;
};

}  // namespace qb
