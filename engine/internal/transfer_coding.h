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

    class Layer;

private:
    std::vector<std::unique_ptr<Layer>> layers_;  // the outermost (undone first) first
    bool framed_ = false;
    Result state_ = Result::More;
};

}  // namespace qb
