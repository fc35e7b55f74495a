// What a session leaves in the store is named by the tables: section MAIN holds only keys of the
// settings table (engine/settings.def, with the job list's column widths), a job's section only
// keys of engine/job_record.def.
#include <strings.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "engine/job_name.h"
#include "engine/job_record.h"
#include "engine/settings.h"
#include "fixture.h"
#include "platform/file_digest.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

class StoreKeysTest : public FixtureTest {
protected:
    CliResult Cli(std::vector<std::string> a) {
        a.insert(a.begin(), {"--profile", profileDir()});
        return RunCli(a);
    }
};

TEST_F(StoreKeysTest, EveryKeyASessionWritesIsDeclaredInTheTables) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string dl = sandbox.file("dl");
    ::mkdir(dl.c_str(), 0700);
    ::mkdir(sandbox.file("www").c_str(), 0755);
    const std::string content = RandomBytes(300 * 1024 + 5);
    WriteFile(sandbox.file("www/big.bin"), content);
    WriteFile(sandbox.file("www/other.bin"), content.substr(7));
    const auto sha = FileDigestHex(sandbox.file("www/big.bin"), "sha256", nullptr);
    ASSERT_TRUE(sha.has_value());
    store.reset();

    // The CLI's set, of every kind of setting and of keys other rooms own.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"PATH", dl + "/"}, {"THREADNUM", "4"}, {"AGENT", "tester"}, {"BACKCOLOR", "0x00112233"},
             {"SURFIX", "zip\nexe"}, {"HTTPPASS", "secret"}, {"COL3", "90"}, {"WINDOWX", "12"}, {"ONLYADD", "1"}}) {
        auto r = Cli({"set", key, value});
        ASSERT_EQ(r.status, 0) << key << r.err;
    }
    // Jobs: one fetched through a redirect with its own limit, digest, request data and file name;
    // one whose digest does not match; one added, renamed by Modify and bookmarked.
    auto r = Cli({"get", nginx->url("/moved/big.bin"), "-o", dl + "/named.bin", "-n", "2", "--limit-rate", "1G",
                  "--checksum", "sha256=" + *sha, "--referer", "http://127.0.0.1/", "--header", "X-Test: 1",
                  "--cookie", "a=b", "-U", "agent/1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = Cli({"get", nginx->url("/files/other.bin"), "-o", dl + "/bad.bin", "--checksum",
             "md5=00000000000000000000000000000000"});
    EXPECT_EQ(r.status, 14) << r.out << r.err;
    const std::string added = nginx->url("/files/never.bin");
    ASSERT_EQ(Cli({"add", added, "--comment", "later"}).status, 0);
    r = Cli({"modify", added, "--url", nginx->url("/files/renamed.bin"), "-o", dl + "/renamed.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = Cli({"bookmark", "add", "mark", nginx->url("/files/big.bin")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    // Queued for the next run, which outlives this command.
    r = Cli({"start", nginx->url("/files/renamed.bin")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ReopenStore();
    EXPECT_EQ(store->Get(nginx->url("/files/renamed.bin"), job_key::QUEUED), 1u);

    std::map<std::string, std::set<std::string>> undeclared;
    size_t jobKeys = 0, mainKeys = 0;
    for (const auto& [section, key] : store->AllKeys()) {
        if (strcasecmp(section.c_str(), kMainSection) == 0) {
            ++mainKeys;
            if (!FindSetting(key)) undeclared[section].insert(key);
        } else {
            ASSERT_FALSE(IsReservedSection(section)) << section;
            ++jobKeys;
            if (!IsJobKey(key)) undeclared[section].insert(key);
        }
    }
    for (const auto& [section, keys] : undeclared)
        for (const auto& key : keys) ADD_FAILURE() << "[" << section << "] " << key << " is in no table";
    // The session did write: the record's keys, the settings and the job list.
    EXPECT_GT(jobKeys, 60u);
    EXPECT_GT(mainKeys, 8u);
    EXPECT_TRUE(store->HasKey(kMainSection, main_key::ALLFILE));
    EXPECT_TRUE(store->HasKey(kMainSection, main_key::GOOD));
}

}  // namespace
}  // namespace qb::test
