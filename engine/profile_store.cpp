/*
 * Keeps settings and job records as (section, key) rows in one SQLite table, with a lock around
 * the connection and passwords sealed before they are bound. Open prepares the folder, opens and
 * examines the database, and hands back a store only when it is sound; SetAsideDamaged moves a
 * damaged one out of the way before the next Open. Reads look first in an in-memory copy that
 * exists while a read transaction is open, then in the database. Writes drop that copy, run one
 * upsert or delete, and report through Wrote, which dooms an open WriteTogether when one of them
 * fails.
 */
#include "engine/profile_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/job_record.h"
#include "engine/profile_folder.h"
#include "engine/settings.h"
#include "engine/store_health.h"
#include "engine/url_match.h"
#include "platform/user_dirs.h"
#include "resources/string_table.h"

namespace qb {
namespace {

// A statement of the store's cache, reset and unbound on every way out, so the next call with the
// same text runs it again without parsing it anew.
class Stmt {
public:
    // Takes what Prepared returns, null included; callers test ok() before they bind or step.
    Stmt(sqlite3_stmt* s) : s_(s) {}
    ~Stmt() {
        if (s_) {
            // Without the reset a statement left on a row would keep its read open and could hold
            // back a later commit or checkpoint.
            sqlite3_reset(s_);
            // A reset alone keeps the bound values, so a password's bytes would stay in the cached
            // statement until the next call.
            sqlite3_clear_bindings(s_);
        }
    }
    // Two owners would each reset the same statement, one of them perhaps while the other is still
    // reading a row.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return s_ != nullptr; }
    // Parameters count from 1. The length is passed, so a zero byte inside the value is kept, and
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the folded section name
    // may die right after the call.
    void text(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    // A section's name as the store keeps it (StoreSectionName): the column compares bytes.
    void section(int i, const std::string& v) { text(i, StoreSectionName(v)); }
    void blob(int i, const std::string& v) { sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void integer(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    int step() { return sqlite3_step(s_); }
    sqlite3_stmt* get() { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

std::string StorePath(const std::string& dir) { return dir + "/profile.db"; }

bool Exists(const std::string& path) {
    struct stat st{};
    // lstat does not follow links, so a dangling symbolic link also counts as a name that is
    // taken.
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing a file already there.
bool RenameNew(const std::string& from, const std::string& to) {
    // The caller reads errno after a false return, so nothing that could change it may be put
    // between the failing call and the return.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A file system without the flag: a hard link is refused just as surely when the name exists.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    // Until this unlink the file has both names; a crash in between loses no data.
    return ::unlink(from.c_str()) == 0;
}

}  // namespace

bool ProfileStore::IsPasswordKey(const std::string& key) {
    // The settings of type Password and the job's credentials: its password, cookies and headers.
    static const ProfileKey kKeys[] = {
#define QB_SETTING(name, type, defInt, defStr, lowest, highest, taken) QB_SEALED_##type(name)
#define QB_SEALED_Password(name) main_key::name,
#define QB_SEALED_Int(name)
#define QB_SEALED_Switch(name)
#define QB_SEALED_Colour(name)
#define QB_SEALED_String(name)
#define QB_SEALED_Path(name)
#define QB_SEALED_TimeString(name)
#define QB_SEALED_LineList(name)
#include "engine/settings.def"
#undef QB_SETTING
        job_key::PASS, job_key::COOKIE, job_key::HEADERS};
    // Case is ignored because the key column ignores it too; an exact comparison would let another
    // spelling of a password's key be stored in clear.
    for (const ProfileKey& k : kKeys)
        if (strcasecmp(k.name(), key.c_str()) == 0) return true;
    return false;
}

// The order matters: the folder is made and judged before a database file is created in it, and
// the busy timeout is set before the examination, so that a short lock held by another process is
// waited out. Both out-parameters may be null; a null return means that nothing is left open.
std::unique_ptr<ProfileStore> ProfileStore::Open(const std::string& dir, std::string* error, bool* damaged) {
    if (damaged) *damaged = false;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<ProfileStore>();
    };
    if (!MakeDirs(dir)) return fail(dir + ": cannot create the folder");
    std::string notice, refusal;
    if (!SecureProfileFolder(dir, notice, refusal)) return fail(refusal);
    std::string path = StorePath(dir);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message belongs to that
        // handle, so it is copied before the close; closing a null handle does nothing.
        std::string why = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return fail(why);
    }
    ::chmod(path.c_str(), 0600);
    // In milliseconds: a call that meets another process's lock retries for up to ten seconds
    // before it gives SQLITE_BUSY.
    sqlite3_busy_timeout(db, 10000);
    // A commit need not wait for the disk: WAL keeps the store consistent after a crash, and a
    // forced write would also wait for every file the system is still writing back (a download
    // of gigabytes). For the same reason closing leaves the checkpoint to a later writer.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A replaced value leaves no trace in the file's free space (passwords found in clear).
    sqlite3_exec(db, "PRAGMA secure_delete=ON;", nullptr, nullptr, nullptr);
    std::string reason;
    StoreHealth health = ExamineStore(db, path, reason);
    if (health != StoreHealth::Sound) {
        sqlite3_close(db);
        // A store that is not sound for another reason leaves the flag false, so the caller can
        // tell it from one to be set aside.
        if (damaged) *damaged = health == StoreHealth::Damaged;
        return fail(path + ": " + reason);
    }
    std::unique_ptr<ProfileStore> store(new ProfileStore(db, dir));
    // No sink can be set yet, so the notice waits in the store until SetWarningSink delivers it.
    store->notice_ = std::move(notice);
    return store;
}

bool ProfileStore::SetAsideDamaged(const std::string& dir, std::string* keptAs, std::string* error) {
    const std::string path = StorePath(dir);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A name already taken (a second reset within the second) gets a number; the log and the
    // shared memory file are renamed first, so a fresh store never meets the old store's log.
    static const char* const kCompanions[] = {"-wal", "-shm", "-journal"};
    // The first name tried has no number, the second ends in -2, the last in -999. A name is used
    // only if neither it nor any companion name made from it exists, so the whole set moves under
    // one stem.
    for (int n = 1; n < 1000; ++n) {
        std::string aside = path + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        bool taken = false;
        for (const char* c : kCompanions) taken = taken || Exists(aside + c);
        if (taken || Exists(aside)) continue;
        for (const char* c : kCompanions) {
            // A companion that does not exist is normal and is passed over; the database file
            // itself must exist, or its rename below fails.
            if (!Exists(path + c)) continue;
            if (!RenameNew(path + c, aside + c)) {
                if (error) *error = path + c + ": " + std::strerror(errno);
                return false;
            }
        }
        if (!RenameNew(path, aside)) {
            if (error) *error = path + ": " + std::strerror(errno);
            return false;
        }
        if (keptAs) *keptAs = aside;
        return true;
    }
    if (error) *error = path + ": " + std::strerror(EEXIST);
    return false;
}

// secrets_ is built from dir_, not from the parameter, which has been moved from by then. This
// relies on dir_ being declared before secrets_ in the class.
ProfileStore::ProfileStore(sqlite3* db, std::string dir)
    : db_(db), dir_(std::move(dir)), secrets_(dir_ + "/profile.key") {}

ProfileStore::~ProfileStore() {
    // sqlite3_close refuses a connection that still has unfinalized statements, so the cached ones
    // go first.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
}

sqlite3_stmt* ProfileStore::Prepared(const char* sql) {
    // The look-up hashes the pointer, not the text. A buffer reused for different SQL would get
    // the statement of its earlier content, so pass literals only.
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        // A failed preparation is not cached, so the next call with the same text tries again.
        sqlite3_finalize(statement);
        return nullptr;
    }
    statements_.emplace(sql, statement);
    return statement;
}

void ProfileStore::SetWarningSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    warn_ = std::move(sink);
    // An empty sink leaves the notice waiting for a later one. The sink runs with mutex_ held; the
    // mutex is recursive, so it may call the store from the same thread.
    if (warn_ && !notice_.empty()) {
        warn_(notice_);
        notice_.clear();
    }
}

void ProfileStore::Warn(const std::string& text) {
    // The flag is set before the sink is called, so a sink that reads another unreadable password
    // does not come back here without end.
    if (warned_) return;
    warned_ = true;
    if (warn_) warn_(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

uint32_t ProfileStore::GetProfileInt(const std::string& section, ProfileKey name, uint32_t def) {
    // Only the low 32 bits are kept: a stored -1 reads as 4294967295, and 4294967301 reads as 5.
    // The default is widened without a sign and comes back unchanged.
    return static_cast<uint32_t>(GetProfileInt64(section, name, static_cast<int64_t>(def)));
}

namespace {
// Key names compare without regard to ASCII letter case, as the key column's COLLATE NOCASE.
bool SameFolded(const std::string& a, const std::string& b) {
    // The sizes are compared first because strncasecmp looks at a.size() characters only and would
    // take "Key" for equal to "KeyWidth".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

// Fills cache_ with one section, or with the whole table when section is null. cached_ is set only
// after the last row has arrived, so a failure on the way leaves the getters asking the database.
void ProfileStore::LoadCache(const std::string* section) {
    DropCache();
    Stmt s(Prepared(section ? "SELECT section, key, value FROM profile WHERE section = ?1;"
                            : "SELECT section, key, value FROM profile;"));
    if (!s.ok()) return;
    if (section) {
        s.section(1, *section);
        cacheOnly_ = StoreSectionName(*section);
        // A section with no key at all is still known to be empty.
        cache_[cacheOnly_];
    }
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        sqlite3_stmt* st = s.get();
        const auto* sec = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (!sec || !key) continue;
        CachedValue v;
        v.key.assign(key, static_cast<size_t>(sqlite3_column_bytes(st, 1)));
        // The type is asked before the value is fetched, since a fetch that converts would make it
        // unreliable. Sealed passwords stay sealed in the cache; GetProfileString opens them when
        // they are asked for.
        v.type = sqlite3_column_type(st, 2);
        if (v.type == SQLITE_INTEGER) {
            v.integer = sqlite3_column_int64(st, 2);
        } else if (v.type == SQLITE_TEXT) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            v.bytes.assign(p, static_cast<size_t>(sqlite3_column_bytes(st, 2)));
        } else if (v.type == SQLITE_BLOB) {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(st, 2));
            v.bytes.assign(p, static_cast<size_t>(sqlite3_column_bytes(st, 2)));
        }
        cache_[StoreSectionName(std::string(sec, static_cast<size_t>(sqlite3_column_bytes(st, 0))))].push_back(std::move(v));
    }
    // A read cut short leaves the reads to the database.
    if (rc != SQLITE_DONE) {
        DropCache();
        return;
    }
    cached_ = true;
}

void ProfileStore::DropCache() {
    cached_ = false;
    cacheOnly_.clear();
    // lastValues_ points into cache_, so it must not outlive the clear below.
    lastValues_ = nullptr;
    lastSection_.clear();
    cache_.clear();
}

// There are three answers: found false means the cache cannot tell and the database must be asked;
// found true with null means the key is known to be absent; otherwise the pointer is the value,
// good until the next DropCache.
const ProfileStore::CachedValue* ProfileStore::Cached(const std::string& section, const std::string& key, bool& found) const {
    found = cached_ && (cacheOnly_.empty() || cacheOnly_ == StoreSectionName(section));
    if (!found) return nullptr;
    // lastSection_ holds the caller's own spelling, so a run of reads with the same string skips
    // the map look-up. Another spelling of that section goes through StoreSectionName and reaches
    // the same entry.
    if (!lastValues_ || lastSection_ != section) {
        auto it = cache_.find(StoreSectionName(section));
        if (it == cache_.end()) return nullptr;
        lastSection_ = section;
        lastValues_ = &it->second;
    }
    for (const CachedValue& v : *lastValues_)
        if (SameFolded(v.key, key)) return &v;
    return nullptr;
}

int64_t ProfileStore::GetProfileInt64(const std::string& section, ProfileKey name, int64_t def) {
    const std::string key = name.str();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool inCache = false;
    // Nothing is converted: a key stored as the text "12" gives the default, here and in the
    // database path below.
    if (const CachedValue* v = Cached(section, key, inCache); inCache)
        return v && v->type == SQLITE_INTEGER ? v->integer : def;
    Stmt s(Prepared("SELECT value FROM profile WHERE section = ?1 AND key = ?2;"));
    if (!s.ok()) return def;
    s.section(1, section);
    s.text(2, key);
    if (s.step() != SQLITE_ROW || sqlite3_column_type(s.get(), 0) != SQLITE_INTEGER) return def;
    return sqlite3_column_int64(s.get(), 0);
}

// Text is returned as stored, even under a password key. A sealed value is opened only for a
// password key; an integer, or a blob under another key, gives the default. The cached and the
// direct path must keep the same rules, or a value would change with the transaction it is read
// in.
std::string ProfileStore::GetProfileString(const std::string& section, ProfileKey name, const std::string& def) {
    const std::string key = name.str();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool inCache = false;
    if (const CachedValue* v = Cached(section, key, inCache); inCache) {
        if (!v) return def;
        if (v->type == SQLITE_TEXT) return v->bytes;
        if (v->type == SQLITE_BLOB && IsPasswordKey(key)) {
            std::string plain;
            if (secrets_.Open(v->bytes, plain)) return plain;
            Warn(LoadString(IDS_PASSWORD_UNREADABLE));
            // A password that cannot be opened reads as empty, not as the default, which stands
            // for a key that is absent.
            return {};
        }
        return def;
    }
    Stmt s(Prepared("SELECT value FROM profile WHERE section = ?1 AND key = ?2;"));
    if (!s.ok()) return def;
    s.section(1, section);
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

bool ProfileStore::WriteProfileInt(const std::string& section, ProfileKey name, uint32_t value) {
    return WriteProfileInt64(section, name, static_cast<int64_t>(value));
}

bool ProfileStore::WriteProfileInt64(const std::string& section, ProfileKey name, int64_t value) {
    const std::string key = name.str();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Reads later in the same ReadTogether must see this write, so they go to the database from
    // here on.
    DropCache();
    // Returns without Wrote, so the reason of the failure that doomed the transaction is kept.
    if (!Writable()) return false;
    Stmt s(Prepared("INSERT INTO profile (section, key, value) VALUES (?1, ?2, ?3)"
                " ON CONFLICT (section, key) DO UPDATE SET value = excluded.value;"));
    if (!s.ok()) return Wrote(false);
    s.section(1, section);
    s.text(2, key);
    s.integer(3, value);
    // Wrote runs before s is reset, while the connection still holds the error of this step.
    return Wrote(s.step() == SQLITE_DONE);
}

bool ProfileStore::WriteProfileString(const std::string& section, ProfileKey name, const std::string& value) {
    const std::string key = name.str();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    DropCache();
    if (!Writable()) return false;
    Stmt s(Prepared("INSERT INTO profile (section, key, value) VALUES (?1, ?2, ?3)"
                " ON CONFLICT (section, key) DO UPDATE SET value = excluded.value;"));
    if (!s.ok()) return Wrote(false);
    s.section(1, section);
    s.text(2, key);
    bool replacesClearText = false;
    if (IsPasswordKey(key)) {
        std::string sealed;
        if (!secrets_.Seal(value, sealed)) return Wrote(false);  // never fall back to clear text
        s.blob(3, sealed);
        // The old type has to be read before the upsert runs; afterwards it would be "blob"
        // whatever stood there.
        Stmt old(Prepared("SELECT typeof(value) FROM profile WHERE section = ?1 AND key = ?2;"));
        old.section(1, section);
        old.text(2, key);
        replacesClearText = old.step() == SQLITE_ROW &&
                            std::string(reinterpret_cast<const char*>(sqlite3_column_text(old.get(), 0))) == "text";
    } else {
        s.text(3, value);
    }
    bool ok = Wrote(s.step() == SQLITE_DONE);
    if (ok && replacesClearText) {
        // A checkpoint cannot run inside the open write transaction, so WriteTogether does it
        // after its commit.
        if (depth_ > 0) checkpointDue_ = true;
        else ProtectLog();
    }
    return ok;
}

bool ProfileStore::DeleteSection(const std::string& section) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    DropCache();
    if (!Writable()) return false;
    Stmt s(Prepared("DELETE FROM profile WHERE section = ?1;"));
    if (!s.ok()) return Wrote(false);
    s.section(1, section);
    // Deleting a section that has no rows also ends in SQLITE_DONE and counts as success.
    return Wrote(s.step() == SQLITE_DONE);
}

bool ProfileStore::DeleteKey(const std::string& section, ProfileKey name) {
    const std::string key = name.str();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    DropCache();
    if (!Writable()) return false;
    Stmt s(Prepared("DELETE FROM profile WHERE section = ?1 AND key = ?2;"));
    if (!s.ok()) return Wrote(false);
    s.section(1, section);
    s.text(2, key);
    return Wrote(s.step() == SQLITE_DONE);
}

bool ProfileStore::HasKey(const std::string& section, ProfileKey name) {
    const std::string key = name.str();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool inCache = false;
    // A value of any type counts, even one for which the typed getters would answer with their
    // default.
    if (const CachedValue* v = Cached(section, key, inCache); inCache) return v != nullptr;
    Stmt s(Prepared("SELECT 1 FROM profile WHERE section = ?1 AND key = ?2;"));
    if (!s.ok()) return false;
    s.section(1, section);
    s.text(2, key);
    return s.step() == SQLITE_ROW;
}

std::vector<std::pair<std::string, std::string>> ProfileStore::AllKeys() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::pair<std::string, std::string>> keys;
    // Goes past the cache, which may hold one section only; inside a ReadTogether the query still
    // sees that transaction's state.
    Stmt s(Prepared("SELECT section, key FROM profile;"));
    if (!s.ok()) return keys;
    auto text = [&](int column) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s.get(), column))) : std::string();
    };
    while (s.step() == SQLITE_ROW) keys.emplace_back(text(0), text(1));
    return keys;
}

// Compare two results for being different, not for order. Commits made through this store's own
// connection do not change the number.
int64_t ProfileStore::DataVersion() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Stmt s(Prepared("PRAGMA data_version;"));
    if (!s.ok() || s.step() != SQLITE_ROW) return -1;
    return sqlite3_column_int64(s.get(), 0);
}

// Passes the result through, so callers can return it directly. Call it right after the failing
// step, because RememberFailure reads the connection's latest error. Outside a transaction failed_
// stays untouched, and the next write is tried afresh.
bool ProfileStore::Wrote(bool ok) {
    if (!ok) RememberFailure();
    if (!ok && depth_ > 0) failed_ = true;
    return ok;
}

void ProfileStore::RememberFailure() {
    // The system's own reason says most (no space, a read-only file system); SQLite's text says
    // the rest.
    const int system = sqlite3_system_errno(db_);
    const int code = sqlite3_errcode(db_);
    // A full store is given the system's "no space" text whatever errno holds. A busy store takes
    // SQLite's own words, since an errno left by a refused lock would not explain it.
    if (code == SQLITE_FULL) failure_ = std::strerror(ENOSPC);
    else if (system != 0 && code != SQLITE_OK && code != SQLITE_BUSY) failure_ = std::strerror(system);
    else failure_ = sqlite3_errmsg(db_);
}

std::string ProfileStore::WriteFailureText() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (failure_.empty()) return {};
    return FormatString(LoadString(IDS_CANT_WRITE_PROFILE), {StorePath(dir_), failure_});
}

// The clear text must not linger in the log's old frames either.
void ProfileStore::ProtectLog() {
    // TRUNCATE copies the log's frames into the database and then cuts the log file to zero
    // length. The write that led here is already committed, so its result does not depend on this
    // call.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void ProfileStore::ReadTogether(const std::function<void()>& body) { ReadInTransaction(nullptr, body); }

void ProfileStore::ReadSectionTogether(const std::string& section, const std::function<void()>& body) {
    ReadInTransaction(&section, body);
}

void ProfileStore::ReadInTransaction(const std::string* section, const std::function<void()>& body) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The lock is held, so these fields can only have been set by calls further up on this thread.
    // SQLite does not nest BEGIN, so an inner call uses the transaction that is open.
    if (depth_ > 0 || reading_) return body();
    struct Reading {
        ProfileStore& store;
        bool begun;
        Reading(ProfileStore& s, const std::string* section) : store(s) {
            // A plain BEGIN takes no snapshot yet; the first SELECT does, which is the one in
            // LoadCache. If BEGIN fails, body still runs, with each read going to the database on
            // its own.
            begun = sqlite3_exec(s.db_, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
            s.reading_ = true;
            if (begun) s.LoadCache(section);
        }
        ~Reading() {
            // Runs also when body throws. The cache goes before the transaction ends, since its
            // rows hold good only for that snapshot, and lock is released after this because it
            // was declared earlier.
            store.DropCache();
            store.reading_ = false;
            if (begun) sqlite3_exec(store.db_, "COMMIT;", nullptr, nullptr, nullptr);
        }
    } reading(*this, section);
    body();
}

bool ProfileStore::WriteTogether(const std::function<bool()>& body) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Counts this call as open for as long as body runs, on every way out.
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    };
    if (depth_ > 0) {
        // Joins the open transaction: a failure here rolls back the whole of it.
        Depth inner(depth_);
        // failed_ belongs to the whole transaction, so an outer body that ignores this false and
        // returns true is still rolled back.
        if (!body()) failed_ = true;
        return !failed_;
    }
    // IMMEDIATE takes the write lock now (waiting out other writers as a single write does), so
    // the commit cannot fail because another process wrote in between.
    const bool begun = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!begun) RememberFailure();
    // When the transaction cannot begin, body runs all the same, but Writable refuses its writes,
    // so none of them is committed on its own.
    failed_ = !begun;
    checkpointDue_ = false;
    bool ok = false;
    try {
        Depth outer(depth_);
        // body runs first because its writes may set failed_. Say it writes A, fails to write B
        // and still returns true: failed_ makes ok false, and the rollback below takes A back too.
        ok = body() && !failed_;
    } catch (...) {
        if (begun) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
        failed_ = false;
        // The exception goes on to the caller with the transaction closed and depth_ already back
        // at zero.
        throw;
    }
    if (ok) {
        ok = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) RememberFailure();
    }
    // This also covers a COMMIT that failed: SQLite may leave the transaction open then, and the
    // next BEGIN would be refused.
    if (begun && !ok) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    if (ok && checkpointDue_) ProtectLog();
    failed_ = false;
    checkpointDue_ = false;
    return ok;
}

}  // namespace qb
