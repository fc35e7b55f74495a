// A control connection's replies, line by line through the reply reader, and each line through
// the readers of the replies that carry a value (PASV, EPSV, SIZE, MDTM).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/internal/ftp_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qb::FtpReplyReader reader;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = qb::FtpTrimLineEnd(text.substr(start, end - start));
        if (reader.done()) reader = qb::FtpReplyReader();
        reader.Feed(line);
        (void)qb::FtpReplyCode(line);
        if (auto pasv = qb::ParsePasvReply(line)) (void)pasv->dotted();
        (void)qb::PasvReplyHasParenthesis(line);
        (void)qb::ParseEpsvReply(line);
        if (auto length = qb::ParseSizeReply(line); length && *length < 0) __builtin_trap();
        (void)qb::MdtmReplyAsLastModified(line);
        start = end + 1;
    }
    return 0;
}
