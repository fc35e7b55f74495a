// serve: runs the profile's queue like run and keeps running, driven over JSON-RPC.
#include <fcntl.h>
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
#include "engine/job_request.h"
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

}  // namespace

int CmdServe(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {}, {"--listen", "--secret-file", "--secret", "--allow-origin"}, a)) return kExitUsage;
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
    if (!listen->address().is_loopback() && secret.empty()) return UsageError(IDS_SERVE_NEEDS_SECRET, listenText);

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
    methods.Attach();
    std::atomic<bool> stopAsked{false};
    asio::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (!ec) stopAsked = true;
    });
    std::atomic<int> interrupts{0};
    TerminalCompletion host(false, interrupts);
    CompletionActions actions(core, host);
    core.SetCompletionActions(&actions);
    core.SetWakeHook([&ioc] { asio::post(ioc, [] {}); });
    core.SetCommandHandler([&core](uint32_t id) {
        // A moved URL becomes a job of its own with the moved job's options (its file, limit,
        // digest, request data), queued as `run` does.
        if (id != ID_NEWJOB) return;
        JobListCore::PendingJob p;
        if (!core.TakePendingJob(p)) return;
        auto job = p.origin ? core.PrepareFollowedJob(p.url, *p.origin) : core.PrepareJobFromUrl(p.url, p.comment, std::nullopt);
        if (!job) return;
        if (!p.origin) ApplyRequest(*job, p.request);
        const JobId added = core.AddJob(*job, true);
        if (added && p.origin && p.origin->insecure) core.SetInsecure(added, true);
    });

    // The queue of the last run, taken up with one read of the store; the marks of the jobs that
    // finished meanwhile go in one transaction.
    std::vector<JobId> queued, over;
    for (const JobStat& st : core.Snapshot())
        if (st.queued) queued.push_back(st.id);
    core.QueueJobs(queued);
    for (const JobId& id : queued)
        if (!core.HasJob(id)) over.push_back(id);
    core.SetQueuedMany(over, false);
    const auto bound = server.LocalEndpoint();
    const std::string shown = (bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string()) +
                              ":" + std::to_string(bound.port());
    std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_SERVE_LISTENING), {shown}).c_str());
    if (options.webDir.empty()) std::fprintf(stderr, "%s\n", LoadString(IDS_SERVE_NO_WEB_PAGE).c_str());
    std::fflush(stderr);

    auto nextTick = std::chrono::steady_clock::now();
    bool stopping = false;
    for (;;) {
        if ((stopAsked || methods.ShutdownRequested()) && !stopping) {
            stopping = true;
            // Stopped by a signal or by shutdown, the jobs stay queued for the next run.
            methods.SetInterrupted();
            core.KeepQueuedWhenStopped(true);
            std::fprintf(stderr, "%s\n", LoadString(IDS_CLI_STOPPING_ALL).c_str());
            core.OnStopAll();
        }
        core.ProcessMessages();
        methods.Poll();
        auto now = std::chrono::steady_clock::now();
        if (now >= nextTick) {
            core.OnSchedulerTick();
            methods.Poll();
            nextTick += std::chrono::seconds(1);
            if (nextTick < now) nextTick = now + std::chrono::seconds(1);
        }
        if (stopping && !core.AnyJob()) break;
        ioc.run_one_for(std::min<std::chrono::steady_clock::duration>(nextTick - now, std::chrono::milliseconds(100)));
        ioc.poll();
    }
    core.ProcessMessages();
    // The last answers (the one to shutdown among them) go out before the connections close.
    ioc.run_for(std::chrono::milliseconds(200));
    server.Close();
    ioc.poll();
    core.SetCompletionActions(nullptr);
    core.SetWakeHook([] {});
    core.SetJobEndedHandler({});
    std::fprintf(stderr, "%s\n", LoadString(IDS_SERVE_STOPPED).c_str());
    return kExitOk;
}

}  // namespace qb::cli
