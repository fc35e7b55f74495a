// quillaby-fault-server: the fault-injecting test server as a program of its own, for the
// benchmarks. Serves one file until SIGTERM or SIGINT; prints its port on stdout.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "servers/fault_server.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: quillaby-fault-server --file F [--port P] [--trickle-rate BYTES_PER_SEC]\n"
                 "         [--trickle-every K] [--close-after N] [--stall-after N] [--pause-ms MS]\n"
                 "         [--fault-responses N] [--ignore-range] [--no-accept-ranges]\n"
                 "         [--chunked] [--no-length] [--wrong-length N] [--status CODE]\n"
                 "         [--location URL] [--last-modified DATE] [--max-requests N]\n");
}

}  // namespace

int main(int argc, char** argv) {
    qb::test::FaultServerOptions options;
    // A reference into options, so each flag below writes straight into what Start receives; knobs
    // without a flag keep their defaults.
    qb::test::FaultKnobs& k = options.knobs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument as this flag's value and moves i past it. For "--port 8080"
        // with the flag at i = 1, it returns argv[2] and leaves i at 2, so the loop goes on at 3.
        // A flag at the very end has no value and exits with 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // Reads base 10 and stops at the first character that does not fit: "12x" gives 12, and
        // text without digits gives 0.
        auto number = [&]() { return std::strtoll(value(), nullptr, 10); };
        if (a == "--port") options.port = static_cast<int>(number());
        else if (a == "--file") options.bodyFile = value();
        else if (a == "--trickle-rate") k.trickleBytesPerSec = number();
        else if (a == "--trickle-every") k.trickleEveryNth = static_cast<int>(number());
        else if (a == "--close-after") k.closeAfterBytes = number();
        else if (a == "--stall-after") k.stallAfterBytes = number();
        else if (a == "--pause-ms") k.pauseMs = static_cast<int>(number());
        else if (a == "--fault-responses") k.faultResponses = static_cast<int>(number());
        else if (a == "--ignore-range") k.ignoreRange = true;
        else if (a == "--no-accept-ranges") k.noAcceptRanges = true;
        else if (a == "--chunked") k.chunked = true;
        else if (a == "--no-length") k.noLength = true;
        else if (a == "--wrong-length") k.wrongLength = number();
        else if (a == "--status") k.status = static_cast<int>(number());
        else if (a == "--location") k.location = value();
        else if (a == "--last-modified") k.lastModified = value();
        else if (a == "--max-requests") k.maxRequests = static_cast<int>(number());
        else {
            Usage();
            return 2;
        }
    }
    if (options.bodyFile.empty()) {
        Usage();
        return 2;
    }
    // Blocked before the server's threads start, so that only sigwait below sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Threads inherit the mask of the thread that creates them, so this has to precede Start.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    auto server = qb::test::FaultServer::Start(options, &error);
    if (!server) {
        std::fprintf(stderr, "quillaby-fault-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("%d\n", server->port());
    // Stdout into a pipe is buffered, so without the flush a parent waiting for the port would see
    // nothing until exit.
    std::fflush(stdout);
    int sig = 0;
    // A signal that came in after the mask was set is still pending and ends this wait at once.
    sigwait(&stop, &sig);
    // Stopped first, so that the counts printed next are final; the object itself lives on until
    // main returns.
    server->Stop();
    std::fprintf(stderr, "quillaby-fault-server: %d connections, %d requests\n",
                 server->connectionCount(), server->requestCount());
    return 0;
}
