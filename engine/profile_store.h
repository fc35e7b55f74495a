#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/secret_box.h"

struct sqlite3;

namespace qb {

// The per-user store of (section, key) -> integer or string, on SQLite.
// Section and key names keep their case and compare without regard to ASCII case. Each call is
// one statement, so several processes may share one store. Keys that hold passwords are sealed
// with the per-user key before they are written; clear text found stored is still read.
class ProfileStore {
public:
    // Opens (creating when needed) dir/profile.db; the key file is dir/profile.key.
    static std::unique_ptr<ProfileStore> Open(const std::string& dir, std::string* error = nullptr);
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    uint32_t GetProfileInt(const std::string& section, const std::string& key, uint32_t def);
    std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def);
    bool WriteProfileInt(const std::string& section, const std::string& key, uint32_t value);
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value);
    // Job lengths are 64-bit; the value is stored as the same integer, so -1 stays -1.
    int64_t GetProfileInt64(const std::string& section, const std::string& key, int64_t def);
    bool WriteProfileInt64(const std::string& section, const std::string& key, int64_t value);
    bool DeleteSection(const std::string& section);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool HasKey(const std::string& section, const std::string& key);

    // Told once per process when a protected value cannot be decrypted.
    void SetWarningSink(std::function<void(const std::string&)> sink);

    const std::string& dir() const { return dir_; }
    static bool IsPasswordKey(const std::string& key);

private:
    ProfileStore(sqlite3* db, std::string dir);
    void Warn(const std::string& text);

    sqlite3* db_;
    std::string dir_;
    std::mutex mutex_;  // one connection, shared by the threads of this process
    SecretBox secrets_;
    std::function<void(const std::string&)> warn_;
    bool warned_ = false;
};

}  // namespace qb
