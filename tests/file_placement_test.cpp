/*
 * These tests pin down where a download is stored: first the path proposed from a URL, then what
 * happens when that path is already taken. The naming tests call pure functions with literal
 * lists. The rest work on real files in a Sandbox and pass the path by reference, so each check
 * looks at both the returned verdict and the path left behind. The sameFile number picks the
 * outcome for an existing file, but a path held in JobLocalFiles is renamed whatever that number
 * says.
 */
#include "fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "engine/file_placement.h"
#include "engine/prompt.h"

namespace qb::test {
namespace {

TEST(Naming, ProposesTheLocalPath) {
    // surfix and folder are parallel lists with one entry per LF. A folder may lack its final
    // slash: "/srv/pages\n" still yields "/srv/pages/noname.html".
    struct Case { std::string url, path_, surfix, folder, expected; };
    const Case cases[] = {
        {"http://host/dir/file.zip", "/tmp/dl", "", "", "/tmp/dl/file.zip"},
        {"http://host/dir/file.zip", "/tmp/dl/", "", "", "/tmp/dl/file.zip"},
        {"http://host/dir/", "/tmp/dl/", "", "", "/tmp/dl/noname.html"},
        {"http://host/get?name=a.zip", "/tmp/dl/", "", "", "/tmp/dl/a.zip"},
        {"http://host/download.php?id=5", "/tmp/dl/", "", "", "/tmp/dl/download.php"},
        {"ftp://host:21", "/tmp/dl/", "", "", "/tmp/dl/noname.html"},
        // A URL ending in a separator takes the folder of "html".
        {"http://host/dir/", "/tmp/dl/", "HTML\n", "/srv/pages\n", "/srv/pages/noname.html"},
        {"http://host/a.ZIP", "/tmp/dl/", "zip\n", "/srv/arc/\n", "/srv/arc/a.ZIP"},
        // The host's dot is no suffix of the file.
        {"http://www.host.com/readme", "/tmp/dl/", "com\n", "/srv/x\n", "/tmp/dl/readme"},
        // Names that would mean a folder.
        {"http://host/dir/..", "/tmp/dl/", "", "", "/tmp/dl/noname.html"},
        {"http://host/get?f=.", "/tmp/dl/", "", "", "/tmp/dl/get"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposeLocalPath(c.url, c.path_, c.surfix, c.folder).value_or("none"), c.expected) << c.url;
    // Text without a scheme yields no value at all, not the "noname.html" fallback.
    EXPECT_FALSE(ProposeLocalPath("nothing.here", "/tmp/dl/", "", "").has_value());
    // The override wins over the table.
    EXPECT_EQ(ProposeLocalPath("http://h/x.zip", "/tmp/dl/", "zip\n", "/a\n", std::string("/chosen")).value(),
              "/chosen/x.zip");
    // The query takes no part in the suffix, and a URL ending in a slash counts as "html", which
    // is what lets the table route folder pages.
    EXPECT_EQ(UrlSuffix("http://host/download.php?id=5"), "php");
    EXPECT_EQ(UrlSuffix("http://host/dir/"), "html");
    EXPECT_EQ(UrlSuffix("http://host/readme"), "");
}

TEST(Naming, SuffixLookupTakesTheFirstPairOfBothLists) {
    // Matching ignores case, so "ZIP" already hits the first entry "zip" and returns "/a",
    // although the second is spelled exactly alike.
    EXPECT_EQ(LookupSuffixFolder("ZIP", "zip\nZIP\n", "/a\n/b\n").value_or(""), "/a");
    EXPECT_FALSE(LookupSuffixFolder("zip", ".zip\n", "/a\n").has_value());
    // Entries pair up by position: "gz" is third, but there are only two folders, so there is no
    // result instead of a neighbour's folder.
    EXPECT_FALSE(LookupSuffixFolder("gz", "zip\nmp3\ngz\n", "/a\n/b\n").has_value());
    EXPECT_EQ(LookupSuffixFolder("mp3", "zip\nmp3", "/a\n/b").value_or(""), "/b");  // last entries without LF
    EXPECT_FALSE(LookupSuffixFolder("zip", "", "").has_value());
    // The whole entry must match; a mere beginning such as "zi" does not.
    EXPECT_FALSE(LookupSuffixFolder("zi", "zip\n", "/a\n").has_value());
}

// Records whether the view's lock was held while the question was asked.
class LockProbePrompt : public FixedPrompt {
public:
    LockProbePrompt(bool yes, std::mutex& m) : FixedPrompt(yes), m_(m) {}
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        lastText = text;
        lastCaption = caption;
        if (m_.try_lock()) {
            lockedDuringQuestion = false;
            m_.unlock();
        }
        return FixedPrompt::AskYesNo(text, caption);
    }
    // Starts true and is only ever cleared, so one question asked without the lock is enough to
    // leave it false. It also stays true if nothing was asked.
    bool lockedDuringQuestion = true;
    std::string lastText, lastCaption;

private:
    std::mutex& m_;
};

class ExistingFileTest : public ::testing::Test {
protected:
    // The path goes by reference because renaming writes the chosen name back into it.
    bool Check(std::string& path, uint32_t sameFile) { return CheckLocalFile(path, sameFile, jobs, no, lock); }
    Sandbox sb;
    JobLocalFiles jobs;
    std::mutex lock;
    // Declared after lock, to which it keeps a reference, and answers every question with No.
    LockProbePrompt no{false, lock};
};

TEST_F(ExistingFileTest, RenamingPicksAndReservesTheFirstFreeName) {
    WriteFile(sb.file("a.zip"), "x");
    WriteFile(sb.file("a_1.zip"), "x");
    std::string p = sb.file("a.zip");
    ASSERT_TRUE(Check(p, 2));
    EXPECT_EQ(p, sb.file("a_2.zip"));
    // FileSize gives -1 for a missing file, so 0 proves that the name was reserved by creating an
    // empty file.
    EXPECT_EQ(FileSize(p), 0);
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The reserved name is taken for the next job.
    p = sb.file("a.zip");
    ASSERT_TRUE(Check(p, 2));
    EXPECT_EQ(p, sb.file("a_3.zip"));

    WriteFile(sb.file("readme"), "x");
    p = sb.file("readme");
    ASSERT_TRUE(Check(p, 2));
    EXPECT_EQ(p, sb.file("readme_1"));

    // Only the file's own name is split at its dot.
    ::mkdir(sb.file("my.dir").c_str(), 0700);
    WriteFile(sb.file("my.dir/readme"), "x");
    p = sb.file("my.dir/readme");
    ASSERT_TRUE(Check(p, 2));
    // Splitting the whole path at its last dot would give "my_1.dir/readme", a name in another
    // folder.
    EXPECT_EQ(p, sb.file("my.dir/readme_1"));
    EXPECT_TRUE(FileExists(p));

    // A folder of that name counts as existing.
    ::mkdir(sb.file("dir.d").c_str(), 0700);
    p = sb.file("dir.d");
    ASSERT_TRUE(Check(p, 2));
    EXPECT_EQ(p, sb.file("dir_1.d"));
    p = sb.file("dir.d");
    EXPECT_FALSE(Check(p, 1));

    std::string fresh = sb.file("nothing-here.bin");
    // A free path is accepted as it stands and nothing is created, unlike a name found by
    // renaming.
    EXPECT_TRUE(Check(fresh, 1));
    EXPECT_EQ(fresh, sb.file("nothing-here.bin"));
    EXPECT_FALSE(FileExists(fresh));
    EXPECT_EQ(no.asked, 0);
}

TEST_F(ExistingFileTest, RenamingGivesUpAfterTheLastNumber) {
    WriteFile(sb.file("f.bin"), "x");
    // Takes every number from 1 to 9999, so the only name left to try would be f_10000.bin, which
    // must not appear.
    for (int i = 1; i <= 9999; ++i) WriteFile(sb.file("f_" + std::to_string(i) + ".bin"), "");
    std::string p = sb.file("f.bin");
    EXPECT_FALSE(Check(p, 2));
    EXPECT_FALSE(FileExists(sb.file("f_10000.bin")));
}

TEST_F(ExistingFileTest, AskCancelAndOtherValues) {
    WriteFile(sb.file("b.zip"), "old");
    std::string p = sb.file("b.zip");
    EXPECT_FALSE(Check(p, 0));  // No
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(no.lastText, "The file exists, overwrite?");
    EXPECT_EQ(no.lastCaption, "Message");
    EXPECT_TRUE(no.lockedDuringQuestion);
    EXPECT_EQ(ReadFile(p), "old");

    LockProbePrompt yes(true, lock);
    EXPECT_TRUE(CheckLocalFile(p, 0, jobs, yes, lock));
    EXPECT_TRUE(yes.lockedDuringQuestion);
    EXPECT_EQ(p, sb.file("b.zip"));
    // After a Yes the old file is already removed when the call returns; the path itself stays
    // unchanged.
    EXPECT_FALSE(FileExists(p));

    // Yes on a folder proceeds and leaves the folder.
    ::mkdir(sb.file("sub").c_str(), 0700);
    std::string d = sb.file("sub");
    EXPECT_TRUE(CheckLocalFile(d, 0, jobs, yes, lock));
    struct stat st{};
    EXPECT_EQ(::stat(d.c_str(), &st), 0);

    WriteFile(p, "old");
    EXPECT_FALSE(Check(p, 1));
    // A value such as 7 accepts the existing file without asking, renaming or deleting, so its
    // content is still "old".
    EXPECT_TRUE(Check(p, 7));
    EXPECT_EQ(p, sb.file("b.zip"));
    EXPECT_EQ(ReadFile(p), "old");
    // Released on every way out.
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();
}

// Normalizing drops repeated slashes and "." parts but keeps "..", since behind a symbolic link
// the parent can be a different folder than the text suggests.
TEST(JobLocalFiles, ComparesNormalizedPathsAndFileIdentity) {
    struct Case { const char* path; const char* normal; };
    const Case cases[] = {
        {"/a//b///c.zip", "/a/b/c.zip"}, {"/a/./b/.", "/a/b"}, {"./x", "x"}, {"//", "/"},
        {"/a/../b", "/a/../b"}, {"", ""}, {".", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeLocalPath(c.path), c.normal) << c.path;

    Sandbox sb;
    WriteFile(sb.file("a.zip"), "first");
    // Both links lead to the same file under other names, so comparing path text alone would miss
    // them.
    ASSERT_EQ(::link(sb.file("a.zip").c_str(), sb.file("hard.zip").c_str()), 0);
    ASSERT_EQ(::symlink(sb.file("a.zip").c_str(), sb.file("soft.zip").c_str()), 0);
    JobLocalFiles jobs;
    jobs.Add(sb.file("a.zip"));
    jobs.Add(sb.file("not-yet.bin"));  // a job whose file is not on disk still owns the name
    // The empty path is added on purpose: Holds must still deny an empty path below.
    jobs.Add("");
    for (const std::string& p : {sb.path() + "//./a.zip", sb.file("hard.zip"), sb.file("soft.zip"), sb.file("not-yet.bin")})
        EXPECT_TRUE(jobs.Holds(p)) << p;
    // Equal content does not make it the same file, and "a.zip.part" merely begins with a held
    // name.
    WriteFile(sb.file("other.zip"), "first");
    for (const std::string& p : {sb.file("other.zip"), sb.file("a.zip.part"), std::string()}) EXPECT_FALSE(jobs.Holds(p)) << p;
}

TEST_F(ExistingFileTest, AnotherJobsFileIsRenamedWhateverSameFileSays) {
    WriteFile(sb.file("a.zip"), "first job");
    jobs.Add(sb.file("a.zip"));
    jobs.Add(sb.file("a_1.zip"));  // listed, not on disk yet: not a free name either
    LockProbePrompt yes(true, lock);
    // Each round leaves its reserved file behind, so the numbers climb: 0 gets a_2.zip, 1 gets
    // a_3.zip, up to a_5.zip for 3. a_1.zip is skipped because it is listed.
    for (uint32_t sameFile : {0u, 1u, 2u, 3u}) {
        std::string p = sb.path() + "//a.zip";
        ASSERT_TRUE(CheckLocalFile(p, sameFile, jobs, yes, lock)) << sameFile;
        EXPECT_EQ(NormalizeLocalPath(p), sb.file("a_" + std::to_string(sameFile + 2) + ".zip")) << sameFile;
        EXPECT_EQ(FileSize(p), 0);
    }
    EXPECT_EQ(yes.asked, 0);
    EXPECT_EQ(ReadFile(sb.file("a.zip")), "first job");
    EXPECT_FALSE(FileExists(sb.file("a_1.zip")));
    // A listed file gone from disk is still renamed around, not taken.
    jobs.Add(sb.file("gone.bin"));
    std::string p = sb.file("gone.bin");
    // With 1 an existing unlisted file would be refused; here the listing decides first and leads
    // to a new name.
    ASSERT_TRUE(Check(p, 1));
    EXPECT_EQ(p, sb.file("gone_1.bin"));
}

}  // namespace
}  // namespace qb::test
