/*
 * Computes the digest of a file by feeding it to OpenSSL piece by piece, then writes the result as
 * hexadecimal.
 */
#include "platform/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace qb {

std::optional<std::string> FileDigestHex(const std::string& path, const std::string& algorithm, std::string* error) {
    const EVP_MD* md = algorithm == "md5"      ? EVP_md5()
                       : algorithm == "sha1"   ? EVP_sha1()
                       : algorithm == "sha256" ? EVP_sha256()
                       : algorithm == "sha512" ? EVP_sha512()
                                               : nullptr;
    if (!md) {
        // For an unknown name the error text is the name alone.
        if (error) *error = algorithm;
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1;
    // Reads 1 MiB at a time, so a large file is never held whole in memory.
    std::vector<unsigned char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read broken off by a signal is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = path + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        // End of file; an empty file still gets a digest, that of no bytes.
        if (n == 0) break;
        ok = EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        // Keeps a read error set above; a failure in OpenSSL leaves just the path.
        if (error && error->empty()) *error = path;
        return std::nullopt;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 gives "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace qb
