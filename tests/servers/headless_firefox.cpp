/*
 * Starts Firefox with a prepared profile and home directory, then talks to its Marionette server
 * over a loopback TCP connection. Start picks a free port, writes it into the profile's
 * preferences, spawns the browser, retries the connection until it is accepted, reads the greeting
 * and opens a session. After that Command sends one framed request and uses ReadMessage to take
 * frames until the one with its id comes. The connection, the id counter and the unread bytes are
 * shared by successive commands without a lock, so commands must not overlap. The destructor ends
 * the whole process group.
 */
#include "servers/headless_firefox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "servers/child_process.h"
#include "servers/loopback.h"
#include "servers/server_start.h"

extern char** environ;

namespace qb::test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts from this process's environment and applies `extra` in order, dropping an existing
// variable of the same name before each is added. The last entry for a name therefore wins, which
// Start relies on. Entries must have the NAME=value form.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    for (const auto& add : extra) {
        std::string prefix = add.substr(0, add.find('=') + 1);
        std::erase_if(env, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
        env.push_back(add);
    }
    return env;
}

// The array points into the strings themselves and ends with the null that posix_spawn needs; the
// vector passed in must stay alive and unchanged while the array is used.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Makes a single attempt and returns the connected descriptor, which the caller owns, or -1. A
// refused connection is normal while the browser is starting.
int ConnectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string HeadlessFirefox::FindProgram() {
    // When the variable is set and not empty it is the only candidate: an unusable path gives an
    // empty result, not a search of PATH.
    if (const char* p = std::getenv("QUILLABY_TEST_FIREFOX"); p && *p) return ProgramExists(p) ? p : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        // Both names are tried in one directory before the next, so a plain firefox in an earlier
        // PATH entry comes before firefox-esr in a later one.
        for (const char* name : {"firefox-esr", "firefox"}) {
            std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
            if (ProgramExists(candidate)) return candidate;
        }
        at = end + 1;
    }
    return "";
}

std::unique_ptr<HeadlessFirefox> HeadlessFirefox::Start(const Sandbox& sandbox, const FirefoxOptions& options) {
    const std::string program = FindProgram();
    if (program.empty()) {
        RecordServerStartFailure(true, "no firefox-esr on PATH (set QUILLABY_TEST_FIREFOX to another one)");
        return nullptr;
    }
    const std::string home = sandbox.file("firefox-home");
    const std::string profile = sandbox.file("firefox-profile");
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "/.mozilla").c_str(), 0700);
    ::mkdir((home + "/.mozilla/native-messaging-hosts").c_str(), 0700);
    ::mkdir(profile.c_str(), 0700);
    for (const auto& [name, json] : options.nativeHosts)
        WriteFile(home + "/.mozilla/native-messaging-hosts/" + name + ".json", json);
    // The port has to be known before the launch, since the browser learns it from the preference
    // written below and Start connects to the same number.
    const int port = FreeLoopbackPort();
    // A quiet browser: no first-run pages, updates, telemetry or lookups of the vendor's hosts
    // (the machine's network is closed); an add-on's host permissions granted as it asks for them.
    WriteFile(profile + "/user.js",
              "user_pref(\"marionette.port\", " + std::to_string(port) + ");\n"
              "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
              "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
              "user_pref(\"browser.startup.page\", 0);\n"
              "user_pref(\"app.update.disabledForTesting\", true);\n"
              "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
              "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
              "user_pref(\"browser.safebrowsing.malware.enabled\", false);\n"
              "user_pref(\"browser.safebrowsing.phishing.enabled\", false);\n"
              "user_pref(\"network.captive-portal-service.enabled\", false);\n"
              "user_pref(\"network.connectivity-service.enabled\", false);\n"
              "user_pref(\"extensions.update.enabled\", false);\n"
              "user_pref(\"extensions.getAddons.cache.enabled\", false);\n"
              "user_pref(\"extensions.originControls.grantByDefault\", true);\n"
              "user_pref(\"extensions.webextensions.restrictedDomains\", \"\");\n"
              "user_pref(\"remote.prefs.recommended\", true);\n");
    std::vector<std::string> args{program, "--headless", "--marionette", "--no-remote", "--profile", profile, "about:blank"};
    std::unique_ptr<HeadlessFirefox> browser(new HeadlessFirefox());
    browser->logPath_ = sandbox.file("firefox.log");
    // The child reads nothing on stdin; stdout is opened on the log first and then copied to
    // stderr, so both end up in the same file.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, browser->logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child leads a new group numbered by its own pid, which is what lets the destructor reach
    // its helper processes through -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked or ignored signal would be inherited through the exec; the empty mask and default
    // actions make SIGTERM work in the child.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> extra = options.extraEnv;
    // The fixed settings go in front so that the caller's entries are applied after them: an
    // extraEnv of "HOME=/x" replaces the sandbox home, and Firefox then looks for the host
    // manifests under /x.
    extra.insert(extra.begin(), {"HOME=" + home, "MOZ_HEADLESS=1", "MOZ_CRASHREPORTER_DISABLE=1"});
    std::vector<std::string> env = Environment(extra);
    auto cargs = CStrings(args);
    auto cenv = CStrings(env);
    int rc = ::posix_spawn(&browser->pid_, program.c_str(), &actions, &attr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // Marks that there is no child, so the destructor run by this return sends no signal.
        browser->pid_ = -1;
        RecordServerStartFailure(false, program + ": " + std::strerror(rc));
        return nullptr;
    }
    // One deadline of 60 seconds covers both the connection attempts, made every 100 ms, and the
    // greeting that follows.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (browser->fd_ < 0 && Clock::now() < end) {
        browser->fd_ = ConnectTo(port);
        if (browser->fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Marionette speaks first after a connect. Its greeting is no answer to a command; reading it
    // here shows that the server is up before the first request is sent.
    std::string hello, error;
    if (browser->fd_ < 0 || !browser->ReadMessage(hello, end, error)) {
        RecordServerStartFailure(false, "firefox's Marionette did not answer: " + error + "\n" + browser->log());
        return nullptr;
    }
    pelloch::JsonValue session;
    // WebDriver commands need a session. acceptInsecureCerts lets pages load from servers whose
    // certificate the browser does not trust, such as self-signed ones.
    if (!browser->Command("WebDriver:NewSession", "{\"capabilities\":{\"alwaysMatch\":{\"acceptInsecureCerts\":true}}}",
                          session, error, std::chrono::seconds(60))) {
        RecordServerStartFailure(false, "firefox: no session: " + error + "\n" + browser->log());
        return nullptr;
    }
    return browser;
}

HeadlessFirefox::~HeadlessFirefox() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    // The browser has five seconds to leave after SIGTERM; then the group is killed and the child
    // reaped with a blocking wait. The SIGKILL after the loop is sent in either case, for helpers
    // still in the group.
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

// Marionette frames each message as its length in decimal, a colon, then the JSON.
bool HeadlessFirefox::ReadMessage(std::string& json, Clock::time_point end, std::string& error) {
    for (;;) {
        // With "2:{}5:[1," buffered, the colon is at 1 and the length is 2, so 4 bytes are enough:
        // json becomes "{}" and "5:[1," stays. That rest needs 7 bytes and has 5, so the next call
        // reads on.
        const size_t colon = pending_.find(':');
        if (colon != std::string::npos) {
            const size_t length = std::strtoul(pending_.substr(0, colon).c_str(), nullptr, 10);
            if (pending_.size() >= colon + 1 + length) {
                json = pending_.substr(colon + 1, length);
                pending_.erase(0, colon + 1 + length);
                return true;
            }
        }
        // The buffer is examined before the clock, so a message that has already arrived is
        // returned even after the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            error = "no answer in time";
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll returns to the deadline check above.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[65536];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "the connection closed";
            return false;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
}

bool HeadlessFirefox::Command(const std::string& name, const std::string& params, pelloch::JsonValue& result,
                              std::string& error, std::chrono::milliseconds timeout) {
    const int id = ++nextId_;
    // A request is the array [0, id, name, params], with `params` inserted as it stands. For id 2,
    // "WebDriver:GetTitle" and {} the JSON has 29 bytes, and the frame is "29:" followed by it.
    const std::string json = "[0," + std::to_string(id) + "," + pelloch::JsonQuote(name) + "," + params + "]";
    const std::string frame = std::to_string(json.size()) + ":" + json;
    // The socket may accept less than the whole frame; the rest is sent in further rounds.
    for (size_t done = 0; done < frame.size();) {
        ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = name + ": the connection is closed";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    const auto end = Clock::now() + timeout;
    for (;;) {
        std::string text;
        if (!ReadMessage(text, end, error)) {
            error = name + ": " + error;
            return false;
        }
        // An answer is a four-element array holding type, id, error and result; other messages are
        // skipped.
        pelloch::JsonValue message;
        if (!pelloch::ParseJson(text, message, &error) || message.type != pelloch::JsonValue::Array || message.items.size() != 4)
            continue;
        // An answer to an earlier command that ran out of time can still arrive; its lower id
        // keeps it from being taken for this one.
        if (message.items[1].type != pelloch::JsonValue::Number || static_cast<int>(message.items[1].number) != id) continue;
        // The error slot is null on success. Otherwise it is an object whose code and text go into
        // `error`, and `result` stays untouched.
        if (message.items[2].type != pelloch::JsonValue::Null) {
            error = name + ": " + message.items[2].StringOf("error") + ": " + message.items[2].StringOf("message");
            return false;
        }
        result = message.items[3];
        return true;
    }
}

std::string HeadlessFirefox::log() const { return ReadFile(logPath_); }

}  // namespace qb::test
