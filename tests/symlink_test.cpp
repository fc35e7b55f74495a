// A symbolic link at a path the program writes (the local file, its log) is never written
// through: on resume the job stops with the system's reason, a new job takes a new name, and
// the log is left out, while what the link points to stays exactly as it was.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "fixture.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

class SymlinkTest : public FixtureTest {
protected:
    void SetUp() override {
        store.reset();
        nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 2 * 1024 * 1024});
        ::mkdir(downloads.c_str(), 0755);
        WriteFile(victim, "precious\n");
    }

    std::vector<std::string> Get(const std::string& location, const std::string& local) const {
        return {"--profile", profileDir(), "get", nginx->url(location), "-o", local, "-n", "1"};
    }

    // A download through the slow location, killed once part of it is in `local`.
    void InterruptedRun(const std::string& location, const std::string& local) {
        BackgroundCli cli(Get(location, local));
        const int64_t whole = static_cast<int64_t>(content.size());
        // The map follows the content at once; then some content arrives.
        ASSERT_TRUE(waitFor([&] { return FileSize(local) > whole && ReadFile(local).substr(0, 65536) == content.substr(0, 65536); },
                            std::chrono::seconds(20)));
        cli.Signal(SIGKILL);
        cli.Wait();
    }

    std::unique_ptr<NginxServer> nginx;
    const std::string content = RandomBytes(8 * 1024 * 1024 + 321, 11);
    const std::string downloads = sandbox.file("D");
    const std::string victim = sandbox.file("victim");
};

bool IsLink(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(SymlinkTest, NothingIsWrittenThroughALinkAtTheFileOrItsLog) {
    QB_REQUIRE_SERVER(nginx);
    ASSERT_EQ(RunCli({"--profile", profileDir(), "set", "LOG", "1"}).status, 0);
    struct Case {
        const char* what;
        bool interruptFirst;  // a first run leaves a partial file, replaced by the link
        bool linkAtLog;       // the link stands at FILE.Quillaby.txt instead of FILE
        bool dangling;        // the link points to nothing
    };
    const Case cases[] = {
        {"a link put at the partial file before the resume", true, false, false},
        {"a dangling link put at the partial file before the resume", true, false, true},
        {"a link at a new job's file", false, false, false},
        {"a dangling link at a new job's file", false, false, true},
        {"a link at the job's log", false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "f" + std::to_string(++n) + ".bin";
        const std::string local = downloads + "/" + name;
        WriteFile(nginx->root() + "/" + name, content);
        const std::string location = (c.interruptFirst ? "/slow/" : "/files/") + name;
        const std::string linkAt = c.linkAtLog ? local + ".Quillaby.txt" : local;
        const std::string target = c.dangling ? sandbox.file("nothing" + std::to_string(n)) : victim;
        if (c.interruptFirst) {
            InterruptedRun(location, local);
            ASSERT_EQ(::unlink(local.c_str()), 0);
        }
        ASSERT_EQ(::symlink(target.c_str(), linkAt.c_str()), 0);
        const CliResult r = RunCli(Get(location, local), "", {}, kCliTimeLimit);

        EXPECT_TRUE(ReadFile(victim) == "precious\n") << "what the link points to now holds " << FileSize(victim) << " bytes";
        if (c.dangling) {
            EXPECT_FALSE(FileExists(target));
        }
        EXPECT_TRUE(IsLink(linkAt));
        if (c.interruptFirst) {
            // The resumed job stops before a byte is written, and not again on a retry; it is a
            // local file's error.
            EXPECT_EQ(r.status, 4) << r.out << r.err;
            EXPECT_NE((r.out + r.err).find("Can't save file: " + local + ": " + std::strerror(ELOOP)), std::string::npos)
                << r.out << r.err;
        } else if (c.linkAtLog) {
            // The log is a courtesy: the download goes on without it.
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_TRUE(ReadFile(local) == content);
        } else {
            // A new job passes the link by, as it passes another job's file.
            const std::string renamed = downloads + "/f" + std::to_string(n) + "_1.bin";
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find(renamed), std::string::npos) << r.out;
            EXPECT_TRUE(ReadFile(renamed) == content);
        }
    }
}

}  // namespace
}  // namespace qb::test
