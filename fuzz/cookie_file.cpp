// A cookies.txt file and the Cookie header it gives a URL (the input's first line).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/cookie_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\n');
    const std::string url = cut == std::string::npos ? "https://www.example.org/files/a.zip" : text.substr(0, cut);
    const std::string file = cut == std::string::npos ? text : text.substr(cut + 1);
    const std::string header = qb::CookiesForUrl(file, url, 1700000000);
    // The value goes into a request head: a line end in it would start a header of its own.
    if (header.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    return 0;
}
