#include "servers/fault_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

#include <zlib.h>

namespace qb::test {
namespace {

using Clock = std::chrono::steady_clock;

// A status outside the table gets the word "Status", so the status line still has all its parts.
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 407: return "Proxy Authentication Required";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

struct Request {
    std::string text, method, version;
    std::vector<std::pair<std::string, std::string>> headers;

    // Names are compared without regard to case and the first match wins. The pointer is valid as
    // long as the Request is.
    const std::string* header(const char* name) const {
        for (const auto& h : headers)
            if (::strcasecmp(h.first.c_str(), name) == 0) return &h.second;
        return nullptr;
    }
};

// `text` must contain the blank line that ends the head, as Serve passes it: the header loop stops
// there.
Request ParseRequest(const std::string& text) {
    Request r;
    r.text = text;
    size_t eol = text.find("\r\n");
    std::string line = text.substr(0, eol);
    // In "GET /a HTTP/1.1" a is 3 and b is 6, which gives the method "GET" and the version
    // "HTTP/1.1". With a single space a equals b and the version stays empty, which Respond does
    // not take for HTTP/1.1.
    size_t a = line.find(' '), b = line.rfind(' ');
    r.method = line.substr(0, a);
    if (b != std::string::npos && b > a) r.version = line.substr(b + 1);
    size_t pos = eol + 2;
    while (pos < text.size()) {
        size_t e = text.find("\r\n", pos);
        if (e == std::string::npos || e == pos) break;
        std::string h = text.substr(pos, e - pos);
        size_t colon = h.find(':');
        if (colon != std::string::npos) {
            // Blanks before the value are skipped, and a value of nothing but blanks becomes
            // empty.
            size_t v = h.find_first_not_of(" \t", colon + 1);
            r.headers.emplace_back(h.substr(0, colon), v == std::string::npos ? "" : h.substr(v));
        }
        pos = e + 2;
    }
    return r;
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of `size` bytes. Returns 1 for a
// satisfiable range, 0 for one beyond the end, -1 for a header to ignore.
int ParseRange(const std::string& value, int64_t size, int64_t* first, int64_t* last) {
    // A list of several ranges is a header to ignore, so Respond answers it with the whole body.
    if (value.compare(0, 6, "bytes=") != 0 || value.find(',') != std::string::npos) return -1;
    std::string range = value.substr(6);
    size_t dash = range.find('-');
    if (dash == std::string::npos) return -1;
    std::string a = range.substr(0, dash), b = range.substr(dash + 1);
    char* end = nullptr;
    if (a.empty()) {
        if (b.empty()) return -1;
        // The suffix form: of 100 bytes, "bytes=-30" gives 70 to 99, and "bytes=-500" is cut to 0
        // to 99.
        int64_t n = std::strtoll(b.c_str(), &end, 10);
        if (*end || n <= 0) return -1;
        if (size == 0) return 0;
        *first = std::max<int64_t>(0, size - n);
        *last = size - 1;
        return 1;
    }
    *first = std::strtoll(a.c_str(), &end, 10);
    // strtoll leaves `end` at the first character it did not use, so anything after the digits
    // makes the header one to ignore.
    if (*end || *first < 0) return -1;
    *last = size - 1;
    if (!b.empty()) {
        int64_t l = std::strtoll(b.c_str(), &end, 10);
        if (*end || l < *first) return -1;
        *last = std::min(l, size - 1);
    }
    // Of 100 bytes, "bytes=90-200" gives 90 to 99 and returns 1, while "bytes=100-" returns 0. The
    // outputs may have been written even when the result is not 1, so a caller that goes on must
    // set them again.
    return *first < size ? 1 : 0;
}

// The body with one coding applied; false for a name that is only announced.
bool ApplyCoding(const std::string& name, bool rawDeflate, int64_t chunkSize, std::string& data) {
    // Ten bytes with a chunk size of 4 become chunks of 4, 4 and 2, then the zero chunk with one
    // trailer field. Sizes are in hexadecimal, so a chunk of 16 bytes is announced as "10".
    if (name == "chunked") {
        std::string out;
        for (size_t at = 0; at < data.size(); at += static_cast<size_t>(chunkSize)) {
            const size_t n = std::min(data.size() - at, static_cast<size_t>(chunkSize));
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            out += size;
            out.append(data, at, n);
            out += "\r\n";
        }
        data = out + "0\r\nX-Trailer: t\r\n\r\n";
        return true;
    }
    int bits;
    // zlib picks the wrapper by these bits: 15 is the zlib format, 16 more makes it gzip, and a
    // negative value leaves out any wrapper.
    if (name == "gzip" || name == "x-gzip") bits = 15 + 16;
    else if (name == "deflate") bits = rawDeflate ? -15 : 15;
    else return false;
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // deflateBound gives the worst case, so one deflate call with Z_FINISH has room for
    // everything. The string is then cut to what was written.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    data = out;
    return true;
}

// Keeps the order, trims spaces and drops empty entries: "gzip, ,chunked" gives "gzip" and
// "chunked".
std::vector<std::string> Codings(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string c = list.substr(start, comma - start);
        // For an entry of spaces alone the search gives npos, which erases it all. In the next
        // line npos + 1 wraps to 0, a valid position in an empty string.
        c.erase(0, c.find_first_not_of(' '));
        c.erase(c.find_last_not_of(' ') + 1);
        if (!c.empty()) out.push_back(c);
        start = comma + 1;
    }
    return out;
}

}  // namespace

class FaultServer::Impl {
public:
    // Also runs when Open has failed halfway, so Stop has to cope with descriptors still at -1 and
    // an acceptor that was never started.
    ~Impl() { Stop(); }

    bool Open(const FaultServerOptions& options, std::string* error);
    void Stop();

    int port = 0;
    int64_t size = 0;
    mutable std::mutex mutex;  // knobs and records
    FaultKnobs knobs;
    std::vector<std::string> requests;
    // Atomic because the acceptor, the connection threads and the test's own thread use them
    // without taking `mutex`.
    std::atomic<int> connections{0}, open{0}, responses{0};
    std::atomic<int64_t> bodyBytes{0};

private:
    struct Connection {
        Impl* server;
        int fd;
        int number;
        pthread_t thread{};
        // Set by the connection's thread when it has finished, and read by Reap to find the
        // threads it can join.
        std::atomic<bool> done{false};
    };

    static void* ConnectionMain(void* arg);
    void AcceptLoop();
    void Reap(bool all);
    void Serve(Connection& c);
    // `number` counts the request among all since the start; false: close the connection.
    bool Respond(Connection& c, const Request& request, const FaultKnobs& k, int number);
    bool SendAll(int fd, const char* data, size_t len);
    // `version`: the second version's body, or null for the first.
    bool SendBody(Connection& c, const FaultKnobs& k, int64_t first, int64_t length,
                  bool faulted, const std::string* version);
    void Stall(int fd);
    bool Wait(int fd, short events, int timeoutMs);  // false on stop or timeout
    bool Sleep(int ms);                              // false on stop
    bool ReadBody(int64_t offset, char* out, size_t n, const std::string* version = nullptr);
    // The second version's body (made at its first request, then kept).
    std::shared_ptr<const std::string> SecondVersion(int64_t length);
    // A gzip member of `n` zero bytes, made once per size.
    std::string GzipZeros(int64_t n);

    std::string body;
    std::mutex secondMutex;
    std::shared_ptr<const std::string> second;
    // Stays at -1 when the body is held in memory. ReadBody chooses its source by that, and `body`
    // is empty while a file is used.
    int file = -1;
    int listener = -1;
    int stopFd = -1;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex connectionsMutex;
    // A list, because each thread holds a pointer to its Connection and list elements keep their
    // address when others are added or moved out.
    std::list<Connection> live;
    std::mutex bombMutex;
    // The size for which `bomb` was made, or -1 before the first one.
    int64_t bombSize = -1;
    std::string bomb;
};

bool FaultServer::Impl::Open(const FaultServerOptions& options, std::string* error) {
    // The message comes from the errno of the call that just failed. Whatever was opened before it
    // is closed by Stop when Start drops the Impl.
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    knobs = options.knobs;
    if (!options.bodyFile.empty()) {
        file = ::open(options.bodyFile.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st{};
        if (file < 0 || ::fstat(file, &st) != 0) return fail("cannot open " + options.bodyFile);
        size = st.st_size;
    } else {
        body = options.body;
        size = static_cast<int64_t>(body.size());
    }
    stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Non-blocking, so that accept4 cannot hang when a client has gone away between poll and
    // accept.
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (stopFd < 0 || listener < 0) return fail("socket");
    // Address reuse lets a fixed port be bound again while old connections on it are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // With port 0 the kernel picks a free one, which getsockname below reads back.
    a.sin_port = htons(static_cast<uint16_t>(options.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail("bind");
    if (::listen(listener, SOMAXCONN) != 0) return fail("listen");
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // Started last, because the thread uses the listener, stopFd and the knobs at once.
    acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters. After the acceptor is joined `live` can no longer grow, Reap(true) then waits
// for the connection threads, and the descriptors they use are closed after that. A second call
// finds the descriptors at -1 and the list empty, and does nothing.
void FaultServer::Impl::Stop() {
    if (stopFd >= 0 && !stopping.exchange(true)) {
        uint64_t one = 1;
        // The counter stays non-zero, so every poll on stopFd wakes from now on.
        (void)!::write(stopFd, &one, sizeof one);
    }
    if (acceptor.joinable()) acceptor.join();
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        for (auto& c : live) ::shutdown(c.fd, SHUT_RDWR);
    }
    Reap(true);
    if (listener >= 0) ::close(listener);
    if (file >= 0) ::close(file);
    if (stopFd >= 0) ::close(stopFd);
    listener = file = stopFd = -1;
}

void FaultServer::Impl::AcceptLoop() {
    while (!stopping) {
        pollfd p[2] = {{listener, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The timeout lets Reap run about ten times a second, so ended connections are joined even
        // when no new one arrives.
        int r = ::poll(p, 2, 100);
        Reap(false);
        if (r <= 0 || stopping) continue;
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors, the waiting connection stays in the queue and poll would report
            // it again at once. The pause keeps the loop from spinning until something is closed.
            if (errno == EMFILE || errno == ENFILE) Sleep(10);
            continue;
        }
        int limit;
        {
            std::lock_guard<std::mutex> lock(mutex);
            limit = knobs.maxOpenConnections;
        }
        // Over the limit the client sees its connection accepted and closed without an answer. It
        // counts in `connections` but not in `open`.
        if (limit > 0 && open.load() >= limit) {
            ++connections;
            ::close(fd);
            continue;
        }
        std::lock_guard<std::mutex> lock(connectionsMutex);
        Connection& c = live.emplace_back();
        // The fields that Serve reads are filled in before pthread_create, since the thread may
        // run before that call returns.
        c.server = this;
        c.fd = fd;
        c.number = ++connections;
        ++open;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        // Small stacks: a thousand connections at once must not need gigabytes.
        pthread_attr_setstacksize(&attr, 256 * 1024);
        // No thread took the connection over, so the clean-up that ConnectionMain would do happens
        // here. `connections` keeps its count.
        if (pthread_create(&c.thread, &attr, &ConnectionMain, &c) != 0) {
            ::close(fd);
            --open;
            live.pop_back();
        }
        pthread_attr_destroy(&attr);
    }
}

void* FaultServer::Impl::ConnectionMain(void* arg) {
    auto* c = static_cast<Connection*>(arg);
    // An exception that left the thread's start function would end the whole process, so it just
    // ends this connection.
    try {
        c->server->Serve(*c);
    } catch (...) {
    }
    ::close(c->fd);
    --c->server->open;
    // Comes last, so that Reap(false), run by the acceptor, does not join a thread that is still
    // serving.
    c->done = true;
    return nullptr;
}

// Finished entries are moved out under the lock and joined after it is released. With `all` it
// also waits for threads still at work, so Stop must have raised `stopping` first.
void FaultServer::Impl::Reap(bool all) {
    std::list<Connection> finished;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        for (auto it = live.begin(); it != live.end();) {
            // Taken before the splice, after which `it` belongs to `finished` and would lead on
            // into that list.
            auto next = std::next(it);
            if (all || it->done) finished.splice(finished.end(), live, it);
            it = next;
        }
    }
    for (auto& c : finished) pthread_join(c.thread, nullptr);
}

bool FaultServer::Impl::Wait(int fd, short events, int timeoutMs) {
    pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    while (true) {
        int r = ::poll(p, 2, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        // A hang-up or an error on `fd` also counts as ready; the caller's next recv or send then
        // reports it.
        return r > 0 && !stopping && p[0].revents != 0;
    }
}

bool FaultServer::Impl::Sleep(int ms) {
    // Polling stopFd makes a sleep that Stop can cut short.
    pollfd p{stopFd, POLLIN, 0};
    ::poll(&p, 1, ms);
    return !stopping;
}

void FaultServer::Impl::Serve(Connection& c) {
    std::string buffer;
    char chunk[4096];
    int onThisConnection = 0;  // requests read on this connection
    while (!stopping) {
        // `buffer` holds what was received but not yet used, so requests that arrive together are
        // answered one after another without another read.
        size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            // A head that has not ended within 64 KiB ends the connection without an answer.
            if (buffer.size() > 64 * 1024) return;
            if (!Wait(c.fd, POLLIN, -1)) return;
            ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            // The socket is non-blocking, so a wake-up with nothing to read is simply waited for
            // again.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        // The 4 takes in the blank line, where ParseRequest stops.
        Request request = ParseRequest(buffer.substr(0, end + 4));
        buffer.erase(0, end + 4);
        if (const std::string* cl = request.header("Content-Length")) {
            // A body the client sends is read and dropped.
            int64_t skip = std::strtoll(cl->c_str(), nullptr, 10);
            while (skip > 0 && !stopping) {
                if (!buffer.empty()) {
                    // Part of the body may have come in with the head. With 10 bytes to skip and
                    // 25 in the buffer, 10 are dropped and the other 15 begin the next request.
                    size_t n = std::min<size_t>(buffer.size(), static_cast<size_t>(skip));
                    buffer.erase(0, n);
                    skip -= static_cast<int64_t>(n);
                    continue;
                }
                if (!Wait(c.fd, POLLIN, -1)) return;
                ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (n <= 0) return;
                buffer.append(chunk, static_cast<size_t>(n));
            }
        }
        int number;
        FaultKnobs k;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(request.text);
            // The position in `requests`, so ClearRecords makes it start from 1 again, and with it
            // the knobs that go by it, such as maxRequests and secondVersionFrom.
            number = static_cast<int>(requests.size());
            // A copy, so that the lock is not held while Respond sends and one response sees the
            // same knobs from start to end.
            k = knobs;
        }
        // A kept connection the server has given up on: the next request on it ends it unanswered.
        if (++onThisConnection > 1 && k.dropKeptConnections) return;
        if (!Respond(c, request, k, number)) return;
    }
}

// The knobs are tried in a fixed order: silence, endless head, overload, fixed status, and then
// the normal answer with its ranges and codings. An earlier one hides those after it. True means
// that the connection can carry another request.
bool FaultServer::Impl::Respond(Connection& c, const Request& request, const FaultKnobs& k,
                                int number) {
    if (k.silent) {
        Stall(c.fd);
        return false;
    }
    // HTTP/1.1 keeps the connection unless the client says "close"; other versions need
    // "keep-alive". Below, it is switched off wherever the client could not tell where the body
    // ends.
    bool keepAlive = request.version == "HTTP/1.1";
    if (const std::string* conn = request.header("Connection")) {
        if (::strcasecmp(conn->c_str(), "close") == 0) keepAlive = false;
        if (::strcasecmp(conn->c_str(), "keep-alive") == 0) keepAlive = true;
    }
    // interimHeads goes out unchanged in front, so it has to bring its own line ends. A custom
    // statusLine replaces the text alone: `status` still decides what follows. The blank line that
    // ends the head is left to the caller.
    auto head = [&](int status) {
        std::string h = k.interimHeads + (k.statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n"
                                             : k.statusLine + "\r\n");
        for (const auto& line : k.extraHeaders) h += line + "\r\n";
        return h;
    };
    // `extra` is a run of header lines, each with its line end. The result is false so that
    // "return shortAnswer(...)" closes the connection, as its header announces. A HEAD request
    // gets the length of the text without the text.
    auto shortAnswer = [&](int status, const std::string& extra) {
        std::string text = "<html><body>" + std::to_string(status) + " " + Reason(status) +
                           "</body></html>\n";
        std::string h = head(status) + extra + "Content-Type: text/html\r\nContent-Length: " +
                        std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n";
        if (request.method != "HEAD") h += text;
        SendAll(c.fd, h.data(), h.size());
        return false;
    };
    // The value 1 sends a single header that never ends, other non-zero values an endless run of
    // header lines. It goes on until the client closes or the server stops.
    if (k.endlessHead) {
        std::string h = head(200);
        if (k.endlessHead == 1) h += "X-Endless: ";
        if (!SendAll(c.fd, h.data(), h.size())) return false;
        const std::string more = k.endlessHead == 1 ? std::string(4096, 'a') : [] {
            std::string lines;
            for (int i = 0; i < 100; ++i) lines += "X-More: " + std::to_string(i) + "\r\n";
            return lines;
        }();
        while (!stopping && SendAll(c.fd, more.data(), more.size())) {
        }
        return false;
    }
    // With maxRequests 2, requests 1 and 2 are served and those from the third on get
    // overloadStatus.
    if (k.maxRequests > 0 && number > k.maxRequests) return shortAnswer(k.overloadStatus, "");
    if (k.status != 0) {
        std::string extra;
        // numberedLocation gives each redirect its own target: with a location ending in "/r",
        // request 3 is sent to "/r3".
        if (!k.location.empty())
            extra += "Location: " + k.location + (k.numberedLocation ? std::to_string(number) : std::string()) + "\r\n";
        if (k.status == 401) extra += "WWW-Authenticate: Basic realm=\"quillaby-test\"\r\n";
        return shortAnswer(k.status, extra);
    }

    // Which version of the file this request sees, and its validators.
    const bool replaced = k.secondVersionFrom > 0 && number >= k.secondVersionFrom;
    // Null stands for the first version. Holding the pointer keeps these bytes alive for this
    // response even if another request has the second version made anew in a different length.
    std::shared_ptr<const std::string> version = replaced ? SecondVersion(k.secondLength) : nullptr;
    const int64_t size = version ? static_cast<int64_t>(version->size()) : this->size;
    std::string etag = replaced ? k.secondEtag : k.etag;
    // Request 3 gets the tag "n3" and request 4 gets "n4", so an If-Range with the earlier tag
    // does not match the later one.
    if (k.numberedEtag) etag = "\"n" + std::to_string(number) + "\"";
    // An ETag among the extra headers is already in the head. It is looked up here just for the
    // If-Range comparison, and the condition at the ETag line below keeps it from being sent
    // twice.
    if (etag.empty() && !replaced)
        for (const auto& line : k.extraHeaders)
            if (::strncasecmp(line.c_str(), "ETag:", 5) == 0) etag = line.substr(line.find_first_not_of(' ', 5));
    const std::string lastModified = replaced ? k.secondLastModified : k.lastModified;
    int64_t first = 0, last = size - 1;
    int status = 200;
    const std::string* range = request.header("Range");
    if (const std::string* ifRange = request.header("If-Range"); range && ifRange) {
        // A strong comparison of entity-tags, or a date equal to Last-Modified.
        const bool tag = !ifRange->empty() && ((*ifRange)[0] == '"' || ifRange->rfind("W/", 0) == 0);
        const bool matches = tag ? ifRange->rfind("W/", 0) != 0 && etag.rfind("W/", 0) != 0 && *ifRange == etag
                                 : !lastModified.empty() && *ifRange == lastModified;
        // Without a match the range is dropped, and the client gets the whole current body with
        // status 200.
        if (!matches) range = nullptr;
    }
    if (range && !k.ignoreRange) {
        // A result of -1 leaves status 200 and the whole body, for which first and last are set
        // back below.
        int r = ParseRange(*range, size, &first, &last);
        if (r == 0)
            return shortAnswer(416, "Content-Range: bytes */" + std::to_string(size) + "\r\n");
        if (r == 1) status = 206;
        else first = 0, last = size - 1;
        // Shifts the bytes sent and the Content-Range alike: of 100 bytes, a request for 10-19
        // with an offset of 5 is answered with 15-24.
        if (r == 1 && k.rangeOffset != 0) {
            first = std::min(size - 1, first + k.rangeOffset);
            last = std::min(size - 1, last + k.rangeOffset);
        }
        // A cap of 4 turns 10-19 into 10-13.
        if (r == 1 && k.rangeCap > 0) last = std::min(last, first + k.rangeCap - 1);
    }
    // For an empty body last is -1, which makes this 0.
    const int64_t length = last - first + 1;
    // Changes what the head claims, not what is sent: a 200 shows it as Content-Length, a 206 as
    // the total in Content-Range unless rangeTotal overrides that. The bytes sent still follow
    // `length`.
    const int64_t announcedTotal = k.wrongLength >= 0 ? k.wrongLength : size;
    std::string h = head(status) + "Content-Type: application/octet-stream\r\n";
    if (!k.noAcceptRanges) h += "Accept-Ranges: bytes\r\n";
    if (!lastModified.empty()) h += "Last-Modified: " + lastModified + "\r\n";
    if (!etag.empty() && (replaced || k.numberedEtag || !k.etag.empty())) h += "ETag: " + etag + "\r\n";
    if (status == 206)
        h += std::string(k.rangeNoBlank ? "Content-Range:bytes " : "Content-Range: bytes ") + std::to_string(first) + "-" +
             std::to_string(last) + "/" + std::to_string(k.rangeTotal >= 0 ? k.rangeTotal : announcedTotal) + "\r\n";
    const bool coded = !k.transferCodings.empty() && (!k.codedRangesOnly || status == 206);
    bool unframed = false;  // the body's end is the connection's close
    std::string codedBody;
    if (coded) {
        // The codings work on complete data, so a coded body is held whole in memory instead of
        // going through SendBody.
        codedBody.resize(static_cast<size_t>(length));
        if (!ReadBody(first, codedBody.data(), codedBody.size(), version.get())) return false;
        bool bombed = false;
        // Applied in the order listed: "gzip, chunked" compresses first and then cuts the
        // compressed bytes into chunks.
        for (const auto& name : Codings(k.transferCodings)) {
            // The first gzip coding is replaced by the compressed zeros. Codings after it, such as
            // chunked, work on that result.
            if (k.gzipBombBytes > 0 && !bombed && (name == "gzip" || name == "x-gzip")) {
                codedBody = GzipZeros(k.gzipBombBytes);
                bombed = true;
                continue;
            }
            // A name that ApplyCoding does not know leaves the body as it is, but is still
            // announced below.
            ApplyCoding(name, k.rawDeflate, k.chunkSize, codedBody);
        }
        h += "Transfer-Encoding: " + k.transferCodings + "\r\n";
        if (!k.contentLengthText.empty()) h += "Content-Length: " + k.contentLengthText + "\r\n";
        // Unless its last coding is chunked, such a body ends only with the connection.
        const auto names = Codings(k.transferCodings);
        if (names.empty() || names.back() != "chunked") keepAlive = false, unframed = true;
    } else if (k.chunked) {
        h += "Transfer-Encoding: chunked\r\n";
    } else if (k.noLength) {
        // With neither a length nor chunks, closing the connection is what marks the end of the
        // body.
        keepAlive = false;
        unframed = true;
    } else if (status == 200 && !k.contentLengthText.empty()) {
        h += "Content-Length: " + k.contentLengthText + "\r\n";
        // The announced length may differ from the bytes sent, and the client could then not find
        // the start of a next response. The same holds for wrongLength below.
        keepAlive = false;
    } else {
        h += "Content-Length: " +
             std::to_string(status == 200 ? announcedTotal : length) + "\r\n";
        if (k.wrongLength >= 0) keepAlive = false;
    }
    h += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!SendAll(c.fd, h.data(), h.size())) return false;
    // By now the head is the one a GET would get, with the length of a body that is not sent.
    if (request.method == "HEAD") return keepAlive;
    if (coded) {
        if (!SendAll(c.fd, codedBody.data(), codedBody.size())) return false;
        // Counts the coded bytes, chunk framing included, whereas SendBody counts the plain body
        // bytes alone.
        bodyBytes += static_cast<int64_t>(codedBody.size());
    } else {
        // With faultResponses 0 or less, each response is faulted and none is counted. With 2, the
        // first two bodies since the last setKnobs, update or ClearRecords are faulted and later
        // ones are sent whole.
        bool faulted = k.faultResponses <= 0 || ++responses <= k.faultResponses;
        if (!SendBody(c, k, first, length, faulted, version.get())) return false;
    }
    if (unframed && k.neverClose) {
        // Every byte sent, and the close that would say so never comes.
        Stall(c.fd);
        return false;
    }
    return keepAlive;
}

std::string FaultServer::Impl::GzipZeros(int64_t n) {
    // Held during the compression, so that requests arriving together for the same size wait for
    // one result. One size is kept at a time.
    std::lock_guard<std::mutex> lock(bombMutex);
    if (bombSize == n) return bomb;
    z_stream z{};
    std::string out;
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
    // Coded a slice at a time: the zeros themselves are never held.
    static const std::vector<char> zeros(1 << 20, 0);
    std::vector<char> buffer(64 * 1024);
    int64_t left = n;
    int rc = Z_OK;
    do {
        const size_t take = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(zeros.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(take);
        left -= static_cast<int64_t>(take);
        // The slice that brings `left` to 0 also finishes the stream. For n = 0 that is the first
        // pass, which is why the loop tests at its end.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more is waiting, so the call is repeated. On the last
        // slice it goes on until Z_STREAM_END, when the gzip trailer has been written too.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            rc = deflate(&z, flush);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    } while (left > 0);
    deflateEnd(&z);
    bombSize = n;
    bomb = out;
    return out;
}

bool FaultServer::Impl::SendBody(Connection& c, const FaultKnobs& k, int64_t first,
                                 int64_t length, bool faulted, const std::string* version) {
    // -1 switches a fault off. A value of 0 acts before the first body byte, and one at or beyond
    // `length` does not act, because the loop ends first.
    const int64_t closeAt = faulted ? k.closeAfterBytes : -1;
    const int64_t resetAt = faulted ? k.resetAfterBytes : -1;
    int64_t stallAt = faulted ? k.stallAfterBytes : -1;
    // With trickleEveryNth 3, connections 1, 4, 7 and so on are slow; with 1 or less, all are.
    const bool trickle = k.trickleBytesPerSec > 0 &&
                         (k.trickleEveryNth <= 1 || (c.number - 1) % k.trickleEveryNth == 0);
    const int64_t rate = k.trickleBytesPerSec;
    const int64_t chunkSize = std::max<int64_t>(1, k.chunkSize);
    std::vector<char> buffer(64 * 1024);
    const auto start = Clock::now();
    int64_t sent = 0;
    while (sent < length) {
        if (closeAt >= 0 && sent >= closeAt) return false;
        // Lingering with a time of zero makes the close in ConnectionMain send a reset instead of
        // an orderly end.
        if (resetAt >= 0 && sent >= resetAt) {
            linger l{1, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            return false;
        }
        if (stallAt >= 0 && sent >= stallAt) {
            // Without a pause the stall lasts until the client leaves or the server stops. With
            // one, sending goes on afterwards, and stallAt = -1 keeps the pause from coming again.
            if (k.pauseMs <= 0) {
                Stall(c.fd);
                return false;
            }
            if (!Sleep(k.pauseMs)) return false;
            stallAt = -1;
            continue;
        }
        // Each portion is cut so that it ends exactly where the next fault is due: with
        // closeAfterBytes 100000 the portions are 65536 and 34464 bytes, and the check at the top
        // of the loop then closes.
        int64_t n = std::min<int64_t>(static_cast<int64_t>(buffer.size()), length - sent);
        if (closeAt >= 0) n = std::min(n, closeAt - sent);
        if (resetAt >= 0) n = std::min(n, resetAt - sent);
        if (stallAt >= 0) n = std::min(n, stallAt - sent);
        if (k.chunked) n = std::min(n, chunkSize);
        if (trickle) {
            // Send what the rate allows by now, in portions of about 1/20 s.
            double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // At 1000 bytes per second, after 0.25 s with 200 bytes sent, 50 more are allowed.
            int64_t allowed = static_cast<int64_t>(rate * elapsed) - sent;
            if (allowed <= 0) {
                // The time until one more byte is due: with `allowed` at -49 and a rate of 1000
                // this gives 51 ms. The sleep is cut to 100 ms, after which the sum is done again.
                int ms = static_cast<int>(1000.0 * (1 - allowed) / rate) + 1;
                if (!Sleep(std::clamp(ms, 1, 100))) return false;
                continue;
            }
            // At least one byte, so that a rate below 20 still makes progress.
            n = std::min({n, allowed, std::max<int64_t>(1, rate / 20)});
        }
        if (!ReadBody(first + sent, buffer.data(), static_cast<size_t>(n), version)) return false;
        if (k.chunked) {
            char size[32];
            int len = std::snprintf(size, sizeof size, "%llx\r\n", static_cast<long long>(n));
            if (!SendAll(c.fd, size, static_cast<size_t>(len))) return false;
        }
        if (!SendAll(c.fd, buffer.data(), static_cast<size_t>(n))) return false;
        if (k.chunked && !SendAll(c.fd, "\r\n", 2)) return false;
        sent += n;
        bodyBytes += n;
    }
    // Reached only after the whole body has gone out. After a fault the closing chunk is missing,
    // which tells the client that the body was cut short.
    if (k.chunked && !SendAll(c.fd, "0\r\n\r\n", 5)) return false;
    return true;
}

std::shared_ptr<const std::string> FaultServer::Impl::SecondVersion(int64_t length) {
    std::lock_guard<std::mutex> lock(secondMutex);
    // A negative length stands for the first version's size. When the first version comes from a
    // file, `body` is empty and SecondVersionOf makes a pattern of that size.
    const size_t wanted = static_cast<size_t>(length >= 0 ? length : size);
    if (!second || second->size() != wanted) second = std::make_shared<const std::string>(SecondVersionOf(body, static_cast<int64_t>(wanted)));
    return second;
}

bool FaultServer::Impl::ReadBody(int64_t offset, char* out, size_t n, const std::string* version) {
    if (version) {
        std::memcpy(out, version->data() + offset, n);
        return true;
    }
    if (file < 0) {
        std::memcpy(out, body.data() + offset, n);
        return true;
    }
    size_t done = 0;
    while (done < n) {
        // pread takes its own offset and does not use the shared file position, so the connection
        // threads can read one descriptor without a lock.
        ssize_t r = ::pread(file, out + done, n - done, offset + static_cast<int64_t>(done));
        if (r < 0 && errno == EINTR) continue;
        // Zero means that the file has become shorter than it was when Open measured it.
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool FaultServer::Impl::SendAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error instead of a SIGPIPE,
        // which would end the process by default.
        ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The socket's buffer is full: wait without limit for the client to read, or until the
            // server stops.
            if (!Wait(fd, POLLOUT, -1)) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Holds the connection open and silent until the client closes it or the server stops.
void FaultServer::Impl::Stall(int fd) {
    // What the client sends is read and dropped; left unread, it would make Wait return at once
    // again and again.
    char sink[4096];
    while (Wait(fd, POLLIN, -1)) {
        ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

FaultServer::FaultServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FaultServer::~FaultServer() { Stop(); }

std::unique_ptr<FaultServer> FaultServer::Start(FaultServerOptions options, std::string* error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->Open(options, error)) return nullptr;
    return std::unique_ptr<FaultServer>(new FaultServer(std::move(impl)));
}

// impl_ outlives the stop, so the recorded requests and counters can still be read afterwards.
void FaultServer::Stop() { impl_->Stop(); }
int FaultServer::port() const { return impl_->port; }
std::string FaultServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}
int64_t FaultServer::bodySize() const { return impl_->size; }

// Flipping the same bits in each byte makes it differ from the first version's byte at that place,
// so a mix of both versions shows. For example, 'a' (0x61) becomes 0x3B. A longer result repeats
// the body, and a negative length means the body's own size.
std::string FaultServer::SecondVersionOf(const std::string& body, int64_t length) {
    std::string out(static_cast<size_t>(std::max<int64_t>(0, length >= 0 ? length : static_cast<int64_t>(body.size()))), '\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>((body.empty() ? static_cast<unsigned char>(i * 7) : static_cast<unsigned char>(body[i % body.size()])) ^ 0x5A);
    return out;
}

// Starting `responses` afresh lets faultResponses count from the new knobs on. A request already
// being answered keeps its copy of the old ones.
void FaultServer::setKnobs(const FaultKnobs& knobs) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->knobs = knobs;
    impl_->responses = 0;
}

// `change` runs with the mutex held, so it must not call this server's methods that lock it, such
// as knobs() or requestCount(): they would wait for ever.
void FaultServer::update(const std::function<void(FaultKnobs&)>& change) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    change(impl_->knobs);
    impl_->responses = 0;
}

FaultKnobs FaultServer::knobs() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->knobs;
}

// Returned by value, because the connection threads may add to the list as soon as the lock is
// gone.
std::vector<std::string> FaultServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

std::string FaultServer::lastRequest() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests.empty() ? std::string() : impl_->requests.back();
}

int FaultServer::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return static_cast<int>(impl_->requests.size());
}

int FaultServer::connectionCount() const { return impl_->connections; }
int FaultServer::openConnections() const { return impl_->open; }
int64_t FaultServer::bodyBytesSent() const { return impl_->bodyBytes; }

// `open` is left alone: it counts connections that still exist, and their threads will subtract
// themselves. Connection numbers start again from 1, which also restarts the pattern of
// trickleEveryNth.
void FaultServer::ClearRecords() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests.clear();
    impl_->connections = 0;
    impl_->responses = 0;
    impl_->bodyBytes = 0;
}

}  // namespace qb::test
