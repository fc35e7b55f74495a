#include "engine/profile_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <strings.h>

#include "platform/user_dirs.h"
#include "resources/string_table.h"

namespace qb {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS profile ("
    " section TEXT NOT NULL COLLATE NOCASE,"
    " key TEXT NOT NULL COLLATE NOCASE,"
    " value,"
    " PRIMARY KEY (section, key)"
    ") WITHOUT ROWID;";

// A prepared statement that is finalized on every way out.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Stmt() { sqlite3_finalize(s_); }
    bool ok() const { return s_ != nullptr; }
    void text(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void blob(int i, const std::string& v) { sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void integer(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    int step() { return sqlite3_step(s_); }
    sqlite3_stmt* get() { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

}  // namespace

bool ProfileStore::IsPasswordKey(const std::string& key) {
    static const char* const kKeys[] = {"PASS", "HTTPFILEPASS", "FTPFILEPASS", "HTTPPASS", "FTPPASS", "DIALPASSWORD"};
    for (const char* k : kKeys)
        if (strcasecmp(k, key.c_str()) == 0) return true;
    return false;
}

std::unique_ptr<ProfileStore> ProfileStore::Open(const std::string& dir, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<ProfileStore>();
    };
    if (!MakeDirs(dir)) return fail(dir + ": cannot create the folder");
    std::string path = dir + "/profile.db";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        std::string why = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return fail(why);
    }
    ::chmod(path.c_str(), 0600);
    sqlite3_busy_timeout(db, 10000);
    // WAL lets readers and one writer of other processes work side by side.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    // A commit need not wait for the disk: WAL keeps the store consistent after a crash, and a
    // forced write would also wait for every file the system is still writing back (a download
    // of gigabytes). For the same reason closing leaves the checkpoint to a later writer.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A replaced value leaves no trace in the file's free space (passwords found in clear).
    sqlite3_exec(db, "PRAGMA secure_delete=ON;", nullptr, nullptr, nullptr);
    char* msg = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
        std::string why = path + ": " + (msg ? msg : "not a profile store");
        sqlite3_free(msg);
        sqlite3_close(db);
        return fail(why);
    }
    // A file that is not a database only shows on the first real read.
    Stmt probe(db, "SELECT count(*) FROM profile;");
    if (!probe.ok() || probe.step() != SQLITE_ROW) {
        std::string why = path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return fail(why);
    }
    return std::unique_ptr<ProfileStore>(new ProfileStore(db, dir));
}

ProfileStore::ProfileStore(sqlite3* db, std::string dir)
    : db_(db), dir_(std::move(dir)), secrets_(dir_ + "/profile.key") {}

ProfileStore::~ProfileStore() { sqlite3_close(db_); }

void ProfileStore::SetWarningSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    warn_ = std::move(sink);
}

void ProfileStore::Warn(const std::string& text) {
    if (warned_) return;
    warned_ = true;
    if (warn_) warn_(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

uint32_t ProfileStore::GetProfileInt(const std::string& section, const std::string& key, uint32_t def) {
    return static_cast<uint32_t>(GetProfileInt64(section, key, static_cast<int64_t>(def)));
}

int64_t ProfileStore::GetProfileInt64(const std::string& section, const std::string& key, int64_t def) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt s(db_, "SELECT value FROM profile WHERE section = ?1 AND key = ?2;");
    if (!s.ok()) return def;
    s.text(1, section);
    s.text(2, key);
    if (s.step() != SQLITE_ROW || sqlite3_column_type(s.get(), 0) != SQLITE_INTEGER) return def;
    return sqlite3_column_int64(s.get(), 0);
}

std::string ProfileStore::GetProfileString(const std::string& section, const std::string& key, const std::string& def) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt s(db_, "SELECT value FROM profile WHERE section = ?1 AND key = ?2;");
    if (!s.ok()) return def;
    s.text(1, section);
    s.text(2, key);
    if (s.step() != SQLITE_ROW) return def;
    int type = sqlite3_column_type(s.get(), 0);
    if (type == SQLITE_TEXT) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        return std::string(p, static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)));
    }
    if (type == SQLITE_BLOB && IsPasswordKey(key)) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s.get(), 0));
        std::string sealed(p, static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)));
        std::string plain;
        if (secrets_.Open(sealed, plain)) return plain;
        Warn(LoadString(IDS_PASSWORD_UNREADABLE));
        return {};
    }
    return def;
}

bool ProfileStore::WriteProfileInt(const std::string& section, const std::string& key, uint32_t value) {
    return WriteProfileInt64(section, key, static_cast<int64_t>(value));
}

bool ProfileStore::WriteProfileInt64(const std::string& section, const std::string& key, int64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt s(db_, "INSERT INTO profile (section, key, value) VALUES (?1, ?2, ?3)"
                " ON CONFLICT (section, key) DO UPDATE SET value = excluded.value;");
    if (!s.ok()) return false;
    s.text(1, section);
    s.text(2, key);
    s.integer(3, value);
    return s.step() == SQLITE_DONE;
}

bool ProfileStore::WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt s(db_, "INSERT INTO profile (section, key, value) VALUES (?1, ?2, ?3)"
                " ON CONFLICT (section, key) DO UPDATE SET value = excluded.value;");
    if (!s.ok()) return false;
    s.text(1, section);
    s.text(2, key);
    bool replacesClearText = false;
    if (IsPasswordKey(key)) {
        std::string sealed;
        if (!secrets_.Seal(value, sealed)) return false;  // never fall back to clear text
        s.blob(3, sealed);
        Stmt old(db_, "SELECT typeof(value) FROM profile WHERE section = ?1 AND key = ?2;");
        old.text(1, section);
        old.text(2, key);
        replacesClearText = old.step() == SQLITE_ROW &&
                            std::string(reinterpret_cast<const char*>(sqlite3_column_text(old.get(), 0))) == "text";
    } else {
        s.text(3, value);
    }
    bool ok = s.step() == SQLITE_DONE;
    // The clear text must not linger in the log's old frames either.
    if (ok && replacesClearText) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return ok;
}

bool ProfileStore::DeleteSection(const std::string& section) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt s(db_, "DELETE FROM profile WHERE section = ?1;");
    if (!s.ok()) return false;
    s.text(1, section);
    return s.step() == SQLITE_DONE;
}

bool ProfileStore::DeleteKey(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt s(db_, "DELETE FROM profile WHERE section = ?1 AND key = ?2;");
    if (!s.ok()) return false;
    s.text(1, section);
    s.text(2, key);
    return s.step() == SQLITE_DONE;
}

bool ProfileStore::HasKey(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stmt s(db_, "SELECT 1 FROM profile WHERE section = ?1 AND key = ?2;");
    if (!s.ok()) return false;
    s.text(1, section);
    s.text(2, key);
    return s.step() == SQLITE_ROW;
}

}  // namespace qb
