// A body undone through the codings a response named: the first byte picks up to three codings
// (outermost first) and the size of the reads, the rest is the body as the server sent it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/internal/transfer_coding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const char* const kCodings[] = {"chunked", "gzip", "deflate", "identity"};
    std::vector<std::string> codings;
    const unsigned pick = data[0];
    for (int i = 0; i < 3; ++i) {
        const unsigned c = (pick >> (2 * i)) & 3;
        if (c != 3) codings.push_back(kCodings[c]);
    }
    const size_t piece = size_t(data[1]) * 7 + 1;
    if (!qb::TransferDecoder::Unknown(codings).empty()) return 0;
    qb::TransferDecoder decoder(codings);
    if (pick & 0x40) decoder.SetLength(int64_t(size) - 2);
    std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string out;
    qb::TransferDecoder::Result r = qb::TransferDecoder::Result::More;
    while (!body.empty() && r == qb::TransferDecoder::Result::More) {
        std::string_view part = body.substr(0, piece);
        size_t used = 0;
        r = decoder.Feed(part, out, used);
        if (used > part.size()) __builtin_trap();
        if (r == qb::TransferDecoder::Result::More && used == 0 && out.empty()) break;
        body.remove_prefix(used);
        out.clear();
    }
    if (r == qb::TransferDecoder::Result::More) (void)decoder.Close();
    return 0;
}
