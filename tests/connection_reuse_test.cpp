// Connections kept across jobs: a queue of small files to one server reuses its connections,
// never mixes two places (host name, login) on one connection, and every file keeps its bytes.
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "fixture.h"
#include "servers/servers.h"
#include "tls_certs.h"

namespace qb::test {
namespace {

struct LoggedRequest {
    std::string path, conn, host, user;
};

std::vector<LoggedRequest> Requests(const std::string& log) {
    std::vector<LoggedRequest> out;
    std::istringstream lines(log);
    std::string line;
    auto field = [&](const std::string& name) {
        const size_t at = line.rfind(" " + name + "=");
        if (at == std::string::npos) return std::string();
        const size_t from = at + name.size() + 2;
        return line.substr(from, line.find(' ', from) - from);
    };
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string method, path;
        words >> method >> path;
        out.push_back({path, field("conn"), field("host"), field("user")});
    }
    return out;
}

class ConnectionReuseTest : public CliFixtureTest {
protected:
    // `count` files of a few KiB each under www/q/, their contents kept for the check.
    void MakeFiles(int count) {
        std::mt19937 gen(3);
        ::mkdir(sandbox.file("www/q").c_str(), 0755);
        for (int i = 0; i < count; ++i) {
            std::string bytes(4096 + i * 517, '\0');
            for (auto& c : bytes) c = static_cast<char>(gen());
            WriteFile(sandbox.file("www/q/f" + std::to_string(i) + ".bin"), bytes);
            contents.push_back(bytes);
        }
    }
    void RunQueue(const std::string& list, int totalRead, const std::vector<std::string>& env = {}) {
        WriteFile(sandbox.file("list.txt"), list);
        ASSERT_EQ(Cli({"set", "TOTALREAD", std::to_string(totalRead)}).status, 0);
        ASSERT_EQ(Cli({"set", "ONLYADD", "0"}).status, 0);
        auto r = Cli({"add", "-i", sandbox.file("list.txt")}, env);
        ASSERT_EQ(r.status, 0) << r.err;
        r = Cli({"run", "-q"}, env);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    std::vector<std::string> contents;
};

TEST_F(ConnectionReuseTest, AQueueToOneServerReusesItsConnectionsAndKeepsEveryFilesBytes) {
    ::mkdir(sandbox.file("certs").c_str(), 0700);
    const TestCertificates certs = MakeTestCertificates(sandbox.file("certs"));
    ASSERT_TRUE(certs.ok) << certs.error;
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.tlsCert = certs.validCert, .tlsKey = certs.serverKey});
    QB_REQUIRE_SERVER(nginx);
    constexpr int kFiles = 24;
    MakeFiles(kFiles);
    std::string list;
    // Half over TLS: a kept TLS connection carries the next job's request as a plain one does.
    for (int i = 0; i < kFiles; ++i)
        list += (i % 2 ? nginx->tlsUrl("/files/q/f") : nginx->url("/files/q/f")) + std::to_string(i) + ".bin\n";
    RunQueue(list, 3, {"QUILLABY_CA_FILE=" + certs.caCert});
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadFile(dl + "/f" + std::to_string(i) + ".bin"), contents[i]) << i;
    const auto requests = Requests(nginx->accessLog());
    std::set<std::string> connections;
    for (const auto& r : requests) connections.insert(r.conn);
    EXPECT_EQ(requests.size(), static_cast<size_t>(kFiles)) << nginx->accessLog();
    EXPECT_LT(connections.size(), static_cast<size_t>(kFiles)) << "no connection carried a second job: " << nginx->accessLog();
}

TEST_F(ConnectionReuseTest, AConnectionNeverCarriesAnotherHostNameOrLogin) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    constexpr int kFiles = 16;
    MakeFiles(kFiles);
    const std::string port = std::to_string(nginx->port());
    // One server under two names and two logins, interleaved in the queue.
    const std::vector<std::string> places = {"http://127.0.0.1:" + port, "http://localhost:" + port,
                                             "http://ann:one@127.0.0.1:" + port, "http://bob:two@127.0.0.1:" + port};
    std::string list;
    for (int i = 0; i < kFiles; ++i) list += places[i % places.size()] + "/files/q/f" + std::to_string(i) + ".bin\n";
    ASSERT_EQ(Cli({"set", "HTTPUSEAUTH", "1"}).status, 0);
    RunQueue(list, 2);
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadFile(dl + "/f" + std::to_string(i) + ".bin"), contents[i]) << i;
    std::map<std::string, std::string> placeOf;  // connection -> host and login of its first request
    for (const auto& r : Requests(nginx->accessLog())) {
        const std::string place = r.host + " " + r.user;
        const auto [it, first] = placeOf.emplace(r.conn, place);
        EXPECT_TRUE(first || it->second == place) << "connection " << r.conn << " carried " << it->second << " and " << place;
    }
    if (getenv("QB_SHOW_LOG")) std::cerr << nginx->accessLog();
}

TEST_F(ConnectionReuseTest, AKeptConnectionTheServerDroppedIsReplacedByANewOne) {
    // Every job's probe finds the last job's connection kept, and the server ends it unanswered.
    const std::string body = RandomBytes(20000, 4);
    auto server = FaultServer::Start(FaultServerOptions{.body = body, .knobs = FaultKnobs{.dropKeptConnections = true}});
    ASSERT_TRUE(server);
    constexpr int kJobs = 6;
    std::string list;
    for (int i = 0; i < kJobs; ++i) list += server->url("/d" + std::to_string(i) + ".bin") + "\n";
    RunQueue(list, 1);
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(ReadFile(dl + "/d" + std::to_string(i) + ".bin"), body) << i;
    EXPECT_GT(server->requestCount(), kJobs) << "no job found a kept connection";
}

}  // namespace
}  // namespace qb::test
