#include "engine/store_health.h"

#include <sqlite3.h>
#include <strings.h>

#include <utility>
#include <vector>

#include "engine/store_migration.h"
#include "engine/wal_check.h"
#include "resources/string_table.h"

namespace qb {

const char* const kProfileSchema = "CREATE TABLE IF NOT EXISTS profile " QB_PROFILE_TABLE_BODY;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

std::string ColumnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// Runs one statement and keeps the first two columns of its rows; SQLITE_DONE or the failure.
int Query(sqlite3* db, const char* sql, Rows& rows) {
    rows.clear();
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        rows.emplace_back(ColumnText(s, 0), sqlite3_column_count(s) > 1 ? ColumnText(s, 1) : std::string());
    sqlite3_finalize(s);
    return rc;
}

// The first column of the first row, or "" when there is none.
int QueryOne(sqlite3* db, const char* sql, std::string& value) {
    Rows rows;
    int rc = Query(db, sql, rows);
    value = rows.empty() ? std::string() : rows[0].first;
    return rc;
}

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A file that is not a database, damaged pages, or a log SQLite refuses are the file's fault;
// anything else (busy in another process, I/O, memory) is not.
StoreHealth FromError(sqlite3* db, int rc, const std::string& walPath, std::string& reason) {
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        reason = LoadString(IDS_STORE_NOT_A_DATABASE);
        return StoreHealth::Damaged;
    case SQLITE_CORRUPT:
        reason = FormatString(LoadString(IDS_STORE_CORRUPT), {sqlite3_errmsg(db)});
        return StoreHealth::Damaged;
    case SQLITE_CANTOPEN:
        if (InspectWalFile(walPath).health == WalHealth::BadHeader) {
            reason = FormatString(LoadString(IDS_STORE_WAL_HEADER), {walPath});
            return StoreHealth::Damaged;
        }
        break;
    default: break;
    }
    reason = sqlite3_errmsg(db);
    return StoreHealth::Failed;
}

// The profile table with section and key as its key (the key's name case-blind), and value.
// `caseBlindSections`: the section's name compares without case too, as in the stores made
// before a URL's path was told apart by case.
bool HasProfileShape(sqlite3* db, int& rc, bool& caseBlindSections) {
    Rows columns, key;
    rc = Query(db, "SELECT name, pk FROM pragma_table_info('profile') ORDER BY cid;", columns);
    if (rc != SQLITE_DONE) return false;
    rc = Query(db, "SELECT name, coll FROM pragma_index_xinfo((SELECT name FROM pragma_index_list('profile')"
                   " WHERE origin = 'pk')) WHERE key = 1 ORDER BY seqno;", key);
    if (rc != SQLITE_DONE) return false;
    caseBlindSections = key.size() == 2 && Same(key[0].second, "NOCASE");
    return columns.size() == 3 && Same(columns[0].first, "section") && columns[0].second == "1" &&
           Same(columns[1].first, "key") && columns[1].second == "2" && Same(columns[2].first, "value") &&
           columns[2].second == "0" && key.size() == 2 && Same(key[0].first, "section") &&
           (caseBlindSections || Same(key[0].second, "BINARY")) && Same(key[1].first, "key") && Same(key[1].second, "NOCASE");
}

// Inside the write transaction: nothing another process writes can change what is examined.
StoreHealth ExamineLocked(sqlite3* db, const std::string& walPath, bool wal, std::string& reason) {
    if (wal) {
        WalFinding log = InspectWalFile(walPath);
        if (log.health == WalHealth::BadHeader) {
            reason = FormatString(LoadString(IDS_STORE_WAL_HEADER), {walPath});
            return StoreHealth::Damaged;
        }
        if (log.health == WalHealth::LostCommits) {
            reason = FormatString(LoadString(IDS_STORE_WAL_LOST), {walPath, std::to_string(log.frame)});
            return StoreHealth::Damaged;
        }
    }
    std::string objects;
    int rc = QueryOne(db, "SELECT count(*) FROM sqlite_master;", objects);
    if (rc != SQLITE_DONE) return FromError(db, rc, walPath, reason);
    if (objects == "0") {
        // A brand-new database: nothing of anyone's is written over.
        rc = sqlite3_exec(db, kProfileSchema, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK ? StoreHealth::Sound : FromError(db, rc, walPath, reason);
    }
    bool caseBlindSections = false;
    if (!HasProfileShape(db, rc, caseBlindSections)) {
        if (rc != SQLITE_DONE) return FromError(db, rc, walPath, reason);
        reason = LoadString(IDS_STORE_OTHER_SCHEMA);
        return StoreHealth::Damaged;
    }
    Rows verdict;
    rc = Query(db, "PRAGMA quick_check(3);", verdict);
    if (rc != SQLITE_DONE) return FromError(db, rc, walPath, reason);
    if (verdict.size() == 1 && verdict[0].first == "ok") {
        // Only a sound store is rebuilt; it is committed with the examination, or not at all.
        if (!caseBlindSections) return StoreHealth::Sound;
        rc = MigrateCaseBlindSections(db);
        return rc == SQLITE_OK ? StoreHealth::Sound : FromError(db, rc, walPath, reason);
    }
    std::string found;
    for (auto line : verdict) {
        // The first finding starts with "*** in database main ***" on a line of its own.
        if (line.first.rfind("***", 0) == 0) line.first.erase(0, line.first.find('\n') + 1);
        if (!line.first.empty()) found += (found.empty() ? "" : "; ") + line.first;
    }
    reason = FormatString(LoadString(IDS_STORE_CHECK_FAILED), {found});
    return StoreHealth::Damaged;
}

}  // namespace

StoreHealth ExamineStore(sqlite3* db, const std::string& path, std::string& reason) {
    const std::string walPath = path + "-wal";
    std::string mode;
    int rc = QueryOne(db, "PRAGMA journal_mode;", mode);
    if (rc != SQLITE_DONE) return FromError(db, rc, walPath, reason);
    bool wal = Same(mode, "wal");
    if (!wal) {
        std::string pages;
        rc = QueryOne(db, "PRAGMA page_count;", pages);
        if (rc != SQLITE_DONE) return FromError(db, rc, walPath, reason);
        // An empty file becomes a store in WAL mode at once; a file with pages is examined first.
        if (pages == "0" && QueryOne(db, "PRAGMA journal_mode=WAL;", mode) == SQLITE_DONE) wal = Same(mode, "wal");
    }
    // The write lock keeps other processes from changing the log while it is read, and lets only
    // one of several first starts create the table.
    rc = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return FromError(db, rc, walPath, reason);
    StoreHealth health = ExamineLocked(db, walPath, wal, reason);
    if (health == StoreHealth::Sound) {
        rc = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) health = FromError(db, rc, walPath, reason);
    }
    if (health != StoreHealth::Sound) {
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return health;
    }
    // WAL lets readers and one writer of other processes work side by side. A store found in
    // another journal mode (made by hand with sqlite3) is switched only now that it proved sound.
    if (!wal) QueryOne(db, "PRAGMA journal_mode=WAL;", mode);
    return health;
}

}  // namespace qb
