// A page scanned for links as it arrives (in pieces the first byte sizes), then read whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/html_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = data[0] % 32 + 1;
    std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
    qb::HtmlLinkScanner scanner;
    for (size_t at = 0; at < page.size(); at += piece) scanner.Feed(page.substr(at, piece));
    scanner.Finish();
    for (const auto& link : scanner.links())
        if (link.size() > qb::HtmlLinkScanner::kMaxValue) __builtin_trap();
    (void)qb::ImportScannedLinks("http://www.example.org/a/b/page.html", scanner);
    (void)qb::ImportHtmlLinks("http://www.example.org/a/b/page.html", page);
    return 0;
}
