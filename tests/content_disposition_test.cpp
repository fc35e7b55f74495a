// The file name a server offers in Content-Disposition, and when a URL's own name gives way to it.
#include <gtest/gtest.h>

#include "engine/internal/content_disposition.h"

namespace qb {
namespace {

TEST(ContentDispositionTest, NamesFromHeaderValues) {
    const std::pair<const char*, const char*> cases[] = {
        {"attachment; filename=report.pdf", "report.pdf"},
        {"attachment; filename=\"annual report.pdf\"", "annual report.pdf"},
        {"attachment; filename=\"a\\\"b;c.txt\"", "a\"b;c.txt"},        // escapes and ';' inside quotes
        {"inline; FILENAME=\"x.bin\"", "x.bin"},
        {"attachment; filename*=UTF-8''%E2%82%AC%20rates.txt", "\xE2\x82\xAC rates.txt"},
        {"attachment; filename*=iso-8859-1'en'caf%E9.txt", "caf\xC3\xA9.txt"},
        // filename* wins over filename, whatever their order
        {"attachment; filename=\"fallback.txt\"; filename*=UTF-8''real.txt", "real.txt"},
        {"attachment; filename*=UTF-8''real.txt; filename=\"fallback.txt\"", "real.txt"},
        // an unknown charset or bad escape falls back to the plain name
        {"attachment; filename*=KOI8-R''x.txt; filename=plain.txt", "plain.txt"},
        {"attachment; filename*=UTF-8''bad%zz.txt; filename=plain.txt", "plain.txt"},
        // never a path: only the last component, no hidden file, no control characters
        {"attachment; filename=\"../../etc/passwd\"", "passwd"},
        {"attachment; filename=\"/tmp/abs.sh\"", "abs.sh"},
        {"attachment; filename=\"C:\\\\Users\\\\x\\\\evil.exe\"", "evil.exe"},
        {"attachment; filename*=UTF-8''..%2F..%2Fsecret", "secret"},
        {"attachment; filename=\".bashrc\"", "bashrc"},
        {"attachment; filename=\"a\tb\x01" "c.txt\"", "abc.txt"},
    };
    for (const auto& [value, want] : cases) {
        SCOPED_TRACE(value);
        auto got = FileNameFromContentDisposition(value);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, want);
    }
    for (const char* none : {"", "attachment", "inline;", "attachment; filename=\"\"", "attachment; filename=..",
                             "attachment; filename=\"dir/\"", "attachment; name=x.txt", "attachment; filename=\"  \""}) {
        SCOPED_TRACE(none);
        EXPECT_FALSE(FileNameFromContentDisposition(none).has_value());
    }
}

TEST(ContentDispositionTest, LongNamesAreCutOnACharacterBoundary) {
    std::string value = "attachment; filename*=UTF-8''";
    for (int i = 0; i < 200; ++i) value += "%C3%A9";  // 400 bytes of two-byte characters
    auto got = FileNameFromContentDisposition(value);
    ASSERT_TRUE(got.has_value());
    EXPECT_LE(got->size(), 255u);
    EXPECT_EQ(got->size() % 2, 0u);
}

TEST(ContentDispositionTest, GenericUrlNames) {
    for (const char* url : {"http://h/", "http://h", "http://h/download.php", "http://h/get?id=5", "http://h/file.iso?token=1",
                            "http://h/latest", "http://h/dir/index.html", "https://h/a/Download.ASPX", "ftp://h/pub/"})
        EXPECT_TRUE(UrlNameIsGeneric(url)) << url;
    for (const char* url : {"http://h/file.iso", "http://h/a/b/archive.tar.gz", "https://h/x.pdf#page=2", "ftp://h/pub/readme.txt"})
        EXPECT_FALSE(UrlNameIsGeneric(url)) << url;
}

}  // namespace
}  // namespace qb
