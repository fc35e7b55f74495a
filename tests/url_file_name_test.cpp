#include "fixture.h"

#include "engine/file_placement.h"
#include "engine/url_file_name.h"

namespace qb::test {
namespace {

TEST(UrlFileName, NamesTheFileAsABrowserDoes) {
    struct Case { std::string url, name; };
    const Case cases[] = {
        // The path's last segment, its case kept; query and fragment are not part of it.
        {"http://host/dir/File.TAR.gz", "File.TAR.gz"},
        {"HTTP://HOST/A.ZIP", "A.ZIP"},
        {"http://host/small.txt?o=abc", "small.txt"},
        {"http://host/file.tar.gz?v=2", "file.tar.gz"},
        {"https://cdn.host/f/video.mp4?X-Sig=ab%2Fcd%3D&Expires=17", "video.mp4"},
        {"https://host/x.pdf#page=2", "x.pdf"},
        {"https://host/x.pdf?a=b.zip#c.iso", "x.pdf"},
        {"http://host:8080/a/b.iso", "b.iso"},
        {"http://user:pw@host/a.bin", "a.bin"},
        // Percent-decoded; an escape that is none stays as it is.
        {"http://host/file%20name.txt", "file name.txt"},
        {"http://host/%C3%A9t%C3%A9.ogg", "\xC3\xA9t\xC3\xA9.ogg"},
        {"http://host/100%25.txt", "100%.txt"},
        {"http://host/50%zz.txt", "50%zz.txt"},
        // A decoded '/' never leads into another folder; control bytes are dropped.
        {"http://host/a%2Fb.txt", "a_b.txt"},
        {"http://host/..%2F..%2Fetc%2Fpasswd", "_.._etc_passwd"},
        {"http://host/a%00b%0A%0D%1F%7Fc.txt", "abc.txt"},
        // A leading dot is never taken: no hidden file, no "." or "..".
        {"http://host/.bashrc", "bashrc"},
        {"http://host/%2E%2E", "noname.html"},
        {"http://host/dir/..", "noname.html"},
        {"http://host/%20%20", "noname.html"},
        {"http://host/%00", "noname.html"},
        // A path ending in '/', or no path at all.
        {"http://host/dir/", "noname.html"},
        {"http://host", "noname.html"},
        {"ftp://host:21", "noname.html"},
        {"http://host?id=5", "noname.html"},
        // The query's last value names the file only when it has a suffix and the segment has none.
        {"http://host/get?name=a.zip", "a.zip"},
        {"http://host/get?id=5&name=a%20b.zip", "a b.zip"},
        {"http://host/get?name=a.zip&id=5", "get"},
        {"http://host/get?file=pub/dir/a.zip", "a.zip"},
        {"http://host/get?name=.zip", "get"},
        {"http://host/get?f=.", "get"},
        {"http://host/get?a.zip", "a.zip"},
        {"http://host/dir/?name=a.zip", "a.zip"},
        {"http://host/download.php?id=5", "download.php"},
        {"http://host/download.php?name=a.zip", "download.php"},
        {"http://host/dir/?id=5", "noname.html"},
        // An FTP path is the server's file name whole: '?' and '#' belong to it.
        {"ftp://host/pub/what%3F.txt", "what?.txt"},
        {"ftp://host/pub/a?b.txt", "a?b.txt"},
        {"ftp://host/pub/readme#1", "readme#1"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlFileName(c.url), c.name) << c.url;
}

// A name asked for from outside is taken only when it is a name as it stands.
TEST(UrlFileName, APlainFileNameIsOneAFolderCanHoldAsItStands) {
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"report.pdf", true},
        {"two words.tar.gz", true},
        {"a..b.bin", true},
        {"\xC3\xBC" "ber.txt", true},
        {std::string(255, 'n'), true},
        {std::string(256, 'n'), false},
        {"", false},
        {".", false},
        {"..", false},
        {".bashrc", false},
        {"/etc/passwd", false},
        {"../up.bin", false},
        {"sub/x.bin", false},
        {"sub\\x.bin", false},
        {"line\nbreak.bin", false},
        {"tab\t.bin", false},
        {"red\x1b[31m.bin", false},
        {std::string("nul\0.bin", 8), false},
        {"del\x7f.bin", false},
        {"c1\xC2\x9B" "31m.bin", false},
        {"broken\xFF.bin", false},
        {" lead.bin", false},
        {"trail.bin ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPlainFileName(c.name), c.plain);
    }
}

TEST(UrlFileName, ALongNameIsCutOnACharacterBoundaryKeepingItsSuffix) {
    std::string url = "http://host/";
    for (int i = 0; i < 200; ++i) url += "%C3%A9";  // 400 bytes of two-byte characters
    const std::string name = UrlFileName(url + ".zip?x=1");
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".zip");
    EXPECT_EQ((name.size() - 4) % 2, 0u);
    EXPECT_EQ(static_cast<unsigned char>(name[0]), 0xC3);
}

TEST(UrlFileName, TheFolderTableSortsByTheSavedName) {
    const std::string surfix = "zip\nhtml\nphp\n", folder = "/srv/arc\n/srv/pages\n/srv/php\n";
    struct Case { std::string url, path; };
    const Case cases[] = {
        {"http://host/a.tar.gz?v=2", "/tmp/dl/a.tar.gz"},
        {"http://host/get?name=b.ZIP", "/srv/arc/b.ZIP"},
        {"http://host/c.zip?sig=x.html", "/srv/arc/c.zip"},
        {"http://host/download.php?id=5", "/srv/php/download.php"},
        {"http://host/dir/", "/srv/pages/noname.html"},
        // The host's dot makes no suffix.
        {"http://www.host.com/readme", "/tmp/dl/readme"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProposeLocalPath(c.url, "/tmp/dl", surfix, folder).value_or("none"), c.path) << c.url;
        EXPECT_EQ(UrlSuffix(c.url), FileNameSuffix(UrlFileName(c.url))) << c.url;
    }
}

}  // namespace
}  // namespace qb::test
