// The header values read one at a time: lengths, ranges, dates, chunk sizes, Retry-After and
// the target of a redirect (the input's first line is the job's URL, the rest the Location).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "engine/internal/http_protocol.h"
#include "engine/internal/retry_after.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int64_t length = 0;
    if (qb::ParseContentLength(text, length) && length < 0) __builtin_trap();
    if (auto range = qb::ParseContentRange(text)) {
        if (range->first < 0 || range->last < range->first) __builtin_trap();
    }
    uint64_t chunk = 0;
    (void)qb::ParseChunkSize(text, chunk);
    time_t when = 0;
    (void)qb::ParseLastModified(text, when);
    (void)qb::ParseRetryAfter(text, 1700000000);
    long code = 0;
    (void)qb::ParseStatusLine(text, code);
    std::string name, value;
    (void)qb::ParseHeaderLine(text, name, value);
    const size_t cut = text.find('\n');
    if (cut != std::string::npos) (void)qb::RedirectTarget(text.substr(0, cut), text.substr(cut + 1));
    return 0;
}
