#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/profile_key.h"
#include "platform/secret_box.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qb {

// The per-user store of (section, key) -> integer or string, on SQLite.
// Key names keep their case and compare without regard to ASCII case. A section is kept under
// StoreSectionName (engine/url_match.h): a job's URL matches another spelling of its scheme and
// host only, a reserved section any spelling of its name. Each call is
// one statement, so several processes may share one store; WriteTogether makes several calls one.
// Keys that hold passwords are sealed with the per-user key before they are written; clear text
// found stored is still read.
class ProfileStore {
public:
    // Opens (creating when needed) dir/profile.db; the key file is dir/profile.key. A damaged store
    // (not a database, another schema, a failed integrity check, a write-ahead log whose committed
    // changes cannot be applied) is left exactly as it is and sets *damaged; `error` then names the
    // path and the reason. A store busy in another process is not damaged. A folder of the user's
    // that others can enter is made 0700; one of another user's that others can write is refused.
    static std::unique_ptr<ProfileStore> Open(const std::string& dir, std::string* error = nullptr,
                                              bool* damaged = nullptr);
    // Renames a damaged dir/profile.db, with its -wal, -shm and -journal files, to
    // profile.db.damaged-YYYYMMDD-HHMMSS (files beside it keep their suffix), so the next Open
    // starts a fresh store. Nothing is deleted or overwritten. `keptAs` gets the new path.
    static bool SetAsideDamaged(const std::string& dir, std::string* keptAs, std::string* error = nullptr);
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // The typed accessors: a key of the tables read with its own default (a number taken into
    // its range) and written as its type.
    uint32_t Get(const std::string& section, const IntKey& key) { return key.Clamp(GetProfileInt(section, key, key.absent)); }
    int64_t Get(const std::string& section, const Int64Key& key) { return GetProfileInt64(section, key, key.absent); }
    std::string Get(const std::string& section, const TextKey& key) { return GetProfileString(section, key, key.absent); }
    bool Put(const std::string& section, const IntKey& key, uint32_t value) { return WriteProfileInt(section, key, value); }
    bool Put(const std::string& section, const Int64Key& key, int64_t value) { return WriteProfileInt64(section, key, value); }
    bool Put(const std::string& section, const TextKey& key, const std::string& value) {
        return WriteProfileString(section, key, value);
    }

    // The profile calls, for a default other than the table's (a window size from the screen's)
    // and for rows of a table walked at run time.
    uint32_t GetProfileInt(const std::string& section, ProfileKey key, uint32_t def);
    std::string GetProfileString(const std::string& section, ProfileKey key, const std::string& def);
    bool WriteProfileInt(const std::string& section, ProfileKey key, uint32_t value);
    bool WriteProfileString(const std::string& section, ProfileKey key, const std::string& value);
    // Job lengths are 64-bit; the value is stored as the same integer, so -1 stays -1.
    int64_t GetProfileInt64(const std::string& section, ProfileKey key, int64_t def);
    bool WriteProfileInt64(const std::string& section, ProfileKey key, int64_t value);
    bool DeleteSection(const std::string& section);
    bool DeleteKey(const std::string& section, ProfileKey key);
    bool HasKey(const std::string& section, ProfileKey key);
    // Every (section, key) the store holds, as stored, in no particular order.
    std::vector<std::pair<std::string, std::string>> AllKeys();
    // A number that changes whenever another connection (another process) has changed the
    // store since the last call; cheap enough for every tick. -1 when it cannot be read.
    int64_t DataVersion();

    // Runs body once, inside one write transaction: the writes and deletes it makes on this store
    // reach other connections together at the commit, or not at all when body returns false, a
    // write fails or the transaction cannot begin (its writes then return false). Other threads'
    // calls wait until it ends; a WriteTogether inside body joins the outer one.
    bool WriteTogether(const std::function<bool()>& body);

    // Runs body, which only reads, inside one read transaction: its reads see one state of the
    // store, read whole by one query at the start, so the many reads of a large job list are
    // each a look-up in memory. Inside a WriteTogether (or another ReadTogether) body simply runs.
    void ReadTogether(const std::function<void()>& body);
    // The same for reads of mostly one section (a job's record, the settings): only that section
    // is read at the start, by one query; reads of others go to the database inside the same
    // read transaction. Inside a WriteTogether or a ReadTogether body simply runs.
    void ReadSectionTogether(const std::string& section, const std::function<void()>& body);

    // Told once per process when a protected value cannot be decrypted, and once when Open made
    // the profile folder private.
    void SetWarningSink(std::function<void(const std::string&)> sink);

    const std::string& dir() const { return dir_; }
    // "Can't write the profile: PATH: reason" for the last write, transaction or commit that
    // failed on this store; empty while none has.
    std::string WriteFailureText() const;
    static bool IsPasswordKey(const std::string& key);

private:
    ProfileStore(sqlite3* db, std::string dir);
    void Warn(const std::string& text);
    // Inside a transaction, refuses writes once it has failed and remembers a failed write.
    bool Writable() const { return depth_ == 0 || !failed_; }
    bool Wrote(bool ok);
    // The statement of `sql` (a literal: its address is the key), prepared at its first use and
    // kept; nullptr when it cannot be prepared. Under mutex_.
    sqlite3_stmt* Prepared(const char* sql);
    // Keeps the reason of a failure that just happened on db_.
    void RememberFailure();
    void ProtectLog();

    sqlite3* db_;
    std::string dir_;
    // One connection, shared by the threads of this process; recursive so that the thread that
    // holds it for a transaction makes its calls inside it.
    mutable std::recursive_mutex mutex_;
    int depth_ = 0;          // WriteTogether calls open on the holding thread
    bool reading_ = false;   // a ReadTogether is open on the holding thread
    bool failed_ = false;    // the open transaction will roll back
    bool checkpointDue_ = false;  // clear text was replaced inside the open transaction
    SecretBox secrets_;
    std::function<void(const std::string&)> warn_;
    bool warned_ = false;
    std::string failure_;  // the reason of the last failed write; empty while none failed
    std::string notice_;   // said to the first warning sink: the folder was made private
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    // The whole store as read at the start of the open ReadTogether, by section and key (used
    // while cached_; any write drops it). A record's reads come one section after the other, so
    // the last section looked up is kept at hand.
    struct CachedValue {
        std::string key;
        int type = 0;  // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_BLOB, ...
        int64_t integer = 0;
        std::string bytes;
    };
    using CachedSection = std::vector<CachedValue>;
    std::unordered_map<std::string, CachedSection> cache_;
    mutable std::string lastSection_;
    mutable const CachedSection* lastValues_ = nullptr;
    bool cached_ = false;
    std::string cacheOnly_;  // the one section cache_ holds (folded); empty when it holds them all
    void LoadCache(const std::string* section = nullptr);
    void ReadInTransaction(const std::string* section, const std::function<void()>& body);
    void DropCache();
    const CachedValue* Cached(const std::string& section, const std::string& key, bool& found) const;
};

}  // namespace qb
