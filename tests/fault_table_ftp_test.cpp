// How an FTP job ends when the server misbehaves around the transfer: RETR refused, answered in
// either order with the data connection, data cut short, no end-of-transfer reply, EPSV or PASV
// refused, no SIZE, a size that is not the file's, pieces refused a login. Each row runs
// one job in-process against our scripted FTP server and looks at the row's error kind (and its
// last Status where that shows the server's words), whether it finished, and the local file.
#include <sys/stat.h>

#include <functional>
#include <random>

#include "engine/internal/job.h"
#include "fixture.h"
#include "job_runner.h"
#include "resources/string_table.h"
#include "servers/scripted_ftp_server.h"

namespace qb::test {
namespace {

class FaultTableFtpTest : public FixtureTest {};

TEST_F(FaultTableFtpTest, ServerBehaviourAroundTheTransfer) {
    const std::string dl = sandbox.file("dl") + "/";
    ::mkdir(dl.c_str(), 0700);
    std::mt19937 gen(23);
    // Three shares worth a connection each: the rows about pieces have three.
    std::string content(3 * 1024 * 1024 + 517, '\0');
    for (auto& c : content) c = static_cast<char>(gen());
    const std::string retr = LoadString(IDS_FTP_RETR_REFUSED);

    struct Row {
        const char* what;
        std::function<void(ScriptedFtpOptions&)> server;
        uint32_t pasv;
        ExpectedEnd end;
        // RETRY: with 0 a piece gives up at its first failure and the job is not retried, so a
        // row that cannot finish ends within seconds; rows that recover need a second attempt.
        uint32_t retry = 3;
        std::string path{};  // the URL's path; empty: the served file
        std::function<void(const ScriptedFtpServer&)> check{};
        uint32_t readoutMs = 0;  // READOUT for this row; 0: the default
        uint32_t adaptive = 1;   // ADAPTIVE for this row (0: a login per piece, the probe's ends)
    };
    const std::string n = std::to_string(content.size());
    const Row rows[] = {
        {"RETR refused every time (passive)", [](auto& o) { o.refuseRetr = -1; }, 1,
         {ErrorKind::ServerRefused, retr + "550 Permission denied."}, 0},
        {"RETR refused every time (active)", [](auto& o) { o.refuseRetr = -1; }, 0,
         {ErrorKind::ServerRefused, retr + "550 Permission denied."}, 0},
        // SIZE fails on a directory, and its listing's first line is its first entry.
        {"a directory: the size from the listing, RETR refused", [](auto&) {}, 1,
         {ErrorKind::ServerRefused, retr + "550 Failed to open file."}, 0, "/pub"},
        {"RETR refused (450) on the first three RETRs only", [](auto& o) {
             o.refuseRetr = 3;
             o.retrRefusal = "450 File busy, try later.";
         }, 1, Finished},
        // Each piece gives up at its first 550; the job's next run finds the file readable.
        {"RETR refused (550) on the first three RETRs only", [](auto& o) { o.refuseRetr = 3; }, 0, Finished, 1},
        // With ADAPTIVE the probe's control connection, logged in, carries the first piece, and
        // states its restart point at 0 (no piece but the first starts there). A helper still
        // logging in when the last block arrives is stopped before its RETR, so a run may have
        // more sessions than transfers, never fewer.
        {"the probe's login carries the first piece", [](auto&) {}, 1, Finished, 3, "", [](const ScriptedFtpServer& s) {
             EXPECT_LE(s.retrCount(), s.sessions());
             EXPECT_TRUE(s.received("REST 0"));
         }},
        // A login that takes over a second: the probe's connection carries the file alone, and
        // no other login is waited for.
        {"a slow login: the probe's connection carries the file", [](auto& o) { o.loginDelayMs = 1200; }, 1, Finished, 3, "",
         [](const ScriptedFtpServer& s) { EXPECT_GE(s.retrCount(), 1); }},
        {"RETR answered 125", [](auto& o) { o.retrPreliminary = "125 Data connection already open."; }, 1, Finished},
        {"active: the server connects, then answers 150", [](auto&) {}, 0, Finished},
        {"active: the server answers 150, then connects", [](auto& o) { o.replyBeforeConnect = true; }, 0, Finished},
        {"no 226 after the data (passive)", [](auto& o) { o.withholdTransferEnd = true; }, 1, Finished},
        {"no 226 after the data (active)", [](auto& o) { o.withholdTransferEnd = true; }, 0, Finished},
        {"150, then the data connection closes before a byte, three times", [](auto& o) {
             o.closeDataEarly = 3;
             o.earlyBytes = 0;
         }, 1, Finished},
        {"150, then every data connection closes before a byte", [](auto& o) {
             o.closeDataEarly = -1;
             o.earlyBytes = 0;
         }, 1, ErrorKind::Network, 0},
        {"150, then every data connection closes short of the piece's end", [](auto& o) { o.closeDataEarly = -1; }, 0,
         ErrorKind::Network, 1},
        {"EPSV refused: PASV", [](auto& o) { o.answers["EPSV"] = "500 'EPSV': command not understood."; }, 1,
         Finished, 3, "", [](const ScriptedFtpServer& s) { EXPECT_TRUE(s.received("PASV")); }},
        // A server that refuses PASV fails no piece: EPSV comes first.
        {"PASV refused: EPSV", [](auto& o) { o.answers["PASV"] = "500 'PASV': command not understood."; }, 1,
         Finished, 3, "", [](const ScriptedFtpServer& s) { EXPECT_TRUE(s.received("EPSV")); }},
        {"EPSV and PASV refused: the pieces' error is shown", [](auto& o) {
             o.answers["EPSV"] = "500 No.";
             o.answers["PASV"] = "500 Not this either.";
         }, 1, {ErrorKind::ServerError, WithDetail(LoadString(IDS_FTP_PASV), "500 Not this either.")}, 0},
        // The probe logs in; every piece after it is turned away at the greeting.
        {"pieces turned away at the greeting: their error is shown", [](auto& o) { o.sessionLimit = 1; }, 1,
         ErrorKind::ServerError, 0},
        {"no SIZE: MLST's size fact", [&](auto& o) {
             o.refuseSize = true;
             o.mlstFacts = "type=file;size=" + n + ";modify=20261201000000;";
         }, 1, Finished, 3, "", [](const ScriptedFtpServer& s) {
             // The size came from MLST; how many connections fetched it depends on how fast the
             // logins were (a slow one keeps the file on the probe's).
             EXPECT_FALSE(s.received("LIST"));
         }},
        // Read at a fixed column 32 this line gave the day of the month: a 1-byte file.
        {"no SIZE, no MLST: the listing line read by its fields", [&](auto& o) {
             o.refuseSize = true;
             o.listingLine = "-rw-r--r-- 1 ftp ftp " + n + " Dec  1 00:00 file.bin";
         }, 1, Finished, 3, "", [](const ScriptedFtpServer& s) { EXPECT_TRUE(s.received("LIST")); }},
        {"a listing line that cannot be read: one stream", [](auto& o) {
             o.refuseSize = true;
             o.listingLine = "file.bin is here";
         }, 0, Finished, 3, "", [](const ScriptedFtpServer& s) { EXPECT_EQ(s.retrCount(), 1); }},
        {"SIZE smaller than the file", [&](auto& o) { o.answers["SIZE"] = "213 " + std::to_string(content.size() - 3000); },
         1, ErrorKind::FileChanged},
        {"SIZE smaller than the file, one connection", [&](auto& o) {
             o.refuseRest = true;
             o.answers["SIZE"] = "213 " + std::to_string(content.size() - 1);
         }, 0, ErrorKind::FileChanged},
        {"SIZE larger than the file", [&](auto& o) { o.answers["SIZE"] = "213 " + std::to_string(content.size() + 5000); },
         1, ErrorKind::FileChanged},
        {"SIZE larger than the file by less than a block, one connection", [&](auto& o) {
             o.refuseRest = true;
             o.answers["SIZE"] = "213 " + std::to_string(content.size() + 100);
         }, 1, ErrorKind::FileChanged},
        // The final reply never comes.
        {"a stream's data ends in order and no reply follows: one read time-out, not asked again", [](auto& o) {
             o.refuseSize = true;
             o.listingLine = "file.bin is here";
             o.closeDataEarly = -1;
             o.withholdTransferEnd = true;
         }, 1, {ErrorKind::Protocol, LoadString(IDS_FTP_NO_TRANSFER_END)}, 3, "",
         [](const ScriptedFtpServer& s) { EXPECT_EQ(s.retrCount(), 1); }, 1500},
        // The file's MDTM time changes during the run.
        {"MDTM names another time at a piece's login: the run starts over once on that version", [](auto& o) {
             o.mdtm = "20261201000000";
             o.laterMdtm = "20261219000000";
             o.mdtmChangesAfter = 1;
         }, 1, Finished, 3, "", {}, 0, 0},
        {"MDTM unknown at a piece's login: not taken for a change", [](auto& o) {
             o.mdtm = "20261201000000";
             o.laterMdtm = "garbage";
             o.mdtmChangesAfter = 1;
         }, 1, Finished, 3, "", {}, 0, 0},
        // USER answered 230.
        {"USER answered 230: logged in without PASS", [](auto& o) { o.userLogsIn = true; }, 1, Finished, 3, "",
         [](const ScriptedFtpServer& s) {
             EXPECT_TRUE(s.received("USER"));
             EXPECT_FALSE(s.received("PASS"));
         }},
    };
    int counter = 0;
    const uint32_t readout = static_cast<uint32_t>(store->GetProfileInt(kMainSection, main_key::READOUT, 60000));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedFtpOptions options{.content = content};
        row.server(options);
        auto server = ScriptedFtpServer::Start(options);
        ASSERT_TRUE(server);
        store->WriteProfileInt(kMainSection, main_key::PASV, row.pasv);
        store->WriteProfileInt(kMainSection, main_key::RETRY, row.retry);
        store->WriteProfileInt(kMainSection, main_key::READOUT, row.readoutMs ? row.readoutMs : readout);
        store->WriteProfileInt(kMainSection, main_key::ADAPTIVE, row.adaptive);

        JobRunner run(*store, dl);
        const std::string local = dl + "row" + std::to_string(counter++);
        JobId rowIndex = run.Add(server->url(row.path), 3, local);
        ASSERT_FALSE(rowIndex.empty());
        const bool ended = run.RunUntilIdle(std::chrono::seconds(30));
        EXPECT_TRUE(ended);
        EXPECT_EQ(run.error(rowIndex), row.end.kind) << run.cell(rowIndex, ColStatus);
        if (!row.end.text.empty()) {
            EXPECT_EQ(run.cell(rowIndex, ColStatus), row.end.text);
        }
        if (row.end.kind == Finished) {
            EXPECT_TRUE(ReadFile(local) == content) << "content differs, size " << FileSize(local);
        } else {
            EXPECT_FALSE(ReadFile(local) == content) << "a refused transfer left the server's file";
        }
        // A row still running is stopped, and every row is deleted: the next runner loads the
        // store's job list.
        if (!ended) {
            run.core().StopJob(rowIndex);
            EXPECT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
        }
        if (row.check) row.check(*server);
        run.core().DeleteJob(rowIndex);
    }
}

}  // namespace
}  // namespace qb::test
