// Downloads over FTP against a real vsftpd, our scripted FTP server, our FTP proxy and squid's
// CONNECT tunnel, through the real engine and through quillaby-cli.
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <random>
#include <thread>

#include "engine/internal/job.h"
#include "fixture.h"
#include "job_runner.h"
#include "resources/string_table.h"
#include "servers/ftp_proxy.h"
#include "servers/scripted_ftp_server.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

constexpr const char* kUser = "quillabyftp";
constexpr const char* kPass = "Ftp-pass-7";

// "ftp://host..." -> "ftp://user:pass@host...".
std::string WithLogin(const std::string& url, const std::string& user = kUser, const std::string& pass = kPass) {
    return "ftp://" + user + ":" + pass + "@" + url.substr(6);
}

struct Outcome {
    std::string status, resume, total, name, local;
    int64_t length = -7;  // LENGTH as stored
    bool ended = false;
    ErrorKind error = ErrorKind::None;
};

class FtpDownloadTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
        content = RandomBytes(3 * 1024 * 1024 + 517, 11);
    }

    // A vsftpd with the test user, serving data.bin and an empty file.
    std::unique_ptr<VsftpdServer> StartVsftpd() {
        auto server = VsftpdServer::Start(sandbox, VsftpdOptions{.user = kUser, .pass = kPass});
        if (server) {
            WriteFile(server->root() + "/data.bin", content);
            WriteFile(server->root() + "/empty.bin", "");
            ::chmod((server->root() + "/data.bin").c_str(), 0644);
            ::chmod((server->root() + "/empty.bin").c_str(), 0644);
        }
        return server;
    }

    void Set(const char* key, uint32_t value) { store->WriteProfileInt(kMainSection, ProfileKey(key), value); }
    void Set(const char* key, const std::string& value) { store->WriteProfileString(kMainSection, ProfileKey(key), value); }

    // Runs one job to its end with the settings now in the store; `edit` may change the job
    // before it is added.
    Outcome Run(const std::string& url, uint32_t connections, const std::function<void(JobRecord&)>& edit = {}) {
        JobRunner run(*store, dl);
        Outcome o;
        o.local = dl + "out" + std::to_string(counter++);
        auto job = run.core().PrepareJobFromUrl(url, "", o.local);
        if (!job) {
            ADD_FAILURE() << "not added: " << url;
            return o;
        }
        if (connections) job->MAXNUM = connections;
        if (edit) edit(*job);
        JobId row = run.core().AddJob(*job, true);
        o.ended = run.RunUntilIdle(std::chrono::seconds(60));
        o.status = run.cell(row, ColStatus);
        o.error = run.error(row);
        o.resume = run.cell(row, ColResume);
        o.total = run.cell(row, ColTotal);
        o.name = run.cell(row, ColUrl);
        o.length = store->GetProfileInt64(o.name, job_key::LENGTH, -7);
        // A job that did not end is stopped before it goes (the failure is reported above).
        if (!o.ended) {
            run.core().StopJob(row);
            EXPECT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
        }
        // The next run may use the same URL.
        run.core().DeleteJob(row);
        return o;
    }

    void ExpectComplete(const Outcome& o, const std::string& want, const std::string& resume = "Yes") {
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.status, "Finish");
        EXPECT_EQ(o.resume, resume);
        EXPECT_EQ(o.total, std::to_string(want.size()));
        EXPECT_TRUE(ReadFile(o.local) == want) << "content differs, size " << FileSize(o.local);
    }

    std::string dl;
    std::string content;
    int counter = 0;
};

TEST_F(FtpDownloadTest, VsftpdPassiveAndActiveGiveIdenticalFiles) {
    auto vsftpd = StartVsftpd();
    QB_REQUIRE_SERVER(vsftpd);
    struct Case { uint32_t pasv, connections, uselist; const char* path; };
    const Case cases[] = {
        {1, 1, 0, "/data.bin"}, {1, 5, 0, "/data.bin"}, {0, 1, 0, "/data.bin"}, {0, 5, 0, "/data.bin"},
        {1, 5, 1, "/data.bin"}, {0, 5, 1, "/data.bin"},  // the size from the listing
        {1, 3, 0, "/empty.bin"}, {0, 3, 1, "/empty.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pasv ? "passive" : "active") + " x" + std::to_string(c.connections) +
                     (c.uselist ? " LIST " : " SIZE ") + c.path);
        Set("PASV", c.pasv);
        Set("USELIST", c.uselist);
        Outcome o = Run(WithLogin(vsftpd->url(c.path)), c.connections);
        const bool empty = std::string(c.path) == "/empty.bin";
        // An empty file comes as a stream that ends at once: nothing to resume.
        ExpectComplete(o, empty ? "" : content, empty ? "No" : "Yes");
        EXPECT_EQ(o.length, empty ? 0 : static_cast<int64_t>(content.size()));
        EXPECT_EQ(FileSize(o.local), empty ? 0 : static_cast<int64_t>(content.size()));
    }
    // Refused logins and missing files show the server's words.
    Set("RETRY", 0u);
    Set("PASV", 1u);
    Set("USELIST", 0u);
    Outcome denied = Run(WithLogin(vsftpd->url("/data.bin"), kUser, "wrong"), 2);
    EXPECT_EQ(denied.status, "Error: 530 Login incorrect.");
    EXPECT_EQ(denied.error, ErrorKind::ServerError);
    Outcome missing = Run(WithLogin(vsftpd->url("/missing.bin")), 2);
    EXPECT_EQ(missing.status, "Error: Can't find file(try to use or not use LIST mode)");
    EXPECT_EQ(missing.error, ErrorKind::ServerError);
    // The server tells the size of a file its user may not read, and a directory's listing names
    // its first entry; only RETR says no, and that is what the row shows.
    WriteFile(vsftpd->root() + "/locked.bin", content);
    ::chmod((vsftpd->root() + "/locked.bin").c_str(), 0600);
    ::mkdir((vsftpd->root() + "/dir").c_str(), 0755);
    WriteFile(vsftpd->root() + "/dir/inner.bin", content);
    ::chmod((vsftpd->root() + "/dir/inner.bin").c_str(), 0644);
    for (const char* path : {"/locked.bin", "/dir"}) {
        SCOPED_TRACE(path);
        Outcome refused = Run(WithLogin(vsftpd->url(path)), 2);
        EXPECT_TRUE(refused.ended);
        EXPECT_EQ(refused.status, "Error: FTP RETR 550 Failed to open file.");
        EXPECT_EQ(refused.error, ErrorKind::ServerRefused);
        EXPECT_EQ(refused.total, std::to_string(content.size()));
        EXPECT_FALSE(ReadFile(refused.local) == content);
    }
}

TEST_F(FtpDownloadTest, ScriptedServerFaults) {
    Set("RETRY", 0u);
    Set("FILETIME", 1u);
    const std::string listed = "-rw-r--r--    1 ftp      ftp      " + std::to_string(content.size()) + " Jan 01 x";
    struct Case {
        const char* what;
        ScriptedFtpOptions options;
        uint32_t connections = 3, pasv = 1, uselist = 0;
        std::string status = "Finish";
        std::string resume = "Yes";
        std::function<void(const ScriptedFtpServer&, const Outcome&)> check{};
    };
    auto opts = [&](auto change) {
        ScriptedFtpOptions o{.content = content};
        change(o);
        return o;
    };
    Case cases[] = {
        {"multi-line greeting", opts([](auto& o) { o.multiLineGreeting = true; })},
        {"REST refused: one piece on one connection", opts([](auto& o) { o.refuseRest = true; }), 5, 1, 0, "Finish", "No",
         [](const ScriptedFtpServer& s, const Outcome& o) {
             EXPECT_EQ(s.retrCount(), 1);
             EXPECT_FALSE(s.received("REST 0"));
             (void)o;
         }},
        {"SIZE refused: the size comes from the listing", opts([](auto& o) { o.refuseSize = true; }), 3, 1, 0, "Finish", "Yes",
         [](const ScriptedFtpServer& s, const Outcome&) { EXPECT_TRUE(s.received("LIST file.bin")); }},
        {"USELIST: no SIZE is sent", opts([](auto&) {}), 3, 0, 1, "Finish", "Yes",
         [](const ScriptedFtpServer& s, const Outcome&) {
             EXPECT_FALSE(s.received("SIZE"));
             EXPECT_TRUE(s.received("TYPE A"));
             EXPECT_TRUE(s.received("PORT 127,0,0,1,"));
         }},
        // A line that cannot be read by its fields leaves the size unknown: the probe fetches
        // the file itself in one stream, from its first byte.
        {"listing line that cannot be read: one stream",
         opts([](auto& o) {
             o.refuseSize = true;
             o.listingLine = "-rw-r--r-- 1 ftp 3146245 x";
             o.mdtm = "19980615123456";
         }),
         3, 1, 0, "Finish", "No",
         [&](const ScriptedFtpServer& s, const Outcome& o) {
             EXPECT_EQ(s.retrCount(), 1);
             // The stream's file keeps the server's time too.
             struct stat st{};
             EXPECT_EQ(::stat(o.local.c_str(), &st), 0);
             EXPECT_EQ(st.st_mtime, 897914096);
             EXPECT_TRUE(s.received("REST 0"));
             EXPECT_TRUE(ReadFile(o.local) == content) << "content differs, size " << FileSize(o.local);
             EXPECT_EQ(o.length, static_cast<int64_t>(content.size()));
         }},
        // A size of 0 may be what a server says of what it cannot measure: the stream settles it.
        {"listing that says 0 bytes: one stream brings the file",
         opts([](auto& o) {
             o.refuseSize = true;
             o.listingLine = "-rw-r--r--    1 ftp      ftp                 0 Jan 01 00:00 file.bin";
         }),
         3, 0, 0, "Finish", "No",
         [&](const ScriptedFtpServer& s, const Outcome& o) {
             EXPECT_TRUE(ReadFile(o.local) == content) << "content differs, size " << FileSize(o.local);
             EXPECT_EQ(o.total, std::to_string(content.size()));
             EXPECT_EQ(s.retrCount(), 1);
         }},
        {"PASV reply naming another address: the data goes to the control peer",
         opts([](auto& o) {
             o.pasvAddress = "127,0,0,2";
             o.answers["EPSV"] = "502 Command not implemented.";
         }),
         3, 1, 0, "Finish", "Yes",
         [](const ScriptedFtpServer& s, const Outcome&) { EXPECT_TRUE(s.received("PASV")); }},
        {"control connection breaks after the last block", opts([](auto& o) { o.breakControlAfterData = true; })},
        {"data connections closed early are resumed",
         opts([](auto& o) {
             // Each of the first four data connections ends after 64 KiB, short of any piece.
             o.closeDataEarly = 4;
             o.earlyBytes = 64 * 1024;
         }),
         3, 1, 0, "Finish", "Yes",
         [](const ScriptedFtpServer& s, const Outcome&) { EXPECT_GE(s.retrCount(), 3 + 4); }},
        {"active mode", opts([](auto& o) { o.closeDataEarly = 2; }), 3, 0, 0, "Finish", "Yes",
         [](const ScriptedFtpServer& s, const Outcome&) { EXPECT_TRUE(s.received("PORT 127,0,0,1,")); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = ScriptedFtpServer::Start(c.options);
        ASSERT_TRUE(server);
        Set("PASV", c.pasv);
        Set("USELIST", c.uselist);
        Outcome o = Run(server->url(), c.connections);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.status, c.status);
        if (c.status == "Finish") {
            EXPECT_EQ(o.resume, c.resume);
            if (!c.options.listingLine) {
                EXPECT_TRUE(ReadFile(o.local) == content) << "content differs, size " << FileSize(o.local);
                EXPECT_EQ(o.total, std::to_string(content.size()));
            }
        }
        if (c.check) c.check(*server, o);
    }
}

// Over IPv6 the passive data connection comes from EPSV and the active one from EPRT: PASV and
// PORT name IPv4 addresses only.
TEST_F(FtpDownloadTest, VsftpdOverIpv6PassiveAndActive) {
    auto vsftpd = VsftpdServer::Start(sandbox, VsftpdOptions{.user = kUser, .pass = kPass, .ipv6 = true});
    QB_REQUIRE_SERVER(vsftpd);
    WriteFile(vsftpd->root() + "/data.bin", content);
    ::chmod((vsftpd->root() + "/data.bin").c_str(), 0644);
    for (uint32_t pasv : {1u, 0u}) {
        SCOPED_TRACE(pasv ? "passive" : "active");
        Set("PASV", pasv);
        ExpectComplete(Run(WithLogin(vsftpd->url("/data.bin")), 4), content);
    }
    const std::string log = vsftpd->log();
    EXPECT_NE(log.find("EPSV"), std::string::npos) << log;
    EXPECT_NE(log.find("EPRT |2|::1|"), std::string::npos) << log;
}

TEST_F(FtpDownloadTest, ProbeFailuresShowTheirTexts) {
    Set("RETRY", 0u);
    Set("ACCEPTOUT", 500u);
    struct Case {
        uint32_t pasv, uselist;
        std::map<std::string, std::string> answers;
        std::string status;
    };
    const Case cases[] = {
        {1, 0, {{"GREETING", "421 Too many users."}}, "Error: Can't connect to server"},
        {1, 0, {{"USER", "530 This FTP server is anonymous only."}}, "Error: 530 This FTP server is anonymous only."},
        {1, 0, {{"PASS", "530 Login incorrect."}}, "Error: 530 Login incorrect."},
        {1, 0, {{"TYPE", "504 Type not known."}}, "Error: Can't get file size 504 Type not known."},
        // EPSV refused, then PASV: the row shows PASV's answer.
        {1, 0, {{"SIZE", "550 No."}, {"EPSV", "500 Unknown command."}, {"PASV", "425 No passive today."}},
         "Error: FTP PASV 425 No passive today."},
        {1, 1, {{"EPSV", "502 No."}, {"PASV", "227 Entering Passive Mode 127,0,0,1,4,1"}}, "Error: FTP PASV"},
        {1, 1, {{"EPSV", "229 Extended Passive Mode (|||x|)"}, {"PASV", "227 Entering Passive Mode (127,0,0,1,4)"}},
         "Error: FTP PASV 227 Entering Passive Mode (127,0,0,1,4)"},
        {0, 1, {{"PORT", "500 Illegal PORT command."}}, "Error: FTP PORT 500 Illegal PORT command."},
        {1, 1, {{"LIST", "550 Permission denied."}}, "Error: 550 Permission denied."},
        // The server says it sends the listing but never connects back.
        {0, 1, {{"LIST", "150 Here comes the directory listing."}}, "Error: FTP Accept"},
        {0, 1, {{"LIST", "125 Data connection already open."}}, "Error: 125 Data connection already open."},
    };
    // A data connection from anyone but the server is refused.
    {
        auto server = ScriptedFtpServer::Start(ScriptedFtpOptions{.content = content, .activeSource = "127.0.0.2"});
        ASSERT_TRUE(server);
        Set("PASV", 0u);
        Set("USELIST", 1u);
        const Outcome o = Run(server->url(), 3);
        EXPECT_EQ(o.status, "Error: FTP Accept");
        EXPECT_EQ(o.error, ErrorKind::Network);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto server = ScriptedFtpServer::Start(ScriptedFtpOptions{.content = content, .answers = c.answers});
        ASSERT_TRUE(server);
        Set("PASV", c.pasv);
        Set("USELIST", c.uselist);
        Outcome o = Run(server->url(), 3);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.status, c.status);
        // The server's refusals, and the connection it never made.
        EXPECT_EQ(o.error, c.status == "Error: FTP Accept" ? ErrorKind::Network : ErrorKind::ServerError);
        EXPECT_EQ(server->retrCount(), 0);
    }
}

TEST_F(FtpDownloadTest, CommandsOfTheLoginAndThePieces) {
    // 14 blocks in two pieces of 7: the second piece restarts at block 7.
    const std::string small = content.substr(0, 14 * 1024);
    auto server = ScriptedFtpServer::Start(ScriptedFtpOptions{.content = small, .user = "ann", .pass = "se cret"});
    ASSERT_TRUE(server);
    Set("PASV", 1u);
    Set("ADAPTIVE", 0u);  // the classic rule: no second copy of a slow piece's remainder
    Outcome o = Run("ftp://ann:se cret@127.0.0.1:" + std::to_string(server->port()) + "/file.bin", 2, [](JobRecord& job) {
        job.THREADSIZE = 7;
    });
    ExpectComplete(o, small);
    const auto cmds = server->commands();
    auto count = [&](const std::string& line) { return std::count(cmds.begin(), cmds.end(), line); };
    EXPECT_EQ(count("USER ann"), 3);  // the probe and two pieces
    EXPECT_EQ(count("PASS se cret"), 3);
    EXPECT_EQ(count("REST 10"), 1);
    EXPECT_EQ(count("TYPE I"), 3);
    EXPECT_EQ(count("SIZE file.bin"), 1);
    EXPECT_EQ(count("REST 7168"), 1);
    EXPECT_EQ(count("REST 0"), 0);
    EXPECT_EQ(count("RETR file.bin"), 2);
    EXPECT_EQ(count("QUIT"), 3);
}

// An anonymous server that logs in at USER (230) gets no PASS; a file in folders whose names hold
// blanks is reached by a CWD into each decoded folder; its MDTM time becomes the local file's.
TEST_F(FtpDownloadTest, VsftpdAnonymousWithoutPasswordIntoFoldersWithBlanks) {
    auto vsftpd = VsftpdServer::Start(sandbox, VsftpdOptions{.noAnonPassword = true});
    QB_REQUIRE_SERVER(vsftpd);
    const std::string folder = vsftpd->root() + "/dir a";
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/in ner").c_str(), 0755);
    const std::string served = folder + "/in ner/f b.bin";
    WriteFile(served, content);
    ::chmod(served.c_str(), 0644);
    // 15 June 1998 12:34:56 UTC.
    const timespec times[2] = {{897914096, 0}, {897914096, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, served.c_str(), times, 0), 0);
    for (uint32_t pasv : {1u, 0u}) {
        SCOPED_TRACE(pasv ? "passive" : "active");
        Set("PASV", pasv);
        Outcome o = Run(vsftpd->url("/dir%20a/in%20ner/f%20b.bin"), 4, [](JobRecord& job) { job.MFILETIME = 1; });
        ExpectComplete(o, content);
        struct stat st{};
        ASSERT_EQ(::stat(o.local.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 897914096);
    }
    const std::string log = vsftpd->log();
    EXPECT_NE(log.find("\"CWD dir a\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"CWD in ner\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"RETR f b.bin\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"MDTM f b.bin\""), std::string::npos) << log;
    EXPECT_EQ(log.find("\"PASS"), std::string::npos) << log;
    // A folder that is not there is said with the server's words, and not asked again.
    Set("RETRY", 2u);
    Outcome missing = Run(vsftpd->url("/dir%20b/f%20b.bin"), 2);
    EXPECT_EQ(missing.status, "Error: Can't find the folder dir b: 550 Failed to change directory.");
    EXPECT_EQ(missing.error, ErrorKind::ServerRefused);
}

// A login whose folder is not the server's root: the URL's path starts there (RFC 1738), each
// session (probe and pieces) changes into each decoded folder and names the file bare; a path
// that starts with %2F starts at the root.
TEST_F(FtpDownloadTest, PathIsTakenFromTheLoginsFolder) {
    Set("RETRY", 0u);
    auto server = ScriptedFtpServer::Start(
        ScriptedFtpOptions{.content = content, .path = "/home/ann/pub/dir a/f b.bin", .home = "/home/ann"});
    ASSERT_TRUE(server);
    const std::string base = "ftp://127.0.0.1:" + std::to_string(server->port());
    for (uint32_t adaptive : {1u, 0u}) {
        SCOPED_TRACE(adaptive ? "adaptive" : "classic");
        Set("ADAPTIVE", adaptive);
        const size_t before = server->commands().size();
        const int sessionsBefore = server->sessions();
        ExpectComplete(Run(base + "/pub/dir%20a/f%20b.bin", 3), content);
        auto all = server->commands();
        const std::vector<std::string> cmds(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        auto count = [&](const std::string& line) { return std::count(cmds.begin(), cmds.end(), line); };
        const int sessions = server->sessions() - sessionsBefore;
        // Every session that fetched changed into each folder first; a helper stopped while it
        // logs in (every block in already) never gets that far.
        EXPECT_LE(count("CWD pub"), sessions);
        EXPECT_LE(count("CWD dir a"), count("CWD pub"));
        EXPECT_LE(count("RETR f b.bin"), count("CWD dir a"));
        EXPECT_EQ(count("SIZE f b.bin"), 1);
        EXPECT_GE(count("RETR f b.bin"), 1);
        for (const std::string& c : cmds) {
            EXPECT_EQ(c.find('/'), std::string::npos) << c;
            EXPECT_EQ(c.find('%'), std::string::npos) << c;
        }
    }
    ExpectComplete(Run(base + "/%2Fhome/ann/pub/dir%20a/f%20b.bin", 2), content);
    EXPECT_TRUE(server->received("CWD /home"));

    struct Refused {
        std::string path, status;
        ErrorKind kind;
        bool connects;
    };
    const Refused refused[] = {
        // The file as the server's root names it is not in the login's folder.
        {"/home/ann/pub/dir%20a/f%20b.bin", "Error: Can't find the folder home: 550 Failed to change directory.",
         ErrorKind::ServerRefused, true},
        {"/pub%0D%0ADELE%20x/f", LoadString(60100), ErrorKind::Protocol, false},
        {"/pub/f%0A.bin", LoadString(60100), ErrorKind::Protocol, false},
        {"/pub/", LoadString(IDS_FTP_URL_NAMES_FOLDER), ErrorKind::Protocol, false},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.path);
        const int sessionsBefore = server->sessions();
        const Outcome o = Run(base + r.path, 2);
        EXPECT_EQ(o.status, r.status);
        EXPECT_EQ(o.error, r.kind);
        EXPECT_EQ(server->sessions() > sessionsBefore, r.connects);
    }
    EXPECT_FALSE(server->received("DELE"));
}

// A file replaced between two runs (same size, another MDTM): the second run never finishes with
// bytes of both; it starts over on the new file.
TEST_F(FtpDownloadTest, AnotherMdtmBetweenTwoRunsIsNeverSpliced) {
    auto vsftpd = VsftpdServer::Start(sandbox, VsftpdOptions{.maxRate = 256 * 1024});
    QB_REQUIRE_SERVER(vsftpd);
    const std::string served = vsftpd->root() + "/data.bin";
    const std::string first = content.substr(0, 1024 * 1024 + 300);
    std::string second = first;
    for (auto& c : second) c = static_cast<char>(~c);
    auto serve = [&](const std::string& bytes, time_t when) {
        WriteFile(served, bytes);
        ::chmod(served.c_str(), 0644);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, served.c_str(), times, 0), 0);
    };
    serve(first, 1700000000);
    Set("PASV", 1u);
    const std::string url = vsftpd->url("/data.bin");
    const std::string local = dl + "changed.bin";
    {
        JobRunner run(*store, dl);
        JobId row = run.Add(url, 3, local);
        ASSERT_FALSE(row.empty());
        ASSERT_TRUE(waitFor([&] {
            run.RunFor(std::chrono::milliseconds(100));
            return std::atoll(run.cell(row, ColDownload).c_str()) > 200 * 1024;
        }, std::chrono::seconds(20)));
        run.core().StopJob(row);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
        EXPECT_EQ(run.error(row), ErrorKind::Stopped);
    }
    EXPECT_NE(store->GetProfileString(url, job_key::FILETIME, ""), "");
    serve(second, 1700003600);
    JobRunner run(*store, dl);
    ASSERT_EQ(run.core().JobCount(), 1);
    const JobId row = run.core().StatAt(0).id;
    run.core().QueueJob(row);
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(60)));
    // The resume sees the new time and starts over on that version, within the same run.
    EXPECT_EQ(run.error(row), Finished) << run.cell(row, ColStatus);
    EXPECT_TRUE(ReadFile(local) == second) << "the finished file is not the new one, size " << FileSize(local);
}

TEST_F(FtpDownloadTest, LineBreakInAPasswordIsNeverSent) {
    auto server = ScriptedFtpServer::Start(ScriptedFtpOptions{.content = content});
    ASSERT_TRUE(server);
    Set("RETRY", 0u);
    Outcome o = Run(server->url(), 2, [](JobRecord& job) { job.PASS = "x\r\nDELE /file.bin"; });
    EXPECT_EQ(o.status, LoadString(60100));
    EXPECT_FALSE(server->received("DELE"));
    EXPECT_FALSE(server->received("PASS"));
}

TEST_F(FtpDownloadTest, ThroughTheFtpProxy) {
    auto vsftpd = StartVsftpd();
    QB_REQUIRE_SERVER(vsftpd);
    auto proxy = FtpProxy::Start(FtpProxyOptions{.user = "proxyuser", .pass = "proxypass"});
    ASSERT_TRUE(proxy);
    Set("PROXY", 1u);
    Set("FTPNO", 1u);
    Set("FTPAUTH", 1u);
    Set("FTPADDRESS", std::string("127.0.0.1"));
    Set("FTPPORT", static_cast<uint32_t>(proxy->port()));
    Set("FTPUSER", std::string("proxyuser"));
    Set("FTPPASS", std::string("proxypass"));
    for (uint32_t pasv : {1u, 0u}) {
        SCOPED_TRACE(pasv ? "passive" : "active");
        Set("PASV", pasv);
        ExpectComplete(Run(WithLogin(vsftpd->url("/data.bin")), 4), content);
    }
    const auto users = proxy->userLines();
    const std::string target = std::string("USER ") + kUser + "@127.0.0.1:" + std::to_string(vsftpd->port());
    EXPECT_GE(std::count(users.begin(), users.end(), "USER proxyuser"), 2);
    EXPECT_GE(std::count(users.begin(), users.end(), target), 2);
    EXPECT_EQ(proxy->relayed(), static_cast<int>(std::count(users.begin(), users.end(), target)));

    // Without proxy authorization the first USER already names the server.
    auto open = FtpProxy::Start();
    ASSERT_TRUE(open);
    Set("FTPPORT", static_cast<uint32_t>(open->port()));
    Set("FTPAUTH", 0u);
    ExpectComplete(Run(WithLogin(vsftpd->url("/data.bin")), 2), content);
    EXPECT_EQ(open->userLines().front(), target);

    Set("RETRY", 0u);
    Set("FTPAUTH", 1u);
    Set("FTPPORT", static_cast<uint32_t>(proxy->port()));
    Set("FTPPASS", std::string("wrong"));
    const Outcome refused = Run(WithLogin(vsftpd->url("/data.bin")), 2);
    EXPECT_EQ(refused.status, "Error: 530 Proxy login incorrect.");
    EXPECT_EQ(refused.error, ErrorKind::ServerError);

    // A proxy that logs in at its USER (230) is sent no PASS: the next line it reads must be the
    // USER that names the server.
    auto passless = FtpProxy::Start(FtpProxyOptions{.user = "proxyuser", .userLogsIn = true});
    ASSERT_TRUE(passless);
    Set("RETRY", 3u);
    Set("FTPPORT", static_cast<uint32_t>(passless->port()));
    ExpectComplete(Run(WithLogin(vsftpd->url("/data.bin")), 2), content);
    EXPECT_GE(passless->relayed(), 1);
}

TEST_F(FtpDownloadTest, ThroughTheHttpProxyTunnel) {
    auto vsftpd = StartVsftpd();
    QB_REQUIRE_SERVER(vsftpd);
    auto squid = SquidProxy::Start(sandbox);
    QB_REQUIRE_SERVER(squid);
    Set("PROXY", 1u);
    Set("FTPNO", 0u);
    Set("HTTPADDRESS", std::string("127.0.0.1"));
    Set("HTTPPORT", static_cast<uint32_t>(squid->port()));
    for (uint32_t pasv : {1u, 0u}) {
        SCOPED_TRACE(pasv ? "passive" : "active");
        Set("PASV", pasv);
        ExpectComplete(Run(WithLogin(vsftpd->url("/data.bin")), 4), content);
    }
    // The control connections and the passive data connections went through the tunnel.
    const std::string log = squid->accessLog();
    EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(vsftpd->port())), std::string::npos) << log;
    // The same tunnel when ftp_proxy names the proxy and the profile names none.
    Set("PROXY", 0u);
    Set("PASV", 1u);
    ::setenv("ftp_proxy", ("http://127.0.0.1:" + std::to_string(squid->port())).c_str(), 1);
    ExpectComplete(Run(WithLogin(vsftpd->url("/data.bin")), 4), content);
    ::unsetenv("ftp_proxy");
    EXPECT_GT(squid->accessLog().size(), log.size());
}

TEST_F(FtpDownloadTest, CliGetResumesAfterAKill) {
    // About three seconds a run, so the kill lands in the middle.
    auto server = ScriptedFtpServer::Start(ScriptedFtpOptions{.content = content, .bytesPerSecond = 400 * 1024});
    ASSERT_TRUE(server);
    store.reset();
    const std::string out = dl + "killed.bin";
    const std::vector<std::string> args = {QUILLABY_CLI_PATH, "--profile", profileDir(), "get", server->url(), "-o", out, "-n", "3"};
    std::string error;
    auto child = ChildProcess::Spawn(args, {}, &error);
    ASSERT_TRUE(child) << error;
    const int64_t size = static_cast<int64_t>(content.size());
    ASSERT_TRUE(waitFor([&] { return server->dataBytesSent() > size / 3; }, std::chrono::seconds(30)));
    ::kill(child->pid(), SIGKILL);
    child->WaitExit(std::chrono::seconds(5));
    const int64_t before = server->dataBytesSent();
    // The partial file holds the content's length and the block map after it.
    EXPECT_GT(FileSize(out), size);

    CliResult again = RunCli({"--profile", profileDir(), "get", server->url(), "-o", out, "-n", "3"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(ReadFile(out) == content) << "content differs, size " << FileSize(out);
    // The second run fetched only what was missing.
    EXPECT_LT(server->dataBytesSent() - before, size);
}
TEST_F(FtpDownloadTest, ASmallFileCostsOneLogin) {
    // The probe's logged-in connection carries the first piece, and a file under a megabyte
    // has no share worth a second login, however many connections are asked for.
    auto vsftpd = StartVsftpd();
    QB_REQUIRE_SERVER(vsftpd);
    Set("PASV", 1u);
    auto logins = [](const std::string& log) {
        int n = 0;
        for (size_t at = log.find("OK LOGIN"); at != std::string::npos; at = log.find("OK LOGIN", at + 1)) ++n;
        return n;
    };
    for (const size_t size : {size_t{1025}, size_t{5000}}) {
        SCOPED_TRACE(size);
        const std::string small = content.substr(0, size);
        auto scripted = ScriptedFtpServer::Start(ScriptedFtpOptions{.content = small});
        ASSERT_TRUE(scripted);
        ExpectComplete(Run(scripted->url(), 5), small);
        const auto cmds = scripted->commands();
        EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const std::string& c) { return c.rfind("USER ", 0) == 0; }), 1);
        EXPECT_EQ(scripted->sessions(), 1);
        EXPECT_EQ(scripted->retrCount(), 1);

        const std::string name = "/small" + std::to_string(size) + ".bin";
        WriteFile(vsftpd->root() + name, small);
        ::chmod((vsftpd->root() + name).c_str(), 0644);
        const int before = logins(vsftpd->log());
        ExpectComplete(Run(WithLogin(vsftpd->url(name)), 5), small);
        // vsftpd writes its log line as the login completes: it is there when the job ends.
        EXPECT_EQ(logins(vsftpd->log()) - before, 1) << vsftpd->log();
    }
}

TEST_F(FtpDownloadTest, CliAddAndRunAgainstVsftpd) {
    auto vsftpd = StartVsftpd();
    QB_REQUIRE_SERVER(vsftpd);
    store.reset();
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--profile", profileDir()});
        return RunCli(args);
    };
    ASSERT_EQ(cli({"set", "PATH", dl}).status, 0);
    ASSERT_EQ(cli({"set", "ONLYADD", "0"}).status, 0);
    ASSERT_EQ(cli({"set", "PASV", "0"}).status, 0);
    CliResult got = cli({"get", WithLogin(vsftpd->url("/data.bin")), "-o", dl + "got.bin", "-n", "5"});
    EXPECT_EQ(got.status, 0) << got.out << got.err;
    EXPECT_TRUE(ReadFile(dl + "got.bin") == content);

    ::mkdir((dl + "sub").c_str(), 0755);
    WriteFile(vsftpd->root() + "/second.bin", content.substr(1000));
    ::chmod((vsftpd->root() + "/second.bin").c_str(), 0644);
    ASSERT_EQ(cli({"set", "PATH", dl + "sub/"}).status, 0);
    ASSERT_EQ(cli({"set", "PASV", "1"}).status, 0);
    CliResult added = cli({"add", WithLogin(vsftpd->url("/second.bin"))});
    ASSERT_EQ(added.status, 0) << added.err;
    CliResult ran = cli({"run", "--no-follow"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_TRUE(ReadFile(dl + "sub/second.bin") == content.substr(1000)) << FileSize(dl + "sub/second.bin");
}

}  // namespace
}  // namespace qb::test
