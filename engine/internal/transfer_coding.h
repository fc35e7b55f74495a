#pragma once
#include "engine/internal/engine_only.h"
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The transfer codings of a response body, undone without I/O: fed the bytes as they came off
// the connection, it hands out the body as the server meant it (RFC 9112 section 7). Codings
// are undone in the reverse of the order they are listed; chunked, gzip (x-gzip) and deflate
// are known. A body whose last coding is chunked ends by itself; any other ends when the server
// closes the connection.
class TransferDecoder {
public:
    enum class Result { More, End, Error };

    // The codings as Transfer-Encoding lists them, identity already left out.
    explicit TransferDecoder(const std::vector<std::string>& codings);
    ~TransferDecoder();
    TransferDecoder(TransferDecoder&&) noexcept;
    TransferDecoder& operator=(TransferDecoder&&) noexcept;

    // The first coding that cannot be undone, or "" when every one can.
    static std::string Unknown(const std::vector<std::string>& codings);

    // The body ends by its own framing, not by the connection's close.
    bool Framed() const { return framed_; }
    // Undoes `in`, appending what it decodes to `out`; `used` says how many bytes of `in` were
    // the body's (fewer only once it has ended). End once the framing says the body is over.
    Result Feed(std::string_view in, std::string& out, size_t& used);
    // The connection closed: End when every coding reached its end, Error for a cut body.
    Result Close();
    bool Failed() const { return state_ == Result::Error; }

    // A body that undoes to more than it can be is a bomb, not a file: with a known `length` (of
    // the range, of the file) it may undo to that many bytes; without one (-1), to kMaxRatio bytes
    // for each byte received (at least kSmallBody). Feed fails as soon as the body passes that,
    // having decoded little beyond it, and TooLarge() says so.
    static constexpr uint64_t kMaxRatio = 1000;
    static constexpr uint64_t kSmallBody = 1 << 20;
    void SetLength(int64_t length) { length_ = length; }
    bool TooLarge() const { return tooLarge_; }

    class Layer;

private:
    // The most a layer may add to its output now.
    size_t Room(size_t layer) const;

    std::vector<std::unique_ptr<Layer>> layers_;  // the outermost (undone first) first
    std::vector<uint64_t> produced_;              // each layer's output so far
    uint64_t received_ = 0;                       // bytes fed to the outermost layer
    int64_t length_ = -1;
    bool tooLarge_ = false;
    bool framed_ = false;
    Result state_ = Result::More;
};

}  // namespace qb
