#pragma once
#include "engine/internal/engine_only.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace qb {

class file;
class SessionLink;

// A download of unannounced length, written by the probe itself as it arrives, from offset 0 on
// one connection: the row shows the count with the total unknown, and the record's LENGTH stays
// -1 until the stream has ended whole, so a stream cut short is never taken for the file.
class StreamFile {
public:
    StreamFile(file& job, SessionLink& link) : job_(job), link_(link) {}
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Creates the local file anew and shows the row as downloading. False (the Status says why)
    // when the file cannot be made.
    bool Begin(const std::string& fileTime, const std::string& etag);
    // The next bytes of the stream; false when the write failed (the Status says why) or the
    // worker was stopped while it waited for the rate limit.
    bool Append(const char* data, size_t n);
    bool WriteFailed() const { return writeFailed_; }
    // The stream is over: whole, its length becomes what arrived and is stored; cut, the length
    // stays unknown. The file is closed either way.
    void End(bool whole);
    int64_t bytes() const { return have_; }

private:
    file& job_;
    SessionLink& link_;
    int64_t have_ = 0;
    int64_t lastPosted_ = -1;
    bool writeFailed_ = false;
    bool open_ = false;
};

}  // namespace qb
