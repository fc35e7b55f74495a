// A reference resolved against a base URL (the input's first line) and a path's dot segments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/internal/url_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\n');
    const std::string base = cut == std::string::npos ? "http://a/b/c/d;p?q" : text.substr(0, cut);
    const std::string reference = cut == std::string::npos ? text : text.substr(cut + 1);
    (void)qb::ResolveUrlReference(base, reference);
    const std::string path = qb::RemoveDotSegments(reference);
    // Removing dot segments only ever shortens a path.
    if (path.size() > reference.size()) __builtin_trap();
    return 0;
}
