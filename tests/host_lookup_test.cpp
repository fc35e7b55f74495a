// What a job does with the resolver's answer: a name that does not exist ends the job at once
// with its own text, while a resolver that cannot answer for now is asked again on the retries.
#include <sys/stat.h>

#include <atomic>
#include <string>

#include "engine/internal/host_lookup.h"
#include "engine/internal/job.h"
#include "fixture.h"
#include "job_runner.h"

namespace qb::test {
namespace {

std::atomic<int> g_lookups{0};

LookupOutcome ScriptedResolver(const std::string& host, std::vector<SocketAddress>&) {
    ++g_lookups;
    return host.rfind("nosuch.", 0) == 0 ? LookupOutcome::NoSuchName : LookupOutcome::Failed;
}

class HostLookupTest : public FixtureTest {};

TEST_F(HostLookupTest, ANameThatDoesNotExistEndsTheJobWithoutRetries) {
    const std::string dl = sandbox.file("dl") + "/";
    ::mkdir(dl.c_str(), 0700);
    SetBlockingLookupForTest(ScriptedResolver);
    struct Restore {
        ~Restore() { SetBlockingLookupForTest(nullptr); }
    } restore;
    const struct {
        std::string url;
        uint32_t retry;
        ErrorKind kind;
        int lookups;
    } rows[] = {
        {"http://nosuch.example/data.bin", 3, ErrorKind::Lookup, 1},
        {"ftp://nosuch.example/data.bin", 3, ErrorKind::Lookup, 1},
        // No answer for now (EAI_AGAIN and the like): the retries ask again.
        {"http://busy.example/data.bin", 1, ErrorKind::Network, 2},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        store->WriteProfileInt(kMainSection, main_key::RETRY, r.retry);
        g_lookups = 0;
        JobRunner run(*store, dl);
        const JobId row = run.Add(r.url, 2, dl + "out" + std::to_string(n++));
        ASSERT_FALSE(row.empty());
        EXPECT_TRUE(run.RunUntilIdle(std::chrono::seconds(30)));
        EXPECT_EQ(run.error(row), r.kind) << run.cell(row, ColStatus);
        // The name that does not exist is named.
        if (r.kind == ErrorKind::Lookup) {
            EXPECT_EQ(run.cell(row, ColStatus), "Error: Can't resolve nosuch.example");
        }
        EXPECT_EQ(g_lookups.load(), r.lookups);
        run.core().DeleteJob(row);
    }
}

}  // namespace
}  // namespace qb::test
