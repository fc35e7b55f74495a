#pragma once
#include <string>

namespace qb {

// Per-user protection of secrets: authenticated encryption with a key kept in a file of mode 0600.
// The key file is created on the first Seal; Open never creates it.
class SecretBox {
public:
    explicit SecretBox(std::string keyPath) : keyPath_(std::move(keyPath)) {}

    // Encrypts `plain`; the result is an opaque byte string (version byte, nonce, ciphertext).
    bool Seal(const std::string& plain, std::string& sealed);
    // Decrypts what Seal made; false when the key is missing or does not fit.
    bool Open(const std::string& sealed, std::string& plain);

    const std::string& keyPath() const { return keyPath_; }

private:
    bool LoadKey(bool create);
    std::string keyPath_;
    std::string key_;
};

}  // namespace qb
