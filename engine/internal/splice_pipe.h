#pragma once
#include "engine/internal/engine_only.h"
#include <cstddef>
#include <cstdint>

namespace qb {

// A worker's pipe for moving a response body from a plain socket into the local file inside the
// kernel: the socket's bytes are spliced into the pipe and from the pipe to the file's offset,
// never copied through the worker's memory. The pipe holds the bytes received but not yet
// written, in order; `held` counts them.
class SplicePipe {
public:
    SplicePipe() = default;
    ~SplicePipe() { Close(); }
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;

    // Makes the pipe, asking for room for `bytes`; false when the system has no pipe to give.
    bool Open(size_t bytes);
    void Close();
    bool IsOpen() const { return in_ >= 0; }
    int in() const { return in_; }
    size_t capacity() const { return capacity_; }
    size_t held() const { return held_; }
    void Added(size_t n) { held_ += n; }

    // Moves the first n held bytes to `fd` at `offset`; false on a failed write (errno tells why:
    // EINVAL or ENOSYS for a file that takes no splice), with `moved` saying how many went.
    bool MoveTo(int fd, size_t n, int64_t offset, size_t& moved);
    // Reads the first n held bytes into `dest`.
    bool ReadOut(void* dest, size_t n);
    // Drops the first n held bytes.
    bool Drop(size_t n);
    // Drops whatever is held, so the next response starts on an empty pipe.
    void Clear();

private:
    int in_ = -1;
    int out_ = -1;
    size_t capacity_ = 0;
    size_t held_ = 0;
};

}  // namespace qb
