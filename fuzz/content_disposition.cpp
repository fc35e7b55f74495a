// A Content-Disposition value, and the file name made of it: the name the file is saved under.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/internal/content_disposition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto name = qb::FileNameFromContentDisposition(text)) {
        const std::string safe = qb::SanitizeServerFileName(*name);
        // Whatever the server says, the name stays one name inside the folder.
        if (safe.find('/') != std::string::npos || safe == "." || safe == "..") __builtin_trap();
    }
    (void)qb::UrlNameIsGeneric(text);
    return 0;
}
