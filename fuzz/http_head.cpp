// A response head fed as it comes off a socket: in pieces cut where the input says, then every
// figure and text the workers read from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/internal/http_head.h"
#include "engine/internal/http_head_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte is the size of the pieces, so that a line end split across reads is tried.
    const size_t piece = data[0] % 16 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    qb::HttpResponseHead head;
    while (!bytes.empty() && !head.Done()) {
        std::string_view part = bytes.substr(0, piece);
        const size_t used = head.Feed(part);
        if (used > part.size()) __builtin_trap();
        bytes.remove_prefix(used == 0 ? part.size() : used);
    }
    if (head.Failed()) (void)qb::HeadFailureText(head);
    if (head.Complete()) {
        (void)head.range();
        (void)head.chunked();
        if (head.lengthKind() == qb::HttpResponseHead::Length::Bad) (void)qb::BadLengthText(head);
    }
    return 0;
}
