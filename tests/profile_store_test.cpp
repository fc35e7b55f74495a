/*
 * Exercises the profile store, from single values up to the folder it lives in. Many tests write
 * through a ProfileStore and read back through the same object, a reopened one or a second
 * connection, and some go round it with plain SQLite or a search of the raw files to see what is
 * really on disk. Others build a store, damage it on purpose and check that opening refuses it and
 * leaves its files alone. Stores are closed before their files are replaced or a process is
 * forked. The last part opens a profile in three ways and compares what happens to the folder's
 * mode.
 */
#include "fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "browserhelper/queue_fallback.h"
#include "engine/job_record.h"
#include "engine/profile_folder.h"
#include "engine/settings.h"
#include "platform/user_dirs.h"
#include "resources/string_table.h"

namespace qb::test {
namespace {

class ProfileStoreTest : public FixtureTest {};

TEST_F(ProfileStoreTest, ValuesOfTheOtherKindReadAsTheDefault) {
    store->WriteProfileInt("MAIN", main_key::THREADNUM, 12);
    store->WriteProfileString("MAIN", main_key::AGENT, "x");
    EXPECT_EQ(store->GetProfileInt("MAIN", main_key::THREADNUM, 30), 12u);
    // A number is not turned into text, nor text into a number: a key that holds the other kind
    // answers like a missing one.
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::THREADNUM, "d"), "d");
    EXPECT_EQ(store->GetProfileInt("MAIN", main_key::AGENT, 7), 7u);
    EXPECT_EQ(store->GetProfileString("MAIN", ProfileKey("missing"), "dflt"), "dflt");
    EXPECT_EQ(store->GetProfileInt("MAIN", ProfileKey("missing"), 9), 9u);
}

TEST_F(ProfileStoreTest, AJobsSectionIsFoundByItsSchemeAndHostInAnyCaseOnly) {
    // Quotes, SQL text, %00 and a backslash must go through as plain data.
    const std::string url = "HTTP://Host:81/a b/c?x='1';DROP TABLE profile;--&y=\"2\"%00\\";
    store->WriteProfileString(url, ProfileKey("LocalFile"), "/tmp/a");
    EXPECT_EQ(store->GetProfileString("http://host:81/a b/c?x='1';DROP TABLE profile;--&y=\"2\"%00\\", job_key::LOCALFILE, ""), "/tmp/a");
    // Another path, query or port is another job's section.
    EXPECT_EQ(store->GetProfileString("http://host:81/A B/C?X='1';drop table PROFILE;--&Y=\"2\"%00\\", job_key::LOCALFILE, "none"), "none");
    // Same scheme, host and port, but the path has A where the first has a: this makes a second
    // section and must leave /tmp/a alone.
    store->WriteProfileString("http://HOST:81/A b/c?x='1';DROP TABLE profile;--&y=\"2\"%00\\", ProfileKey("localfile"), "/tmp/b");
    EXPECT_EQ(store->GetProfileString(url, job_key::LOCALFILE, ""), "/tmp/a");
    // Key names and the reserved sections' names still compare without case.
    store->WriteProfileInt("main", main_key::THREADNUM, 12);
    EXPECT_EQ(store->GetProfileInt("MAIN", ProfileKey("threadnum"), 0), 12u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((profileDir() + "/profile.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Looks past the store at what is kept: scheme and host in lower case, path and query
    // untouched, the key in the spelling it was written with, and the reserved section as MAIN
    // although it was written as main.
    sqlite3_prepare_v2(db, "SELECT section, key FROM profile ORDER BY section, key", -1, &st, nullptr);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " | " +
                       reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"MAIN | THREADNUM",
                                              "http://host:81/A b/c?x='1';DROP TABLE profile;--&y=\"2\"%00\\ | localfile",
                                              "http://host:81/a b/c?x='1';DROP TABLE profile;--&y=\"2\"%00\\ | LocalFile"}));
}

// A store written when a section's name compared without case: opened, it keeps every row, finds
// each job by the spelling its ALLFILE line has, and tells paths apart by case from then on.
TEST_F(ProfileStoreTest, AStoreWithCaseBlindSectionsIsRebuiltKeepingEveryRow) {
    // The database is replaced by hand, so the store's connection is closed first. The old log and
    // its index go too, since SQLite looks for them by name beside the new file.
    store.reset();
    const std::string path = profileDir() + "/profile.db";
    ::unlink(path.c_str());
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE profile (section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE,"
                           " value, PRIMARY KEY (section, key)) WITHOUT ROWID;"
                           "INSERT INTO profile VALUES ('main', 'ALLFILE', 'http://Host/Case.txt' || char(10));"
                           "INSERT INTO profile VALUES ('main', 'THREADNUM', 7);"
                           // The job's section in a spelling its ALLFILE line matched only without case.
                           "INSERT INTO profile VALUES ('HTTP://host/case.TXT', 'LOCALFILE', '/d/Case.txt');"
                           "INSERT INTO profile VALUES ('HTTP://host/case.TXT', 'PASS', x'00');"
                           "INSERT INTO profile VALUES ('http://other/A', 'LOCALFILE', '/d/A');"
                           "INSERT INTO profile VALUES ('tip', 'SHOW', 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ReopenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Get(kMainSection, main_key::ALLFILE), "http://Host/Case.txt\n");
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::THREADNUM, 0), 7u);
    EXPECT_EQ(store->GetProfileString("http://Host/Case.txt", job_key::LOCALFILE, ""), "/d/Case.txt");
    EXPECT_TRUE(store->HasKey("http://host/Case.txt", job_key::PASS));
    EXPECT_EQ(store->GetProfileString("http://other/A", job_key::LOCALFILE, ""), "/d/A");
    EXPECT_FALSE(store->HasKey("http://other/a", job_key::LOCALFILE));
    EXPECT_TRUE(store->HasKey("Tip", ProfileKey("SHOW")));
    // All six inserted rows: two under main, two for the listed job, one for the other job and one
    // under tip.
    EXPECT_EQ(store->AllKeys().size(), 6u);
    // From now on the other case of a path is another section.
    ASSERT_TRUE(store->WriteProfileString("http://other/a", job_key::LOCALFILE, "/d/a"));
    EXPECT_EQ(store->GetProfileString("http://other/A", job_key::LOCALFILE, ""), "/d/A");
    EXPECT_EQ(store->GetProfileString("http://other/a", job_key::LOCALFILE, ""), "/d/a");
    // Opened again, the rebuilt store is left as it is.
    ReopenStore();
    ASSERT_TRUE(store);
    // The six rows and the one written since, so /d/A and /d/a were not merged again.
    EXPECT_EQ(store->AllKeys().size(), 7u);
    EXPECT_EQ(store->GetProfileString("http://other/a", job_key::LOCALFILE, ""), "/d/a");
}

// The list's load reads the whole store at once and looks keys up in memory: every read there
// answers as the database does (kinds, defaults, names in any case, protected passwords), and a
// write meanwhile is seen by the next read.
TEST_F(ProfileStoreTest, ReadsTogetherAnswerAsSingleReads) {
    const std::string job = "http://Host/F.bin";
    store->WriteProfileInt(job, job_key::MAXNUM, 7);
    store->WriteProfileInt64(job, job_key::LENGTH, -1);
    store->WriteProfileString(job, ProfileKey("LocalFile"), "/tmp/f");
    store->WriteProfileString(job, job_key::PASS, "secret");
    struct Read {
        std::string section, key;
    };
    // The second read has another path (f.bin for F.bin) and so finds nothing, although the host
    // and the key would match.
    const Read reads[] = {{job, "MAXNUM"}, {"HTTP://host/f.bin", "maxnum"}, {job, "LENGTH"}, {job, "LOCALFILE"},
                          {job, "PASS"}, {job, "missing"}, {"http://other/", "MAXNUM"}, {"MAIN", "x"}};
    // Gives one line per read: the key as int, as 64-bit int and as text, each with its own
    // default, then whether it exists. A missing key gives 3|5|d|n.
    auto all = [&] {
        std::vector<std::string> got;
        for (const Read& r : reads)
            got.push_back(std::to_string(store->GetProfileInt(r.section, ProfileKey(r.key.c_str()), 3)) + "|" +
                          std::to_string(store->GetProfileInt64(r.section, ProfileKey(r.key.c_str()), 5)) + "|" +
                          store->GetProfileString(r.section, ProfileKey(r.key.c_str()), "d") + "|" + (store->HasKey(r.section, ProfileKey(r.key.c_str())) ? "y" : "n"));
        return got;
    };
    const std::vector<std::string> single = all();
    // Index 4 is PASS. It is no number, so both number reads give their defaults, while the text
    // read gives the password in clear.
    EXPECT_EQ(single[4], "3|5|secret|y");
    std::vector<std::string> together;
    std::string afterWrite;
    store->ReadTogether([&] {
        together = all();
        // A copy of the store taken before the reads would miss this write, so the read after it
        // shows that the copy is not trusted blindly.
        store->WriteProfileString(job, job_key::COMMENT, "new");
        afterWrite = store->GetProfileString(job, ProfileKey("comment"), "");
    });
    EXPECT_EQ(together, single);
    EXPECT_EQ(afterWrite, "new");
}

TEST_F(ProfileStoreTest, DeleteSectionRemovesOnlyThatSection) {
    store->WriteProfileString("a", ProfileKey("K"), "1");
    store->WriteProfileInt("a", ProfileKey("L"), 2);
    // "ab" begins with "a", so a deletion by prefix would take it along.
    store->WriteProfileString("ab", ProfileKey("K"), "3");
    EXPECT_TRUE(store->DeleteSection("a"));
    EXPECT_EQ(store->GetProfileString("a", ProfileKey("K"), "gone"), "gone");
    EXPECT_EQ(store->GetProfileInt("a", ProfileKey("L"), 0), 0u);
    EXPECT_EQ(store->GetProfileString("ab", ProfileKey("K"), ""), "3");
}

TEST_F(ProfileStoreTest, SixtyFourBitLengthsRoundTrip) {
    // 5,000,000,000 is above 2^32 (4,294,967,296) and would come back as 705,032,704 if it were
    // cut to 32 bits. The -1 checks that the sign survives.
    store->WriteProfileInt64("j", job_key::LENGTH, 5'000'000'000LL);
    store->WriteProfileInt64("k", job_key::LENGTH, -1);
    ReopenStore();
    EXPECT_EQ(store->GetProfileInt64("j", job_key::LENGTH, 0), 5'000'000'000LL);
    EXPECT_EQ(store->GetProfileInt64("k", job_key::LENGTH, 0), -1);
}

TEST_F(ProfileStoreTest, PasswordsAreNeverStoredInClear) {
    store->WriteProfileString("MAIN", main_key::HTTPPASS, "s3cret-proxy-word");
    store->WriteProfileString("http://h/f", job_key::PASS, "s3cret-job-word");
    store->WriteProfileString("MAIN", main_key::DIALPASSWORD, "s3cret-dial-word");
    ReopenStore();
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::HTTPPASS, ""), "s3cret-proxy-word");
    // The key name is in lower case here and must still be recognised as a password, or the
    // protected form would come back.
    EXPECT_EQ(store->GetProfileString("http://h/f", ProfileKey("pass"), ""), "s3cret-job-word");
    store.reset();
    // A recent commit may be in the database or still in the log, so both are searched. The three
    // passwords begin with the same word, so one search covers them.
    std::string raw = ReadFile(profileDir() + "/profile.db") + ReadFile(profileDir() + "/profile.db-wal");
    EXPECT_EQ(raw.find("s3cret"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat((profileDir() + "/profile.key").c_str(), &st), 0);
    // The key opens the stored passwords, so its file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileStoreTest, ClearTextPasswordIsReadAndProtectedAtTheNextWrite) {
    store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((profileDir() + "/profile.db").c_str(), &db), SQLITE_OK);
    // Goes round the store to put a password in as plain text, which the store's own write would
    // have protected.
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO profile VALUES ('MAIN','FTPPASS','oldclear')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ReopenStore();
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::FTPPASS, ""), "oldclear");
    // The value is the one already there, yet the write must still replace the row.
    store->WriteProfileString("MAIN", main_key::FTPPASS, "oldclear");
    store.reset();
    // This searches raw bytes, so the old text must be gone from freed space as well, not just
    // from the row.
    std::string raw = ReadFile(profileDir() + "/profile.db") + ReadFile(profileDir() + "/profile.db-wal");
    EXPECT_EQ(raw.find("oldclear"), std::string::npos);
    ReopenStore();
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::FTPPASS, ""), "oldclear");
}

TEST_F(ProfileStoreTest, UndecryptablePasswordReadsEmptyAndWarnsOnce) {
    store->WriteProfileString("MAIN", main_key::HTTPPASS, "x");
    store->WriteProfileString("MAIN", main_key::FTPPASS, "y");
    store.reset();
    // The stored passwords can no longer be decrypted once their key is gone.
    ASSERT_EQ(::unlink((profileDir() + "/profile.key").c_str()), 0);
    ReopenStore();
    int warnings = 0;
    store->SetWarningSink([&](const std::string&) { ++warnings; });
    // Empty, not the default: the entry exists, only its value cannot be read. The two reads
    // together give one warning.
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::HTTPPASS, "default"), "");
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::FTPPASS, "default"), "");
    EXPECT_EQ(warnings, 1);
}

TEST_F(ProfileStoreTest, TwoProcessesWritingAtOnceKeepTheStoreWhole) {
    // A SQLite connection must not be carried across a fork, so the parent closes its own and each
    // child opens one.
    store.reset();
    const int kWrites = 300;
    std::vector<pid_t> kids;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = ::fork();
        if (pid == 0) {
            auto s = ProfileStore::Open(profileDir());
            bool ok = s != nullptr;
            for (int i = 0; ok && i < kWrites; ++i) {
                // Each process has a section to itself, where no write may get lost, and both
                // compete for the one ALLFILE row. A write that returns false ends the loop and
                // makes the exit status 1.
                ok = s->WriteProfileInt("P" + std::to_string(p), ProfileKey(("K" + std::to_string(i)).c_str()), static_cast<uint32_t>(i)) &&
                     s->WriteProfileString("MAIN", main_key::ALLFILE, std::to_string(p) + ":" + std::to_string(i));
            }
            ::_exit(ok ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t k : kids) {
        int status = 0;
        ::waitpid(k, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ReopenStore();
    // 600 values in all. The default 99999 lies outside 0 to 299, so a missing row cannot pass for
    // a written one.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kWrites; ++i)
            ASSERT_EQ(store->GetProfileInt("P" + std::to_string(p), ProfileKey(("K" + std::to_string(i)).c_str()), 99999), static_cast<uint32_t>(i));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((profileDir() + "/profile.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Runs statements on a connection of its own, outside ProfileStore. sqlite3_open creates a file
// that is missing, which the cases with a foreign database rely on.
void Sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
}

// A store whose recent changes are still in its write-ahead log, one commit per key.
void MakeStore(const std::string& dir, int keys) {
    auto s = ProfileStore::Open(dir);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < keys; ++i) s->WriteProfileString("http://h/" + std::to_string(i % 7), ProfileKey(("K" + std::to_string(i)).c_str()), std::string(40, 'v'));
}

// Replaces bytes in place. The assertion keeps the range inside the file, so its length stays the
// same and only the content is damaged.
void Overwrite(const std::string& path, size_t offset, const std::string& bytes) {
    std::string content = ReadFile(path);
    ASSERT_LE(offset + bytes.size(), content.size());
    content.replace(offset, bytes.size(), bytes);
    WriteFile(path, content);
}

// From SQLite's log format: a 32-byte file header, then frames made of a 24-byte header and one
// page.
constexpr size_t kWalHeader = 32, kFrameHeader = 24;

TEST(ProfileStoreOpen, ADamagedStoreIsReportedAndLeftAsItIs) {
    const struct {
        const char* name;
        std::function<void(const std::string& dir)> damage;
        uint32_t reason;  // 0: any reason
    } kCases[] = {
        {"random bytes", [](const std::string& d) { WriteFile(d + "/profile.db", std::string(4096, 'x')); }, IDS_STORE_NOT_A_DATABASE},
        {"another program's database",
         [](const std::string& d) { Sql(d + "/profile.db", "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, url TEXT);"); },
         IDS_STORE_OTHER_SCHEMA},
        {"a profile table without its key",
         [](const std::string& d) { Sql(d + "/profile.db", "CREATE TABLE profile (section, key, value);"); },
         IDS_STORE_OTHER_SCHEMA},
        {"a truncated file",
         [](const std::string& d) {
             // Enough keys for many pages. The checkpoint then moves them from the log into the
             // database and empties the log, so the damage has to be noticed in the database file
             // itself.
             MakeStore(d, 3000);
             Sql(d + "/profile.db", "PRAGMA wal_checkpoint(TRUNCATE);");
             ASSERT_EQ(::truncate((d + "/profile.db").c_str(), FileSize(d + "/profile.db") / 2), 0);
         },
         0},
        {"a page overwritten in the middle",
         [](const std::string& d) {
             MakeStore(d, 3000);
             Sql(d + "/profile.db", "PRAGMA wal_checkpoint(TRUNCATE);");
             // Byte 41,160: with pages of 4096 bytes, 200 bytes into the eleventh page and well
             // away from the file header.
             Overwrite(d + "/profile.db", 10 * 4096 + 200, std::string(300, '\x5a'));
         },
         0},
        {"a log frame that fails its checksum",
         [](const std::string& d) {
             MakeStore(d, 40);
             // Byte 156 of the log, inside the page content of the first frame. SQLite stops
             // reading a log at the first bad checksum, so by itself it would quietly lose the
             // commits from there on.
             Overwrite(d + "/profile.db-wal", kWalHeader + kFrameHeader + 100, "\xff\xfe");
         },
         IDS_STORE_WAL_LOST},
        {"a log whose header is overwritten",
         [](const std::string& d) {
             MakeStore(d, 40);
             // This hits the magic number at the start, without which SQLite ignores the whole
             // log.
             Overwrite(d + "/profile.db-wal", 0, "junk");
         },
         IDS_STORE_WAL_HEADER},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Sandbox sb;
        c.damage(sb.path());
        // Taken before the open and compared after it: a refused store must be the same byte for
        // byte.
        const std::string db = ReadFile(sb.file("profile.db")), wal = ReadFile(sb.file("profile.db-wal"));
        std::string error;
        bool damaged = false;
        EXPECT_EQ(ProfileStore::Open(sb.path(), &error, &damaged), nullptr);
        EXPECT_TRUE(damaged);
        EXPECT_NE(error.find(sb.file("profile.db")), std::string::npos) << error;
        if (c.reason) {
            // The message is compared up to its first placeholder, since the rest is filled in; a
            // text without one is compared whole.
            std::string text = LoadString(c.reason);
            EXPECT_NE(error.find(text.substr(0, text.find('%'))), std::string::npos) << error;
        }
        EXPECT_EQ(ReadFile(sb.file("profile.db")), db);
        EXPECT_EQ(ReadFile(sb.file("profile.db-wal")), wal);
    }
}

// SQLite drops frames of a transaction that never committed and of an older round of the log;
// both happen in ordinary use and lose nothing.
TEST(ProfileStoreOpen, FramesSqliteDropsInOrdinaryUseAreNotDamage) {
    Sandbox sb;
    const std::string path = sb.file("profile.db");
    MakeStore(sb.path(), 20);
    // A writer killed in a transaction too big for its cache, with its frames already in the log.
    pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // A cache of two pages makes SQLite write pages to the log before the commit. The commit
        // does not come: _exit ends the process with the transaction open.
        sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN;", nullptr, nullptr, nullptr);
        for (int i = 0; i < 300; ++i)
            sqlite3_exec(db, ("INSERT INTO profile VALUES ('big', 'K" + std::to_string(i) + "', randomblob(3000));").c_str(),
                         nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // More than 900,000 bytes, which shows that the uncommitted pages did reach the log and there
    // is something to drop.
    ASSERT_GT(FileSize(path + "-wal"), 300 * 3000);
    // Round 1 opens a log whose dead frames a short commit wrote over in part; after the
    // checkpoint in round 1 its next commit starts a new round of the log over the old frames.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::string error;
        // Starts as true, so Open has to clear it.
        bool damaged = true;
        auto s = ProfileStore::Open(sb.path(), &error, &damaged);
        ASSERT_NE(s, nullptr) << error;
        EXPECT_FALSE(damaged);
        EXPECT_EQ(s->GetProfileString("http://h/0", ProfileKey("K0"), ""), std::string(40, 'v'));
        // Each round reads what the round before it wrote: the default 99 in round 0, then 0, 1
        // and 2.
        EXPECT_EQ(s->GetProfileInt("MAIN", ProfileKey("ROUND"), 99), round ? static_cast<uint32_t>(round - 1) : 99u);
        EXPECT_FALSE(s->HasKey("big", ProfileKey("K0")));
        EXPECT_TRUE(s->WriteProfileInt("MAIN", ProfileKey("ROUND"), static_cast<uint32_t>(round)));
        if (round == 1) {
            // A passive checkpoint copies what it can without waiting for others, while `s` stays
            // open. Once the whole log is copied, the next write can start again at its beginning.
            Sql(path, "PRAGMA wal_checkpoint(PASSIVE);");
            EXPECT_TRUE(s->WriteProfileInt("MAIN", ProfileKey("AFTER"), 1));
        }
    }
}

TEST(ProfileStoreOpen, SetAsideKeepsTheDamagedFilesUnderOneNewName) {
    Sandbox sb;
    MakeStore(sb.path(), 40);
    Overwrite(sb.file("profile.db-wal"), 0, "junk");
    const std::string db = ReadFile(sb.file("profile.db")), wal = ReadFile(sb.file("profile.db-wal"));
    bool damaged = false;
    ASSERT_EQ(ProfileStore::Open(sb.path(), nullptr, &damaged), nullptr);
    ASSERT_TRUE(damaged);
    std::string first, second;
    ASSERT_TRUE(ProfileStore::SetAsideDamaged(sb.path(), &first));
    // rfind from position 0 tests for a prefix; the part after the dash is picked by the store.
    EXPECT_EQ(first.rfind(sb.file("profile.db.damaged-"), 0), 0u) << first;
    EXPECT_EQ(ReadFile(first), db);
    // The log takes the database's new name plus -wal, so SQLite would still find the two as a
    // pair.
    EXPECT_EQ(ReadFile(first + "-wal"), wal);
    EXPECT_FALSE(FileExists(sb.file("profile.db-wal")));
    auto fresh = ProfileStore::Open(sb.path(), nullptr, &damaged);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->HasKey("http://h/0", ProfileKey("K0")));
    // The new store is closed before its files are moved away as well.
    fresh.reset();
    // A second reset within the same second finds the name taken and picks another.
    ASSERT_TRUE(ProfileStore::SetAsideDamaged(sb.path(), &second));
    // The name must differ, or the second move would replace the file kept by the first.
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadFile(first), db);
}

TEST(ProfileStoreOpen, AFileThatIsNotADatabaseFailsToOpen) {
    Sandbox sb;
    WriteFile(sb.file("profile.db"), std::string(4096, 'x'));
    std::string error;
    EXPECT_EQ(ProfileStore::Open(sb.path(), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

class WriteTogetherTest : public FixtureTest {
protected:
    // A second connection to the same folder, standing for another program that looks on.
    std::unique_ptr<ProfileStore> Other() {
        auto s = ProfileStore::Open(profileDir());
        EXPECT_NE(s, nullptr);
        return s;
    }
};

TEST_F(WriteTogetherTest, OtherConnectionsSeeAllTheWritesAtCommitOrNone) {
    auto other = Other();
    store->WriteProfileString("job", ProfileKey("OLD"), "x");
    bool ok = store->WriteTogether([&] {
        store->DeleteSection("job");
        store->WriteProfileString("job", job_key::URLNAME, "u");
        store->WriteProfileInt64("job", job_key::LENGTH, 5'000'000'000LL);
        // Nested calls join the transaction.
        store->WriteTogether([&] { return store->WriteProfileString("MAIN", main_key::ALLFILE, "u\n"); });
        EXPECT_EQ(store->GetProfileString("job", job_key::URLNAME, ""), "u");  // this connection sees its own writes
        // The transaction is still open, so the other connection sees the state before it: OLD is
        // there and the new rows are not.
        EXPECT_TRUE(other->HasKey("job", ProfileKey("OLD")));
        EXPECT_FALSE(other->HasKey("job", job_key::URLNAME));
        EXPECT_FALSE(other->HasKey("MAIN", main_key::ALLFILE));
        return true;
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(other->HasKey("job", ProfileKey("OLD")));
    EXPECT_EQ(other->GetProfileString("job", job_key::URLNAME, ""), "u");
    EXPECT_EQ(other->GetProfileInt64("job", job_key::LENGTH, 0), 5'000'000'000LL);
    EXPECT_EQ(other->GetProfileString("MAIN", main_key::ALLFILE, ""), "u\n");
}

TEST_F(WriteTogetherTest, AFailedBodyLeavesNothingAndOtherThreadsWaitOutside) {
    store->WriteProfileString("job", ProfileKey("OLD"), "x");
    std::atomic<bool> written{false};
    std::thread writer;
    // The outer body fails, and so does a body nested in a body that succeeds.
    const std::function<bool()> kFailing[] = {
        [&] {
            // The deletion has to be undone as well: OLD is expected back once the body has
            // returned false.
            store->DeleteSection("job");
            store->WriteProfileString("job", ProfileKey("NEW"), "y");
            // Another thread's write waits for the transaction and is not part of it.
            writer = std::thread([&] { written = store->WriteProfileString("MAIN", ProfileKey("OTHER"), "z"); });
            // Gives the other thread time to try. If its write were let in, `written` would most
            // likely be true by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(written.load());
            return false;
        },
        [&] {
            store->WriteProfileString("job", ProfileKey("NEW"), "y");
            // The outer body ignores this failure and returns true, yet the whole transaction is
            // given up.
            store->WriteTogether([] { return false; });
            return true;
        },
    };
    for (const auto& body : kFailing) {
        EXPECT_FALSE(store->WriteTogether(body));
        // Joined only after WriteTogether has returned: inside the body this would wait for a
        // write that itself waits for the body. The second body starts no thread, so there is
        // nothing to join then.
        if (writer.joinable()) writer.join();
        auto other = Other();
        EXPECT_EQ(other->GetProfileString("job", ProfileKey("OLD"), ""), "x");
        EXPECT_FALSE(other->HasKey("job", ProfileKey("NEW")));
    }
    EXPECT_TRUE(written.load());
    EXPECT_EQ(Other()->GetProfileString("MAIN", ProfileKey("OTHER"), ""), "z");
}

TEST(ProfileFolderRule, OthersNeverShareTheFolderOfTheStoreAndItsKey) {
    const uid_t me = 1000, other = 0;
    struct Case {
        mode_t mode;
        uid_t owner;
        ProfileFolderRule rule;
    };
    // In a folder of one's own, any right for group or others leads to Tighten. In somebody
    // else's, reading is accepted, but write permission for group or others leads to Refuse, and
    // the sticky bit in 01777 does not change that.
    const Case cases[] = {
        {0700, me, ProfileFolderRule::Keep},
        {0755, me, ProfileFolderRule::Tighten},
        {0750, me, ProfileFolderRule::Tighten},
        {0777, me, ProfileFolderRule::Tighten},
        {01777, me, ProfileFolderRule::Tighten},
        {0755, other, ProfileFolderRule::Keep},     // nobody but its owner can swap a file there
        {0775, other, ProfileFolderRule::Refuse},   // the group can
        {01777, other, ProfileFolderRule::Refuse},  // a shared folder such as /tmp
        {0757, other, ProfileFolderRule::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeProfileFolder(S_IFDIR | c.mode, c.owner, me), c.rule) << std::oct << c.mode << " owner " << c.owner;
}

// Sets an environment variable for the test's life (unset when `value` is null).
class ScopedEnv {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; a string
    // literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // Copied at once, since setenv may invalidate what getenv returned. `had_` tells an empty
        // value from a variable that was not set.
        if (old) saved_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_, saved_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string saved_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st{};
    // The mask includes the setuid, setgid and sticky bits. A path that cannot be read gives 0,
    // which does not match the 0700 expected below.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every program that opens a profile makes its folder (and the parents it lacks) for the user
// alone, whatever the umask lets through; only a folder that was open before is tightened and
// said so, once. `profile` empty: the folder the environment names, as without --profile.
TEST(ProfileFolderRule, AFolderMadeHereIsPrivateAndOnlyAnOpenOneIsSaid) {
    // The usual umask, which lets a folder made with 0777 be read by everybody.
    struct Umask {
        // umask returns the former mask, and the destructor puts it back even when an assertion
        // leaves the test early.
        mode_t old = ::umask(022);
        ~Umask() { ::umask(old); }
    } const umask;
    struct Opener {
        const char* who;
        // What the program said about the folder; false when it could not open the profile.
        std::function<bool(const std::string& profile, std::vector<std::string>& said)> open;
    } const openers[] = {
        {"the engine's open",
         [](const std::string& profile, std::vector<std::string>& said) {
             auto s = ProfileStore::Open(profile.empty() ? DefaultProfileDir() : profile);
             // A sink can be set only once Open has returned the store, so a notice about the
             // folder has to be held until then.
             if (s) s->SetWarningSink([&](const std::string& t) { said.push_back(t); });
             return s != nullptr;
         }},
        {"quillaby-cli",
         [](const std::string& profile, std::vector<std::string>& said) {
             std::vector<std::string> args = {"list"};
             if (!profile.empty()) args.insert(args.begin(), {"--profile", profile});
             CliResult r = RunCli(args);
             // The notice arrives on stderr while the status stays 0: tightening the folder is no
             // failure.
             if (!r.err.empty()) said.push_back(r.err);
             return r.status == 0;
         }},
        {"pelloch's queue",  // says nothing: a browser's helper has nobody to tell
         [](const std::string& profile, std::vector<std::string>&) {
             std::string error;
             std::vector<pelloch::Queued> outcome;
             // Hands over one link. The second open of each case brings the same link again and
             // must succeed too.
             return pelloch::QueueInStore(profile.empty() ? DefaultProfileDir() : profile,
                                          {HandedOver{false, {}, {HandedLink{"http://127.0.0.1:9/a.bin", "", {}}}}}, outcome, error);
         }},
    };
    struct Case {
        const char* what;
        bool viaEnvironment;
        mode_t madeBefore;  // 0: not there
        bool tightened;
    } const cases[] = {
        {"a fresh --profile folder", false, 0, false},
        {"a fresh folder under XDG_CONFIG_HOME", true, 0, false},
        {"a folder of the user's own", false, 0700, false},
        {"a folder made 0755 beforehand", false, 0755, true},
        {"a folder open to everybody", false, 0777, true},
    };
    for (const Opener& o : openers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(o.who) + ", " + c.what);
            Sandbox sandbox;
            const std::string top = sandbox.file("top");
            ScopedEnv config("XDG_CONFIG_HOME", top.c_str());
            // Unset, so that a value in the tester's own environment plays no part in which folder
            // is used.
            ScopedEnv named("QUILLABY_PROFILE", nullptr);
            const std::string dir = c.viaEnvironment ? top + "/Halm5/Quillaby" : top + "/profile";
            if (c.madeBefore) {
                ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
                ASSERT_EQ(::mkdir(dir.c_str(), c.madeBefore), 0);
                // mkdir is subject to the umask, so 0777 under 022 would give 0755. chmod is not,
                // and gives the mode in the table.
                ASSERT_EQ(::chmod(dir.c_str(), c.madeBefore), 0);
            }
            const std::string profile = c.viaEnvironment ? "" : dir;
            std::vector<std::string> said;
            ASSERT_TRUE(o.open(profile, said));
            EXPECT_EQ(ModeOf(dir), 0700u) << std::oct << ModeOf(dir);
            // Where the opener had to make the parent itself, that is private too; in the other
            // cases it was made 0700 above.
            EXPECT_EQ(ModeOf(top), 0700u) << std::oct << ModeOf(top);
            if (c.viaEnvironment) {
                EXPECT_EQ(ModeOf(top + "/Halm5"), 0700u);
            }
            const std::string notice = FormatString(LoadString(IDS_PROFILE_FOLDER_TIGHTENED), {dir});
            const bool tells = std::string(o.who) != "pelloch's queue";
            if (c.tightened && tells) {
                ASSERT_EQ(said.size(), 1u);
                // Searched for inside the text, as the program may print something around the
                // notice.
                EXPECT_NE(said[0].find(notice), std::string::npos) << said[0];
            } else {
                // The streamed said[0] is evaluated only when the expectation fails, that is, when
                // there is an entry to show.
                EXPECT_TRUE(said.empty()) << said[0];
            }
            // Said once: the next open finds the folder private.
            said.clear();
            ASSERT_TRUE(o.open(profile, said));
            EXPECT_TRUE(said.empty()) << said[0];
        }
    }
}

}  // namespace
}  // namespace qb::test
