// The local file of a running download: content and trailer at their offsets, reopen and
// truncation, and the check that the path still names the file that was opened.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/internal/block_map.h"
#include "engine/internal/local_file.h"
#include "fixture.h"

namespace qb::test {
namespace {

TEST(LocalFileTest, TrailerSitsBehindTheContentAndOnlyChangedBlocksAreRewritten) {
    Sandbox sandbox;
    const std::string path = sandbox.file("f.bin");
    LocalFile f;
    ASSERT_TRUE(f.Open(path, true));
    BlockMap map;
    ASSERT_TRUE(map.Reset(6));
    // Room asked for ahead leaves the size alone: the trailer still sits right behind the content.
    f.Reserve(1 << 20);
    EXPECT_EQ(f.Size(), 0);
    ASSERT_TRUE(f.WriteAt("abcd", 4, 0));
    ASSERT_TRUE(f.WriteTrailer(map, 4));
    EXPECT_EQ(ReadFile(path), "abcd000000");
    // Scribbled bytes outside the changed blocks stay: only blocks 1, 2 and 5 are written.
    ASSERT_TRUE(f.WriteAt("##", 2, 4 + 3));
    map.Set(1);
    map.Set(2);
    map.Set(5);
    std::vector<uint64_t> changed{5, 2, 1};
    ASSERT_TRUE(f.WriteTrailerBlocks(map, 4, changed));
    EXPECT_EQ(ReadFile(path), "abcd011##1");
    ASSERT_TRUE(f.TruncateTo(4));
    EXPECT_EQ(f.Size(), 4);
    f.Close();
    // A reopen keeps what is there; a truncating open empties it.
    ASSERT_TRUE(f.Open(path, false));
    EXPECT_EQ(f.Size(), 4);
    ASSERT_TRUE(f.Open(path, true));
    EXPECT_EQ(f.Size(), 0);
}

TEST(LocalFileTest, AFileSystemWithoutBlocksHasNoFreeSpaceFigure) {
    EXPECT_EQ(FreeBytes(1000, 10, 4096), std::optional<uint64_t>(40960));
    EXPECT_EQ(FreeBytes(1000, 0, 4096), std::optional<uint64_t>(0));
    // ramfs and some FUSE file systems: no blocks at all, so nothing to compare with.
    EXPECT_EQ(FreeBytes(0, 0, 4096), std::nullopt);
}

TEST(LocalFileTest, StillAtFailsOnceThePathNamesAnotherFile) {
    Sandbox sandbox;
    const std::string path = sandbox.file("f.bin");
    LocalFile f;
    ASSERT_TRUE(f.Open(path, true));
    EXPECT_TRUE(f.StillAt(path));
    WriteFile(sandbox.file("other"), "x");
    ASSERT_EQ(::rename(sandbox.file("other").c_str(), path.c_str()), 0);
    EXPECT_FALSE(f.StillAt(path));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_FALSE(f.StillAt(path));
}

TEST(LocalFileTest, OpenRefusesAFolderAndErrorsNameThePath) {
    Sandbox sandbox;
    LocalFile f;
    ::mkdir(sandbox.file("dir").c_str(), 0700);
    EXPECT_FALSE(f.Open(sandbox.file("dir"), false));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.WriteAt("x", 1, 0));
    EXPECT_FALSE(f.Open(sandbox.file("missing/f.bin"), false));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(LocalFile::ErrorText("/d/f.bin", ENOSPC).find("/d/f.bin"), std::string::npos);
    EXPECT_NE(LocalFile::ErrorText("/d/f.bin", ENOSPC), LocalFile::ErrorText("/d/f.bin", EACCES));
}

}  // namespace
}  // namespace qb::test
