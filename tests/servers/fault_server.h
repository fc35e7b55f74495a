#pragma once
// Our own HTTP/1.1 server for the faults real servers do not make on request: connections cut or
// stalled after some body bytes, Range ignored, a wrong length, trickled connections, unframed or
// chunked bodies, any status. It serves one body for every path and records every request's exact
// text. A thread per connection; stops within ~100 ms even with connections stalled.
// Needs no test framework: the benchmark's standalone quillaby-fault-server uses it too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qb::test {

// How the server misbehaves. Read once per request, so a change applies from the next request.
struct FaultKnobs {
    int64_t closeAfterBytes = -1;  // close the connection after this many body bytes of a response
    int64_t stallAfterBytes = -1;  // after this many body bytes send nothing more, keep it open
    int pauseMs = 0;               // with stallAfterBytes: send nothing for this long, then go on
    int faultResponses = 0;        // the two above hit only the first N responses (0: all)
    bool silent = false;           // read the request, never answer, keep the connection open
    bool ignoreRange = false;      // answer 200 with the whole body to a Range request
    int64_t wrongLength = -1;      // announce this total size (Content-Length of a 200, the total
                                   // of a Content-Range) but send the true body, then close
    int64_t trickleBytesPerSec = 0;  // send bodies at this rate (0: as fast as possible)
    int trickleEveryNth = 0;       // trickle only connections 1, 1+k, 1+2k... (0 or 1: all)
    bool noLength = false;         // neither Content-Length nor chunked; close at the end
    bool chunked = false;          // Transfer-Encoding: chunked
    int64_t chunkSize = 1000;
    int status = 0;                // answer every request with this status and a short body
    std::string location{};          // Location header of that answer, when set
    bool noAcceptRanges = false;   // leave out Accept-Ranges (Range is still honoured)
    std::string lastModified{};      // Last-Modified value, when set
    int maxRequests = 0;           // requests after the first N get 503 and a close (0: no limit)
    std::vector<std::string> extraHeaders{};  // whole header lines without CRLF, added to answers
    int64_t resetAfterBytes = -1;  // after this many body bytes end the connection with a reset
    std::string contentLengthText{};  // sent as the Content-Length value of a 200 (then close)
    std::string statusLine{};      // sent instead of every answer's status line (no CRLF)
    bool rangeNoBlank = false;     // "Content-Range:bytes a-b/t", without the blank
    int64_t rangeOffset = 0;       // serve (and announce) every range this many bytes later
    int64_t rangeTotal = -1;       // announce this total in Content-Range, the body unchanged
    int overloadStatus = 503;      // the status of answers beyond maxRequests
    bool numberedLocation = false; // the Location of that answer gets the request's number appended
    int maxOpenConnections = 0;    // connections beyond this many open at once are closed at once
    // Transfer-Encoding of every body answer, applied as listed ("gzip, chunked"; gzip, x-gzip,
    // deflate and chunked are applied, any other name is announced only); no Content-Length
    // unless contentLengthText is set.
    std::string transferCodings{};
    bool codedRangesOnly = false;  // transferCodings only on 206 answers
    bool rawDeflate = false;       // deflate without its zlib wrapper, as some servers send it
    std::string interimHeads{};    // sent raw before every answer (whole heads, CRLFs included)
    // After the status line: 1 sends one header line that never ends, 2 header lines without
    // end, until the client goes.
    int endlessHead = 0;
    // The file's versions. Every Range request that carries If-Range is answered 200 with the
    // whole body unless the If-Range is the current strong ETag or the current Last-Modified, as
    // RFC 9110 13.1.5 says.
    std::string etag{};            // the ETag value of every body answer (quotes included), when set
    // From request N on (counted from the start; 0: never) the file is replaced by its second
    // version: SecondVersionOf(body, secondLength), with secondEtag and secondLastModified (each
    // sent when set) in place of etag and lastModified.
    int secondVersionFrom = 0;
    int64_t secondLength = -1;     // the second version's size (below 0: the first's)
    std::string secondEtag{};
    std::string secondLastModified{};
    bool numberedEtag = false;     // every answer's ETag is "n<request number>": each is another version
    int64_t rangeCap = 0;          // a 206 covers at most this many bytes from its first (0: no cap)
    // Under transferCodings, the first gzip (x-gzip) of the list codes this many zero bytes in
    // place of the body's (0: the body itself).
    int64_t gzipBombBytes = 0;
    // A body without length (noLength) is followed by no close: the connection stays open and
    // silent until the client ends it.
    bool neverClose = false;
    // Answers announce keep-alive, but a second request on a connection closes it unanswered,
    // as a server does that dropped the idle connection just as the request came.
    bool dropKeptConnections = false;
};

struct FaultServerOptions {
    std::string body{};      // the body served, unless bodyFile is set
    std::string bodyFile{};  // a file served with pread, for bodies too large to hold
    int port = 0;          // 0: a free port on 127.0.0.1
    FaultKnobs knobs{};
};

class FaultServer {
public:
    // Null when the port cannot be bound or the body file cannot be opened (*error says why).
    static std::unique_ptr<FaultServer> Start(FaultServerOptions options,
                                              std::string* error = nullptr);
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/file.bin") const;
    int64_t bodySize() const;
    // The body the server serves as the second version of `body`: of `length` bytes (below 0:
    // as long as `body`), every byte different from the first version's at the same place.
    static std::string SecondVersionOf(const std::string& body, int64_t length);

    // Thread-safe; take effect from the next request.
    void setKnobs(const FaultKnobs& knobs);
    void update(const std::function<void(FaultKnobs&)>& change);
    FaultKnobs knobs() const;

    // Every request's text, request line through the empty line, in arrival order.
    std::vector<std::string> requests() const;
    std::string lastRequest() const;
    int requestCount() const;
    int connectionCount() const;   // accepted since the start
    int openConnections() const;   // open now
    int64_t bodyBytesSent() const;  // over all responses
    // Forgets the recorded requests and resets the counts.
    void ClearRecords();

    // Ends every connection and the listener; the destructor does it too.
    void Stop();

    class Impl;

private:
    explicit FaultServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qb::test
