/*
 * Seals and opens secrets with libsodium's XChaCha20-Poly1305 under a key read from a file. Both
 * Seal and Open go through LoadKey, which caches the key in the object, so the file is read at
 * most once successfully. Sealed bytes are laid out as version, nonce, then ciphertext with its
 * tag, and Open relies on exactly that order.
 */
#include "platform/secret_box.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace qb {
namespace {
constexpr unsigned char kVersion = 1;
// Authenticated with each secret but not stored in it; changing this text would make everything
// sealed earlier fail to open.
constexpr const char kAssociated[] = "quillaby-secret-v1";

bool SodiumReady() {
    // sodium_init returns 1 when the library is already set up, so only a negative value is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// False if the file ends before `want` bytes, so a short key file is refused.
bool ReadAll(int fd, std::string& out, size_t want) {
    out.resize(want);
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, out.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool SecretBox::LoadKey(bool create) {
    if (!key_.empty()) return true;
    if (!SodiumReady()) return false;
    const size_t keyLen = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
    int fd = ::open(keyPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string k;
        bool ok = ReadAll(fd, k, keyLen);
        ::close(fd);
        if (!ok) return false;
        key_ = std::move(k);
        return true;
    }
    if (!create) return false;
    std::string k(keyLen, '\0');
    crypto_aead_xchacha20poly1305_ietf_keygen(reinterpret_cast<unsigned char*>(k.data()));
    // O_EXCL: when another process wins the race, use the key it wrote.
    fd = ::open(keyPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Passing false keeps this to one further call: it reads the file or fails, and an
        // existing key is not replaced.
        if (errno == EEXIST) return LoadKey(false);
        return false;
    }
    size_t put = 0;
    while (put < k.size()) {
        ssize_t n = ::write(fd, k.data() + put, k.size() - put);
        if (n < 0 && errno == EINTR) continue;
        // A partly written key is removed, since its leftover would make each later load fail.
        if (n <= 0) { ::close(fd); ::unlink(keyPath_.c_str()); return false; }
        put += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    key_ = std::move(k);
    return true;
}

bool SecretBox::Seal(const std::string& plain, std::string& sealed) {
    if (!LoadKey(true)) return false;
    const size_t nonceLen = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    // Five plain bytes take 1 + 24 + 5 + 16 = 46.
    sealed.assign(1 + nonceLen + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    out[0] = kVersion;
    // A fresh random nonce per call, so sealing the same text twice gives different bytes.
    randombytes_buf(out + 1, nonceLen);
    unsigned long long clen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + 1 + nonceLen, &clen, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
        reinterpret_cast<const unsigned char*>(kAssociated), sizeof(kAssociated) - 1, nullptr, out + 1,
        reinterpret_cast<const unsigned char*>(key_.data()));
    sealed.resize(1 + nonceLen + clen);
    return true;
}

bool SecretBox::Open(const std::string& sealed, std::string& plain) {
    const size_t nonceLen = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    const size_t tagLen = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Keeps the subtraction for the plain size below from wrapping; 46 sealed bytes give back 5.
    if (sealed.size() < 1 + nonceLen + tagLen) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    if (in[0] != kVersion) return false;
    if (!LoadKey(false)) return false;
    plain.assign(sealed.size() - 1 - nonceLen - tagLen, '\0');
    unsigned long long plen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plen, nullptr, in + 1 + nonceLen,
            sealed.size() - 1 - nonceLen, reinterpret_cast<const unsigned char*>(kAssociated),
            sizeof(kAssociated) - 1, in + 1, reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
        // A wrong key or altered bytes fail the tag check, and the caller gets an empty string.
        plain.clear();
        return false;
    }
    plain.resize(plen);
    return true;
}

}  // namespace qb
