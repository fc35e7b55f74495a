#include "fixture.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/settings.h"

namespace qb::test {
namespace {

class ProfileStoreTest : public FixtureTest {};

TEST_F(ProfileStoreTest, ValuesOfTheOtherKindReadAsTheDefault) {
    store->WriteProfileInt("MAIN", "THREADNUM", 12);
    store->WriteProfileString("MAIN", "AGENT", "x");
    EXPECT_EQ(store->GetProfileInt("MAIN", "THREADNUM", 30), 12u);
    EXPECT_EQ(store->GetProfileString("MAIN", "THREADNUM", "d"), "d");
    EXPECT_EQ(store->GetProfileInt("MAIN", "AGENT", 7), 7u);
    EXPECT_EQ(store->GetProfileString("MAIN", "missing", "dflt"), "dflt");
    EXPECT_EQ(store->GetProfileInt("MAIN", "missing", 9), 9u);
}

TEST_F(ProfileStoreTest, NamesKeepTheirCaseAndCompareWithoutIt) {
    const std::string url = "HTTP://Host:81/a b/c?x='1';DROP TABLE profile;--&y=\"2\"%00\\";
    store->WriteProfileString(url, "LocalFile", "/tmp/a");
    EXPECT_EQ(store->GetProfileString("http://host:81/A B/C?X='1';drop table PROFILE;--&Y=\"2\"%00\\", "LOCALFILE", ""), "/tmp/a");
    store->WriteProfileString("http://HOST:81/a b/c?x='1';DROP TABLE profile;--&y=\"2\"%00\\", "localfile", "/tmp/b");
    EXPECT_EQ(store->GetProfileString(url, "LOCALFILE", ""), "/tmp/b");
    // The stored names keep the case of the first writer.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((profileDir() + "/profile.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT section, key FROM profile", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), url);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))), "LocalFile");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(ProfileStoreTest, DeleteSectionRemovesOnlyThatSection) {
    store->WriteProfileString("a", "K", "1");
    store->WriteProfileInt("a", "L", 2);
    store->WriteProfileString("ab", "K", "3");
    EXPECT_TRUE(store->DeleteSection("A"));
    EXPECT_EQ(store->GetProfileString("a", "K", "gone"), "gone");
    EXPECT_EQ(store->GetProfileInt("a", "L", 0), 0u);
    EXPECT_EQ(store->GetProfileString("ab", "K", ""), "3");
}

TEST_F(ProfileStoreTest, SixtyFourBitLengthsRoundTrip) {
    store->WriteProfileInt64("j", "LENGTH", 5'000'000'000LL);
    store->WriteProfileInt64("k", "LENGTH", -1);
    ReopenStore();
    EXPECT_EQ(store->GetProfileInt64("j", "LENGTH", 0), 5'000'000'000LL);
    EXPECT_EQ(store->GetProfileInt64("k", "LENGTH", 0), -1);
}

TEST_F(ProfileStoreTest, PasswordsAreNeverStoredInClear) {
    store->WriteProfileString("MAIN", "HTTPPASS", "s3cret-proxy-word");
    store->WriteProfileString("http://h/f", "PASS", "s3cret-job-word");
    store->WriteProfileString("MAIN", "DIALPASSWORD", "s3cret-dial-word");
    ReopenStore();
    EXPECT_EQ(store->GetProfileString("MAIN", "HTTPPASS", ""), "s3cret-proxy-word");
    EXPECT_EQ(store->GetProfileString("http://h/f", "pass", ""), "s3cret-job-word");
    store.reset();
    std::string raw = ReadFile(profileDir() + "/profile.db") + ReadFile(profileDir() + "/profile.db-wal");
    EXPECT_EQ(raw.find("s3cret"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat((profileDir() + "/profile.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileStoreTest, ClearTextPasswordIsReadAndProtectedAtTheNextWrite) {
    store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((profileDir() + "/profile.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO profile VALUES ('MAIN','FTPPASS','oldclear')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ReopenStore();
    EXPECT_EQ(store->GetProfileString("MAIN", "FTPPASS", ""), "oldclear");
    store->WriteProfileString("MAIN", "FTPPASS", "oldclear");
    store.reset();
    std::string raw = ReadFile(profileDir() + "/profile.db") + ReadFile(profileDir() + "/profile.db-wal");
    EXPECT_EQ(raw.find("oldclear"), std::string::npos);
    ReopenStore();
    EXPECT_EQ(store->GetProfileString("MAIN", "FTPPASS", ""), "oldclear");
}

TEST_F(ProfileStoreTest, UndecryptablePasswordReadsEmptyAndWarnsOnce) {
    store->WriteProfileString("MAIN", "HTTPPASS", "x");
    store->WriteProfileString("MAIN", "FTPPASS", "y");
    store.reset();
    ASSERT_EQ(::unlink((profileDir() + "/profile.key").c_str()), 0);
    ReopenStore();
    int warnings = 0;
    store->SetWarningSink([&](const std::string&) { ++warnings; });
    EXPECT_EQ(store->GetProfileString("MAIN", "HTTPPASS", "default"), "");
    EXPECT_EQ(store->GetProfileString("MAIN", "FTPPASS", "default"), "");
    EXPECT_EQ(warnings, 1);
}

TEST_F(ProfileStoreTest, TwoProcessesWritingAtOnceKeepTheStoreWhole) {
    store.reset();
    const int kWrites = 300;
    std::vector<pid_t> kids;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = ::fork();
        if (pid == 0) {
            auto s = ProfileStore::Open(profileDir());
            bool ok = s != nullptr;
            for (int i = 0; ok && i < kWrites; ++i) {
                ok = s->WriteProfileInt("P" + std::to_string(p), "K" + std::to_string(i), static_cast<uint32_t>(i)) &&
                     s->WriteProfileString("MAIN", "ALLFILE", std::to_string(p) + ":" + std::to_string(i));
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
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kWrites; ++i)
            ASSERT_EQ(store->GetProfileInt("P" + std::to_string(p), "K" + std::to_string(i), 99999), static_cast<uint32_t>(i));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((profileDir() + "/profile.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(ProfileStoreOpen, AFileThatIsNotADatabaseFailsToOpen) {
    Sandbox sb;
    WriteFile(sb.file("profile.db"), std::string(4096, 'x'));
    std::string error;
    EXPECT_EQ(ProfileStore::Open(sb.path(), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qb::test
