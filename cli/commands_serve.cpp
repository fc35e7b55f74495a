// serve: runs the profile's queue like run and keeps running, driven over JSON-RPC.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include "cli/cli_context.h"
#include "cli/rpc_methods.h"
#include "cli/rpc_server.h"
#include "cli/terminal_completion.h"
#include "cli/web_files.h"
#include "engine/completion_actions.h"
#include "engine/job_driver.h"
#include "resources/string_table.h"

namespace qb::cli {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr unsigned short kDefaultPort = 6800;

// "ADDR:PORT", "[V6]:PORT" or "localhost:PORT".
std::optional<tcp::endpoint> ParseListen(const std::string& text) {
    std::string host, port;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find("]:");
        if (close == std::string::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        size_t colon = text.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host == "localhost") host = "127.0.0.1";
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const unsigned long p = std::stoul(port);
    if (p > 65535) return std::nullopt;
    boost::system::error_code ec;
    auto addr = asio::ip::make_address(host, ec);
    if (ec) return std::nullopt;
    return tcp::endpoint(addr, static_cast<unsigned short>(p));
}

// The secret's file holds it on its first line; the line break and spaces around it are not part of it.
bool ReadSecretFile(const std::string& path, std::string& secret) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Complain(FormatString(LoadString(IDS_SERVE_CANT_READ_SECRET), {path, std::strerror(errno)}));
        return false;
    }
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // A folder, or a read that failed: not an empty secret, the file's own trouble.
            const int error = errno;
            ::close(fd);
            Complain(FormatString(LoadString(IDS_SERVE_CANT_READ_SECRET), {path, std::strerror(error)}));
            return false;
        }
        if (r == 0) break;
        text.append(buf, static_cast<size_t>(r));
        if (text.size() > 65536) break;
    }
    ::close(fd);
    text = text.substr(0, text.find('\n'));
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    secret = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    return true;
}

// The secret made at the first start without one: 32 bytes from the kernel's random source, as
// hex. It is kept in the profile's folder (mode 0700) in a file only its owner can read, so that
// `--secret-file` and the user's clients can take it from there, and later starts read it back.
constexpr const char* kSecretFileName = "rpc-secret";

bool MakeSecret(std::string& secret, std::string& error) {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t r = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = std::strerror(errno);
            return false;
        }
        got += static_cast<size_t>(r);
    }
    static const char kHex[] = "0123456789abcdef";
    secret.clear();
    for (unsigned char b : bytes) {
        secret += kHex[b >> 4];
        secret += kHex[b & 15];
    }
    return true;
}

// Writes a new secret to `path`, never over a file or a link that is there. False with the reason.
// `existed` says that one was there already.
bool WriteNewSecret(const std::string& path, const std::string& secret, std::string& error, bool& existed) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        existed = errno == EEXIST;
        error = std::strerror(errno);
        return false;
    }
    const std::string line = secret + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t w = ::write(fd, line.data() + done, line.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) break;
        done += static_cast<size_t>(w);
    }
    const bool ok = done == line.size() && ::fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    ::close(fd);
    // A half-written secret would be read back as the secret at the next start.
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// The profile's own secret: read when it was made before, made (and told once) otherwise.
bool ProfileSecret(const std::string& profile, std::string& secret) {
    const std::string path = profile + "/" + kSecretFileName;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return ReadSecretFile(path, secret);
    std::string error;
    bool existed = false;
    if (!MakeSecret(secret, error) || !WriteNewSecret(path, secret, error, existed)) {
        // Another serve of this profile may have made it meanwhile.
        if (existed) return ReadSecretFile(path, secret);
        Complain(FormatString(LoadString(IDS_SERVE_CANT_MAKE_SECRET), {path, error}));
        return false;
    }
    // Shown on the terminal only: a log or a journal would keep it where others may read it.
    if (::isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_SERVE_SECRET_MADE), {path, secret}).c_str());
    else
        std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_SERVE_SECRET_MADE_UNSHOWN), {path}).c_str());
    return true;
}

}  // namespace

int CmdServe(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {"--no-secret"}, {"--listen", "--secret-file", "--secret", "--allow-origin"}, a)) return kExitUsage;
    if (!a.words.empty()) return UsageError(IDS_CLI_TOO_MANY, a.words[0]);
    const std::string listenText = a.Value("--listen").value_or("127.0.0.1:" + std::to_string(kDefaultPort));
    auto listen = ParseListen(listenText);
    if (!listen) return UsageError(IDS_SERVE_BAD_LISTEN, listenText);

    std::string secret;
    bool haveSecret = false;
    if (auto f = a.Value("--secret-file")) {
        if (!ReadSecretFile(*f, secret)) return kExitUsage;
        haveSecret = true;
    } else if (auto s = a.Value("--secret")) {
        std::fprintf(stderr, "%s\n", LoadString(IDS_SERVE_SECRET_ON_COMMAND_LINE).c_str());
        secret = *s;
        haveSecret = true;
    } else if (const char* env = std::getenv("QUILLABY_RPC_SECRET")) {
        secret = env;
        haveSecret = true;
    }
    // The environment is passed on to what the completion actions start; the secret is not.
    ::unsetenv("QUILLABY_RPC_SECRET");
    if (haveSecret && secret.empty()) return UsageError(IDS_SERVE_EMPTY_SECRET);
    const bool noSecret = a.Has("--no-secret");
    if (noSecret && haveSecret) return UsageError(IDS_SERVE_SECRET_CONFLICT);
    if (noSecret && !listen->address().is_loopback()) return UsageError(IDS_SERVE_NEEDS_SECRET, listenText);

    ServerOptions options;
    options.listen = *listen;
    for (const auto& [name, value] : a.options)
        if (name == "--allow-origin") options.allowedOrigins.push_back(value);
    options.webDir = FindWebDir();

    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    // Nobody sits at this terminal: an existing file is kept and the new one named beside it, and
    // a moved URL is followed.
    s.prompt->overwriteAnswer = false;
    s.prompt->redirectAnswer = true;
    // Made after the profile is open, so that its folder is there and only its owner can enter.
    if (!haveSecret && !noSecret && !ProfileSecret(profile, secret)) return kExitUsage;
    if (!noSecret && secret.empty()) return UsageError(IDS_SERVE_EMPTY_SECRET);
    JobListCore& core = *s.core;
    core.Initialize(true);

    asio::io_context ioc;
    auto work = asio::make_work_guard(ioc);
    RpcMethods methods(core, secret);
    RpcServer server(ioc, methods, options);
    std::string error;
    if (!server.Listen(error)) {
        Complain(FormatString(LoadString(IDS_SERVE_CANT_LISTEN), {listenText, error}));
        return kExitUsage;
    }
    methods.SetNotify([&server](const std::string& text) { server.Broadcast(text); });
    // A moved URL becomes a job of its own with the moved job's options (its file, limit, digest,
    // request data), queued as `run` does.
    JobDriver driver(core);
    methods.Attach(driver);
    std::atomic<bool> stopAsked{false};
    asio::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (!ec) stopAsked = true;
    });
    std::atomic<int> interrupts{0};
    TerminalCompletion host(false, interrupts);
    CompletionActions actions(core, host);
    core.SetCompletionActions(&actions);
    driver.SetWake([&ioc] { asio::post(ioc, [] {}); });
    driver.RestoreQueued();
    const auto bound = server.LocalEndpoint();
    const std::string shown = (bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string()) +
                              ":" + std::to_string(bound.port());
    std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_SERVE_LISTENING), {shown}).c_str());
    if (options.webDir.empty()) std::fprintf(stderr, "%s\n", LoadString(IDS_SERVE_NO_WEB_PAGE).c_str());
    std::fflush(stderr);

    bool stopping = false;
    for (;;) {
        if ((stopAsked || methods.ShutdownRequested()) && !stopping) {
            stopping = true;
            // Stopped by a signal or by shutdown, the jobs stay queued for the next run.
            std::fprintf(stderr, "%s\n", LoadString(IDS_CLI_STOPPING_ALL).c_str());
            driver.StopAll(true);
        }
        const auto nextTick = driver.Pump();
        methods.Poll();
        if (stopping && !driver.Busy()) break;
        const auto now = std::chrono::steady_clock::now();
        ioc.run_one_for(std::min<std::chrono::steady_clock::duration>(nextTick - now, std::chrono::milliseconds(100)));
        ioc.poll();
    }
    driver.Drain();
    // The last answers (the one to shutdown among them) go out before the connections close.
    ioc.run_for(std::chrono::milliseconds(200));
    server.Close();
    ioc.poll();
    core.SetCompletionActions(nullptr);
    std::fprintf(stderr, "%s\n", LoadString(IDS_SERVE_STOPPED).c_str());
    return kExitOk;
}

}  // namespace qb::cli
