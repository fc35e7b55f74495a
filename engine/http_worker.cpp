// The HTTP side of the connection worker: connection set-up through the proxies (shared with
// FTP), the probe, a piece, and the stream download of a file of unannounced length.
#include <strings.h>
#include <unistd.h>

#include <cstdio>

#include "engine/http_protocol.h"
#include "engine/job.h"
#include "engine/job_owner.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "engine/readfile.h"
#include "engine/tls_stream.h"
#include "resources/string_table.h"

namespace qb {

namespace {
// Longest status or header line accepted; longer ones fail the read instead of being cut.
constexpr size_t kMaxLine = 16 * 1024;

bool IsHttps(const file& job) { return job.url.protocol == ProtocolHttps; }

std::string TrimLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// The empty line that ends a header: its first or second character is the line feed.
bool IsBlankLine(const std::string& line) { return (!line.empty() && line[0] == '\n') || (line.size() > 1 && line[1] == '\n'); }

// "Content-Range: bytes 1024-2047/4096" -> 1024.
bool ParseContentRangeStart(const std::string& line, int64_t& first) {
    size_t p = line.find("bytes");
    if (p == std::string::npos) return false;
    return ParseDecimal(line.substr(p + 5), first);
}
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
    const DownloadSettings& st = owner_->settings();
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
    // Get mode names the full URL in the request; it cannot carry TLS, so https always tunnels.
    if (!ftp && st.HTTPNO == 1 && !IsHttps(*owner_)) return true;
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

std::string readfile::BuildRequest(bool withRange) const {
    const file& job = *owner_;
    const DownloadSettings& st = job.settings();
    HttpRequestParams p;
    p.method = "GET";
    p.host = job.url.host;
    p.port = job.url.port;
    p.path = job.url.path;
    p.agent = job.AGENT;
    p.proxyGetMode = st.PROXY && st.HTTPNO == 1 && !IsHttps(job);
    p.proxyAuth = st.HTTPAUTH != 0;
    p.proxyUser = st.HTTPUSER;
    p.proxyPass = st.HTTPPASS;
    p.useAuth = job.HTTPUSEAUTH != 0;
    p.user = job.USER;
    p.pass = job.PASS;
    if (withRange && job.ISCONTINUE && job.MapLength() > 1) {
        uint64_t first = current.load(), lastBlock = last.load();
        p.hasRange = true;
        p.rangeFirst = static_cast<int64_t>(first) * kBlockSize;
        p.rangeLast = lastBlock == job.MapLength() - 1 ? job.LENGTH - 1 : static_cast<int64_t>(lastBlock) * kBlockSize + 1023;
    }
    return BuildHttpRequest(p);
}

int readfile::HttpGetPiece() {
    CTimedSocket& s = httpSock;
    if (!s.Create()) return -1;
    auto fail = [&] {
        s.CloseAtOnce();
        return -1;
    };
    if (!OpenConnection(s, owner_->url.host, owner_->url.port, false) || !StartTlsIfNeeded(s)) return fail();
    const bool withRange = owner_->ISCONTINUE && owner_->MapLength() > 1;
    if (!SendText(s, BuildRequest(true))) return fail();
    std::string line;
    if (!RecvLine(s, line)) return fail();
    long code = 0;
    if (!ParseStatusLine(line, code)) return fail();
    lastStatus = static_cast<int>(code);
    // The body must begin at the first byte of the piece.
    if (!((code == 206 && withRange) || (code == 200 && current.load() == 0))) return fail();
    const int64_t wantFirst = static_cast<int64_t>(current.load()) * kBlockSize;
    while (true) {
        if (!RecvLine(s, line)) return fail();
        if (IsBlankLine(line)) break;
        std::string name, value;
        if (code == 206 && ParseHeaderLine(line, name, value) && strcasecmp(name.c_str(), "Content-Range:") == 0) {
            int64_t first = -1;
            if (ParseContentRangeStart(line, first) && first != wantFirst) return fail();
        }
    }
    owner_->Post(Message{WM_CONNUP});
    int result = ReceiveBlocks(s);
    s.CloseAtOnce();
    owner_->Post(Message{WM_CONNDOWN});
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
        return fail();
    }
    int64_t size = 0;
    job.ISCONTINUE = 0;
    while (true) {
        if (!RecvLine(s, line)) return fail();
        if (IsBlankLine(line)) break;
        std::string name, value;
        if (!ParseHeaderLine(line, name, value)) continue;
        if (strcasecmp(name.c_str(), "Content-length:") == 0) {
            int64_t n = 0;
            if (ParseDecimal(value, n)) size = n;
        } else if (strcasecmp(name.c_str(), "Transfer-Encoding:") == 0 && strcasecmp(value.c_str(), "chunked") == 0) {
            size = -1;
        } else if (strcasecmp(name.c_str(), "Last-Modified:") == 0) {
            job.FILETIME = line;
        } else if (strcasecmp(name.c_str(), "Accept-Ranges:") == 0 && strcasecmp(value.c_str(), "bytes") == 0) {
            job.ISCONTINUE = 1;
        } else if (strcasecmp(name.c_str(), "Location:") == 0 && code / 100 == 3) {
            s.Close();
            OfferRedirect(value);
            return -1;
        }
    }
    if (size == -1) return HttpGetStream(true);
    if (size == 0) return HttpGetStream(false);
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
    PostStatus(LoadString(IDS_URL_MOVED) + newUrl);
    job.retriesLeft = 0;
    JobOwner* view = job.owner();
    std::string question = FormatString(LoadString(IDS_URL_MOVED_QUESTION), {job.URLNAME, newUrl});
    if (view->prompt().AskYesNo(question, LoadString(IDS_MESSAGE))) {
        view->SetPendingUrl(newUrl, job.URLNAME);
        Message m;
        m.id = WM_COMMAND;
        m.lParam = 32771;  // the New job command
        view->PostToView(std::move(m));
    }
}

int readfile::HttpGetStream(bool chunked) {
    file& job = *owner_;
    CTimedSocket& s = httpSock;
    if (!job.OpenLocalFile(true)) {
        PostStatus(LoadString(IDS_CANT_SAVE_FILE));
        s.Close();
        return -1;
    }
    PostStatus(job.StatusText(IDS_DOWNLOADING));
    PostStatus(LoadString(IDS_NO), 2);
    PostStatus(LoadString(IDS_UNKNOWN), 3);
    job.state = JobDownloading;
    job.LENGTH = -1;
    ProfileStore& store = job.owner()->store();
    store.WriteProfileInt64(job.URLNAME, "LENGTH", -1);
    store.WriteProfileInt(job.URLNAME, "ISCONTINUE", job.ISCONTINUE);
    if (!EnsureBuffer()) return -1;
    int64_t have = 0;
    bool ok = false;
    auto append = [&](const char* data, size_t n) {
        if (!job.WriteAt(data, n, have)) return false;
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
    owner_->Post(Message{WM_CONNUP});
    if (chunked) {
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
            if (!chunkOk || !RecvLine(s, line)) break;
        }
    } else {
        while (true) {
            if (stop_) break;
            int64_t got = s.ReadAvailable(buffer_.data(), buffer_.size());
            if (stop_) break;
            if (got <= 0) {
                // The end of the body is the end of the connection (or of the data).
                ok = !s.Aborted();
                break;
            }
            if (!append(buffer_.data(), static_cast<size_t>(got))) break;
            postCount();
        }
    }
    owner_->Post(Message{WM_CONNDOWN});
    job.LENGTH = have;
    if (ok) {
        store.WriteProfileInt64(job.URLNAME, "LENGTH", have);
        store.WriteProfileString(job.URLNAME, "FILETIME", job.FILETIME);
    }
    {
        std::lock_guard<std::mutex> lock(job.fileLock);
        ::fdatasync(job.localFd());
        job.CloseLocalFile();
    }
    s.Close();
    return ok ? ProbeCompleted : -1;
}

}  // namespace qb
