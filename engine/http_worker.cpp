// The HTTP side of the connection worker: connection set-up through the proxies (shared with
// FTP), the probe, a piece, and the stream download of a file of unannounced length.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "engine/http_protocol.h"
#include "engine/job.h"
#include "engine/job_owner.h"
#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "engine/readfile.h"
#include "engine/retry_after.h"
#include "engine/server_file_name.h"
#include "engine/tls_stream.h"
#include "resources/string_table.h"

namespace qb {

namespace {
// Longest status or header line accepted; longer ones fail the read instead of being cut.
constexpr size_t kMaxLine = 16 * 1024;

bool IsHttps(const file& job) { return job.url.protocol == ProtocolHttps; }

// An HTTP job through the proxy in Get mode: the request names the whole URL and cannot carry TLS,
// so https always tunnels instead.
bool ViaGetProxy(const file& job, const DownloadSettings& st) { return st.PROXY && st.HTTPNO == 1 && !IsHttps(job); }

std::string TrimLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// The empty line that ends a header: its first or second character is the line feed.
bool IsBlankLine(const std::string& line) { return (!line.empty() && line[0] == '\n') || (line.size() > 1 && line[1] == '\n'); }

bool NameIs(const std::string& name, const char* want) { return strcasecmp(name.c_str(), want) == 0; }

// Transfer-Encoding lists codings; the body is chunked when that is the last of them.
bool EndsInChunked(const std::string& value) {
    const size_t comma = value.rfind(',');
    std::string last = comma == std::string::npos ? value : value.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.erase(0, 1);
    return strcasecmp(last.c_str(), "chunked") == 0;
}

// What a piece's response head says about its body.
struct PieceHead {
    bool hasLength = false;
    int64_t length = 0;
    bool badLength = false;     // a Content-Length that is no number
    bool encoded = false;       // a Transfer-Encoding: the body is not the bytes themselves
    bool hasRange = false;
    std::string rangeValue;
    std::string retryAfter;
};
}  // namespace

bool readfile::SendText(CTimedSocket& s, const std::string& text) {
    if (stop_ || s.SendAll(text) != static_cast<int64_t>(text.size())) {
        if (isProbe && !stop_) PostStatus(LoadString(IDS_SENDING));
        return false;
    }
    return true;
}

bool readfile::RecvLine(CTimedSocket& s, std::string& line) {
    if (stop_ || s.ReadLine(line, kMaxLine) < 0) {
        if (isProbe && !stop_) PostStatus(LoadString(IDS_RECEIVING));
        return false;
    }
    return true;
}

bool readfile::OpenConnection(CTimedSocket& s, const std::string& host, uint16_t port, bool dataFlag) {
    const auto live = owner_->LiveSettings();
    const DownloadSettings& st = *live;
    const bool ftp = owner_->url.protocol == ProtocolFtp;
    if (!st.PROXY) {
        if (stop_ || !s.Connect(host, port)) {
            if (isProbe && !stop_) PostStatus(LoadString(IDS_CANT_CONNECT_SERVER));
            return false;
        }
        return true;
    }
    std::string proxyHost;
    uint16_t proxyPort = 0;
    if (!ftp || st.FTPNO == 0) {
        proxyHost = st.HTTPADDRESS;
        proxyPort = static_cast<uint16_t>(st.HTTPPORT);
    } else if (dataFlag) {
        proxyHost = host;
        proxyPort = port;
    } else {
        proxyHost = st.FTPADDRESS;
        proxyPort = static_cast<uint16_t>(st.FTPPORT);
    }
    if (stop_ || !s.Connect(proxyHost, proxyPort)) {
        if (isProbe && !stop_) PostStatus(LoadString(IDS_CANT_CONNECT_PROXY));
        return false;
    }
    if (!ftp && ViaGetProxy(*owner_, st)) return true;
    if (ftp && st.FTPNO == 1) return true;
    if (!SendText(s, BuildConnectRequest(host, port, st.HTTPAUTH != 0, st.HTTPUSER, st.HTTPPASS))) return false;
    std::string line;
    if (!RecvLine(s, line)) return false;
    long code = 0;
    bool parsed = ParseStatusLine(line, code);
    if (!parsed || code != 200) {
        if (isProbe) PostStatus(LoadString(IDS_ERROR_PREFIX) + TrimLineEnd(line));
        while (RecvLine(s, line) && !IsBlankLine(line)) {
        }
        return false;
    }
    while (true) {
        if (!RecvLine(s, line)) return false;
        if (IsBlankLine(line)) return true;
    }
}

bool readfile::StartTlsIfNeeded(CTimedSocket& s) {
    if (!IsHttps(*owner_)) return true;
    const bool verify = !(owner_->settings().INSECURETLS || owner_->insecureTls);
    std::string reason;
    if (s.StartTls(owner_->url.host, verify, &reason)) return true;
    if (isProbe && !stop_) {
        const bool certificate = reason != LoadString(kIdsTlsHandshakeFailed) && reason != LoadString(kIdsTlsTimedOut);
        if (certificate) {
            PostStatus(LoadString(IDS_CERT_FAILED) + reason);
            // A certificate that fails will fail again: no retry.
            owner_->noRetry = true;
        } else {
            PostStatus(LoadString(IDS_ERROR_PREFIX) + " " + reason);
        }
    }
    return false;
}

std::string readfile::BuildRequest(bool withRange, uint64_t rangeFirst, uint64_t rangeLast) const {
    const file& job = *owner_;
    const auto live = job.LiveSettings();
    const DownloadSettings& st = *live;
    HttpRequestParams p;
    p.method = "GET";
    p.host = job.url.host;
    p.port = job.url.port;
    p.https = IsHttps(job);
    p.path = job.url.path;
    p.agent = job.AGENT;
    p.proxyGetMode = ViaGetProxy(job, st);
    p.proxyAuth = st.HTTPAUTH != 0;
    p.proxyUser = st.HTTPUSER;
    p.proxyPass = st.HTTPPASS;
    p.useAuth = job.HTTPUSEAUTH != 0;
    p.user = job.USER;
    p.pass = job.PASS;
    if (withRange && job.ISCONTINUE && job.MapLength() > 1) {
        p.hasRange = true;
        p.rangeFirst = rangeFirst;
        p.rangeLast = rangeLast;
    }
    // Pieces keep their connection for the next one; the probe, which reads only the head, ends it.
    if (job.settings().ADAPTIVE) p.persistence = withRange ? HttpRequestParams::Persistence::KeepAlive : HttpRequestParams::Persistence::Close;
    return BuildHttpRequest(p);
}

int readfile::HttpGetPiece() {
    file& job = *owner_;
    CTimedSocket& s = httpSock;
    auto fail = [&] {
        s.CloseAtOnce();
        keepAlive_ = false;
        return -1;
    };
    auto failWith = [&](const std::string& text) {
        SetError(text);
        return fail();
    };
    // The connection of the last piece carries this one when its server kept it open.
    bool reused = keepAlive_ && s.IsOpen();
    keepAlive_ = false;
    auto connect = [&] {
        if (!s.Create()) {
            SetError(LoadString(IDS_CANT_CREATE_SOCK));
            return false;
        }
        if (!OpenConnection(s, job.url.host, job.url.port, false) || !StartTlsIfNeeded(s)) {
            failWith(LoadString(IDS_CANT_CONNECT_SERVER));
            return false;
        }
        return true;
    };
    if (!reused && !connect()) return -1;
    const bool withRange = job.ISCONTINUE && job.MapLength() > 1;
    // The bytes this piece asked for, both inclusive.
    uint64_t wantFirst = 0, wantLast = 0;
    {
        // One reading of the bounds: a split may lower `last` at any moment.
        const auto [first, lastBlock] = job.PieceBounds(*this);
        PieceByteRange(first, lastBlock, job.MapLength(), static_cast<uint64_t>(job.LENGTH), wantFirst, wantLast);
    }
    const std::string request = BuildRequest(true, wantFirst, wantLast);
    std::string line;
    bool sent = SendText(s, request) && RecvLine(s, line);
    if (!sent && reused && !stop_) {
        // A kept connection the server closed meanwhile: once more on a new one.
        s.CloseAtOnce();
        if (!connect()) return -1;
        sent = SendText(s, request) && RecvLine(s, line);
    }
    if (!sent) return failWith(LoadString(IDS_RECEIVING));
    const std::string statusLine = TrimLineEnd(line);
    // HTTP/1.1 keeps a connection unless it says otherwise; HTTP/1.0 only when it says so.
    bool serverKeeps = statusLine.rfind("HTTP/1.1", 0) == 0;
    long code = 0;
    if (!ParseStatusLine(line, code)) return failWith(LoadString(IDS_ERROR_PREFIX) + statusLine);
    lastStatus = static_cast<int>(code);
    PieceHead head;
    while (true) {
        if (!RecvLine(s, line)) return failWith(LoadString(IDS_RECEIVING));
        if (IsBlankLine(line)) break;
        std::string name, value;
        if (!SplitHeaderField(line, name, value)) continue;
        if (NameIs(name, "Content-Length")) {
            head.hasLength = ParseContentLength(value, head.length);
            head.badLength = !head.hasLength;
        } else if (NameIs(name, "Transfer-Encoding") && strcasecmp(value.c_str(), "identity") != 0) {
            head.encoded = true;
        } else if (NameIs(name, "Content-Range")) {
            head.hasRange = true;
            head.rangeValue = value;
        } else if (NameIs(name, "Retry-After")) {
            head.retryAfter = value;
        } else if (NameIs(name, "Connection")) {
            if (strcasecmp(value.c_str(), "close") == 0) serverKeeps = false;
            if (strcasecmp(value.c_str(), "keep-alive") == 0) serverKeeps = true;
        }
    }
    // Every header that bounds what is written is checked before a byte is: the body must be
    // exactly the bytes of this piece of this file.
    if (head.encoded || head.badLength) return failWith(LoadString(IDS_ERROR_PREFIX) + statusLine);
    if (code == 206 && withRange) {
        const std::optional<ContentRange> range = ParseContentRange(head.rangeValue);
        if (range && range->total != job.LENGTH) {
            job.FailJob(LoadString(IDS_FILE_CHANGED), false);
            return fail();
        }
        if (!range || range->first != static_cast<int64_t>(wantFirst) || range->last != static_cast<int64_t>(wantLast) ||
            (head.hasLength && head.length != range->last - range->first + 1))
            return failWith(FormatString(LoadString(IDS_WRONG_RANGE), {head.hasRange ? head.rangeValue : statusLine}));
    } else if (code == 200 && current.load() == 0) {
        // The whole file, or nothing: an error page answered with 200 is not the file's start.
        if (!head.hasLength || head.length != job.LENGTH)
            return failWith(FormatString(LoadString(IDS_WRONG_RANGE), {statusLine}));
    } else if (code == 200 || code == 206) {
        return failWith(LoadString(IDS_RANGE_IGNORED));
    } else {
        refused_ = IsDefiniteRefusal(code);
        if (IsBusyAnswer(code)) pauseMs_ = ParseRetryAfter(head.retryAfter, std::time(nullptr)).value_or(-1);
        return failWith(LoadString(IDS_ERROR_PREFIX) + statusLine);
    }
    owner_->Post(msg::ConnUp{});
    StartPieceClock();
    bodyRead_ = 0;
    int result = ReceiveBlocks(s);
    StopPieceClock();
    // Kept only when the whole body was read: a piece cut short by a split leaves bytes behind.
    keepAlive_ = result == 0 && job.settings().ADAPTIVE && serverKeeps && !ViaGetProxy(job, *job.LiveSettings()) && !overtaken_ &&
                 head.hasLength &&
                 bodyRead_ == static_cast<uint64_t>(head.length);
    if (!keepAlive_) s.CloseAtOnce();
    owner_->Post(msg::ConnDown{});
    return result;
}

int readfile::HttpProbe() {
    file& job = *owner_;
    CTimedSocket& s = httpSock;
    if (!s.Create()) {
        PostStatus(LoadString(IDS_CANT_CREATE_SOCK));
        return -1;
    }
    auto fail = [&] {
        s.Close();
        return -1;
    };
    if (!OpenConnection(s, job.url.host, job.url.port, false) || !StartTlsIfNeeded(s)) return fail();
    PostStatus(LoadString(IDS_SEND_REQUEST));
    if (!SendText(s, BuildRequest(false))) return fail();
    std::string line;
    if (!RecvLine(s, line)) return fail();
    long code = 0;
    if (!ParseStatusLine(line, code)) {
        PostStatus(LoadString(IDS_ERROR_PREFIX) + TrimLineEnd(line));
        return fail();
    }
    lastStatus = static_cast<int>(code);
    if (code != 200 && code / 100 != 3) {
        PostStatus(LoadString(IDS_ERROR_PREFIX) + TrimLineEnd(line));
        // A refusal asking again cannot change ends the job; a busy server says when to come back.
        if (IsDefiniteRefusal(code)) job.noRetry = true;
        if (IsBusyAnswer(code)) {
            std::string header;
            for (int i = 0; i < 200 && s.ReadLine(header, kMaxLine) > 0 && !IsBlankLine(header); ++i) {
                std::string name, value;
                if (SplitHeaderField(header, name, value) && NameIs(name, "Retry-After"))
                    job.retryAfterMs = ParseRetryAfter(value, std::time(nullptr)).value_or(-1);
            }
        }
        return fail();
    }
    int64_t size = 0;
    bool announcedEmpty = false;  // "Content-Length: 0": the file is empty, nothing to wait for
    job.ISCONTINUE = 0;
    probeFileTime.clear();
    probeEtag.clear();
    std::string disposition;
    while (true) {
        if (!RecvLine(s, line)) return fail();
        if (IsBlankLine(line)) break;
        std::string name, value;
        if (!SplitHeaderField(line, name, value)) continue;
        if (NameIs(name, "Content-Length")) {
            // A negative or unreadable length is no length: the body then runs to the end.
            int64_t n = 0;
            if (size != -1) {
                const bool parsed = ParseContentLength(value, n);
                size = parsed ? n : 0;
                announcedEmpty = parsed && n == 0;
            }
        } else if (NameIs(name, "Transfer-Encoding") && EndsInChunked(value)) {
            size = -1;
        } else if (NameIs(name, "Last-Modified")) {
            probeFileTime = line;
        } else if (NameIs(name, "ETag")) {
            probeEtag = value;
        } else if (NameIs(name, "Content-Disposition")) {
            disposition = value;
        } else if (NameIs(name, "Accept-Ranges") && strcasecmp(value.c_str(), "bytes") == 0) {
            job.ISCONTINUE = 1;
        } else if (NameIs(name, "Location") && code / 100 == 3) {
            s.Close();
            OfferRedirect(value);
            return -1;
        }
    }
    if (!disposition.empty()) AdoptServerFileName(job, disposition);
    if (size == -1) return HttpGetStream(true);
    if (size == 0) return HttpGetStream(false, announcedEmpty);
    if (!job.ISCONTINUE) {
        job.THREADSIZE = 0;
        job.MAXNUM = 1;
    }
    probeSize = size;
    PostStatus(std::to_string(size), 3);
    s.CloseAtOnce();
    return 0;
}

void readfile::OfferRedirect(const std::string& location) {
    file& job = *owner_;
    const std::string newUrl = RedirectTarget(job.REALURLNAME.empty() ? job.URLNAME : job.REALURLNAME, location);
    job.retriesLeft = 0;
    JobOwner* view = job.owner();
    // A job made from a redirect names the job it came from in its comment: a chain of those
    // that long goes round in circles or nowhere, and is not offered once more.
    constexpr int kMaxRedirects = 10;
    int hops = 0;
    std::string from = job.COMMENT;
    ProfileStore& store = view->store();
    // The store's copy of the list: the view's own belongs to the view's thread.
    const std::vector<std::string> jobs = SplitLineList(store.GetProfileString(kMainSection, "ALLFILE", ""));
    auto known = [&](const std::string& name) {
        for (const auto& j : jobs)
            if (j.size() == name.size() && strcasecmp(j.c_str(), name.c_str()) == 0) return true;
        return false;
    };
    while (hops < kMaxRedirects && !from.empty() && known(from)) {
        ++hops;
        from = store.GetProfileString(from, "COMMENT", "");
    }
    if (hops >= kMaxRedirects) {
        PostStatus(LoadString(IDS_TOO_MANY_REDIRECTS));
        job.noRetry = true;
        return;
    }
    PostStatus(LoadString(IDS_URL_MOVED) + newUrl);
    std::string question = FormatString(LoadString(IDS_URL_MOVED_QUESTION), {job.URLNAME, newUrl});
    if (view->prompt().AskYesNo(question, LoadString(IDS_MESSAGE))) {
        view->SetPendingUrl(newUrl, job.URLNAME);
        view->PostToView(msg::Command{32771});  // the New job command
    }
}

int readfile::HttpGetStream(bool chunked, bool empty) {
    file& job = *owner_;
    CTimedSocket& s = httpSock;
    if (!job.OpenLocalFile(true)) {
        PostStatus(job.FileErrorText(errno));
        s.Close();
        return -1;
    }
    job.FILETIME = probeFileTime;
    job.ETAG = probeEtag;
    PostStatus(job.StatusText(IDS_DOWNLOADING));
    PostStatus(LoadString(IDS_NO), 2);
    PostStatus(LoadString(IDS_UNKNOWN), 3);
    job.state = JobDownloading;
    job.SetLength(-1);
    ProfileStore& store = job.owner()->store();
    store.WriteProfileInt64(job.URLNAME, "LENGTH", -1);
    store.WriteProfileInt(job.URLNAME, "ISCONTINUE", job.ISCONTINUE);
    if (!EnsureBuffer()) {
        PostStatus(LoadString(IDS_MEMORY_ERROR));
        job.CloseLocalFile();
        s.Close();
        job.SetLength(-1);
        return -1;
    }
    int64_t have = 0;
    bool ok = false;
    bool writeFailed = false;
    auto append = [&](const char* data, size_t n) {
        if (!job.rateLimit.Take(n, stop_)) return false;
        if (!job.WriteAt(data, n, have)) {
            PostStatus(job.FileErrorText(errno));
            writeFailed = true;
            return false;
        }
        have += static_cast<int64_t>(n);
        job.downloaded = have;
        return true;
    };
    int64_t lastPosted = -1;
    auto postCount = [&] {
        // The row shows the count; one text per buffer is enough.
        if (have != lastPosted) {
            PostStatus(std::to_string(have), 4);
            lastPosted = have;
        }
    };
    owner_->Post(msg::ConnUp{});
    if (empty) {
        ok = true;
    } else if (chunked) {
        std::string line;
        while (true) {
            if (!RecvLine(s, line)) break;
            uint64_t n = 0;
            if (!ParseChunkSize(line, n)) break;
            if (n == 0) {
                ok = true;
                break;
            }
            bool chunkOk = true;
            while (n > 0) {
                size_t part = static_cast<size_t>(std::min<uint64_t>(n, buffer_.size()));
                if (stop_ || s.ReadExactly(buffer_.data(), part) != static_cast<int64_t>(part) || !append(buffer_.data(), part)) {
                    chunkOk = false;
                    break;
                }
                n -= part;
            }
            postCount();
            // The chunk's data ends with its own line end and nothing else.
            if (!chunkOk || !RecvLine(s, line) || !IsBlankLine(line) || line.size() > 2) break;
        }
    } else {
        while (true) {
            if (stop_) break;
            int64_t got = s.ReadAvailable(buffer_.data(), buffer_.size());
            if (stop_) break;
            if (got <= 0) {
                // Only the peer's orderly close ends such a body; a reset or a time-out cuts it.
                ok = got == 0;
                break;
            }
            if (!append(buffer_.data(), static_cast<size_t>(got))) break;
            postCount();
        }
    }
    owner_->Post(msg::ConnDown{});
    if (!ok && !writeFailed && !stop_) PostStatus(LoadString(IDS_RECEIVING));
    // A cut stream is no file of that length: the length stays unknown until a whole one arrives.
    job.SetLength(ok ? have : -1);
    if (ok) {
        store.WriteProfileInt64(job.URLNAME, "LENGTH", have);
        store.WriteProfileString(job.URLNAME, "FILETIME", job.FILETIME);
        store.WriteProfileString(job.URLNAME, "ETAG", job.ETAG);
    }
    job.SyncAndCloseLocalFile();
    s.Close();
    return ok ? ProbeCompleted : -1;
}

}  // namespace qb
