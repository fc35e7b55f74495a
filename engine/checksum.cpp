/*
 * Reads "name=hex" into one normal form and writes that form back, so "SHA-256=AB..." is later
 * given as "sha256=ab...". Anything that doesn't fit exactly yields no digest at all.
 */
#include "engine/checksum.h"

#include <cctype>

#include "platform/file_digest.h"
#include "resources/string_table.h"

namespace qb {

std::optional<ExpectedDigest> ParseChecksum(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return std::nullopt;
    ExpectedDigest expected;
    for (char c : text.substr(0, eq)) expected.algorithm += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The names with a dash ("sha-256"), as other download programs and RFC 3230 write them.
    if (expected.algorithm == "sha-1" || expected.algorithm == "sha-256" || expected.algorithm == "sha-512")
        expected.algorithm.erase(3, 1);
    // Two hex digits per byte: the 32 bytes of sha256 need 64. Zero stands for an unknown name,
    // which includes one with a blank before the "=".
    const size_t digits = expected.algorithm == "md5"      ? 32
                          : expected.algorithm == "sha1"   ? 40
                          : expected.algorithm == "sha256" ? 64
                          : expected.algorithm == "sha512" ? 128
                                                       : 0;
    if (digits == 0) return std::nullopt;
    for (char c : text.substr(eq + 1)) {
        // A blank or a second "=" after the first one also ends here.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        expected.hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Refuses a cut-off digest, and an empty one, which the loop above lets through.
    if (expected.hex.size() != digits) return std::nullopt;
    return expected;
}

std::string ChecksumText(const ExpectedDigest& expected) { return expected.algorithm + "=" + expected.hex; }

}  // namespace qb
