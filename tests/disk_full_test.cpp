// A local file that cannot take more bytes: the job ends with the reason and the next run, with
// room again, gives the whole file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "engine/internal/job.h"
#include "fixture.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

class DiskFullTest : public FixtureTest {};

// quillaby-cli under a file size limit of `limit` bytes; returns its exit status and its output.
int RunLimited(const std::vector<std::string>& args, rlim_t limit, std::string& out, const std::string& runtimeDir) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    std::vector<std::string> argStore = args;
    argStore.insert(argStore.begin(), QUILLABY_CLI_PATH);
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string runtime = "XDG_RUNTIME_DIR=" + runtimeDir;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::putenv(const_cast<char*>(runtime.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(DiskFullTest, AWriteThatFailsEndsTheJobWithItsReasonAndTheNextRunFinishes) {
    std::mt19937 gen(5);
    std::string content(2 * 1024 * 1024 + 77, '\0');
    for (auto& c : content) c = static_cast<char>(gen());
    FaultServerOptions options;
    options.body = content;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    store.reset();
    const std::string local = sandbox.file("full.bin");
    const std::string runtime = sandbox.file("runtime");
    ::mkdir(runtime.c_str(), 0700);
    const std::vector<std::string> get = {"--profile", profileDir(), "get", server->url(), "-o", local, "-n", "4"};
    std::string out;
    EXPECT_EQ(RunLimited(get, 1024 * 1024, out, runtime), 4) << out;  // a local file error
    EXPECT_NE(out.find("Error: Can't save file: " + local + ": File too large"), std::string::npos) << out;
    out.clear();
    EXPECT_EQ(RunLimited(get, RLIM_INFINITY, out, runtime), 0) << out;
    EXPECT_TRUE(ReadFile(local) == content) << "size " << FileSize(local);
}

}  // namespace
}  // namespace qb::test
