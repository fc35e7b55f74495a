#pragma once
#include <string>

struct sqlite3;

namespace qb {

// The profile table's columns and key, after "CREATE TABLE name ". A section's name compares
// byte for byte (the store gives it the spelling StoreSectionName makes); a key's without regard
// to ASCII case.
#define QB_PROFILE_TABLE_BODY                 \
    "(section TEXT NOT NULL,"                 \
    " key TEXT NOT NULL COLLATE NOCASE,"      \
    " value,"                                 \
    " PRIMARY KEY (section, key)"             \
    ") WITHOUT ROWID;"

// Rebuilds a profile table whose section column compares without regard to case (the stores
// written before a URL's path was told apart by case) as the table above, inside the caller's
// write transaction: every row is kept, its section renamed to StoreSectionName of the spelling
// ALLFILE lists the job under (which the old table matched to it whatever the case), or of its own.
// SQLITE_OK, or the failure (the caller rolls back; nothing is changed then).
int MigrateCaseBlindSections(sqlite3* db);

}  // namespace qb
