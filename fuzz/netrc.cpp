// A .netrc file and the login it gives a host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/internal/netrc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto entries = qb::ParseNetrc(text);
    (void)qb::FindNetrcLogin(entries, "example.org");
    if (!entries.empty()) (void)qb::FindNetrcLogin(entries, entries.back().machine);
    return 0;
}
