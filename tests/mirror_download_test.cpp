// A job with mirrors: every good source serves pieces, the fast one most of them, and a source
// that refuses, fails or serves another file is dropped without spoiling the file.
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "fixture.h"
#include "job_runner.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

// The body bytes an nginx sent, from its access log's sent= fields.
int64_t BytesSent(const NginxServer& nginx) {
    // Adds up the log line by line. The 6 skips the length of " sent=", and stoll stops at the
    // first character that is not a digit, so text after the number does no harm. Lines without
    // the field add nothing.
    std::istringstream lines(nginx.accessLog());
    std::string line;
    int64_t sum = 0;
    while (std::getline(lines, line)) {
        const size_t at = line.rfind(" sent=");
        if (at != std::string::npos) sum += std::stoll(line.substr(at + 6));
    }
    return sum;
}

// Encodes the 32 raw digest bytes, not their hex text, as the Digest field requires.
std::string Sha256Base64(const std::string& data) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    // 32 bytes become 44 characters, and EVP_EncodeBlock also writes a closing zero byte, so 45
    // are needed. Its return value leaves that zero out.
    unsigned char out[64];
    const int n = EVP_EncodeBlock(out, md, sizeof md);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

// Gives each test a download folder and a served folder holding f.bin. The folder name in dl ends
// with a slash because the tests append file names to it directly.
class MirrorDownloadTest : public FixtureTest {
protected:
    void SetUp() override {
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
        ::mkdir(sandbox.file("www").c_str(), 0755);
        // The odd 321 bytes keep the length off any round block size, so the file's end is not
        // aligned.
        content = RandomBytes(6 * 1024 * 1024 + 321, 9);
        WriteFile(sandbox.file("www/f.bin"), content);
    }
    std::string dl;
    std::string content;
};

TEST_F(MirrorDownloadTest, TheFastMirrorServesMostOfTheFileAndTheBytesAreTheFilesOwn) {
    auto slow = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 256 * 1024});
    QB_REQUIRE_SERVER(slow);
    auto fast = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(fast);
    JobRunner run(*store, dl);
    const JobId id = run.Add(slow->url("/slow/f.bin"), 8);
    ASSERT_FALSE(id.empty());
    // Mirrors are one address per line. They are set on the held job before the run loop is
    // driven, so the job has them while it downloads.
    HeldJob(run.core(), id)->MIRRORS = fast->url("/files/f.bin") + "\n";
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(120)));
    EXPECT_EQ(run.error(id), Finished) << run.cell(id, ColStatus);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte strings on a
    // mismatch.
    EXPECT_TRUE(ReadFile(dl + "f.bin") == content);
    const int64_t fromFast = BytesSent(*fast), fromSlow = BytesSent(*slow);
    EXPECT_GT(fromFast, fromSlow) << "fast " << fromFast << ", slow " << fromSlow;
}

TEST_F(MirrorDownloadTest, BadMirrorsAreDroppedAndNeverSpoilTheFile) {
    auto good = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 2 * 1024 * 1024});
    QB_REQUIRE_SERVER(good);
    // A mirror with another length of the file under the same name.
    ::mkdir(sandbox.file("other").c_str(), 0755);
    // This copy is a true beginning of the file, so its bytes all match; only its length, 6290777
    // instead of 6291777, gives it away.
    WriteFile(sandbox.file("other/f.bin"), content.substr(0, content.size() - 1000));
    auto otherLength = NginxServer::Start(sandbox, NginxOptions{.root = sandbox.file("other")});
    QB_REQUIRE_SERVER(otherLength);
    auto busy = FaultServer::Start(FaultServerOptions{.body = content, .knobs = FaultKnobs{.status = 503}});
    ASSERT_TRUE(busy);
    auto missing = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(missing);
    // Four different failures: another length, a 503, a path that does not exist on a working
    // server, and loopback port 1, where normally nothing listens.
    const std::string mirrors = otherLength->url("/files/f.bin") + "\n" + busy->url("/f.bin") + "\n" +
                                missing->url("/files/nothing-here.bin") + "\n" + "http://127.0.0.1:1/f.bin\n";
    JobRunner run(*store, dl);
    const JobId id = run.Add(good->url("/slow/f.bin"), 16);
    ASSERT_FALSE(id.empty());
    file* job = HeldJob(run.core(), id);
    job->MIRRORS = mirrors;
    job->LOG = 1;
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(120)));
    EXPECT_EQ(run.error(id), Finished) << run.cell(id, ColStatus);
    EXPECT_TRUE(ReadFile(dl + "f.bin") == content);
    // Each bad mirror was asked and dropped; the record keeps them dropped for the next run.
    const std::string dropped = store->Get(good->url("/slow/f.bin"), job_key::DROPPED);
    // Only the three mirrors that answer over HTTP are looked for in the record, which is stored
    // under the job's main address. The unreachable one is not asserted.
    for (const std::string& bad : {otherLength->url("/files/f.bin"), busy->url("/f.bin"), missing->url("/files/nothing-here.bin")})
        EXPECT_NE(dropped.find(bad), std::string::npos) << bad << " not in " << dropped;
    EXPECT_NE(ReadFile(dl + "f.bin.Quillaby.txt").find("Dropped:  " + busy->url("/f.bin")), std::string::npos);
}

TEST_F(MirrorDownloadTest, AnAnswersDuplicateLinksAndDigestAreTheJobsMirrorsAndChecksum) {
    auto mirror = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(mirror);
    // The digest is sha-256 of the file; a second server answers with a wrong one.
    const std::string sha = Sha256Base64(content);
    // The header values are in single quotes because a bare semicolon would end an nginx
    // directive.
    auto origin = NginxServer::Start(
        sandbox, NginxOptions{.rateLimitBytesPerSec = 512 * 1024,
                              .linkedHeaders = {"Link '<" + mirror->url("/files/f.bin") + ">; rel=duplicate; pri=1'",
                                                "Link '<http://127.0.0.1:1/f.bin>; rel=duplicate; pri=2'", "Digest 'SHA-256=" + sha + "'"}});
    QB_REQUIRE_SERVER(origin);
    // A well-formed digest of other data: it decodes without trouble, so the mismatch can only
    // show once the content is hashed.
    auto liar = NginxServer::Start(sandbox, NginxOptions{.linkedHeaders = {"Digest 'SHA-256=" + Sha256Base64("other") + "'"}});
    QB_REQUIRE_SERVER(liar);
    JobRunner run(*store, dl);
    const JobId good = run.Add(origin->url("/linked/f.bin"), 8);
    // Both addresses end in f.bin, so this job gets its own target name and cannot collide with
    // the first.
    const JobId bad = run.Add(liar->url("/linked/f.bin"), 4, dl + "liar.bin");
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(120)));
    EXPECT_EQ(run.error(good), Finished) << run.cell(good, ColStatus);
    EXPECT_TRUE(ReadFile(dl + "f.bin") == content);
    EXPECT_GT(BytesSent(*mirror), 0) << "the linked mirror served nothing";
    // The test never sets mirrors itself, so this address can only have reached the stored job
    // through the Link field.
    EXPECT_NE(store->Get(origin->url("/linked/f.bin"), job_key::MIRRORS).find(mirror->url("/files/f.bin")), std::string::npos);
    // A file that does not match its answer's digest never finishes.
    EXPECT_EQ(run.error(bad), ErrorKind::Checksum) << run.cell(bad, ColStatus);
}

}  // namespace
}  // namespace qb::test
