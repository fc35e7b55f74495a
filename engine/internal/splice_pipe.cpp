/*
 * Keeps a pipe together with a count of the bytes in it. The caller splices into in() itself and
 * must report the amount through Added(); MoveTo, ReadOut and Drop then take bytes from the front
 * and lower the count. Open comes first, and Clear readies the pipe for another body.
 */
#include "engine/internal/splice_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qb {

bool SplicePipe::Open(size_t bytes) {
    Close();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    out_ = fds[0];
    in_ = fds[1];
    // A larger pipe lets one write to the file carry many blocks; the system may refuse (a user's
    // pipes have a limit), and the default room still works.
    const int got = ::fcntl(in_, F_SETPIPE_SZ, static_cast<int>(bytes));
    // The system may round the size up, so what it granted is kept, not what was asked.
    const int size = got > 0 ? got : ::fcntl(in_, F_GETPIPE_SZ);
    capacity_ = size > 0 ? static_cast<size_t>(size) : 65536;
    held_ = 0;
    return true;
}

void SplicePipe::Close() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    in_ = out_ = -1;
    held_ = capacity_ = 0;
}

bool SplicePipe::MoveTo(int fd, size_t n, int64_t offset, size_t& moved) {
    moved = 0;
    if (n > held_) {
        errno = ERANGE;
        return false;
    }
    // splice advances `at` itself and leaves the descriptor's own file position alone.
    loff_t at = offset;
    while (moved < n) {
        const ssize_t r = ::splice(out_, nullptr, fd, &at, n - moved, SPLICE_F_MOVE);
        if (r > 0) {
            moved += static_cast<size_t>(r);
            // Lowered with each step, so after a failure the count still fits the pipe: of 100
            // bytes with 60 moved, the other 40 are at the front for ReadOut.
            held_ -= static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // A splice that returns 0 sets no errno, and the caller reads errno.
        if (r == 0) errno = EIO;
        return false;
    }
    return true;
}

bool SplicePipe::ReadOut(void* dest, size_t n) {
    // This object holds the write end too, so reading past the held bytes would wait for ever
    // instead of meeting an end.
    if (n > held_) return false;
    auto* p = static_cast<char*>(dest);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(out_, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
        held_ -= static_cast<size_t>(r);
    }
    return true;
}

bool SplicePipe::Drop(size_t n) {
    char sink[4096];
    while (n > 0) {
        const size_t k = std::min(sizeof sink, n);
        if (!ReadOut(sink, k)) return false;
        n -= k;
    }
    return true;
}

void SplicePipe::Clear() {
    if (held_ > 0 && !Drop(held_)) {
        // A pipe that cannot be emptied is made anew.
        const size_t want = capacity_;
        // Open starts with Close, which zeroes capacity_; hence the copy.
        Open(want);
    }
}

}  // namespace qb
