#include "engine/internal/transfer_coding.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "engine/internal/http_head.h"
#include "engine/internal/http_protocol.h"

namespace qb {

using Result = TransferDecoder::Result;

class TransferDecoder::Layer {
public:
    virtual ~Layer() = default;
    // As TransferDecoder::Feed, for this coding alone: More or End, or Error. It stops (with
    // Error) soon after adding more than `room` bytes to `out`.
    virtual Result Feed(std::string_view in, std::string& out, size_t& used, size_t room) = 0;
    // The coding's own end has come (a chunked body's last chunk and trailer, a zlib stream's end).
    virtual bool Ended() const = 0;
};

namespace {

bool Is(const std::string& coding, const char* name) { return strcasecmp(coding.c_str(), name) == 0; }

// The chunked framing: size lines, data, the line end after each chunk's data, and the trailer
// after the last (empty) chunk.
class ChunkedLayer : public TransferDecoder::Layer {
public:
    // The framing never adds bytes: its output is bounded by its input.
    Result Feed(std::string_view in, std::string& out, size_t& used, size_t) override {
        used = 0;
        while (used < in.size() && state_ != State::Done) {
            if (state_ == State::Data) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, in.size() - used));
                out.append(in.data() + used, n);
                used += n;
                left_ -= n;
                if (left_ == 0) state_ = State::DataEnd;
                continue;
            }
            // Every other state reads a line.
            const std::string_view rest = in.substr(used);
            const size_t lf = rest.find('\n');
            const size_t take = lf == std::string_view::npos ? rest.size() : lf + 1;
            if (line_.size() + take > HttpResponseHead::kMaxLine) return Result::Error;
            line_.append(rest.data(), take);
            used += take;
            if (lf == std::string_view::npos) break;
            if (!EndLine()) return Result::Error;
            line_.clear();
        }
        return state_ == State::Done ? Result::End : Result::More;
    }
    bool Ended() const override { return state_ == State::Done; }

private:
    enum class State { Size, Data, DataEnd, Trailer, Done };

    bool EndLine() {
        switch (state_) {
        case State::Size:
            if (!ParseChunkSize(line_, left_)) return false;
            state_ = left_ == 0 ? State::Trailer : State::Data;
            return true;
        case State::DataEnd:
            // The chunk's data ends with its own line end and nothing else.
            if (line_ != "\r\n" && line_ != "\n") return false;
            state_ = State::Size;
            return true;
        case State::Trailer:
            trailerBytes_ += line_.size();
            if (trailerBytes_ > HttpResponseHead::kMaxHeadBytes) return false;
            if (HttpResponseHead::IsEndOfHead(line_)) state_ = State::Done;
            return true;
        default: return false;
        }
    }

    State state_ = State::Size;
    std::string line_;
    uint64_t left_ = 0;
    size_t trailerBytes_ = 0;
};

// gzip (RFC 1952) and deflate (RFC 9110: the zlib format of RFC 1950; some servers send the raw
// format of RFC 1951 under that name, and the first two bytes tell which).
class InflateLayer : public TransferDecoder::Layer {
public:
    explicit InflateLayer(bool gzip) : gzip_(gzip) {}
    ~InflateLayer() override {
        if (ready_) inflateEnd(&z_);
    }

    Result Feed(std::string_view in, std::string& out, size_t& used, size_t room) override {
        used = 0;
        const size_t start = out.size();
        if (!ready_) {
            if (gzip_) {
                if (!Init(15 + 16)) return Result::Error;
            } else {
                // Two bytes decide the format; they are kept until both have come.
                const size_t n = std::min<size_t>(2 - start_.size(), in.size());
                start_.append(in.data(), n);
                used = n;
                if (start_.size() < 2) return Result::More;
                const unsigned b0 = static_cast<unsigned char>(start_[0]), b1 = static_cast<unsigned char>(start_[1]);
                const bool zlibHeader = (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && (b0 * 256 + b1) % 31 == 0;
                if (!Init(zlibHeader ? 15 : -15)) return Result::Error;
                size_t dummy = 0;
                const std::string first = start_;
                if (Inflate(first, out, dummy, room) == Result::Error || dummy != first.size()) return Result::Error;
            }
        }
        size_t took = 0;
        const size_t added = out.size() - start;
        if (added > room) return Result::Error;
        const Result r = Inflate(in.substr(used), out, took, room - added);
        used += took;
        return r;
    }
    bool Ended() const override { return ended_; }

private:
    bool Init(int windowBits) {
        z_ = z_stream{};
        if (inflateInit2(&z_, windowBits) != Z_OK) return false;
        ready_ = true;
        return true;
    }

    Result Inflate(std::string_view in, std::string& out, size_t& used, size_t room) {
        used = 0;
        size_t added = 0;
        char buffer[16 * 1024];
        while (used < in.size()) {
            if (ended_) {
                // A gzip body may hold several members one after another; after the end of a
                // deflate stream nothing more may come.
                if (!gzip_ || inflateReset(&z_) != Z_OK) return Result::Error;
                ended_ = false;
            }
            z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + used));
            z_.avail_in = static_cast<uInt>(std::min<size_t>(in.size() - used, 1u << 30));
            const uInt given = z_.avail_in;
            z_.next_out = reinterpret_cast<Bytef*>(buffer);
            z_.avail_out = sizeof buffer;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            used += given - z_.avail_in;
            out.append(buffer, sizeof buffer - z_.avail_out);
            added += sizeof buffer - z_.avail_out;
            // Past its room the rest is not undone: a slice of a bomb would fill the memory.
            if (added > room) return Result::Error;
            if (rc == Z_STREAM_END) {
                ended_ = true;
                continue;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) return Result::Error;
            if (rc == Z_BUF_ERROR && z_.avail_in == given) return Result::Error;  // no progress
        }
        return ended_ ? Result::End : Result::More;
    }

    const bool gzip_;
    bool ready_ = false;
    bool ended_ = false;
    std::string start_;
    z_stream z_{};
};

std::unique_ptr<TransferDecoder::Layer> MakeLayer(const std::string& coding) {
    if (Is(coding, "chunked")) return std::make_unique<ChunkedLayer>();
    if (Is(coding, "gzip") || Is(coding, "x-gzip")) return std::make_unique<InflateLayer>(true);
    if (Is(coding, "deflate")) return std::make_unique<InflateLayer>(false);
    return nullptr;
}

}  // namespace

TransferDecoder::TransferDecoder(const std::vector<std::string>& codings) {
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        auto layer = MakeLayer(*it);
        if (!layer) {
            state_ = Result::Error;
            layers_.clear();
            return;
        }
        layers_.push_back(std::move(layer));
    }
    produced_.assign(layers_.size(), 0);
    framed_ = !codings.empty() && Is(codings.back(), "chunked");
}

TransferDecoder::~TransferDecoder() = default;
TransferDecoder::TransferDecoder(TransferDecoder&&) noexcept = default;
TransferDecoder& TransferDecoder::operator=(TransferDecoder&&) noexcept = default;

std::string TransferDecoder::Unknown(const std::vector<std::string>& codings) {
    for (const auto& c : codings)
        if (!MakeLayer(c)) return c.empty() ? std::string("\"\"") : c;
    return "";
}

size_t TransferDecoder::Room(size_t layer) const {
    // The known length bounds the body itself; every layer, and a body without a known length,
    // is bounded by the ratio to what came in.
    const uint64_t allowed = layer + 1 == layers_.size() && length_ >= 0
                                 ? static_cast<uint64_t>(length_)
                                 : std::max(kSmallBody, received_ > UINT64_MAX / kMaxRatio ? UINT64_MAX : received_ * kMaxRatio);
    const uint64_t room = allowed - std::min(allowed, produced_[layer]);
    return static_cast<size_t>(std::min<uint64_t>(room, SIZE_MAX));
}

Result TransferDecoder::Feed(std::string_view in, std::string& out, size_t& used) {
    used = 0;
    if (state_ != Result::More) return state_;
    received_ += in.size();
    std::string carried, next;
    std::string_view input = in;
    for (size_t i = 0; i < layers_.size(); ++i) {
        const bool innermost = i + 1 == layers_.size();
        std::string& target = innermost ? out : next;
        next.clear();
        size_t took = 0;
        const size_t room = Room(i), before = target.size();
        const Result r = layers_[i]->Feed(input, target, took, room);
        const size_t added = target.size() - before;
        produced_[i] += added;
        if (added > room) {
            tooLarge_ = true;
            return state_ = Result::Error;
        }
        if (r == Result::Error) return state_ = Result::Error;
        if (i == 0) {
            used = took;
        } else if (took != input.size()) {
            // An inner coding that ended while the outer one still carries bytes: a broken body.
            return state_ = Result::Error;
        }
        if (!innermost) {
            carried.swap(next);
            input = carried;
        }
    }
    if (framed_ && layers_.front()->Ended()) {
        for (const auto& layer : layers_)
            if (!layer->Ended()) return state_ = Result::Error;
        return state_ = Result::End;
    }
    // Unframed: bytes past the end of the outer coding belong to no body.
    if (!framed_ && !layers_.empty() && used != in.size()) return state_ = Result::Error;
    return Result::More;
}

Result TransferDecoder::Close() {
    if (state_ != Result::More) return state_;
    for (const auto& layer : layers_)
        if (!layer->Ended()) return state_ = Result::Error;
    return state_ = Result::End;
}

}  // namespace qb
