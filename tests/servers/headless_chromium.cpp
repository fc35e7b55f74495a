/*
 * Finds a Chromium binary, spawns it in a process group of its own and exchanges NUL-terminated
 * JSON messages with it over two pipes. Start builds the profile, arguments and environment, and
 * hands out the object only after a first command is answered. Evaluate and AttachTo are built on
 * Call, which writes one command and reads until the answer with the same id arrives. Calls share
 * the id counter and the buffer of unread bytes without a lock, so one object takes one call at a
 * time. The destructor closes the pipes, ends the group and reaps the browser.
 */
#include "servers/headless_chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "servers/child_process.h"
#include "servers/server_start.h"

extern char** environ;

namespace qb::test {
namespace {

using Clock = std::chrono::steady_clock;

// Moved above the standard descriptors, so that the child's dup2 onto 3 and 4 never meets
// one of the pipe's own ends.
bool HighPipe(int fds[2]) {
    int raw[2];
    if (::pipe(raw) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        // The duplicate takes the lowest free descriptor from 10 up, so a pipe made as 3 and 4
        // moves to 10 and 11 if those are free. Close-on-exec keeps these ends out of the spawned
        // program; dup2 onto 3 and 4 makes copies without that flag, which are the ones the
        // browser inherits.
        fds[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        ::close(raw[i]);
    }
    return fds[0] >= 0 && fds[1] >= 0;
}

// Copies this process's environment and lets each entry of `extra` replace the variable of the
// same name; of two extras with one name, the later stays. Entries must have the NAME=value form,
// because the text up to '=' is the key.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    for (const auto& add : extra) {
        // The '=' belongs to the prefix, so "HOME=/x" removes "HOME=/root" but leaves "HOMEPAGE=y"
        // alone.
        std::string prefix = add.substr(0, add.find('=') + 1);
        std::erase_if(env, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
        env.push_back(add);
    }
    return env;
}

// Builds the null-terminated pointer array that posix_spawn expects. The pointers lead into
// `strings`, which must outlive the result and stay unchanged until the spawn is done.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::string HeadlessChromium::FindProgram() {
    // A set, non-empty variable decides alone: if it names no usable program the result is empty,
    // and PATH is not searched as a fallback.
    if (const char* p = std::getenv("QUILLABY_TEST_CHROMIUM"); p && *p) return ProgramExists(p) ? p : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // With `<=` an empty last entry is visited too: for "/usr/bin:" the second round starts at 9,
    // the string's size, and yields an empty directory, which stands for the current one. The step
    // to 10 then ends the loop.
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        for (const char* name : {"chromium", "chromium-browser"}) {
            std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
            if (ProgramExists(candidate)) return candidate;
        }
        at = end + 1;
    }
    return "";
}

std::unique_ptr<HeadlessChromium> HeadlessChromium::Start(const Sandbox& sandbox, const ChromiumOptions& options) {
    const std::string program = FindProgram();
    if (program.empty()) {
        RecordServerStartFailure(true, "no chromium on PATH (set QUILLABY_TEST_CHROMIUM to another browser)");
        return nullptr;
    }
    const std::string userData = sandbox.file("chromium-profile");
    ::mkdir(userData.c_str(), 0700);
    // Chromium reads per-profile host manifests before the system's.
    ::mkdir((userData + "/NativeMessagingHosts").c_str(), 0700);
    for (const auto& [name, json] : options.nativeHosts)
        WriteFile(userData + "/NativeMessagingHosts/" + name + ".json", json);

    std::vector<std::string> args{program,
                                  "--headless",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  // The machine's network is closed: no lookups of the vendor's hosts.
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--user-data-dir=" + userData,
                                  "--remote-debugging-pipe"};
    // Both switches name the same directory: the first loads the extension, the second keeps other
    // extensions off.
    if (!options.extensionDir.empty()) {
        args.push_back("--load-extension=" + options.extensionDir);
        args.push_back("--disable-extensions-except=" + options.extensionDir);
    }
    // Chromium refuses to start as root with its sandbox on; users never run it so.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back(options.startUrl);

    int toChild[2], fromChild[2];
    if (!HighPipe(toChild) || !HighPipe(fromChild)) {
        RecordServerStartFailure(false, std::string("pipe: ") + std::strerror(errno));
        return nullptr;
    }
    // From here on the object owns what has been started, so an early return runs the destructor,
    // which closes the pipe ends it holds and ends a spawned child.
    std::unique_ptr<HeadlessChromium> browser(new HeadlessChromium());
    browser->logPath_ = sandbox.file("chromium.log");

    // File actions run in the child in the order added: descriptor 1 must be the log before it is
    // copied to 2.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, browser->logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The DevTools pipe: the browser reads commands on 3 and writes answers on 4.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes the child the leader of a new group whose id is its own pid. The destructor
    // depends on this when it signals -pid_, which would otherwise not name the browser and its
    // helpers.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals survive an exec, so the child gets an empty mask and default
    // actions whatever the test process has set; a blocked SIGTERM would not end it.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // `args` and `env` are named variables because the pointer arrays below refer to their
    // characters.
    std::vector<std::string> env = Environment(options.extraEnv);
    auto cargs = CStrings(args);
    auto cenv = CStrings(env);
    int rc = ::posix_spawn(&browser->pid_, program.c_str(), &actions, &attr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The parent has just closed its copies of the child's ends. If it still held the write end of
    // fromChild, a browser that died would never show as end of file in Call.
    browser->toBrowser_ = toChild[1];
    browser->fromBrowser_ = fromChild[0];
    if (rc != 0) {
        // After a failed spawn the pid is not meaningful, and the destructor must not signal it.
        browser->pid_ = -1;
        RecordServerStartFailure(false, program + ": " + std::strerror(rc));
        return nullptr;
    }
    // A browser that quits at once (a bad flag, a locked profile) makes this first call fail.
    pelloch::JsonValue version;
    std::string error;
    if (!browser->Call("Browser.getVersion", "{}", "", version, error, std::chrono::seconds(30))) {
        RecordServerStartFailure(false, "chromium did not answer: " + error + "\n" + browser->log());
        return nullptr;
    }
    return browser;
}

HeadlessChromium::~HeadlessChromium() {
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    if (pid_ <= 0) return;
    // Closing the pipe asks it to quit; the group ends the renderers and hosts too.
    ::kill(-pid_, SIGTERM);
    // SIGTERM leaves the browser five seconds, polled every 20 ms, before SIGKILL. waitpid gives 0
    // only while the child still runs. The last kill after the loop is for group members that
    // outlived the leader.
    auto end = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);
}

bool HeadlessChromium::Call(const std::string& method, const std::string& params, const std::string& sessionId,
                            pelloch::JsonValue& result, std::string& error, std::chrono::milliseconds timeout) {
    // Ids count up from 1 across all sessions of this browser, so the id alone identifies an
    // answer.
    const int id = ++nextId_;
    // `params` is inserted unquoted and must already be JSON text. A first call gives
    // {"id":1,"method":"Browser.getVersion","params":{}} and a NUL.
    std::string command = "{\"id\":" + std::to_string(id) + ",\"method\":" + pelloch::JsonQuote(method) +
                          ",\"params\":" + params;
    if (!sessionId.empty()) command += ",\"sessionId\":" + pelloch::JsonQuote(sessionId);
    command += "}";
    command.push_back('\0');
    // A pipe may take only part of the command, so the loop goes on from the bytes already
    // written.
    for (size_t done = 0; done < command.size();) {
        ssize_t n = ::write(toBrowser_, command.data() + done, command.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = method + ": the browser's pipe is closed";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The timeout counts from the end of the write, not from the start of the call.
    const auto end = Clock::now() + timeout;
    for (;;) {
        // Events and answers to other commands come between; only ours is wanted.
        for (size_t nul; (nul = pending_.find('\0')) != std::string::npos;) {
            // Only whole messages are cut out. With {"id":1}, a NUL and {"i in the buffer, the
            // first is parsed and {"i waits for the next read, even if that happens in a later
            // call.
            std::string text = pending_.substr(0, nul);
            pending_.erase(0, nul + 1);
            pelloch::JsonValue message;
            if (!pelloch::ParseJson(text, message)) continue;  // deeper than our parser goes: an event
            const pelloch::JsonValue* got = message.Find("id");
            // Events have no id, and a late answer to a call that timed out has an older one; both
            // are dropped here.
            if (!got || got->type != pelloch::JsonValue::Number || got->number != id) continue;
            if (const pelloch::JsonValue* e = message.Find("error")) {
                error = method + ": " + e->StringOf("message");
                return false;
            }
            if (const pelloch::JsonValue* r = message.Find("result")) result = *r;
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            error = method + ": no answer in time";
            return false;
        }
        pollfd p{fromBrowser_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        // A timeout or failed poll goes back to the top, where the deadline check decides.
        if (r <= 0) continue;
        char buf[65536];
        ssize_t n = ::read(fromBrowser_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = method + ": the browser closed its pipe";
            return false;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
}

bool HeadlessChromium::Evaluate(const std::string& sessionId, const std::string& expression, pelloch::JsonValue& value,
                                std::string& error, std::chrono::milliseconds timeout) {
    pelloch::JsonValue result;
    const std::string params = "{\"expression\":" + pelloch::JsonQuote(expression) +
                               ",\"awaitPromise\":true,\"returnByValue\":true}";
    if (!Call("Runtime.evaluate", params, sessionId, result, error, timeout)) return false;
    // A throwing script is still a successful command for the protocol: the exception arrives
    // inside the result, so Call's true is not enough.
    if (const pelloch::JsonValue* thrown = result.Find("exceptionDetails")) {
        const pelloch::JsonValue* ex = thrown->Find("exception");
        error = ex ? ex->StringOf("description", thrown->StringOf("text")) : thrown->StringOf("text");
        return false;
    }
    const pelloch::JsonValue* r = result.Find("result");
    // An expression that yields undefined has no "value" member; the caller then gets a default
    // JsonValue and true.
    value = r && r->Find("value") ? *r->Find("value") : pelloch::JsonValue{};
    return true;
}

std::string HeadlessChromium::AttachTo(const std::string& type, const std::string& urlPrefix,
                                       std::chrono::milliseconds timeout) {
    std::string sessionId;
    waitFor([&] {
        pelloch::JsonValue targets;
        std::string error;
        if (!Call("Target.getTargets", "{}", "", targets, error)) return false;
        const pelloch::JsonValue* infos = targets.Find("targetInfos");
        if (!infos) return false;
        for (const auto& t : infos->items) {
            // rfind with position 0 can match only at the start, which makes it a prefix test; an
            // empty `urlPrefix` accepts any URL.
            if (t.StringOf("type") != type || t.StringOf("url").rfind(urlPrefix, 0) != 0) continue;
            pelloch::JsonValue attached;
            // "flatten" makes the new session share this pipe, with messages told apart by the
            // sessionId that Call adds.
            const std::string params = "{\"targetId\":" + pelloch::JsonQuote(t.StringOf("targetId")) + ",\"flatten\":true}";
            if (Call("Target.attachToTarget", params, "", attached, error)) sessionId = attached.StringOf("sessionId");
            return !sessionId.empty();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
    }, timeout);
    return sessionId;
}

std::string HeadlessChromium::log() const { return ReadFile(logPath_); }

}  // namespace qb::test
