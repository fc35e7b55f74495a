/*
 * Starts programs with posix_spawn, each as the leader of a new process group, and collects their
 * exit status. ChildProcess::Spawn, for a child that lives on, and RunProgram, for one that runs
 * to its end, both go through SpawnWith, which prepares stdio, signals and environment. A
 * ChildProcess is reaped inside running(), on which WaitExit and Terminate are built, so its
 * status is collected once and then kept. RunProgram reaps its own child with a blocking waitpid
 * after its output has ended or the time is up.
 */
#include "servers/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace qb::test {
namespace {

// The pointers refer into `strings`, which must outlive the result and stay unchanged. The null at
// the end is how posix_spawn finds the end of both lists.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    for (const auto& add : extra) {
        auto eq = add.find('=');
        std::string prefix = add.substr(0, eq + 1);
        // The '=' is part of the match: adding "PATH=/x" removes an inherited "PATH=/bin" but
        // leaves "PATHEXT=y" alone.
        std::erase_if(env, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
        env.push_back(add);
    }
    return env;
}

// A spawn whose stdio is given as open descriptors (or -1 for /dev/null).
pid_t SpawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                int in, int out, int err, const std::string& stdinPath,
                const std::string& stdoutPath, const std::string& stderrPath,
                const std::string& workDir, const std::vector<int>& closeInChild,
                std::string* error) {
    if (argv.empty()) {
        if (error) *error = "no program given";
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto redirect = [&](int target, int fd, const std::string& path, int flags) {
        if (fd >= 0) {
            // The descriptor made by dup2 does not carry close-on-exec, so the child keeps it
            // although RunProgram opens its pipes with O_CLOEXEC.
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        } else {
            const char* p = path.empty() ? "/dev/null" : path.c_str();
            posix_spawn_file_actions_addopen(&actions, target, p, flags, 0644);
        }
    };
    redirect(0, in, stdinPath, O_RDONLY);
    redirect(1, out, stdoutPath, O_WRONLY | O_CREAT | O_APPEND);
    redirect(2, err, stderrPath, O_WRONLY | O_CREAT | O_APPEND);
    // File actions run in the order they were added, so these closes come after the redirects that
    // may still need the descriptors.
    for (int fd : closeInChild) posix_spawn_file_actions_addclose(&actions, fd);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 means a new group whose id is the child's own pid. That is why the callers can
    // signal the whole group as -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    // The test binary may block or ignore signals; the servers must see SIGTERM.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // An attribute set above has no effect unless its flag is given here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = Environment(extraEnv);
    auto cargs = CStrings(args);
    auto cenv = CStrings(env);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path. It returns the error number
    // rather than setting errno, and `args` and `env` must live until here because cargs and cenv
    // point into them.
    int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, &attr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv,
                                                  const SpawnOptions& options, std::string* error) {
    pid_t pid = SpawnWith(argv, options.extraEnv, -1, -1, -1, options.stdinPath,
                          options.stdoutPath, options.stderrPath, options.workDir, {}, error);
    if (pid < 0) return nullptr;
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() { Terminate(); }

bool ChildProcess::running() {
    // Once the child is reaped, the system may give its pid to another process, so neither waitpid
    // nor kill may use it again.
    if (reaped_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // ECHILD means there is no child left to wait for. It counts as ended, with status -1 because
    // the real one is unknown.
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        reaped_ = true;
        status_ = r == pid_ ? status : -1;
        // Helpers that outlive their parent are still in its group. Ended now, while the group
        // id is surely still ours.
        ::kill(-pid_, SIGKILL);
        return false;
    }
    return true;
}

bool ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    // The child is looked at before the clock, so a timeout of zero still makes one check.
    while (running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::Terminate(std::chrono::milliseconds grace) {
    if (!running()) return;
    // The group holds the child and the helpers it started; it is ours, from Spawn.
    ::kill(-pid_, SIGTERM);
    if (!WaitExit(grace)) {
        ::kill(-pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait is there to reap the child and normally ends long
        // before its limit.
        WaitExit(std::chrono::seconds(10));
    }
}

int RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string* out,
               std::chrono::milliseconds timeout) {
    int inPipe[2], outPipe[2];
    // Close-on-exec keeps the parent's ends out of the child. A child that held the write end of
    // its own stdin would never see the end of its input.
    if (::pipe2(inPipe, O_CLOEXEC) != 0) return -1;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        return -1;
    }
    // The parent gives up the child's two ends right after the spawn. If it kept outPipe[1] open,
    // read would never report the end of the output.
    pid_t pid = SpawnWith(argv, {}, inPipe[0], outPipe[1], -1, "", "", "", "", {}, nullptr);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    if (pid < 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        return -1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int inFd = inPipe[1];
    // With nothing to write, closing at once lets the child see end of file on its stdin.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    auto end = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    while (true) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(fds, inFd >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // SIGPIPE is ignored by now, so a child that has closed its stdin makes this fail with
            // EPIPE. Writing then stops, while reading its output goes on.
            ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t n = ::read(outPipe[0], buf, sizeof buf);
            // Zero is end of file, reached when the child and any helper that inherited its stdout
            // have closed it.
            if (n <= 0) break;
            if (out) out->append(buf, static_cast<size_t>(n));
        }
    }
    if (inFd >= 0) ::close(inFd);
    ::close(outPipe[0]);
    // The whole group is killed, helpers included, so that the blocking waitpid below can return.
    if (timedOut) ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program that exits with 3 returns 3, while one ended by a signal has no exit code and
    // gives -1.
    if (timedOut || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool ProgramExists(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace qb::test
