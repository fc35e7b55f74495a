// The connection worker's thread, its command loop, the piece hand-out and splitting, and the
// block receive loop shared by HTTP and FTP.
#include "engine/internal/readfile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "engine/internal/ftp_session.h"
#include "engine/internal/http_session.h"
#include "engine/internal/job.h"
#include "engine/job_owner.h"
#include "engine/internal/split_choice.h"
#include "resources/string_table.h"

namespace qb {

namespace {
// What a piece must have carried before its rate counts, when it has run less than 0.1 s.
constexpr uint64_t kMeasurableBytes = 256 * 1024;
// How long a piece runs before what it has carried is worth comparing with the others.
constexpr double kShowingSeconds = 0.02;
// How often a worker without work looks again at connections not measured yet: every 5 ms with
// up to 16 connections, less often with more, so a job's workers together look about as often
// whatever their number (each look walks every worker under the job's list lock).
constexpr uint32_t kLookAgainMs = 5;
constexpr uint32_t kLookersAtFullRate = 16;
// How often it looks while every other connection has shown its speed: for one that stops, which
// takes a second to tell.
constexpr uint32_t kLookMeasuredMs = 50;

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A wait of the speed limit this long means the job is at its limit (a shorter one is the
// bucket's lock).
constexpr int64_t kHeldBackNs = 1'000'000;

// The seconds of a piece's `elapsed` that were the connection's own: what the job's speed limit
// held it back does not make it a slow connection. Never below a thousandth of the whole, so a
// piece that did nothing but wait still has a (high) rate.
double OwnSeconds(double elapsed, int64_t limitWaitNs) {
    return std::max(elapsed - static_cast<double>(limitWaitNs) / 1e9, elapsed / 1000);
}
}  // namespace

namespace {
std::atomic<uint64_t> nextSerial{1};
}  // namespace

readfile::readfile(file* owner, bool probe, int source)
    : isProbe(probe), serial(nextSerial.fetch_add(1)), owner_(owner), source_(source) {
    SessionLink& link = *this;
    url_ = source_ == 0 ? owner_->url : owner_->sources.UrlOf(source_);
    if (url_.protocol == ProtocolFtp) session_ = std::make_unique<FtpSession>(link);
    else session_ = std::make_unique<HttpSession>(link);
}

std::pair<uint64_t, uint64_t> readfile::PieceBounds() { return Job().PieceBounds(*this); }

bool readfile::TakeProbeAnswer(readfile& probe) { return session_->TakeProbeAnswer(*probe.session_); }

readfile::~readfile() {
    Join();
    // Every piece worker holds a connection of its source's count (file::MakeWorker).
    if (!isProbe) owner_->sources.Release(source_);
}

void readfile::DropSource(const std::string& why) { owner_->DropSource(source_, why); }

bool readfile::Start(size_t stackBytes) {
    // The threads use the resolver and TLS, which need more than a few KiB of stack; the setting
    // is a floor, never below what those calls need.
    const size_t stack = std::max<size_t>(stackBytes, 256 * 1024);
    // At the lowest priority, so that downloading never competes with the user.
    return thread_.Start([this] { ThreadEntry(this); }, stack, true);
}

void* readfile::ThreadEntry(void* self) {
    auto* w = static_cast<readfile*>(self);
    try {
        w->ThreadMain();
    } catch (...) {
        // Nothing may leave a thread, and the job waits for this one's end message: send it.
        if (!w->endPosted_) {
            if (w->isProbe) w->PostProbeDone(ProbeFailed);
            else w->Done(w->stop_);
        }
    }
    return nullptr;
}

void readfile::Join() { thread_.Join(); }

void readfile::StopWorker() {
    stop_ = true;
    session_->Abort();
}

void readfile::ThreadMain() {
    Message m;
    while (!quit_ && queue_.Get(m)) {
        if (std::holds_alternative<msg::WorkerRun>(m)) OnWorkerRun();
        else if (std::holds_alternative<msg::Quit>(m)) quit_ = true;
    }
}

bool readfile::SleepUnlessStopped(int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (stop_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !stop_;
}

void readfile::PostStatus(const std::string& text) { owner_->PostStatusLine(text); }

void readfile::PostFigures(msg::JobFigures figures) { owner_->PostFigures(std::move(figures)); }

void readfile::Done(bool stopped) {
    if (!stopped && !isProbe) session_->KeepConnection();
    endPosted_ = true;
    quit_ = true;
    owner_->Post(msg::WorkerDone{this, stopped});
}

void readfile::OnWorkerRun() {
    if (isProbe) RunProbe();
    else RunPiece();
}

void readfile::RunProbe() {
    int result = session_->Probe();
    PostProbeDone(result);
}

void readfile::PostProbeDone(int result) {
    endPosted_ = true;
    const int reported = stop_ ? ProbeStopped : result;
    quit_ = true;
    owner_->Post(msg::ProbeDone{this, reported});
}

void readfile::SetError(const JobFailure& failure) {
    // A copy overtaken by a faster one fails its wait on purpose: that is no error of the job.
    if (overtaken_) return;
    attemptKind_ = failure.kind;
    attemptText_ = failure.text;
    owner_->SetWorkerError(failure);
}

void readfile::RunPiece() {
    ClearOvertaken();
    // A helper started without a piece of its own: it takes what another worker should give up.
    if (current.load() > last.load()) {
        if (Leaving()) return Done(false);
        if (owner_->GiveNextPiece(*this)) {
            Post(msg::WorkerRun{});
            return;
        }
        if (owner_->PART) TrySplit();
        else Done(false);
        return;
    }
    const uint64_t startedAt = current.load();
    askedNs_ = SteadyNs();
    attemptKind_ = ErrorKind::None;
    int result = session_->GetPiece();
    if (stop_) return Done(true);
    // Overtaken while it was still asking (before its response's first byte): the other copy
    // wrote the blocks, and this one has nothing to try again.
    if (result != 0 && overtaken_) result = 0;
    // Another worker reads the whole body these blocks are in.
    if (result == ProtocolSession::kPieceHandedOver) return GiveUpPiece();
    if (result == -1) {
        // The source was found serving something else: its piece goes to the others.
        if (!owner_->sources.Usable(source_)) return GiveUpPiece();
        // The rest of the piece is tried again from the current block on a new connection; a
        // piece that keeps failing without a single block goes to another worker.
        failuresInRow_ = current.load() != startedAt ? 0 : failuresInRow_ + 1;
        const int64_t retries = owner_->RETRY >= 0 ? owner_->RETRY : owner_->LiveSettings()->RETRY;
        const int limit = static_cast<int>(std::clamp<int64_t>(retries, 1, 100));
        // A failure that asking again cannot change ends the piece at once, and with several
        // sources the job stops using the one that failed so (unless it is the last).
        const bool final = failuresInRow_ >= limit || !RetriesPiece(attemptKind_);
        if (final && !Leaving()) owner_->DropSource(source_, attemptText_);
        if (final || Leaving()) return GiveUpPiece();
        const int64_t pause = pauseMs_ >= 0 ? pauseMs_ : 1000;
        pauseMs_ = -1;
        if (!SleepUnlessStopped(static_cast<int>(pause))) return Done(true);
        Post(msg::WorkerRun{});
        return;
    }
    failuresInRow_ = 0;
    // The job keeps fewer connections now: this one's piece went back to the hand-out.
    if (Leaving()) return Done(false);
    if (owner_->GiveNextPiece(*this)) {
        Post(msg::WorkerRun{});
        return;
    }
    if (owner_->PART) TrySplit();
    else Done(false);
}

void readfile::GiveUpPiece() {
    owner_->ReturnRestOf(*this);
    Done(false);
}

void readfile::TrySplit() {
    const uint64_t partSize = owner_->PARTSIZE;
    const bool adaptive = owner_->settings().ADAPTIVE != 0;
    bool unmeasured = false;  // another worker has blocks left on a piece whose rate is not known yet
    bool working = false;     // another worker has blocks left that it fetches alone
    auto choose = [&](const std::vector<WorkerLoad>& loads) {
        unmeasured = std::any_of(loads.begin(), loads.end(), [](const WorkerLoad& l) {
            return l.Remaining() > 0 && !l.shared && l.blocksPerSecond < 0;
        });
        working = std::any_of(loads.begin(), loads.end(), [](const WorkerLoad& l) { return l.Remaining() > 0 && !l.shared; });
        if (!adaptive) return ChooseFirstFitSplit(loads, partSize);
        // Under a speed limit the connections at work may bring all it allows already: then a
        // split or a second copy brings the file no sooner and only costs requests.
        const int64_t limit = owner_->rateLimit.rate();
        if (limit > 0 && LimitAlreadyFed(loads, static_cast<double>(limit) / kBlockSize, lastRate_.load())) return SplitChoice{};
        return ChooseAdaptiveSplit(loads, partSize, lastRate_.load());
    };
    while (!owner_->TakeOverTail(*this, choose)) {
        // Nothing is worth taking now. A connection not measured yet may still turn out to be a
        // slow one whose tail this worker should fetch, and a measured one may stop sending, so
        // the worker looks again (soon while some are not measured, every 50 ms while they all
        // are) and ends once every other connection has finished.
        if (!adaptive || !working) return Done(false);
        const uint32_t lookers = std::max<uint32_t>(owner_->MAXNUM, kLookersAtFullRate);
        const uint32_t pause = unmeasured ? kLookAgainMs * lookers / kLookersAtFullRate : kLookMeasuredMs;
        // A stop is seen within 50 ms.
        for (uint32_t left = pause; left > 0 && !stop_;) {
            const uint32_t slice = std::min<uint32_t>(left, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
            left -= slice;
        }
        if (stop_) return Done(true);
        if (Leaving()) return Done(false);
        // A piece another worker gave up meanwhile comes first.
        if (owner_->GiveNextPiece(*this)) {
            Post(msg::WorkerRun{});
            return;
        }
    }
    Post(msg::WorkerRun{});
    const auto s = owner_->LiveSettings();
    if (s->USESOUND && !s->SOUND4.empty()) owner_->owner()->sound().Play(s->SOUND4);
}

double readfile::BlocksPerSecond() const {
    const int64_t start = pieceStartNs_.load();
    // Between pieces, or still connecting and asking: nothing is known of the connection yet.
    if (start == 0) return -1;
    const double elapsed = static_cast<double>(SteadyNs() - start) / 1e9;
    // Too short a time says nothing about the connection yet, unless it already carried enough
    // for a rate: a fast connection finishes a piece of megabytes in a few milliseconds. Nor does
    // the last piece's rate: this one may have come on a new connection.
    if (elapsed <= 0 || (elapsed < 0.1 && pieceBytes_.load() < kMeasurableBytes)) return -1;
    return static_cast<double>(pieceBytes_.load()) / kBlockSize / OwnSeconds(elapsed, LimitWaitNs(SteadyNs()));
}

double readfile::ShownBlocksPerSecond() const {
    const int64_t start = pieceStartNs_.load();
    if (start == 0) return -1;
    const double elapsed = static_cast<double>(SteadyNs() - start) / 1e9;
    if (elapsed < kShowingSeconds) return -1;
    return static_cast<double>(pieceBytes_.load()) / kBlockSize / OwnSeconds(elapsed, LimitWaitNs(SteadyNs()));
}

double readfile::SilentSeconds() const {
    const int64_t start = pieceStartNs_.load();
    if (start == 0) return 0;
    const int64_t now = SteadyNs();
    // A connection our own limit holds back is quiet on our account, not the server's.
    const int64_t held = LimitWaitNs(now) - limitWaitAtBlocksNs_.load();
    return static_cast<double>(std::max<int64_t>(0, now - std::max(start, lastBlocksNs_.load()) - held)) / 1e9;
}

int64_t readfile::LimitWaitNs(int64_t now) const {
    const int64_t since = limitSinceNs_.load();
    return limitWaitNs_.load() + (since != 0 && now > since ? now - since : 0);
}

bool readfile::Throttle(size_t bytes) {
    RateLimit& limit = owner_->rateLimit;
    heldBack_ = false;
    if (limit.rate() <= 0) return true;
    const int64_t from = SteadyNs();
    limitSinceNs_ = from;
    const bool going = limit.Take(bytes, stop_);
    const int64_t waited = SteadyNs() - from;
    // Added before the wait under way is cleared: a reader in between counts it twice, which
    // errs on the side of a connection that is not slow.
    limitWaitNs_ += waited;
    limitSinceNs_ = 0;
    heldBack_ = waited >= kHeldBackNs;
    return going;
}

double readfile::StartsInSeconds(double setupSeconds) const {
    if (setupSeconds <= 0 || pieceStartNs_.load() != 0 || Remaining() == 0 || Remaining() > owner_->MapLength()) return 0;
    const int64_t asked = askedNs_.load();
    const double waited = asked == 0 ? 0 : static_cast<double>(SteadyNs() - asked) / 1e9;
    return std::max(0.0, setupSeconds - waited);
}

void readfile::CountPieceBytes(uint64_t bytes) {
    pieceBytes_ += bytes;
    bytesWritten += bytes;
    owner_->sources.AddBytes(source_, bytes);
    limitWaitAtBlocksNs_ = limitWaitNs_.load();
    lastBlocksNs_ = SteadyNs();
}

void readfile::StartPieceClock() {
    pieceBytes_ = 0;
    lastBlocksNs_ = 0;
    limitWaitNs_ = 0;
    limitSinceNs_ = 0;
    limitWaitAtBlocksNs_ = 0;
    pieceStartNs_ = SteadyNs();
}

void readfile::StopPieceClock() {
    // A piece too short to measure leaves the rate of the last one that was.
    const double rate = BlocksPerSecond();
    if (rate >= 0) lastRate_ = rate;
    pieceStartNs_ = 0;
}

void readfile::Overtake() {
    overtaken_ = true;
    session_->AbortBody();
}

void readfile::ClearOvertaken() {
    if (!overtaken_.exchange(false)) return;
    session_->ClearBodyAbort();
    // A stop that came meanwhile must still end every wait.
    if (stop_) session_->AbortBody();
}

int readfile::ReceivePiece(CTimedSocket& body, BodySource* decoded, uint64_t bodyBytes) {
    StartPieceClock();
    bodyRead_ = 0;
    written_.clear();
    const int result = ReceiveBlocks(body, decoded, bodyBytes);
    StopPieceClock();
    return result;
}

namespace {
// A write of the receive loop worth waiting a moment for: large enough that the file's lock is
// taken a few times per megabyte, small enough for a worker's buffer.
constexpr size_t kGoodWrite = 256 * 1024;
// Above this many connections a job's workers read through their buffers: each pipe holds two
// descriptors and kernel pages of its own.
constexpr uint32_t kPipedConnections = 64;
constexpr size_t kLargestPipe = 1u << 20;
constexpr size_t kSmallestPipe = 64u << 10;
constexpr size_t kAllPipes = 16u << 20;
}  // namespace

bool readfile::EnsureBuffer() {
    if (!buffer_.empty()) return true;
    // Large runs for few connections, small ones when a job runs hundreds of them (together they
    // stay near 8 MiB), and never more than a piece holds.
    uint32_t conns = std::max<uint32_t>(1, owner_->MAXNUM);
    size_t size = std::clamp<size_t>((8u << 20) / conns, 16u << 10, 512u << 10);
    if (owner_->THREADSIZE > 0) size = std::min<size_t>(size, std::max<size_t>(owner_->THREADSIZE, 16) * kBlockSize);
    size -= size % kBlockSize;
    try {
        buffer_.resize(size);
    } catch (...) {
        return false;
    }
    return true;
}

bool readfile::EnsurePipe() {
    if (pipe_.IsOpen()) return true;
    if (pipeTried_) return false;
    pipeTried_ = true;
    const uint32_t conns = std::max<uint32_t>(1, owner_->MAXNUM);
    if (conns > kPipedConnections) return false;
    // A megabyte a run for few connections (each write to the file then carries a thousand
    // blocks), less for more, so that the job's pipes together stay within 16 MiB.
    size_t room = kLargestPipe;
    while (room > kSmallestPipe && room * conns > kAllPipes) room /= 2;
    return pipe_.Open(room);
}

void readfile::TakeBackBlocks() {
    for (const auto& [first, count] : written_) owner_->MarkBlocksMissing(first, count);
    written_.clear();
}

bool readfile::TakeWholeBody() {
    if (!owner_->BeginWholeBody(*this)) return false;
    wholeBody_ = true;
    return true;
}

int readfile::ReceiveBlocks(CTimedSocket& s, BodySource* decoded, uint64_t bodyBytes) {
    file& job = *owner_;
    if (!EnsureBuffer()) {
        SetError({ErrorKind::Network, LoadString(IDS_MEMORY_ERROR)});
        return -1;
    }
    // A plain connection's bytes go from the socket through the pipe to the file without passing
    // through this worker's memory; TLS needs them here to decrypt.
    bool piped = !decoded && !s.TlsActive() && EnsurePipe();
    auto readAvailable = [&](void* dest, size_t max) { return decoded ? decoded->ReadAvailable(dest, max) : s.ReadAvailable(dest, max); };
    auto dataPending = [&] { return decoded ? decoded->DataPending() : s.DataPending(); };
    auto dataWaiting = [&] { return decoded ? decoded->DataWaiting() : s.DataWaiting(); };
    // What a response leaves in the pipe (cut short, overtaken, ended by a split) is not the
    // next one's.
    struct PipeEmptied {
        SplicePipe& pipe;
        ~PipeEmptied() { pipe.Clear(); }
    } emptied{pipe_};
    const uint64_t n = job.MapLength();
    const uint64_t bufBlocks = buffer_.size() / kBlockSize;
    // What this response has yet to bring: a server that caps its answer ends it before the piece.
    auto bodyLeft = [&] { return bodyBytes - std::min(bodyBytes, bodyRead_); };
    // At most `want` bytes at hand, `held` of them there already, and none past the body's end.
    auto withinBody = [&](size_t want, size_t held) { return static_cast<size_t>(std::min<uint64_t>(want, held + std::min<uint64_t>(bodyLeft(), SIZE_MAX - held))); };
    size_t have = 0;  // bytes in the buffer, starting at block `current`
    bool cut = false;  // the connection failed after whole blocks arrived: they were kept first
    auto failed = [&](size_t held, size_t firstBlock) {
        // Overtaken: a faster copy wrote the rest of this piece.
        if (overtaken_ && !stop_) return 0;
        if (!stop_ && held >= firstBlock) {
            cut = true;
            return 1;
        }
        SetError({ErrorKind::Network, LoadString(IDS_RECEIVING)});
        return -1;
    };
    // Claims the whole blocks among the `arrived` bytes at block `cur` and writes them, from the
    // pipe or from the buffer; a first block the other copy took is dropped and the next is tried.
    // 1 to go on, 0 when the piece is over, -1 when it failed.
    auto keep = [&](uint64_t cur, size_t firstBlock, size_t arrived, bool fromPipe) {
        const file::Claim claim = job.ClaimBlocks(*this, cur, arrived);
        if (claim.pieceOver) return 0;
        size_t used = claim.bytes;
        if (claim.blocks == 0) {
            used = job.SkipClaimedBlocks(*this, cur, arrived);
            if (fromPipe && !pipe_.Drop(used)) {
                SetError({ErrorKind::Network, LoadString(IDS_RECEIVING)});
                return -1;
            }
        } else {
            const bool written = fromPipe ? job.WritePipedBlocks(pipe_, used, cur, claim.blocks)
                                          : job.WriteBlocks(buffer_.data(), used, cur, claim.blocks);
            if (!written) {
                // A write that failed will fail again (a full disk, a file gone): the run ends.
                job.FailJob(job.LocalFileFailure(errno));
                return -1;
            }
            CountPieceBytes(used);
            job.blocksWritten += claim.blocks;
            if (!written_.empty() && written_.back().first + written_.back().second == cur) written_.back().second += claim.blocks;
            else written_.emplace_back(cur, claim.blocks);
        }
        if (!fromPipe) {
            have -= used;
            if (have) std::memmove(buffer_.data(), buffer_.data() + used, have);
        }
        return 1;
    };
    while (true) {
        if (stop_) return -1;
        if (cut) {
            SetError({ErrorKind::Network, LoadString(IDS_RECEIVING)});
            return -1;
        }
        uint64_t cur = current.load();
        if (cur >= n || cur > last.load()) return 0;
        // Another worker has it: this piece is done, unless this is one of two copies of a
        // remainder and the other has not taken all of it yet (then its bytes are read past).
        if (job.BlockClaimed(cur) && !wholeBody_ && job.EndPieceAtClaimed(*this, cur)) return 0;
        // The bytes of this piece's next `room` blocks at most.
        auto upToBlocks = [&](uint64_t room) {
            const uint64_t endBlock = std::min({last.load(), cur + room - 1, n - 1});
            return static_cast<size_t>((endBlock - cur) * kBlockSize + BlockBytes(job.LENGTH, endBlock));
        };
        // At least one whole block (or the short last block) before anything is written.
        const size_t firstBlock = static_cast<size_t>(BlockBytes(job.LENGTH, cur));
        if (piped && have == 0 && s.CanSplice()) {
            // While more already waits at the socket the run grows to what the pipe holds.
            size_t held = pipe_.held();
            const size_t want = withinBody(upToBlocks(pipe_.capacity() / kBlockSize), held);
            while (held < want && (held < firstBlock || s.DataWaiting())) {
                const int64_t got = s.SpliceAvailable(pipe_.in(), want - held);
                if (got == CTimedSocket::kPipeFull) break;
                if (got <= 0 || stop_) {
                    const int r = failed(held, firstBlock);
                    if (r <= 0) return r;
                    break;
                }
                pipe_.Added(static_cast<size_t>(got));
                held += static_cast<size_t>(got);
                bodyRead_ += static_cast<uint64_t>(got);
                if (!Throttle(static_cast<size_t>(got))) return -1;
                if (heldBack_ && held >= firstBlock) break;
            }
            if (held < firstBlock) {
                // The body ended inside this block: what the pipe holds of it goes with the pipe.
                if (bodyLeft() == 0) return kBodyEnded;
                // The pipe's slots filled before one whole block arrived (a sender of tiny
                // segments): what it holds moves to the buffer, and this response goes on there.
                if (!pipe_.ReadOut(buffer_.data(), held)) {
                    SetError({ErrorKind::Network, LoadString(IDS_RECEIVING)});
                    return -1;
                }
                have = held;
                piped = false;
                continue;
            }
            const int r = keep(cur, firstBlock, held, true);
            if (r <= 0) return r;
            continue;
        }
        size_t want = upToBlocks(bufBlocks);
        if (piped) {
            // Through the buffer only what the read-ahead holds and what completes its last
            // block: the runs after that go through the pipe.
            const size_t upTo = have + s.Buffered();
            want = std::min(want, std::max(firstBlock, upTo - upTo % kBlockSize));
        }
        // What has arrived is taken in one run (TLS hands it out a record at a time), and while
        // more already waits at the socket the run grows to a good write's size: each write to
        // the file carries many blocks, and the workers take turns at the file less often.
        want = withinBody(want, have);
        const size_t goodWrite = std::min(want, kGoodWrite);
        while (have < want && (have < firstBlock || dataPending() || (have < goodWrite && dataWaiting()))) {
            int64_t got = readAvailable(buffer_.data() + have, want - have);
            if (got <= 0 || stop_) {
                const int r = failed(have, firstBlock);
                if (r <= 0) return r;
                break;
            }
            have += static_cast<size_t>(got);
            bodyRead_ += static_cast<uint64_t>(got);
            if (!Throttle(static_cast<size_t>(got))) return -1;
            if (heldBack_ && have >= firstBlock) break;
        }
        // The body ended inside this block: its bytes here are dropped.
        if (have < firstBlock && bodyLeft() == 0) return kBodyEnded;
        const int r = keep(cur, firstBlock, have, false);
        if (r <= 0) return r;
    }
}

}  // namespace qb
