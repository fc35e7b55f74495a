// The HTTP side of a worker: the probe, a piece, and the stream download of a file of
// unannounced length.
#include "engine/internal/http_session.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/command_ids.h"
#include "engine/internal/connection_pool.h"
#include "engine/internal/metalink_http.h"
#include "engine/checksum.h"
#include "engine/internal/file_version.h"
#include "engine/internal/http_head.h"
#include "engine/internal/http_head_text.h"
#include "engine/internal/http_protocol.h"
#include "engine/internal/job.h"
#include "engine/job_owner.h"
#include "engine/job_redirect.h"
#include "engine/job_request.h"
#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "engine/internal/retry_after.h"
#include "engine/internal/server_file_name.h"
#include "engine/internal/tls_stream.h"
#include "engine/internal/transfer_coding.h"
#include "resources/string_table.h"

namespace qb {

bool HttpSession::StartTlsIfNeeded(ErrorKind& kind) {
    file& job = this->job();
    if (!Https()) return true;
    const bool verify = !(job.settings().INSECURETLS || job.insecureTls);
    TlsFailure failure = TlsFailure::HandshakeFailed;
    if (sock_.StartTls(Url().host, verify, &failure)) return true;
    // A certificate that fails will fail again: its kind is not retried.
    kind = TlsFailureKind(failure);
    if (link_.IsProbe() && !Stopped()) {
        const std::string reason = LoadString(TlsFailureTextId(failure));
        ProbeFailed(kind, IsCertificateFailure(failure) ? LoadString(IDS_CERT_FAILED) + reason : WithDetail(LoadString(IDS_ERROR_PREFIX), reason));
    }
    return false;
}

std::string HttpSession::BuildRequest(bool withRange, uint64_t rangeFirst, uint64_t rangeLast, bool fromStart) const {
    const file& job = this->job();
    const auto live = job.LiveSettings();
    const DownloadSettings& st = *live;
    HttpRequestParams p;
    p.method = "GET";
    p.host = Url().host;
    p.port = Url().port;
    p.https = Https();
    p.path = Url().path;
    p.agent = job.USERAGENT.empty() ? job.AGENT : job.USERAGENT;
    p.referer = job.REFERER;
    // The job's session and login are its own server's: a mirror, another host, is sent neither.
    const bool mirror = link_.OnMirror();
    if (!mirror) p.cookie = job.COOKIE;
    p.extraHeaders = HeaderLines(job.HEADERS);
    p.proxyGetMode = ViaGetProxy(Url(), st);
    p.proxyAuth = st.HTTPAUTH != 0;
    p.proxyUser = st.HTTPUSER;
    p.proxyPass = st.HTTPPASS;
    p.useAuth = !mirror && job.SendsHttpAuth();
    p.user = job.LoginUser();
    p.pass = job.LoginPass();
    if (withRange && job.ISCONTINUE && job.MapLength() > 1) {
        p.hasRange = true;
        p.rangeFirst = rangeFirst;
        p.rangeLast = rangeLast;
        // A server whose file is no longer the version the download began with answers with the
        // whole new file instead of a range of it, and the piece sees that before writing.
        // A mirror's validators are its own server's: its answers are held to the job's length.
        if (!mirror) p.ifRange = IfRangeValidator(job.ETAG, job.FILETIME);
    }
    // The probe asks for the file's digest, which the finished file is then checked against
    // (the classic requests keep their texts).
    if (!withRange && job.settings().ADAPTIVE) {
        p.extraHeaders.push_back(kWantDigest);
        p.extraHeaders.push_back(kWantReprDigest);
    }
    if (fromStart) {
        p.hasRange = true;
        p.rangeFirst = 0;
        p.rangeToEnd = true;
    }
    // Pieces keep their connection for the next one, and so does the probe that asks from the
    // first byte, whose answer may be the first piece. The probe without a range reads only the
    // head, or a body without a length, which the close ends: it ends its connection.
    if (job.settings().ADAPTIVE)
        p.persistence = withRange || fromStart ? HttpRequestParams::Persistence::KeepAlive : HttpRequestParams::Persistence::Close;
    return BuildHttpRequest(p);
}

namespace {
// What a piece reads in place of its connection when the body is transfer-coded: the body as
// the server meant it, undone a few KiB at a time so that one read never grows without bound.
class DecodedBody final : public BodySource {
public:
    // `length`: the bytes the body undoes to at most (the range's).
    DecodedBody(CTimedSocket& s, const std::vector<std::string>& codings, int64_t length) : s_(s), decoder_(codings) {
        decoder_.SetLength(length);
    }

    int64_t ReadAvailable(void* dest, size_t max) override {
        while (pos_ == out_.size()) {
            out_.clear();
            pos_ = 0;
            if (ended_) return 0;
            if (failed_) return -1;
            char in[kSlice];
            const int64_t got = s_.ReadAvailable(in, sizeof in);
            if (got < 0) return -1;
            size_t used = 0;
            const TransferDecoder::Result r = got == 0 ? decoder_.Close() : decoder_.Feed(std::string_view(in, static_cast<size_t>(got)), out_, used);
            if (r == TransferDecoder::Result::End) ended_ = true;
            if (r == TransferDecoder::Result::Error) failed_ = true;
            if (got == 0 && !ended_) failed_ = true;
            // What the slice that passed the bound undid is not handed out.
            if (decoder_.TooLarge()) return -1;
        }
        const size_t n = std::min(max, out_.size() - pos_);
        std::memcpy(dest, out_.data() + pos_, n);
        pos_ += n;
        return static_cast<int64_t>(n);
    }
    bool DataPending() const override { return pos_ < out_.size() || s_.DataPending(); }
    bool DataWaiting() override { return pos_ < out_.size() || s_.DataWaiting(); }
    // The coding itself was broken (not merely cut short by the connection).
    bool Broken() const { return decoder_.Failed(); }
    bool TooLarge() const { return decoder_.TooLarge(); }

private:
    static constexpr size_t kSlice = 4096;
    CTimedSocket& s_;
    TransferDecoder decoder_;
    std::string out_;
    size_t pos_ = 0;
    bool ended_ = false, failed_ = false;
};
}  // namespace

namespace {
// A redirect-class answer with no place to go, or a 304 (no request here is conditional): never
// the file, and asking again brings the same.
bool GoesNowhere(const HttpResponseHead& head) {
    return head.status() / 100 == 3 && (head.status() == 304 || head.location().value_or("").empty());
}
}  // namespace

std::string HttpSession::HeadError(const HttpResponseHead& head, bool bodyWanted) const {
    const std::string failed = HeadFailureText(head);
    if (!failed.empty()) return failed;
    // Never asked for: nothing here speaks another protocol.
    if (head.status() == 101) return WithDetail(LoadString(IDS_ERROR_PREFIX), head.statusLine());
    if (bodyWanted) {
        const std::string unknown = TransferDecoder::Unknown(head.codings());
        if (!unknown.empty()) return FormatString(LoadString(IDS_UNKNOWN_CODING), {unknown});
        // Under a transfer coding no length applies (RFC 9112 6.3), so none can disagree or be
        // malformed; without one, a length that does not read leaves the body's end unknowable.
        if (!head.encoded() && head.lengthKind() == HttpResponseHead::Length::Conflict) return LoadString(IDS_LENGTHS_DISAGREE);
        if (!head.encoded() && head.lengthKind() == HttpResponseHead::Length::Bad) return BadLengthText(head);
    }
    return "";
}

int HttpSession::GetPiece() {
    // A server that caps its answers to ranges sends a piece in several: each answer's blocks are
    // kept and the rest is asked for, over the same connection while the server keeps it. Every
    // round brings at least a block, so the rounds end.
    int result;
    while ((result = AskPiece()) == kCapped) {
        if (Stopped()) return -1;
        // A split may have taken the rest meanwhile.
        const auto [current, last] = link_.PieceBounds();
        if (current > last) return 0;
    }
    return result;
}

int HttpSession::AskPiece() {
    file& job = this->job();
    CTimedSocket& s = sock_;
    auto fail = [&] {
        s.CloseAtOnce();
        keepAlive_ = false;
        return -1;
    };
    auto failWith = [&](ErrorKind kind, const std::string& text) {
        link_.SetError({kind, text});
        return fail();
    };
    // The probe's answer, taken over with its connection, is this piece's.
    std::optional<HttpResponseHead> kept = std::move(answer_);
    answer_.reset();
    const bool adopted = kept && s.IsOpen();
    // The connection of the last piece carries this one when its server kept it open.
    bool reused = adopted || (keepAlive_ && s.IsOpen());
    keepAlive_ = false;
    auto connect = [&] {
        if (!s.Create()) {
            link_.SetError({ErrorKind::Network, LoadString(IDS_CANT_CREATE_SOCK)});
            return false;
        }
        if (!OpenConnection(s, Url().host, Url().port, false)) {
            failWith(ConnectFailureKind(s.LastConnectFailure()), LoadString(IDS_CANT_CONNECT_SERVER));
            return false;
        }
        ErrorKind tls = ErrorKind::Tls;
        if (!StartTlsIfNeeded(tls)) {
            failWith(tls, LoadString(IDS_CANT_CONNECT_SERVER));
            return false;
        }
        return true;
    };
    // Else one that this or an earlier job left to the same place, which the retry below
    // replaces when the server has closed it meanwhile.
    if (!reused) reused = ConnectionPool::Shared().Take(Place(), s);
    if (!reused && !connect()) return -1;
    const bool withRange = job.ISCONTINUE && job.MapLength() > 1;
    // The bytes this piece asked for, both inclusive.
    uint64_t wantFirst = 0, wantLast = 0;
    {
        const auto [first, lastBlock] = link_.PieceBounds();
        PieceByteRange(first, lastBlock, job.MapLength(), static_cast<uint64_t>(job.LENGTH), wantFirst, wantLast);
    }
    const uint64_t startBlock = link_.CurrentBlock();
    const std::string request = BuildRequest(true, wantFirst, wantLast);
    std::string line;
    int64_t firstLine = -1;
    auto ask = [&] {
        firstLine = -1;
        if (!SendText(s, request)) return false;
        s.AckPromptly();
        firstLine = Stopped() ? -1 : s.ReadLine(line, HttpResponseHead::kMaxLine);
        return firstLine >= 0;
    };
    HttpResponseHead head;
    if (adopted) {
        head = std::move(*kept);
    } else {
        bool sent = ask();
        if (!sent && reused && !Stopped() && firstLine != CTimedSocket::kLineTooLong) {
            // A kept connection the server closed meanwhile: once more on a new one.
            s.CloseAtOnce();
            if (!connect()) return -1;
            sent = ask();
        }
        if (firstLine == CTimedSocket::kLineTooLong) head.LineTooLong();
        else if (!sent) return failWith(ErrorKind::Network, LoadString(IDS_RECEIVING));
        if (!head.Failed() && head.FeedLine(line) && !ReadHead(s, head) && head.failure() == HttpResponseHead::Failure::None)
            return failWith(ErrorKind::Network, LoadString(IDS_RECEIVING));
    }
    if (head.failure() == HttpResponseHead::Failure::NoStatus)
        return failWith(ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), head.statusLine()));
    const std::string& statusLine = head.statusLine();
    const long code = head.status();
    const std::string headError = HeadError(head, code == 200 || code == 206);
    if (!headError.empty()) {
        // The same answer would come again: the job ends with it.
        job.FailJob({ErrorKind::Protocol, headError});
        return fail();
    }
    if (code == 200 || code == 206) {
        // Not a byte of another version goes into the file: an answer whose validators or total
        // are not those the download began with (a 200 to If-Range among them) stops the pieces,
        // and the job starts over on the new version once, or ends. The probe's own answer is
        // the version's by definition.
        const std::optional<ContentRange> range = code == 206 && withRange ? head.range() : std::nullopt;
        const FileVersion seen{head.etag(), head.lastModifiedLine(), range ? range->total : -1};
        // A mirror serves this file or is not used: a range of the job's length, and the same
        // strong ETag when both servers give one. Its dates are its own server's.
        if (link_.OnMirror()) {
            auto strong = [](const std::string& e) { return !e.empty() && e.rfind("W/", 0) != 0; };
            std::string why;
            const int64_t total = seen.length;
            if (!range) why = FormatString(LoadString(IDS_MIRROR_NO_RANGE), {statusLine});
            else if (total != job.LENGTH) why = FormatString(LoadString(IDS_MIRROR_OTHER_LENGTH), {std::to_string(total)});
            else if (strong(job.ETAG) && strong(head.etag()) && job.ETAG != head.etag()) why = LoadString(IDS_MIRROR_OTHER_ETAG);
            if (!why.empty()) {
                link_.DropSource(why);
                return failWith(ErrorKind::ServerError, why);
            }
        } else if (!adopted && IsAnotherVersion({job.ETAG, job.FILETIME, job.LENGTH}, seen)) {
            job.AnotherVersionSeen();
            return fail();
        }
    }
    const bool coded = head.encoded();
    // Under a transfer coding the length frames nothing (RFC 9112 6.3): the coded body ends by
    // its own framing or the close, and once undone it is the range asked for.
    const bool hasLength = !coded && head.lengthKind() == HttpResponseHead::Length::Valid;
    // Every header that bounds what is written is checked before a byte is: the body must be
    // exactly the bytes of this piece of this file.
    // The body's bytes when the server sent less than the piece: they are all it brings.
    uint64_t bodyBytes = SessionLink::kWholePiece;
    if (code == 206 && (withRange || adopted)) {
        const std::optional<ContentRange> range = head.range();
        // The probe's answer runs on to the file's end; the piece reads its own part of it. A
        // server that caps its answers ends one before the piece: what it brings is kept.
        const bool capped = range && range->last >= range->first && range->last < static_cast<int64_t>(wantLast);
        const bool lastFits = capped || (adopted ? range && range->last >= static_cast<int64_t>(wantLast) : range && range->last == static_cast<int64_t>(wantLast));
        if (!range || range->first != static_cast<int64_t>(wantFirst) || !lastFits ||
            (hasLength && head.length() != range->last - range->first + 1))
            return failWith(ErrorKind::ServerError, FormatString(LoadString(IDS_WRONG_RANGE), {head.contentRange().value_or(statusLine)}));
        if (capped) bodyBytes = static_cast<uint64_t>(range->last - range->first + 1);
    } else if (code == 200) {
        // The whole file, or nothing: an error page answered with 200 is not the file's start,
        // and a coded body's length is not known before it is written.
        if (!hasLength || head.length() != job.LENGTH)
            return failWith(ErrorKind::ServerError, FormatString(LoadString(IDS_WRONG_RANGE), {statusLine}));
        // A server that offered ranges and sends the whole file for one: one connection reads
        // that body for every block, and every other ends, as asking again brings the same. A
        // server without ranges whose body was cut short is read again from its start the same way.
        if ((withRange || link_.CurrentBlock() != 0) && !link_.TakeWholeBody()) {
            fail();
            return kPieceHandedOver;
        }
    } else if (code == 206) {
        // A part of the file where no range was asked: nothing says which.
        return failWith(ErrorKind::ServerError, LoadString(IDS_RANGE_IGNORED));
    } else if (GoesNowhere(head)) {
        job.FailJob({ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), statusLine), 0, true});
        return fail();
    } else {
        if (IsBusyAnswer(code)) link_.SetRetryPause(ParseRetryAfter(head.retryAfter().value_or(""), std::time(nullptr)).value_or(-1));
        return failWith(HttpStatusKind(code), WithDetail(LoadString(IDS_ERROR_PREFIX), statusLine));
    }
    job.Post(msg::ConnUp{});
    int result;
    if (coded) {
        // Once undone, the body is the range its 206 names (the only answer read under a coding).
        const std::optional<ContentRange> range = head.range();
        DecodedBody body(s, head.codings(), range ? range->last - range->first + 1 : -1);
        result = link_.ReceivePiece(s, &body, bodyBytes);
        if (result == -1 && body.TooLarge()) {
            // A bomb: what it wrote within the range is no more the file's than the rest, and
            // asking again brings it again.
            link_.TakeBackBlocks();
            job.FailJob({ErrorKind::Protocol, LoadString(IDS_CODING_BOMB)});
        } else if (result == -1 && body.Broken()) {
            link_.SetError({ErrorKind::ServerError, LoadString(IDS_BAD_CODING)});
        }
    } else {
        result = link_.ReceivePiece(s, nullptr, bodyBytes);
    }
    const bool bodyEnded = result == SessionLink::kBodyEnded;
    // Kept only when the whole body was read: a piece cut short by a split leaves bytes behind.
    keepAlive_ = (result == 0 || bodyEnded) && job.settings().ADAPTIVE && head.keepAlive() && !ViaGetProxy(Url(), *job.LiveSettings()) &&
                 !link_.Overtaken() && hasLength && link_.BodyBytesRead() == static_cast<uint64_t>(head.length());
    if (!keepAlive_) s.CloseAtOnce();
    job.Post(msg::ConnDown{});
    if (bodyEnded) {
        // A capped answer that brought no block (it ended inside the first) would come again
        // the same: the attempt failed.
        if (link_.CurrentBlock() == startBlock)
            return failWith(ErrorKind::ServerError, FormatString(LoadString(IDS_WRONG_RANGE), {head.contentRange().value_or(statusLine)}));
        return kCapped;
    }
    return result;
}

void HttpSession::TakeMetalinkFields(const HttpResponseHead& head) {
    file& job = this->job();
    ProfileStore& store = job.owner()->store();
    // Other places of the same file become the job's mirrors; each is held to this answer's
    // length before it serves a byte.
    const AnswerLinks links = ParseLinkFields(head.links(), job.RequestUrl());
    bool added = false;
    for (const DuplicateLink& d : links.duplicates) {
        if (!job.sources.Add(d.url)) continue;
        job.MIRRORS += d.url + "\n";
        added = true;
    }
    if (added) store.Put(job.URLNAME, job_key::MIRRORS, job.MIRRORS);
    // A digest of the whole file is checked at the end, unless the user gave one.
    if (job.CHECKSUM.empty()) {
        if (const auto digest = DigestOfAnswer(head.digests(), head.reprDigests())) {
            std::string algorithm = digest->type;
            algorithm.erase(std::remove(algorithm.begin(), algorithm.end(), '-'), algorithm.end());
            job.CHECKSUM = ChecksumText({algorithm, digest->hex});
            store.Put(job.URLNAME, job_key::CHECKSUM, job.CHECKSUM);
        }
    }
}

std::string HttpSession::Place() const {
    const file& job = this->job();
    const auto live = job.LiveSettings();
    const DownloadSettings& st = *live;
    const bool verify = !(job.settings().INSECURETLS || job.insecureTls);
    std::string proxy;
    if (st.PROXY) proxy = st.HTTPADDRESS + ':' + std::to_string(st.HTTPPORT) + ':' + st.HTTPUSER + ':' + st.HTTPPASS;
    const bool login = !link_.OnMirror() && job.SendsHttpAuth();
    return ConnectionPlace(Https(), Url().host, Url().port, verify, proxy, login ? job.LoginUser() : std::string(),
                           login ? job.LoginPass() : std::string());
}

void HttpSession::KeepConnection() {
    // Only a connection whose last answer was read to its end, that nothing aborted, and whose
    // requests name no proxy in their lines.
    if (!keepAlive_ || answer_ || !sock_.IsOpen() || sock_.Aborted() || Stopped()) return;
    keepAlive_ = false;
    ConnectionPool::Shared().Give(Place(), sock_);
}

bool HttpSession::TakeProbeAnswer(ProtocolSession& probe) {
    auto* from = dynamic_cast<HttpSession*>(&probe);
    if (!from || !from->answer_ || !from->sock_.IsOpen()) return false;
    sock_.TakeConnection(from->sock_);
    answer_ = std::move(from->answer_);
    from->answer_.reset();
    return true;
}

int HttpSession::Probe() { return ProbeOnce(job().settings().ADAPTIVE != 0); }

int HttpSession::ProbeOnce(bool ranged) {
    file& job = this->job();
    CTimedSocket& s = sock_;
    answer_.reset();
    auto fail = [&] {
        s.Close();
        return -1;
    };
    // Asked as one range from the first byte, the answer says whether the server resumes and
    // its body can be the first piece: a small file is then one request.
    const std::string request = BuildRequest(false, 0, 0, ranged);
    HttpResponseHead head;
    bool headRead = false;
    bool asked = false;
    // A connection an earlier job left to the same place saves the handshakes. One the server
    // closed meanwhile fails before the answer's first line, and a new one asks instead.
    if (ConnectionPool::Shared().Take(Place(), s)) {
        PostStatus(LoadString(IDS_SEND_REQUEST));
        std::string line;
        int64_t got = -1;
        if (!Stopped() && s.SendAll(request) == static_cast<int64_t>(request.size())) {
            s.AckPromptly();
            got = s.ReadLine(line, HttpResponseHead::kMaxLine);
        }
        if (Stopped()) return fail();
        if (got >= 0) {
            asked = true;
            headRead = head.FeedLine(line) ? ReadHead(s, head) : head.Complete();
        } else {
            s.CloseAtOnce();
        }
    }
    if (!asked) {
        if (!s.Create()) {
            ProbeFailed(ErrorKind::Network, LoadString(IDS_CANT_CREATE_SOCK));
            return -1;
        }
        ErrorKind tls = ErrorKind::Tls;
        if (!OpenConnection(s, Url().host, Url().port, false) || !StartTlsIfNeeded(tls)) return fail();
        PostStatus(LoadString(IDS_SEND_REQUEST));
        if (!SendText(s, request)) return fail();
        headRead = ReadHead(s, head);
    }
    if (!headRead) {
        if (head.failure() == HttpResponseHead::Failure::NoStatus)
            ProbeFailed(ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), head.statusLine()));
        else if (head.Failed())
            ProbeFailed(ErrorKind::Protocol, HeadFailureText(head));
        return fail();
    }
    const long code = head.status();
    // An empty file has no first byte to give: asked again without the range.
    if (ranged && code == 416) {
        s.CloseAtOnce();
        return ProbeOnce(false);
    }
    if (GoesNowhere(head)) {
        job.AttemptFailed({ErrorKind::ServerError, WithDetail(LoadString(IDS_ERROR_PREFIX), head.statusLine()), 0, true});
        return fail();
    }
    // 204: the server has nothing to send, so the file is empty.
    if (code != 200 && code != 204 && !(ranged && code == 206) && code / 100 != 3) {
        // A refusal asking again cannot change ends the job (HttpStatusKind); a busy server says
        // when to come back.
        ProbeFailed(HttpStatusKind(code), WithDetail(LoadString(IDS_ERROR_PREFIX), head.statusLine()));
        if (IsBusyAnswer(code) && head.retryAfter())
            job.retryAfterMs = ParseRetryAfter(*head.retryAfter(), std::time(nullptr)).value_or(-1);
        return fail();
    }
    if (code / 100 == 3) {
        s.Close();
        OfferRedirect(*head.location());
        return -1;
    }
    // The same rule as for a piece: what cannot be read as the file's bytes ends the job.
    const std::string headError = HeadError(head, !head.bodyless());
    if (!headError.empty()) {
        ProbeFailed(ErrorKind::Protocol, headError);
        return fail();
    }
    job.ISCONTINUE = head.acceptsByteRanges() || code == 206 ? 1 : 0;
    link_.SetProbeIdentity(head.lastModifiedLine(), head.etag());
    TakeMetalinkFields(head);
    if (!head.contentDisposition().empty()) AdoptServerFileName(job, head.contentDisposition());
    // Whatever its head says of codings and lengths, a 204 has no body (RFC 9112 6.3).
    if (head.bodyless()) return GetStream(head, true);
    // A coded body's size is known only once it is undone: it comes whole in one stream.
    if (head.encoded()) return GetStream(head, false);
    // Without a length (one that does not read has ended the job) the body runs to the end.
    const bool hasLength = head.lengthKind() == HttpResponseHead::Length::Valid;
    int64_t size = hasLength ? head.length() : 0;
    // The body of a 200, or of a 206 from the first byte to the last: the whole file.
    bool whole = hasLength && code == 200;
    if (code == 206) {
        const std::optional<ContentRange> range = head.range();
        const bool exact = range && range->total > 0 && range->first == 0 && range->last == range->total - 1 &&
                           (!hasLength || head.length() == range->total);
        // A server that caps every answer to a range sends the file's start: the first piece
        // keeps it and asks for the rest.
        const bool capped = range && range->total > 0 && range->first == 0 && range->last >= 0 && range->last < range->total - 1 &&
                            (!hasLength || head.length() == range->last + 1);
        if (exact) {
            size = range->total;
            whole = true;
        } else if (range && job.HasMap() && range->total != job.LENGTH) {
            // The file being resumed has another size now: the resume's check says so.
            size = range->total;
        } else if (capped) {
            size = range->total;
            whole = true;
        } else {
            // An answer that does not add up is judged as without the range, as the pieces
            // judge theirs.
            s.CloseAtOnce();
            return ProbeOnce(false);
        }
    }
    // "Content-Length: 0": the file is empty, nothing to wait for.
    if (size == 0) return GetStream(head, hasLength);
    if (!job.ISCONTINUE) {
        job.THREADSIZE = 0;
        job.MAXNUM = 1;
    }
    link_.SetProbeSize(size);
    PostFigures({.total = size});
    // With the connection left as it is, the first piece reads the body instead of asking again.
    if (ranged && whole) answer_ = std::move(head);
    else s.CloseAtOnce();
    return 0;
}

void HttpSession::OfferRedirect(const std::string& location) {
    file& job = this->job();
    const std::string newUrl = RedirectTarget(job.REALURLNAME.empty() ? job.URLNAME : job.REALURLNAME, location);
    JobOwner* view = job.owner();
    // The hops are the download's: each job a redirect makes counts one more than the job that
    // moved, whether the jobs before it are still listed or were replaced.
    const uint32_t limit = job.MAXREDIRECT >= 0 && job.MAXREDIRECT < kMaxRedirects ? static_cast<uint32_t>(job.MAXREDIRECT) : kMaxRedirects;
    if (job.REDIRECTS >= limit) {
        ProbeFailed(ErrorKind::Protocol, LoadString(IDS_TOO_MANY_REDIRECTS));
        return;
    }
    // Somewhere no download can go: the job ends with what the server said, and nothing is
    // offered (no prompt, no job for the bogus target). The text shows a bounded part of it.
    if (!IsRedirectTarget(newUrl)) {
        constexpr size_t kShown = 200;
        const std::string shown = location.size() > kShown ? location.substr(0, kShown) + "..." : location;
        ProbeFailed(ErrorKind::Protocol, FormatString(LoadString(IDS_REDIRECT_NOT_FETCHED), {shown}));
        return;
    }
    // The file is elsewhere: this job is not tried again, whether or not another one follows.
    ProbeFailed(ErrorKind::ServerRefused, LoadString(IDS_URL_MOVED) + newUrl);
    std::string question = FormatString(LoadString(IDS_URL_MOVED_QUESTION), {job.URLNAME, newUrl});
    if (view->prompt().AskYesNo(question, LoadString(IDS_MESSAGE))) {
        view->SetPendingRedirect(newUrl, RedirectOrigin{static_cast<const JobRecord&>(job), job.insecureTls});
        view->PostToView(msg::Command{ID_NEWJOB});
    }
}

int HttpSession::GetStream(const HttpResponseHead& head, bool empty) {
    file& job = this->job();
    CTimedSocket& s = sock_;
    // The length an earlier run learnt: a resumed file's, whatever this answer says.
    const int64_t known = job.LENGTH > 0 ? job.LENGTH : -1;
    if (!job.OpenLocalFile(true)) {
        job.AttemptFailed(job.LocalFileFailure(errno));
        s.Close();
        return -1;
    }
    job.FILETIME = head.lastModifiedLine();
    job.ETAG = head.etag();
    PostStatus(job.StatusText(IDS_DOWNLOADING));
    PostFigures({.total = -1, .resume = false});
    job.BeginDownloading();
    job.SetLength(-1);
    ProfileStore& store = job.owner()->store();
    store.Put(job.URLNAME, job_key::LENGTH, -1);
    store.Put(job.URLNAME, job_key::ISCONTINUE, job.ISCONTINUE);
    std::vector<char>* buffer = link_.Buffer();
    if (!buffer) {
        ProbeFailed(ErrorKind::Network, LoadString(IDS_MEMORY_ERROR));
        job.CloseLocalFile();
        s.Close();
        job.SetLength(-1);
        return -1;
    }
    int64_t have = 0;
    bool ok = false;
    bool writeFailed = false;
    bool codingBroken = false;
    bool bomb = false;
    bool stalled = false;  // bytes came, then nothing within READOUT
    auto append = [&](const char* data, size_t n) {
        if (!job.rateLimit.Take(n, link_.StopFlag())) return false;
        if (!job.WriteAt(data, n, have)) {
            job.AttemptFailed(job.LocalFileFailure(errno));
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
            PostFigures({.downloaded = have});
            lastPosted = have;
        }
    };
    job.Post(msg::ConnUp{});
    if (empty) {
        ok = true;
    } else if (head.encoded()) {
        TransferDecoder decoder(head.codings());
        // Without a length of its own a coded body may undo to the file's known length, else to
        // the decoder's ratio: a bomb stops before it fills the disk.
        decoder.SetLength(known);
        std::string decoded;
        constexpr size_t kSlice = 4096;  // undone a slice at a time, so the output stays bounded
        while (!Stopped()) {
            const int64_t got = s.ReadAvailable(buffer->data(), std::min(buffer->size(), kSlice));
            if (Stopped()) break;
            if (got < 0) {
                // Every coding at its end and the known length in: the close is all that is missing.
                ok = s.TimedOut() && known > 0 && have == known && decoder.Close() == TransferDecoder::Result::End;
                stalled = s.TimedOut() && have > 0;
                break;
            }
            decoded.clear();
            size_t used = 0;
            const TransferDecoder::Result r =
                got == 0 ? decoder.Close() : decoder.Feed(std::string_view(buffer->data(), static_cast<size_t>(got)), decoded, used);
            if (!decoded.empty() && !append(decoded.data(), decoded.size())) break;
            postCount();
            if (r == TransferDecoder::Result::End) {
                ok = true;
                break;
            }
            if (r == TransferDecoder::Result::Error) {
                bomb = decoder.TooLarge();
                codingBroken = got > 0 && !bomb;
                break;
            }
        }
    } else {
        while (true) {
            if (Stopped()) break;
            int64_t got = s.ReadAvailable(buffer->data(), buffer->size());
            if (Stopped()) break;
            if (got <= 0) {
                // Only the peer's orderly close ends such a body; a reset or a time-out cuts it,
                // unless a time-out comes once the length the job knew is in.
                ok = got == 0 || (s.TimedOut() && known > 0 && have == known);
                stalled = got < 0 && s.TimedOut() && have > 0;
                break;
            }
            if (!append(buffer->data(), static_cast<size_t>(got))) break;
            postCount();
        }
    }
    job.Post(msg::ConnDown{});
    if (bomb && !Stopped()) {
        // The same would come again.
        ProbeFailed(ErrorKind::Protocol, LoadString(IDS_CODING_BOMB));
    } else if (!ok && !writeFailed && !Stopped()) {
        // A body of unknown length held open past READOUT may be whole or not, and every attempt
        // would fetch it all again and wait as long: the run ends with the first wait.
        job.AttemptFailed({codingBroken ? ErrorKind::ServerError : ErrorKind::Network, LoadString(codingBroken ? IDS_BAD_CODING : IDS_RECEIVING), 0,
                           stalled});
    }
    // A cut stream is no file of that length: the length stays unknown until a whole one arrives.
    job.SetLength(ok ? have : -1);
    if (ok) {
        store.Put(job.URLNAME, job_key::LENGTH, have);
        store.Put(job.URLNAME, job_key::FILETIME, job.FILETIME);
        store.Put(job.URLNAME, job_key::ETAG, job.ETAG);
    }
    job.SyncAndCloseLocalFile();
    s.Close();
    if (bomb) {
        // What the bomb wrote is no part of any file.
        struct stat st{};
        if (::lstat(job.LOCALFILE.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(job.LOCALFILE.c_str());
    }
    return ok ? ProbeCompleted : -1;
}

}  // namespace qb
