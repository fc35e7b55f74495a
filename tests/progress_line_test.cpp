// The texts of quillaby-cli's progress view: sizes, rates, shortened URLs and the line that fits.
#include <gtest/gtest.h>

#include "cli/progress_line.h"

namespace qb::cli {
namespace {

TEST(ProgressLineTest, SizesRatesAndTimes) {
    const std::pair<int64_t, const char*> sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048575, "1.0 MiB"},  // not 1024.0 KiB
        {12 * 1048576 + 314572, "12.3 MiB"},
        {1073741824, "1.00 GiB"},
        {4831838208, "4.50 GiB"},
        {int64_t{3000} * 1073741824, "3000.0 GiB"},
        {-5, "0 B"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(FormatSize(bytes), text) << bytes;
    EXPECT_EQ(FormatRate(0), "0 B/s");
    EXPECT_EQ(FormatRate(2621440), "2.5 MiB/s");
    EXPECT_EQ(FormatElapsed(0.04), "0.0 s");
    EXPECT_EQ(FormatElapsed(3.25), "3.2 s");
    EXPECT_EQ(FormatElapsed(59.99), "00:01:00");
    EXPECT_EQ(FormatElapsed(3725), "01:02:05");
}

TEST(ProgressLineTest, ElisionKeepsBothEndsAndWholeCharacters) {
    const std::string url = "https://downloads.example.org/releases/2024/quillaby-1.2.3-x86_64.tar.gz";
    EXPECT_EQ(ElideMiddle(url, 200), url);
    EXPECT_EQ(ElideMiddle(url, url.size()), url);
    EXPECT_EQ(ElideMiddle(url, 30), "https://downlo...x86_64.tar.gz");
    EXPECT_EQ(ElideMiddle(url, 3), "htt");
    EXPECT_EQ(ElideMiddle(url, 0), "");
    // Multi-byte characters count once and are never cut.
    const std::string umlauts = "http://h/\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc";
    EXPECT_EQ(ElideMiddle(umlauts, 11), "http...\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc");
}

struct LineCase {
    const char* name;
    JobFigures job;
    size_t width;
    std::string line;
};

TEST(ProgressLineTest, LineFitsTheWidth) {
    const std::string url = "https://downloads.example.org/releases/2024/quillaby-1.2.3-x86_64.tar.gz";
    const JobFigures running{url, "Downloading", 104857600, 47395635, 2097152, 8};
    const JobFigures unknown{url, "Downloading", -1, 3145728, 1048576, 1};
    const JobFigures connecting{url, "Connecting", 0, 0, -1, -1};
    const LineCase cases[] = {
        {"everything at 80, the URL without its scheme", running, 80,
         "download....tar.gz  45.2%  45.2 MiB/100.0 MiB  2.0 MiB/s  00:00:27 left  8 conn"},
        {"the URL gives way first at 100", running, 100,
         "downloads.example....2.3-x86_64.tar.gz  45.2%  45.2 MiB/100.0 MiB  2.0 MiB/s  00:00:27 left  8 conn"},
        {"fields give way at 40", running, 40, "downloads.examp...-x86_64.tar.gz  45.2%"},
        {"no limit in a pipe", running, 0,
         url + "  45.2%  45.2 MiB/100.0 MiB  2.0 MiB/s  00:00:27 left  8 conn"},
        {"unknown length: no percentage, no time left", unknown, 80,
         "downloads.example.org/re...laby-1.2.3-x86_64.tar.gz  3.0 MiB  1.0 MiB/s  1 conn"},
        {"unknown length at 40", unknown, 40, "download...4.tar.gz  3.0 MiB  1.0 MiB/s"},
        {"before the first bytes: the status", connecting, 80,
         "downloads.example.org/releases.../quillaby-1.2.3-x86_64.tar.gz  0 B  Connecting"},
        {"a short URL stays whole", JobFigures{"http://h/f", "", 2048, 1024, 512, 2}, 80,
         "http://h/f  50.0%  1.0 KiB/2.0 KiB  512 B/s  00:00:02 left  2 conn"},
    };
    for (const LineCase& c : cases) {
        const std::string line = ProgressLine(c.job, c.width);
        EXPECT_EQ(line, c.line) << c.name;
        if (c.width) {
            EXPECT_LT(line.size(), c.width) << c.name;
        }
    }
}

TEST(ProgressLineTest, Summary) {
    EXPECT_EQ(SummaryLine(10485760, 5242880, 2.0, "/home/u/Downloads/a.iso"),
              "10.0 MiB in 2.0 s (2.5 MiB/s): /home/u/Downloads/a.iso");
    EXPECT_EQ(SummaryLine(0, 0, 0.0, "/d/empty"), "0 B in 0.0 s (0 B/s): /d/empty");
}

}  // namespace
}  // namespace qb::cli
