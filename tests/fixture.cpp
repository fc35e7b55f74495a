/*
 * Gives the tests throwaway folders, a profile store, file helpers and ways to run the
 * command-line program as a child process. RunCli feeds and drains a child until it ends, while
 * BackgroundCli leaves one running to be signalled and waited for later; both build its
 * environment through SpawnEnvironment. Two global environments surround the whole test run: one
 * isolates the process environment, the other compares the count of refused job-state steps with
 * the number the tests announced.
 */
#include "fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/internal/job_state.h"

extern char** environ;

namespace qb::test {

Sandbox::Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    std::string templ = base + "/quillaby-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

Sandbox::~Sandbox() {
    // The error_code form keeps remove_all from throwing on a file system error, which in a
    // destructor would end the process. Leftovers are ignored.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

FixtureTest::FixtureTest() { ReopenStore(); }

void CliFixtureTest::SetUp() {
    // The test process lets go of its own store before the programs it starts use the same profile
    // folder.
    store.reset();
    dl = sandbox.file("dl");
    ::mkdir(dl.c_str(), 0700);
    ::mkdir(sandbox.file("www").c_str(), 0755);
    // Set through the program itself, so a child that cannot use the profile fails here, before
    // the test body runs.
    ASSERT_EQ(Cli({"set", "PATH", dl + "/"}).status, 0);
}

std::vector<std::string> CliFixtureTest::Args(std::vector<std::string> a) {
    // The option goes in front of the command: {"set", "PATH", "/x/"} becomes {"--profile", dir,
    // "set", "PATH", "/x/"}.
    a.insert(a.begin(), {"--profile", profileDir()});
    return a;
}

CliResult CliFixtureTest::Cli(std::vector<std::string> a, const std::vector<std::string>& env) {
    return RunCli(Args(std::move(a)), "", env);
}

namespace {
// Every test process, and every program it starts, gets a private XDG_RUNTIME_DIR: the hand-over
// channel lives there, and a desktop program the user runs beside the tests must never receive a
// test's URL (nor a test the user's).
class PrivateRuntimeDir : public ::testing::Environment {
public:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadOld_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned. hadOld_ keeps a
        // variable set to nothing apart from one that was not set, so TearDown can restore either.
        if (old) saved_ = old;
        dir_ = std::make_unique<Sandbox>();  // mkdtemp: mode 0700, as a runtime folder must be
        ::setenv("XDG_RUNTIME_DIR", dir_->path().c_str(), 1);
        // The tests talk to loopback servers directly; a proxy of the user's shell would take
        // their requests elsewhere. A test that wants one sets it for the program it starts.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        // The job state's debug lines on stderr would break the tests that read a program's
        // stderr; a test that wants them sets the variable for the program it starts.
        ::unsetenv("QUILLABY_DEBUG");
    }
    void TearDown() override {
        if (hadOld_) ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        dir_.reset();
    }

private:
    std::unique_ptr<Sandbox> dir_;
    std::string saved_;
    bool hadOld_ = false;
};
// Registered during static initialization, before the tests run. The framework takes ownership of
// the object, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const kPrivateRuntimeDir =
    ::testing::AddGlobalTestEnvironment(new PrivateRuntimeDir);

// A step of a job's state that its table refuses is a fault of the engine: the state stays and
// the program goes on, but a test run in which one happened fails, unless the test asked for it.
uint64_t expectedRefusedSteps = 0;
class NoRefusedJobStateStep : public ::testing::Environment {
public:
    void TearDown() override {
        // The comparison is exact, so an announced step that did not happen fails the run just
        // like an unannounced one.
        EXPECT_EQ(RefusedJobStateSteps(), expectedRefusedSteps) << "a job's state took a step its table refuses (see stderr)";
    }
};
[[maybe_unused]] ::testing::Environment* const kNoRefusedJobStateStep =
    ::testing::AddGlobalTestEnvironment(new NoRefusedJobStateStep);
}  // namespace

// Announcements add up over the process: tests announcing 1 and 2 make the run expect 3.
void ExpectRefusedJobStateSteps(uint64_t n) { expectedRefusedSteps += n; }

void FixtureTest::ReopenStore() {
    // Closed first so that the old store is gone before the same folder is opened again; assigning
    // straight away would keep both open for a moment.
    store.reset();
    std::string error;
    store = ProfileStore::Open(profileDir(), &error);
    if (!store) throw std::runtime_error("cannot open the test profile: " + error);
}

// The predicate is tried before the clock is looked at, so it runs at least once even with a zero
// timeout. A call can overrun the limit by one sleep and the predicate's own time.
bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string RandomBytes(size_t n, unsigned seed) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform and a failure can be repeated.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

bool RunningInCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

int TestTimeScale() {
    const char* scale = std::getenv("QUILLABY_TEST_TIME_SCALE");
    const int n = scale ? std::atoi(scale) : 1;
    // Unset, non-numeric and out-of-range values all fall back to 1; "25" gives 1, not the upper
    // bound 20.
    return n >= 1 && n <= 20 ? n : 1;
}

// A file that cannot be opened reads as empty text, so use FileExists or FileSize where the
// difference matters.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool FileExists(const std::string& path) {
    struct stat st{};
    // stat follows links, so a dangling link counts as missing, while a folder counts as existing.
    return ::stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

namespace {
// Block numbers as ranges ("3, 7-9, 12"), at most `limit` ranges.
std::string BlockRanges(const std::vector<int64_t>& blocks, size_t limit = 8) {
    std::string text;
    size_t ranges = 0;
    // Expects ascending numbers. For 3, 7, 8, 9, 12 the inner loop stretches j from 7 to 9, and i
    // then jumps to 12, giving "3, 7-9, 12".
    for (size_t i = 0; i < blocks.size();) {
        size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1) ++j;
        if (++ranges > limit) {
            text += ", ...";
            break;
        }
        if (!text.empty()) text += ", ";
        text += std::to_string(blocks[i]);
        if (j > i) text += "-" + std::to_string(blocks[j]);
        i = j + 1;
    }
    return text;
}
}  // namespace

// Describes a local file for failure messages. An unfinished file holds length bytes of content
// followed by one map byte for each 1024-byte block, so everything beyond length is read as map.
std::string DescribeLocalFile(const std::string& path, int64_t length, const std::string& content) {
    const int64_t size = FileSize(path);
    if (size < 0) return "local file " + path + " does not exist";
    std::string text = "local file " + std::to_string(size) + " bytes, LENGTH " + std::to_string(length);
    if (length <= 0) return text;
    // Rounded up so that a partial last block counts: a length of 2500 gives 3 blocks, the last
    // covering bytes 2048 to 2499. With a complete map that file has 2503 bytes.
    const int64_t blocks = (length + 1023) / 1024;
    const std::string data = ReadFile(path);
    auto blockDiffers = [&](int64_t b) {
        const int64_t from = b * 1024, to = std::min<int64_t>(length, from + 1024);
        // A block reaching past the end of either side counts as different, which also keeps the
        // comparison inside both strings.
        if (to > static_cast<int64_t>(data.size()) || to > static_cast<int64_t>(content.size())) return true;
        return data.compare(static_cast<size_t>(from), static_cast<size_t>(to - from), content, static_cast<size_t>(from),
                            static_cast<size_t>(to - from)) != 0;
    };
    if (size < length) return text + " (shorter than LENGTH: no map)";
    const int64_t mapBytes = size - length;
    if (mapBytes == 0) {
        text += " (the finished length)";
    } else {
        text += " + map of " + std::to_string(mapBytes) + " of " + std::to_string(blocks) + " bytes";
        if (mapBytes < blocks) text += " (map cut short)";
        if (mapBytes > blocks) text += " (longer than the map)";
        int64_t ones = 0, zeros = 0;
        std::vector<int64_t> other, wrong;
        // Bounded by both numbers: a short map ends early, and surplus bytes after a full one are
        // not taken for blocks.
        for (int64_t b = 0; b < std::min(mapBytes, blocks); ++b) {
            char c = data[static_cast<size_t>(length + b)];
            if (c == '1') {
                ++ones;
                // Only '1' claims that the block has arrived, so a mismatch contradicts the map
                // just there; a '0' block may hold anything.
                if (blockDiffers(b)) wrong.push_back(b);
            } else if (c == '0') {
                ++zeros;
            } else {
                other.push_back(b);
            }
        }
        text += "; map: " + std::to_string(ones) + " '1', " + std::to_string(zeros) + " '0'";
        if (!other.empty()) text += ", " + std::to_string(other.size()) + " neither (blocks " + BlockRanges(other) + ")";
        if (!wrong.empty())
            text += "; marked '1' but not the server's bytes: " + std::to_string(wrong.size()) + " (blocks " + BlockRanges(wrong) + ")";
    }
    std::vector<int64_t> differ;
    // Counts over all blocks whatever the map says, so missing blocks show up here too.
    for (int64_t b = 0; b < blocks; ++b)
        if (blockDiffers(b)) differ.push_back(b);
    text += "; blocks not the server's: " + std::to_string(differ.size());
    if (!differ.empty()) text += " (" + BlockRanges(differ) + ")";
    return text;
}

namespace {
// The process's environment with `extra` added, as posix_spawn takes it; `store` owns the texts.
// An inherited entry named in `extra` is left out: getenv() takes the first of duplicates, so an
// appended XDG_RUNTIME_DIR would lose to the user's own.
std::vector<char*> SpawnEnvironment(const std::vector<std::string>& extra, std::vector<std::string>& store) {
    auto named = [](const std::string& entry, const char* e) {
        size_t eq = entry.find('=');
        // The '=' is part of the comparison, so "HOME=x" replaces HOME but leaves a variable named
        // HOMEPAGE alone. An extra without '=' replaces nothing.
        return eq != std::string::npos && std::strncmp(e, entry.c_str(), eq + 1) == 0;
    };
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& x : extra) replaced = replaced || named(x, *e);
        if (!replaced) store.emplace_back(*e);
    }
    store.insert(store.end(), extra.begin(), extra.end());
    // The pointers are taken only once store is complete, because its growth could move the texts.
    // The caller must keep store alive and unchanged until the spawn.
    std::vector<char*> envp;
    for (auto& e : store) envp.push_back(e.data());
    envp.push_back(nullptr);
    return envp;
}
}  // namespace

// Input is written by a separate thread while this one reads both outputs. Done in turn, a child
// stuck on a full output pipe and a parent stuck on a full input pipe would wait for each other
// forever.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input, const std::vector<std::string>& env,
                 std::chrono::milliseconds timeout) {
    // Close-on-exec leaves the child only the copies made as 0, 1 and 2. Otherwise it would
    // inherit the write end of its own input and never see that input end.
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC))
        return {-1, "", "pipe failed"};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    std::vector<std::string> all = {QUILLABY_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    std::vector<char*> envp = SpawnEnvironment(env, envStore);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, QUILLABY_CLI_PATH, &fa, nullptr, argv.data(), envp.data());
    // The child's ends are closed next in this process; as long as a write end stayed open here,
    // reading the outputs would never reach their end.
    posix_spawn_file_actions_destroy(&fa);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // posix_spawn returns the error number itself, so any nonzero value is a failure.
    if (rc != 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return {-1, "", "spawn failed"};
    }
    // A program that ends without reading its input must not take the test process down with a
    // SIGPIPE: the write then fails with EPIPE and the rest is dropped.
    static const bool pipeSignalIgnored = (::signal(SIGPIPE, SIG_IGN), true);
    (void)pipeSignalIgnored;
    // The thread has its own copy of the input and closes the pipe when done, which is how the
    // child learns that its input is complete.
    std::thread writer([fd = inPipe[1], input] {
        size_t put = 0;
        while (put < input.size()) {
            ssize_t n = ::write(fd, input.data() + put, input.size() - put);
            if (n <= 0) break;
            put += static_cast<size_t>(n);
        }
        ::close(fd);
    });
    CliResult r{0, "", ""};
    // No quillaby-cli is given longer than kCliTimeLimit; one that hangs is killed and shows as SIGKILL.
    if (timeout.count() <= 0 || timeout > kCliTimeLimit) timeout = kCliTimeLimit;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        // Without a limit poll waits until a pipe has something; this applies after the kill, when
        // only the closing of the pipes is awaited.
        int waitMs = -1;
        if (timeout.count() > 0 && !r.timedOut) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                // Killed, its pipes close and the loop drains what it wrote.
                ::kill(pid, SIGKILL);
                r.timedOut = true;
            } else {
                // One millisecond is added because the cast cuts fractions off: 5.7 ms left
                // becomes 5, and waking then would be too early. Longer waits are split into steps
                // of a second.
                waitMs = static_cast<int>(std::min<int64_t>(left.count() + 1, 1000));
            }
        }
        int ready = ::poll(fds, 2, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up is handled by reading as well, since data may still be in the pipe; only a
            // read without bytes closes it. The descriptor then becomes -1, which poll skips.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    writer.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by signal is mapped above 128 as shells do, so a child killed with SIGKILL reports
    // 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A refused step of a job's state fails the test, in a program it runs as in its own process.
    std::istringstream lines(r.err);
    // The failure added here does not stop the test, so the caller still receives the result and
    // can go on checking it.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Time:  ", 0) == 0 && line.find("  State:  ") != std::string::npos && line.ends_with("  refused"))
            ADD_FAILURE() << "quillaby-cli: " << line;
    return r;
}

// Starts the program and returns without waiting. Input and normal output are tied to /dev/null,
// so no pipe can fill up and stall it; error output goes to errPath if one is given, replacing
// what was there.
BackgroundCli::BackgroundCli(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::string& errPath) {
    std::vector<std::string> all = {QUILLABY_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    std::vector<char*> envp = SpawnEnvironment(env, envStore);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (errPath.empty()) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    else posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // Only a successful start stores the process number; the other methods treat a number of 0 or
    // less as nothing to signal or wait for.
    if (posix_spawn(&pid, QUILLABY_CLI_PATH, &fa, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&fa);
}

BackgroundCli::~BackgroundCli() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Waiting after the kill collects the child, so that no zombie remains.
        Wait();
    }
}

void BackgroundCli::Signal(int sig) {
    // The guard matters beyond tidiness: kill with 0 or -1 addresses a whole group of processes
    // instead of one.
    if (pid_ > 0) ::kill(pid_, sig);
}

// Looks without blocking. When the child has ended, this call collects it and keeps its status,
// which a later Wait returns.
bool BackgroundCli::Exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // Once collected, the number may be given to another process, so it must not be signalled
    // again.
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

int BackgroundCli::Wait() {
    if (pid_ <= 0) return status_;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kCliTimeLimit;
    // waitpid has no timeout of its own, so it is polled: 0 means still running. At kCliTimeLimit
    // the child is killed and collected, and the status becomes 137 unless it ended by itself just
    // before.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

}  // namespace qb::test
