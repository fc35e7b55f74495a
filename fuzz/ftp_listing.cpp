// LIST and MLST lines and the path of an FTP URL: what the server lists and what the user typed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/internal/ftp_protocol.h"

namespace {

// A command goes on the control connection as one line: a line end inside would start another.
void CheckOneLine(const std::optional<std::string>& command) {
    if (command && command->find_first_of("\r\n") != command->size() - 2) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto length = qb::ParseMlstSize(text); length && *length < 0) __builtin_trap();
    if (auto length = qb::ParseListingSize(text); length && *length < 0) __builtin_trap();
    if (auto path = qb::SplitFtpUrlPath(text)) {
        for (const auto& folder : path->folders) CheckOneLine(qb::FtpCommand("CWD", folder));
        CheckOneLine(qb::FtpCommand("RETR", path->name));
    }
    CheckOneLine(qb::FtpCommand("RETR", text));
    return 0;
}
