#pragma once
// Shared by every test: a temporary sandbox folder, a fresh profile store, waitFor(), and the
// helpers that start the real servers on free loopback ports (servers.h). Linking it gives the
// test process, and every program it spawns, a private XDG_RUNTIME_DIR for the run.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/job_error.h"
#include "engine/profile_store.h"

namespace qb {
// Error kinds by name in a failed expectation.
inline void PrintTo(ErrorKind kind, std::ostream* os) {
    static const char* const names[] = {"None",        "Lookup",   "Network",     "Tls",       "Certificate", "ServerRefused",
                                        "ServerError", "Protocol", "FileChanged", "LocalFile", "Checksum",    "Stopped"};
    const auto i = static_cast<size_t>(kind);
    *os << (i < std::size(names) ? names[i] : "?");
}
}  // namespace qb

namespace qb::test {

// A fresh folder under $TMPDIR, removed with everything in it when the sandbox goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A test with its own sandbox and profile store (in sandbox/profile).
class FixtureTest : public ::testing::Test {
protected:
    FixtureTest();
    std::string profileDir() const { return sandbox.file("profile"); }
    // Reopens the store, as a new process would see it.
    void ReopenStore();

    Sandbox sandbox;
    std::unique_ptr<ProfileStore> store;
};

// The test makes `n` steps of a job's state that the table refuses, on purpose; any other makes
// the run fail at its end.
void ExpectRefusedJobStateSteps(uint64_t n);

// Polls `predicate` every 10 ms until it holds or `timeout` passes.
bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

// True when CI=true: a missing server is then a failure instead of a skip.
bool RunningInCi();

// How many times longer than usual a test waits before it calls a job stuck: 1, or
// QUILLABY_TEST_TIME_SCALE (tools/sanitize sets it, as a sanitizer slows every step).
int TestTimeScale();

// `n` bytes of a seeded pseudo-random stream: test files whose every block differs.
std::string RandomBytes(size_t n, unsigned seed = 7);

// Small file helpers.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
int64_t FileSize(const std::string& path);

// For the message of a failed download: what the local file holds against the server's `content`
// and the job's LENGTH: its size against LENGTH, the block map behind the content ('1', '0' and
// other bytes), blocks marked present whose bytes are not the server's, and blocks that differ.
std::string DescribeLocalFile(const std::string& path, int64_t length, const std::string& content);
// The longest any test lets one quillaby-cli run before it kills it (RunCli, BackgroundCli::Wait).
inline constexpr std::chrono::seconds kCliTimeLimit{240};

// Runs quillaby-cli with the arguments (through no shell), stdin from `input`; returns the exit
// status and fills out/err. `env` entries (NAME=value) replace inherited ones of the same name.
// With a `timeout` above zero a program still running then is killed (status 128 + SIGKILL) and
// timedOut is set.
struct CliResult { int status; std::string out; std::string err; bool timedOut = false; };
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {},
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

// A test that drives quillaby-cli on the sandbox's profile, the CLI being its only writer: the
// downloads go into `dl` (PATH), the test servers serve the sandbox's www/.
class CliFixtureTest : public FixtureTest {
protected:
    void SetUp() override;
    // `a` for the sandbox's profile.
    std::vector<std::string> Args(std::vector<std::string> a);
    CliResult Cli(std::vector<std::string> a, const std::vector<std::string>& env = {});
    std::string dl;
};

// quillaby-cli started in the background with its output thrown away; killed when it goes.
class BackgroundCli {
public:
    // `errPath`: where its stderr goes (empty: thrown away too).
    explicit BackgroundCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                           const std::string& errPath = "");
    ~BackgroundCli();
    void Signal(int sig);
    // True once the program has ended (without waiting for it).
    bool Exited();
    // The exit status (128 + signal when killed); killed after kCliTimeLimit.
    int Wait();
    // Its process id, for what a test reads of it in /proc; -1 when it did not start.
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int status_ = -1;
};

}  // namespace qb::test
