// Every class of failure ends the job with its own error kind, whatever the text says: the kinds
// are what the retry decides by and what the front ends (the CLI's exit status) read.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "engine/internal/host_lookup.h"
#include "engine/internal/job.h"
#include "fixture.h"
#include "job_runner.h"
#include "resources/string_table.h"
#include "servers/servers.h"
#include "tls_certs.h"

namespace qb::test {
namespace {

LookupOutcome NoSuchHosts(const std::string& host, std::vector<SocketAddress>& out) {
    if (host.rfind("nosuch.", 0) == 0) return LookupOutcome::NoSuchName;
    std::optional<SocketAddress> literal = ParseIpAddress(host == "localhost" ? "127.0.0.1" : host);
    if (!literal) return LookupOutcome::Failed;
    out.push_back(*literal);
    return LookupOutcome::Found;
}

class ErrorKindTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
        content = RandomBytes(300 * 1024 + 517, 5);
    }
    std::string dl, content;
};

struct Scene {
    JobRunner& run;
    FaultServer& server;
    JobId id;
    int phase = 0;
    file* job() const { return HeldJob(run.core(), id); }
};

// Stops the job once some blocks are in, lets `change` alter the server, and starts it again.
std::function<bool(Scene&)> StopChangeResume(std::function<void(FaultKnobs&)> change) {
    return [change](Scene& s) {
        if (s.phase == 0 && s.job() && s.job()->downloaded.load() > 20 * 1024) {
            s.run.core().StopJob(s.id);
            s.phase = 1;
        } else if (s.phase == 1 && !s.job()) {
            s.server.update(change);
            s.run.core().QueueJob(s.id);
            s.phase = 2;
        }
        return s.phase == 2;
    };
}

TEST_F(ErrorKindTest, EachClassOfFailureEndsWithItsKind) {
    SetBlockingLookupForTest(NoSuchHosts);
    struct Restore {
        ~Restore() { SetBlockingLookupForTest(nullptr); }
    } restore;
    ::mkdir(sandbox.file("certs").c_str(), 0700);
    const TestCertificates certs = MakeTestCertificates(sandbox.file("certs"));
    ASSERT_TRUE(certs.ok) << certs.error;
    ::mkdir(sandbox.file("www").c_str(), 0755);
    WriteFile(sandbox.file("www/data.bin"), content);
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.tlsCert = certs.selfSignedCert, .tlsKey = certs.serverKey});
    QB_REQUIRE_SERVER(nginx);
    // A folder the job cannot write into: without the right to (or, for root, who has every
    // right, one that is a file).
    std::string closed = sandbox.file("closed");
    if (::geteuid() == 0) {
        WriteFile(closed, "a file");
    } else {
        ::mkdir(closed.c_str(), 0500);
    }
    WriteFile(sandbox.file("afile"), "a file");
    const int refusedPort = FreeLoopbackPort();
    ASSERT_GT(refusedPort, 0);

    struct Row {
        const char* what;
        ErrorKind kind;
        bool retried;  // the job waits to try the run again (RETRY 1)
        std::function<void(FaultKnobs&)> knobs{};
        // The URL when not the fault server's.
        std::function<std::string(const FaultServer& fault)> url{};
        std::string local{};
        std::string checksum{};
        std::function<bool(Scene&)> during{};
    };
    const Row rows[] = {
        {"a name that does not exist", ErrorKind::Lookup, false, {}, [](const FaultServer&) { return std::string("http://nosuch.example/f.bin"); }},
        {"a port nothing listens on", ErrorKind::Network, true, {},
         [&](const FaultServer&) { return "http://127.0.0.1:" + std::to_string(refusedPort) + "/f.bin"; }},
        {"TLS to a plain HTTP port", ErrorKind::Tls, true, {},
         [&](const FaultServer&) { return "https://127.0.0.1:" + std::to_string(nginx->port()) + "/files/data.bin"; }},
        {"a self-signed certificate", ErrorKind::Certificate, false, {}, [&](const FaultServer&) { return nginx->tlsUrl("/files/data.bin"); }},
        {"404", ErrorKind::ServerRefused, false, [](FaultKnobs& k) { k.status = 404; }},
        {"500", ErrorKind::ServerError, true, [](FaultKnobs& k) { k.status = 500; }},
        {"503", ErrorKind::ServerError, true, [](FaultKnobs& k) { k.status = 503; }},
        {"a transfer coding that cannot be undone", ErrorKind::Protocol, false, [](FaultKnobs& k) { k.transferCodings = "chunked, another"; }},
        {"two different lengths", ErrorKind::Protocol, false, [](FaultKnobs& k) { k.extraHeaders = {"Content-Length: 6"}; }},
        {"a file whose ETag changed before the resume", ErrorKind::FileChanged, false,
         [](FaultKnobs& k) {
             k.trickleBytesPerSec = 120 * 1024;
             k.extraHeaders = {"ETag: \"v1\""};
         },
         {}, {}, {}, StopChangeResume([](FaultKnobs& k) { k.trickleBytesPerSec = 0; k.extraHeaders = {"ETag: \"v2\""}; })},
        // A missing folder may be made meanwhile: the run is tried again. One that is there and
        // cannot be written into (or a file in its place) stays so, like a full disk or a link in
        // the file's place.
        {"a folder that cannot be written", ErrorKind::LocalFile, false, {}, {}, closed + "/f.bin"},
        {"a file where a folder of the path should be", ErrorKind::LocalFile, false, {}, {}, sandbox.file("afile") + "/sub/f.bin"},
        {"a folder that is missing", ErrorKind::LocalFile, true, {}, {}, sandbox.file("notyet") + "/f.bin"},
        {"a checksum the file does not have", ErrorKind::Checksum, false, {}, {}, {}, "sha256=" + std::string(64, '0')},
        {"a stop", ErrorKind::Stopped, false, [](FaultKnobs& k) { k.trickleBytesPerSec = 60 * 1024; }, {}, {}, {},
         [](Scene& s) {
             if (!s.job() || s.job()->downloaded.load() < 20 * 1024) return false;
             s.run.core().StopJob(s.id);
             return true;
         }},
    };
    store->Put(kMainSection, main_key::RETRY, 1);
    // Every status a row shows, to see whether a retry was waited for.
    struct Statuses : JobListObserver {
        JobListCore* core = nullptr;
        std::vector<std::string> seen;
        void JobChanged(int, const JobId& id) override { seen.push_back(core->Stat(id)->statusText); }
    };
    const std::string retryWait = LoadString(IDS_RETRY_WAIT);
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FaultServerOptions options;
        options.body = content;
        if (r.knobs) r.knobs(options.knobs);
        auto server = FaultServer::Start(options);
        ASSERT_TRUE(server);
        JobRunner run(*store, dl);
        Statuses statuses;
        statuses.core = &run.core();
        run.core().SetObserver(&statuses);
        auto job = run.core().PrepareJobFromUrl(r.url ? r.url(*server) : server->url(), "", r.local.empty() ? dl + "out" + std::to_string(n++) : r.local);
        ASSERT_TRUE(job);
        job->MAXNUM = 4;
        job->CHECKSUM = r.checksum;
        const JobId id = run.core().AddJob(*job, true);
        ASSERT_TRUE(id);
        Scene scene{run, *server, id};
        bool acting = static_cast<bool>(r.during);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (run.core().AnyJob() || (acting && scene.phase > 0)) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the job did not end; " << run.cell(id, ColStatus);
            run.RunFor(std::chrono::milliseconds(50));
            if (acting && r.during(scene)) acting = false;
        }
        run.core().ProcessMessages();
        run.core().SetObserver(nullptr);
        EXPECT_NE(run.core().Stat(id)->status, JobStatus::Finished);
        EXPECT_EQ(run.error(id), r.kind) << run.cell(id, ColStatus);
        const bool retried = std::any_of(statuses.seen.begin(), statuses.seen.end(),
                                         [&](const std::string& t) { return t.rfind(retryWait, 0) == 0; });
        EXPECT_EQ(retried, r.retried);
        run.core().DeleteJob(id);
    }
}

}  // namespace
}  // namespace qb::test
