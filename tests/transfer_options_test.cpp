// What users of download tools expect of a job: a speed limit over all its connections, a
// checksum the finished file must match, the server's file name for a URL that names none, and
// several URLs added at once.
#include <algorithm>
#include <chrono>
#include <random>

#include "engine/checksum.h"
#include "engine/rate_limit.h"
#include "fixture.h"
#include "platform/file_digest.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

TEST(TransferOptionsParseTest, RatesAndChecksums) {
    const std::pair<const char*, int64_t> rates[] = {
        {"300000", 300000}, {"512k", 512 * 1024}, {"2M", 2 * 1024 * 1024}, {"1.5m", 1536 * 1024},
        {"1G", int64_t{1} << 30}, {"0", 0},
    };
    for (const auto& [text, want] : rates) EXPECT_EQ(ParseRate(text), std::optional<int64_t>(want)) << text;
    for (const char* bad : {"", "M", "-1", "2MB", "1.2.3", ".5M", "5.", "2 M", "99999T", "2000000G"})
        EXPECT_FALSE(ParseRate(bad).has_value()) << bad;
    EXPECT_EQ(EffectiveRate(-1, 8), 8 * 1024);
    EXPECT_EQ(EffectiveRate(0, 8), 0);  // the job's "no limit" overrides the global one
    EXPECT_EQ(EffectiveRate(100, 8), 100);

    auto expected = ParseChecksum("SHA256=BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(ChecksumText(*expected), "sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const char* bad : {"sha256", "sha256=", "crc32=12345678", "md5=900150983cd24fb0d6963f7d28e17f7",
                            "md5=900150983cd24fb0d6963f7d28e17f72a", "sha1=g9993e364706816aba3e25717850c26c9cd0d89d"})
        EXPECT_FALSE(ParseChecksum(bad).has_value()) << bad;
}

TEST(TransferOptionsParseTest, FileDigestsOfKnownContent) {
    Sandbox sandbox;
    WriteFile(sandbox.file("abc"), "abc");
    const std::pair<const char*, const char*> vectors[] = {
        {"md5", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha512", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                   "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& [alg, hex] : vectors) EXPECT_EQ(FileDigestHex(sandbox.file("abc"), alg, nullptr), std::optional<std::string>(hex)) << alg;
    std::string error;
    EXPECT_FALSE(FileDigestHex(sandbox.file("missing"), "sha256", &error).has_value());
    EXPECT_NE(error.find("missing"), std::string::npos);
}

class TransferOptionsTest : public CliFixtureTest {
protected:
    std::string RandomContent(size_t size, unsigned seed) {
        std::mt19937 gen(seed);
        std::string s(size, '\0');
        for (auto& c : s) c = static_cast<char>(gen());
        return s;
    }
    // The average rate of a get, in bytes per second of the whole run.
    double TimedGet(const std::vector<std::string>& args, int64_t bytes) {
        const auto start = std::chrono::steady_clock::now();
        auto r = Cli(args);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return static_cast<double>(bytes) / seconds;
    }
};

TEST_F(TransferOptionsTest, SpeedLimitHoldsAcrossAllConnectionsOfAJob) {
    const std::string content = RandomContent(32 * 1024 * 1024, 3);
    WriteFile(sandbox.file("www/big.bin"), content);
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const double limit = 8.0 * 1024 * 1024;
    // The limit is a ceiling for the whole job, not for each connection: eight connections held to
    // 8 MiB/s each would bring the file in several times faster. A busy machine can only make the
    // run slower, so the ceiling is the one thing a test can hold it to; whether the limit is also
    // reached is measured in the benchmarks.
    const double rate =
        TimedGet({"get", nginx->url("/files/big.bin"), "-n", "8", "--limit-rate", "8M", "-o", dl + "/a.bin"},
                 static_cast<int64_t>(content.size()));
    EXPECT_TRUE(ReadFile(dl + "/a.bin") == content);
    std::printf("[ rate     ] %.2f MiB/s with a limit of 8 MiB/s over 8 connections\n", rate / 1048576);
    EXPECT_LT(rate, limit * 1.15);

    // The global setting, in KiB/s, for a job without a limit of its own.
    ASSERT_EQ(Cli({"set", "LIMITRATE", "4096"}).status, 0);
    WriteFile(sandbox.file("www/small.bin"), content.substr(0, 4 * 1024 * 1024));
    const double global = TimedGet({"get", nginx->url("/files/small.bin"), "-n", "4", "-o", dl + "/b.bin"}, 4 * 1024 * 1024);
    EXPECT_LT(global, 4096.0 * 1024 * 1.15);
    EXPECT_EQ(FileSize(dl + "/b.bin"), 4 * 1024 * 1024);
    EXPECT_EQ(Cli({"get", nginx->url("/files/big.bin"), "--limit-rate", "fast"}).status, 2);
}

TEST_F(TransferOptionsTest, ChecksumMatchFinishesAndMismatchFailsKeepingTheFile) {
    const std::string content = RandomContent(3 * 1024 * 1024 + 77, 5);
    WriteFile(sandbox.file("www/c.bin"), content);
    WriteFile(sandbox.file("www/d.bin"), content);
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const auto sha = FileDigestHex(sandbox.file("www/c.bin"), "sha256", nullptr);
    ASSERT_TRUE(sha.has_value());
    auto r = Cli({"get", nginx->url("/files/c.bin"), "-n", "4", "--checksum", "sha256=" + *sha});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(dl + "/c.bin") == content);

    const std::string wrong = "md5=00000000000000000000000000000000";
    r = Cli({"get", nginx->url("/files/d.bin"), "-n", "4", "--checksum", wrong});
    EXPECT_EQ(r.status, 14);
    EXPECT_NE(r.out.find("Checksum mismatch"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadFile(dl + "/d.bin") == content);  // kept, whole
    // Not taken for finished later: the list says so and the next get fetches and checks again.
    r = Cli({"list"});
    const size_t row = r.out.find(nginx->url("/files/d.bin"));
    ASSERT_NE(row, std::string::npos) << r.out;
    const std::string line = r.out.substr(row, r.out.find('\n', row) - row);
    EXPECT_EQ(line.find("Finished"), std::string::npos) << line;
    r = Cli({"get", nginx->url("/files/d.bin")});
    EXPECT_EQ(r.status, 14);
    EXPECT_NE(r.out.find("Checksum mismatch"), std::string::npos) << r.out;

    EXPECT_EQ(Cli({"get", nginx->url("/files/c.bin"), "--checksum", "sha256=abc"}).status, 2);
}

TEST_F(TransferOptionsTest, ServerFileNameForAUrlThatNamesNone) {
    const std::string body = RandomContent(200 * 1024, 7);
    FaultServerOptions o;
    o.body = body;
    o.knobs.extraHeaders = {"Content-Disposition: attachment; filename=\"../../report.pdf\""};
    auto server = FaultServer::Start(o);
    ASSERT_TRUE(server);

    struct Case { std::vector<std::string> setup; std::string path; std::vector<std::string> extra; std::string want; };
    const Case cases[] = {
        {{}, "/download.php?id=1", {}, "report.pdf"},                 // only the last component
        {{}, "/get/", {}, "report_1.pdf"},                            // SAMEFILE 2: a free name beside it
        {{}, "/archive.tar.gz", {}, "archive.tar.gz"},                // the URL names a file: it stays
        {{}, "/download.php?id=2", {"-o", "mine.bin"}, "mine.bin"},   // so does a name the user gave
        {{"CONTENTDISPOSITION", "0"}, "/fetch?id=3", {}, "fetch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (!c.setup.empty()) {
            ASSERT_EQ(Cli({"set", c.setup[0], c.setup[1]}).status, 0);
        }
        std::vector<std::string> args = {"get", server->url(c.path), "-n", "2"};
        for (const auto& e : c.extra) args.push_back(e == "mine.bin" ? dl + "/mine.bin" : e);
        auto r = Cli(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(dl + "/" + c.want), std::string::npos) << r.out;
        EXPECT_TRUE(ReadFile(dl + "/" + c.want) == body);
    }
    // No empty file is left under the URL's own name.
    EXPECT_FALSE(FileExists(dl + "/download.php"));
    EXPECT_FALSE(FileExists(dl + "/noname.html"));
    EXPECT_FALSE(FileExists(sandbox.file("report.pdf")));
}

TEST_F(TransferOptionsTest, AddTakesSeveralUrlsOrNone) {
    auto r = Cli({"add", "http://127.0.0.1:9/a.bin", "http://127.0.0.1:9/b.bin", "http://127.0.0.1:9/c.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n2\n3\n");
    // One bad or repeated URL refuses them all.
    EXPECT_EQ(Cli({"add", "http://127.0.0.1:9/d.bin", "not a url"}).status, 2);
    EXPECT_EQ(Cli({"add", "http://127.0.0.1:9/d.bin", "HTTP://127.0.0.1:9/d.bin"}).status, 2);
    EXPECT_EQ(Cli({"add", "http://127.0.0.1:9/d.bin", "http://127.0.0.1:9/a.bin"}).status, 2);
    r = Cli({"list", "--json"});
    EXPECT_EQ(r.out.find("d.bin"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qb::test
