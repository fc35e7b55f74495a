#include "engine/store_migration.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/line_list.h"
#include "engine/url_match.h"

namespace qb {
namespace {

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ColumnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// The first column of every row of `sql`.
int Column(sqlite3* db, const char* sql, std::vector<std::string>& out) {
    out.clear();
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(ColumnText(s, 0));
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

int MigrateCaseBlindSections(sqlite3* db) {
    // The old table compares both names without case, so these find MAIN's list however either
    // was spelt.
    std::vector<std::string> allFile, sections;
    int rc = Column(db, "SELECT value FROM profile WHERE section = 'MAIN' AND key = 'ALLFILE' AND typeof(value) = 'text';", allFile);
    if (rc != SQLITE_OK) return rc;
    rc = Column(db, "SELECT DISTINCT section FROM profile;", sections);
    if (rc != SQLITE_OK) return rc;
    // Each job's record is found from now on by its ALLFILE line's spelling.
    std::unordered_map<std::string, std::string> listed;
    if (!allFile.empty())
        for (const std::string& line : SplitLineList(allFile[0]))
            if (!line.empty()) listed.emplace(AsciiLower(line), line);
    rc = sqlite3_exec(db, "DROP TABLE IF EXISTS profile_by_bytes; CREATE TABLE profile_by_bytes " QB_PROFILE_TABLE_BODY,
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_stmt* copy = nullptr;
    rc = sqlite3_prepare_v2(db, "INSERT INTO profile_by_bytes (section, key, value) SELECT ?1, key, value FROM profile WHERE section = ?2;",
                            -1, &copy, nullptr);
    if (rc != SQLITE_OK) return rc;
    for (const std::string& section : sections) {
        const auto line = listed.find(AsciiLower(section));
        // The names differ only in case from the old table's view, so no two become one.
        const std::string name = StoreSectionName(line != listed.end() ? line->second : section);
        sqlite3_bind_text(copy, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(copy, 2, section.data(), static_cast<int>(section.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(copy);
        sqlite3_reset(copy);
        if (rc != SQLITE_DONE) break;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(copy);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_exec(db, "DROP TABLE profile; ALTER TABLE profile_by_bytes RENAME TO profile;", nullptr, nullptr, nullptr);
}

}  // namespace qb
