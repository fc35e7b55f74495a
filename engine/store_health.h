#pragma once
#include <string>

struct sqlite3;

namespace qb {

// The profile table as the README documents it; a brand-new database gets it.
extern const char* const kProfileSchema;

enum class StoreHealth {
    Sound,    // the store may be used
    Damaged,  // the file is not a usable store; nothing was written to it
    Failed,   // the store could not be examined (busy in another process, I/O, memory)
};

// Examines a freshly opened connection before anything is written: the file must be a database,
// hold the profile table with its columns and key (or hold nothing, and then it gets the table),
// pass SQLite's quick check, and have a write-ahead log whose committed changes SQLite applies.
// Leaves the connection in WAL mode when Sound. `reason` says what is wrong otherwise.
StoreHealth ExamineStore(sqlite3* db, const std::string& path, std::string& reason);

}  // namespace qb
