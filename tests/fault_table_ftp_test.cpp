// How an FTP job ends when the server misbehaves around the transfer: RETR refused, answered in
// either order with the data connection, data cut short, no end-of-transfer reply. Each row runs
// one job in-process against our scripted FTP server and looks at the row's last Status, whether
// it finished, and the local file.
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
    std::string content(300 * 1024 + 517, '\0');
    for (auto& c : content) c = static_cast<char>(gen());
    const std::string retr = LoadString(IDS_FTP_RETR_REFUSED);

    struct Row {
        const char* what;
        std::function<void(ScriptedFtpOptions&)> server;
        uint32_t pasv;
        std::string status;  // the row's last Status; "Finish" when every byte is the server's
        // RETRY: with 0 a piece gives up at its first failure and the job is not retried, so a
        // row that cannot finish ends within seconds; rows that recover need a second attempt.
        uint32_t retry = 3;
        std::string path{};  // the URL's path; empty: the served file
    };
    const Row rows[] = {
        {"RETR refused every time (passive)", [](auto& o) { o.refuseRetr = -1; }, 1,
         retr + "550 Permission denied.", 0},
        {"RETR refused every time (active)", [](auto& o) { o.refuseRetr = -1; }, 0,
         retr + "550 Permission denied.", 0},
        // SIZE fails on a directory, and its listing's first line is its first entry.
        {"a directory: the size from the listing, RETR refused", [](auto&) {}, 1,
         retr + "550 Failed to open file.", 0, "/pub"},
        {"RETR refused (450) on the first three RETRs only", [](auto& o) {
             o.refuseRetr = 3;
             o.retrRefusal = "450 File busy, try later.";
         }, 1, "Finish"},
        // Each piece gives up at its first 550; the job's next run finds the file readable.
        {"RETR refused (550) on the first three RETRs only", [](auto& o) { o.refuseRetr = 3; }, 0, "Finish", 1},
        {"RETR answered 125", [](auto& o) { o.retrPreliminary = "125 Data connection already open."; }, 1, "Finish"},
        {"active: the server connects, then answers 150", [](auto&) {}, 0, "Finish"},
        {"active: the server answers 150, then connects", [](auto& o) { o.replyBeforeConnect = true; }, 0, "Finish"},
        {"no 226 after the data (passive)", [](auto& o) { o.withholdTransferEnd = true; }, 1, "Finish"},
        {"no 226 after the data (active)", [](auto& o) { o.withholdTransferEnd = true; }, 0, "Finish"},
        {"150, then the data connection closes before a byte, three times", [](auto& o) {
             o.closeDataEarly = 3;
             o.earlyBytes = 0;
         }, 1, "Finish"},
        {"150, then every data connection closes before a byte", [](auto& o) {
             o.closeDataEarly = -1;
             o.earlyBytes = 0;
         }, 1, "Error: Receiving data", 0},
        {"150, then every data connection closes short of the piece's end", [](auto& o) { o.closeDataEarly = -1; }, 0,
         "Error: Receiving data", 1},
    };
    int counter = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedFtpOptions options{.content = content};
        row.server(options);
        auto server = ScriptedFtpServer::Start(options);
        ASSERT_TRUE(server);
        store->WriteProfileInt(kMainSection, "PASV", row.pasv);
        store->WriteProfileInt(kMainSection, "RETRY", row.retry);

        JobRunner run(*store, dl);
        const std::string local = dl + "row" + std::to_string(counter++);
        int rowIndex = run.Add(server->url(row.path), 3, local);
        ASSERT_GE(rowIndex, 0);
        const bool ended = run.RunUntilIdle(std::chrono::seconds(30));
        EXPECT_TRUE(ended);
        EXPECT_EQ(run.cell(rowIndex, ColStatus), row.status);
        if (row.status == "Finish") {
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
        run.core().DeleteJob(rowIndex);
    }
}

}  // namespace
}  // namespace qb::test
