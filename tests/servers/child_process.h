#pragma once
// Starting the real server programs the tests talk to: always with an argument vector, never
// through a shell, and always ended again when the owning object goes.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qb::test {

struct SpawnOptions {
    std::vector<std::string> extraEnv;  // "NAME=value", added to this process's environment
    std::string stdinPath;              // empty: /dev/null
    std::string stdoutPath;             // empty: /dev/null; the file is created or appended to
    std::string stderrPath;             // empty: /dev/null
    std::string workDir;                // empty: the current folder
};

// A child in its own process group, so that helpers it starts end with it.
class ChildProcess {
public:
    // Null when the program cannot be started; *error then says why.
    static std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& argv,
                                               const SpawnOptions& options = {},
                                               std::string* error = nullptr);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False once the child has ended (it is reaped then and its status kept).
    bool running();
    // The wait status of an ended child, -1 while it runs.
    int waitStatus() const { return status_; }
    // SIGTERM to the group, then SIGKILL after `grace`; waits for the child.
    void Terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(500));
    // Waits up to `timeout` for the child to end by itself; false if it still runs.
    bool WaitExit(std::chrono::milliseconds timeout);

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    int status_ = -1;
    bool reaped_ = false;
};

// Runs a program to its end with `input` on stdin; fills *out with its stdout. Returns the exit
// code, or -1 when it could not be started, was killed or outlived `timeout`.
int RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string* out,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// True when `path` names an executable file.
bool ProgramExists(const std::string& path);

}  // namespace qb::test
