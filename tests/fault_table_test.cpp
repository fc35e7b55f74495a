// The fault table: servers that misbehave, each row with the end the job must come to. A job says
// "Finish" only over exactly the server's bytes; every other row must end, within its bound,
// with the error kind of why (and the text where the text is what is shown of the server), and
// leave no wrong file behind as finished.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "engine/internal/job.h"
#include "engine/job_driver.h"
#include "fixture.h"
#include "job_runner.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

// Empty: finished as an empty file. NewVersion: finished with exactly the second version the
// server was given (the knob secondVersionFrom), none of the first's blocks left in it.
enum class Bytes { Identical, NotFinished, Absent, Empty, NewVersion };

// Declared ahead because Step takes a Scene by reference and Row stores Steps, while Scene itself
// is defined only after Row.
struct Scene;
using Step = std::function<bool(Scene&)>;  // called every tick while the job runs; true: done

// The table fills rows by position, so a field put in the middle would shift the values after it
// in the longer rows; a new one belongs at the end with a default. The defaults suit an error row:
// four connections, no retry, no actions, and a job that must not count as finished.
struct Row {
    // More than a label: the main loop searches this text for "first attempt", "(classic
    // requests)" and "bomb" and sets up or checks the row differently when it finds one. Rewording
    // a row can change what it tests.
    const char* what;
    // Called on the options before the server starts, so the job's first request already meets
    // these knobs. Later changes go through server.update() in a step.
    std::function<void(FaultKnobs&)> knobs;
    // A row may give just an ErrorKind or Finished. The text then stays empty and only the kind is
    // compared.
    ExpectedEnd end;
    bool prefix = false;  // end.text is the beginning of the Status text
    // This weakest expectation says that the job is not Finished and that its status is not
    // "Finish"; the partial file is not looked at. Absent goes further and demands that no file
    // exists at the path.
    Bytes bytes = Bytes::NotFinished;
    uint32_t connections = 4;
    // Zero makes the loop write 20000 instead. The rows that wait for a silent server set 600, so
    // that the wait fits well within the row's time bound.
    uint32_t readTimeout = 0;  // READOUT, when not the default
    // Zero leaves one attempt, so the first failure is the job's end. Rows that set 3 and also
    // expect one request prove that the error is final even though retries were left.
    uint32_t retries = 0;      // RETRY
    // An empty function means that nothing is done. Once it has returned true it is not called
    // again, so a step with several stages keeps its place in Scene::phase.
    Step during{};             // actions while the job runs
    // Runs once, after the job is added and before the loop's first tick. The rows that use it to
    // reach the job dereference job() without a null check, so they rely on the job being held by
    // then.
    std::function<void(Scene&)> before{};  // prepares the job's files before the run
    int requests = 0;          // the server saw exactly this many requests (0: not checked)
    JobRequest session{};      // the job's own request data; every request must carry its cookie
};

// One row's live state, handed to its before and during steps. It refers to the server, the runner
// and the fixture's content without owning them, so it has to stay within the loop pass that made
// them.
struct Scene {
    FaultServer& server;
    JobRunner& run;
    JobId row;
    std::string local;
    const std::string& content;
    // Stage of a stop-and-resume step. A value above zero also keeps the main loop running while
    // no job is active, which is what lets a step queue the stopped row again.
    int phase = 0;
    std::string status() const { return run.cell(row, ColStatus); }
    // Null once the core no longer holds a job for the row, and the steps use that to learn that a
    // stopped run is over. Ask again on each tick instead of keeping the pointer.
    file* job() const { return HeldJob(run.core(), row); }
};

// Gives each test its own download folder and one body of random bytes. Random content lets a
// block written at the wrong offset, or left over from another version, show up in a plain
// comparison.
class FaultTableTest : public FixtureTest {
protected:
    void SetUp() override {
        // Ends in a slash, so the tests append file names directly.
        dl = sandbox.file("dl") + "/";
        ::mkdir(dl.c_str(), 0700);
        // The 517 bytes past 300 KiB make the last block a partial one: 300 full blocks of 1024
        // bytes and a short one, 301 in all. The main test writes the same sum out again as size,
        // and the two must agree.
        content = RandomBytes(300 * 1024 + 517, 11);
    }
    std::string dl;
    std::string content;
};

// Slows a connection so that a step can act in mid-download. At 120 KiB/s a connection passes
// about 6 KiB in one 50 ms tick, so thresholds of 20 or 40 KiB are seen long before 300 KiB are
// in. The returned value is dropped when this is stored as a row's knobs.
bool Trickling(FaultKnobs& k) {
    k.trickleBytesPerSec = 120 * 1024;
    return true;
}

// Each row gets its own server, runner and local path. The loop writes the settings, adds the job,
// ticks it while the row's step acts, and then compares error kind, status text, file and request
// count. Those checks are mostly non-fatal, so one bad row does not hide the rows after it.
TEST_F(FaultTableTest, EveryRowEndsAsTheServersBytesOrWithItsError) {
    // 307717 bytes. Rows captured by reference build on it, for example a range total one too high
    // or a second version 5000 bytes longer.
    const int64_t size = static_cast<int64_t>(300 * 1024 + 517);
    // The true length as text, for rows that repeat Content-Length: the repeats have to agree with
    // the body, or the job would rightly end with an error.
    const std::string sizeText = std::to_string(size);
    // Some values sit on an edge. The status 18446744073709551816 is 2^64 + 200 and would read as
    // 200 if it wrapped. The length 9223372036854775000 is 807 below the largest int64_t, so it
    // parses, but adding a byte for each block overflows. The NUL header gives its length, 10,
    // because a plain literal would end at the NUL. A 64 KiB cap splits 307717 bytes into four
    // full answers and a fifth of 45573.
    const Row rows[] = {
        // Range ignored as well: a 206 would name the size in its Content-Range.
        {"a body of unknown length cut by a reset", [](FaultKnobs& k) { k.noLength = true; k.ignoreRange = true; k.resetAfterBytes = 100000; },
         ErrorKind::Network},
        {"a body of unknown length that stalls past READOUT",
         [](FaultKnobs& k) { k.noLength = true; k.ignoreRange = true; k.stallAfterBytes = 100000; }, ErrorKind::Network, false,
         Bytes::NotFinished, 4, 600},
        {"a chunked body whose last chunk never comes", [](FaultKnobs& k) { k.chunked = true; k.chunkSize = 4096; k.closeAfterBytes = 100000; },
         ErrorKind::Network},
        {"ranges served 1 KiB late, announced without a blank after the colon",
         [](FaultKnobs& k) { k.rangeNoBlank = true; k.rangeOffset = 1024; }, {ErrorKind::ServerError, "Error: The server answered with another range: bytes "}, true},
        {"a range whose total is not the file's length (classic requests)", [&](FaultKnobs& k) { k.rangeTotal = size + 1; },
         ErrorKind::FileChanged},
        {"a 200 error page answering the piece at block 0 (classic requests)",
         [](FaultKnobs& k) { k.maxRequests = 1; k.overloadStatus = 200; },
         ErrorKind::ServerError, false, Bytes::NotFinished, 1},
        {"a small file with ADAPTIVE: the probe's answer is the whole download", [](FaultKnobs&) {}, Finished, false,
         Bytes::Identical, 4, 0, 0, {}, {}, 1},
        {"the probe's answer cut after 100 KB: the first piece goes on from its last whole block",
         [](FaultKnobs& k) { k.closeAfterBytes = 100000; k.faultResponses = 1; }, Finished, false, Bytes::Identical, 4, 0, 2, {}, {}, 2},
        {"a server that ignores Range: one connection reads the whole body", [](FaultKnobs& k) { k.ignoreRange = true; }, Finished,
         false, Bytes::Identical},
        {"a resumed job whose server ignores Range from then on", Trickling, Finished, false, Bytes::Identical, 4, 0, 0,
         [](Scene& s) {
             // The blocks of the first run stay; the whole body of the second fills in the rest.
             if (s.phase == 0 && s.job() && s.job()->downloaded.load() > 40 * 1024) {
                 // More than 40 blocks are in by now, so the resumed run has something to keep.
                 // The stop does not end the job on the spot; phase 1 waits for that.
                 s.run.core().StopJob(s.row);
                 s.phase = 1;
             } else if (s.phase == 1 && !s.job()) {
                 // Changed while no run is active, so the first run sees ranges throughout and the
                 // second sees none from its first request on. Dropping the trickle lets the rest
                 // arrive quickly.
                 s.server.update([](FaultKnobs& k) { k.trickleBytesPerSec = 0; k.ignoreRange = true; });
                 s.run.core().QueueJob(s.row);
                 s.phase = 2;
             }
             // True in the same tick that queues the second run. From then on the loop just waits
             // for that run to end.
             return s.phase == 2;
         }},
        // Transfer codings, undone; Content-Length does not apply under them.
        {"a gzip, chunked body", [](FaultKnobs& k) { k.transferCodings = "gzip, chunked"; }, Finished, false, Bytes::Identical},
        {"a gzip body ended by the close, beside a Content-Length that does not apply",
         [](FaultKnobs& k) { k.transferCodings = "gzip"; k.contentLengthText = "6"; }, Finished, false, Bytes::Identical},
        {"a deflate, chunked body", [](FaultKnobs& k) { k.transferCodings = "deflate, chunked"; }, Finished, false, Bytes::Identical},
        {"a raw deflate body", [](FaultKnobs& k) { k.transferCodings = "deflate"; k.rawDeflate = true; }, Finished, false, Bytes::Identical},
        {"identity in the list of codings", [](FaultKnobs& k) { k.transferCodings = "identity, chunked"; }, Finished, false, Bytes::Identical},
        {"ranges under gzip, chunked: each the range asked for once undone",
         [](FaultKnobs& k) { k.transferCodings = "gzip, chunked"; k.codedRangesOnly = true; k.chunkSize = 777; }, Finished, false,
         Bytes::Identical},
        {"ranges under x-gzip, ended by the close", [](FaultKnobs& k) { k.transferCodings = "x-gzip"; k.codedRangesOnly = true; }, Finished,
         false, Bytes::Identical},
        {"Content-Encoding is the entity's own: saved as sent", [](FaultKnobs& k) { k.extraHeaders = {"Content-Encoding: gzip"}; },
         Finished, false, Bytes::Identical},
        {"a coding that cannot be undone after chunked", [](FaultKnobs& k) { k.transferCodings = "chunked, another"; },
         {ErrorKind::Protocol, "Error: The server sent a transfer coding that cannot be undone: another"}, false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"ranges under a coding that cannot be undone", [](FaultKnobs& k) { k.transferCodings = "br"; k.codedRangesOnly = true; },
         {ErrorKind::Protocol, "Error: The server sent a transfer coding that cannot be undone: br"}, false, Bytes::NotFinished, 1, 0, 3, {}, {}, 1},
        // Interim answers before the real one, on the probe and on every piece.
        {"100, 102 and 103 before every answer",
         [](FaultKnobs& k) {
             // Three complete heads, each closed by its own blank line, come before the real
             // status line. The client has to skip them one by one, and the Link line of the 103
             // belongs to that head and not to the answer.
             k.interimHeads = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                              "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
         },
         Finished, false, Bytes::Identical},
        {"an unasked 101", [](FaultKnobs& k) { k.interimHeads = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n"; },
         {ErrorKind::Protocol, "Error: HTTP/1.1 101 Switching Protocols"}, false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        // The head's limits.
        {"a header line that never ends", [](FaultKnobs& k) { k.endlessHead = 1; }, ErrorKind::Protocol,
         false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"header lines without end", [](FaultKnobs& k) { k.endlessHead = 2; }, ErrorKind::Protocol, false,
         Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a legal header line of 60 KB", [](FaultKnobs& k) { k.extraHeaders = {"X-Long: " + std::string(60000, 'l')}; }, Finished, false,
         Bytes::Identical},
        {"501 header lines", [](FaultKnobs& k) { k.extraHeaders = std::vector<std::string>(501, "X-Many: m"); },
         ErrorKind::Protocol, false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a head of 300 KB in lines that each fit",
         [](FaultKnobs& k) { k.extraHeaders = std::vector<std::string>(5, "X-Big: " + std::string(60000, 'b')); },
         ErrorKind::Protocol, false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        // Lengths that disagree, and lengths that only repeat themselves.
        {"two different Content-Length values", [](FaultKnobs& k) { k.extraHeaders = {"Content-Length: 6"}; },
         ErrorKind::Protocol, false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a Content-Length list of one value twice", [&](FaultKnobs& k) { k.contentLengthText = sizeText + ", " + sizeText; }, Finished,
         false, Bytes::Identical},
        {"the same Content-Length on two lines", [&](FaultKnobs& k) { k.extraHeaders = {"Content-Length: " + sizeText}; k.noAcceptRanges = true; },
         Finished, false, Bytes::Identical, 1},
        {"a 404 is not asked again", [](FaultKnobs& k) { k.status = 404; }, {ErrorKind::ServerRefused, "Error: HTTP/1.1 404 Not Found"}, false, Bytes::Absent, 4, 0, 3},
        {"a server that takes two connections at a time", [](FaultKnobs& k) { k.maxOpenConnections = 2; }, Finished, false,
         Bytes::Identical, 8, 0, 3},
        {"a server that refuses every connection after the first (classic requests)", [](FaultKnobs& k) { k.maxRequests = 1; },
         {ErrorKind::ServerError, "Error: HTTP/1.1 503 Service Unavailable"}, false, Bytes::NotFinished, 4, 0, 0},
        {"every response cut after 100 KB: what arrived before each cut is kept", [](FaultKnobs& k) { k.closeAfterBytes = 100000; },
         Finished, false, Bytes::Identical, 1, 0, 5},
        {"every response cut after 100 KB, the job with a session: each retry sends it again",
         [](FaultKnobs& k) { k.closeAfterBytes = 100000; }, Finished, false, Bytes::Identical, 1, 0, 5, {}, {}, 0,
         JobRequest{.cookie = "sid=retried", .referer = "http://page.example/"}},
        {"a Content-Length of -5 ends the job", [](FaultKnobs& k) { k.contentLengthText = "-5"; k.ignoreRange = true; },
         {ErrorKind::Protocol, "Error: The server's response header is invalid: its Content-Length is not a number of bytes: -5"}, false,
         Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a Content-Length that overflows ends the job", [](FaultKnobs& k) { k.contentLengthText = "44444444444444444444"; k.ignoreRange = true; },
         {ErrorKind::Protocol, "Error: The server's response header is invalid: its Content-Length is not a number of bytes: 44444444444444444444"},
         false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a length whose trailer would not fit", [](FaultKnobs& k) { k.contentLengthText = "9223372036854775000"; k.ignoreRange = true; },
         ErrorKind::Protocol, false, Bytes::Absent},
        {"a terabyte on a disk without room for it", [](FaultKnobs& k) { k.contentLengthText = "1099511627776"; k.ignoreRange = true; },
         ErrorKind::LocalFile, false, Bytes::Absent},
        {"a status code that overflows", [](FaultKnobs& k) { k.statusLine = "HTTP/1.1 18446744073709551816 OK"; },
         {ErrorKind::ServerError, "Error: HTTP/1.1 18446744073709551816 OK"}, false, Bytes::Absent},
        {"a status line with a bell and a terminal's escape sequence", [](FaultKnobs& k) { k.statusLine = "HTTP/1.1 \a\x1b[2J 200 OK"; },
         {ErrorKind::ServerError, "Error: HTTP/1.1 \xEF\xBF\xBD\xEF\xBF\xBD[2J 200 OK"}, false, Bytes::Absent},
        {"a file whose ETag changed between two runs: the resumed run starts over on it", Trickling, Finished,
         false, Bytes::NewVersion, 4, 0, 0,
         [](Scene& s) {
             // Stop once some blocks are in, replace the file, run again.
             if (s.phase == 0 && s.job() && s.job()->downloaded.load() > 20 * 1024) {
                 // About 20 of the 301 blocks are present, all from the version tagged "v1" in the
                 // row's before step. Any of them surviving in the finished file would fail the
                 // NewVersion comparison.
                 s.run.core().StopJob(s.row);
                 s.phase = 1;
             } else if (s.phase == 1 && !s.job()) {
                 // Requests are counted from 1 over the server's whole life, not per run. If the
                 // first run made 4, next is 5, which is the resumed run's first request. The
                 // count is taken only after the old job is gone, so no late request of the first
                 // run can use up that number.
                 const int next = s.server.requestCount() + 1;
                 s.server.update([next](FaultKnobs& k) {
                     k.trickleBytesPerSec = 0;
                     k.secondVersionFrom = next;
                     // The inner quotes are part of an ETag's value in HTTP, so they are sent to
                     // the client as well.
                     k.secondEtag = "\"v2\"";
                 });
                 s.run.core().QueueJob(s.row);
                 s.phase = 2;
             }
             return s.phase == 2;
         },
         [](Scene& s) { s.server.update([](FaultKnobs& k) { k.etag = "\"v1\""; }); }},
        {"a complete file that still carries its trailer", [](FaultKnobs&) {}, Finished, false, Bytes::Identical, 4, 0, 0, {},
         [](Scene& s) {
             // As a run killed between its last map write and the cut leaves it.
             const uint64_t blocks = BlockCount(static_cast<int64_t>(s.content.size()));
             // The trailer is one character for each block, '1' for a block that is present. With
             // 301 blocks the file is 307717 + 301 = 308018 bytes long, and the run has nothing
             // left to do but cut the trailer off.
             WriteFile(s.local, s.content + std::string(blocks, '1'));
             // Used only for the record's name in the writes below and not after StopJob, which
             // may end the job it refers to.
             file& j = *s.job();
             // The length has to match the content written above, since it tells where the data
             // ends and the trailer begins.
             s.run.core().store().WriteProfileInt64(j.URLNAME, job_key::LENGTH, static_cast<int64_t>(s.content.size()));
             s.run.core().store().WriteProfileInt(j.URLNAME, job_key::ISCONTINUE, 1);
             s.run.core().store().WriteProfileInt(j.URLNAME, job_key::THREADSIZE, 64);
             // The queued job was made from the new record: queue it again as loaded from the store.
             s.run.core().StopJob(s.row);
             // Other steps wait for a later tick after a stop. This one runs before the loop
             // starts, so it has the messages processed itself before it queues the row again.
             s.run.core().ProcessMessages();
             s.run.core().QueueJob(s.row);
         }},
        {"a first attempt without its folder, then a stop and a resume", Trickling, Finished, false, Bytes::Identical, 4, 0, 1,
         [](Scene& s) {
             // The row allows one retry for this: the first attempt fails because the folder is
             // missing, and the folder is made while the job waits. Without the retry the job
             // would already have ended with an error.
             if (s.phase == 0 && s.status() == "Waiting to retry again...") {
                 ::mkdir(s.local.substr(0, s.local.rfind('/')).c_str(), 0700);
                 // The same job goes on by itself from here; the next stage watches its retry fill
                 // the file.
                 s.phase = 1;
             } else if (s.phase == 1 && s.job() && s.job()->downloaded.load() > 20 * 1024) {
                 // Stopping a run that got its file only on the second attempt checks that such a
                 // run leaves a file that can be resumed too.
                 s.run.core().StopJob(s.row);
                 s.phase = 2;
             } else if (s.phase == 2 && !s.job()) {
                 s.run.core().QueueJob(s.row);  // the trailer of the stopped run must load
                 s.phase = 3;
             }
             return s.phase == 3;
         }},
        {"the local file replaced by a folder while the job runs", Trickling,
         ErrorKind::LocalFile, false, Bytes::NotFinished, 4, 0, 0,
         [](Scene& s) {
             // Some blocks must be written first, so that there is a file to replace. A descriptor
             // already open would follow the renamed file and keep accepting writes, so the job
             // has to notice that the path no longer leads to its own file.
             if (s.job() && s.job()->downloaded.load() > 20 * 1024) {
                 ::rename(s.local.c_str(), (s.local + ".old").c_str());
                 ::mkdir(s.local.c_str(), 0700);
                 // Done after one swap. The phase stays 0 because no stopped run has to be waited
                 // for, so the loop ends as soon as the job does.
                 return true;
             }
             return false;
         }},
        {"the local file replaced by a symbolic link while the job runs", Trickling,
         ErrorKind::LocalFile, false, Bytes::NotFinished, 4, 0, 0,
         [](Scene& s) {
             // The link leads back to the very file that was moved away. A check that follows
             // links would find the same file with the same bytes, so the job has to look at the
             // path itself.
             if (s.job() && s.job()->downloaded.load() > 20 * 1024) {
                 ::rename(s.local.c_str(), (s.local + ".old").c_str());
                 // Counts as done only when the link was really made; otherwise the step is called
                 // again on the next tick.
                 return ::symlink((s.local + ".old").c_str(), s.local.c_str()) == 0;
             }
             return false;
         }},
        // A body cut short by a server without ranges: the retry cannot ask for the rest.
        {"a server without ranges that cuts every answer short", [](FaultKnobs& k) { k.noAcceptRanges = true; k.ignoreRange = true; k.closeAfterBytes = 100000; },
         {ErrorKind::Network, "Error: Receiving data"}, false, Bytes::NotFinished, 4, 0, 2},
        {"a server without ranges that cuts its first answer short", [](FaultKnobs& k) { k.noAcceptRanges = true; k.ignoreRange = true; k.closeAfterBytes = 100000; k.faultResponses = 1; },
         Finished, false, Bytes::Identical, 4, 0, 1},
        // A redirect somewhere no download goes: the job ends, asked once, with nothing offered.
        {"a redirect to a javascript: address", [](FaultKnobs& k) { k.status = 302; k.location = "javascript:alert(1)"; },
         {ErrorKind::Protocol, "Error: The server redirected to an address that is not an http, https or ftp URL: javascript:alert(1)"},
         false, Bytes::Absent, 4, 0, 2, {}, {}, 1},
        // Heads HTTP/1.1 calls invalid, redirect-class answers without a place to go, answers without a body.
        {"redirect-class answers without a Location, none asked again", [](FaultKnobs& k) { k.status = 300; },
         {ErrorKind::ServerError, "Error: HTTP/1.1 302 Found"}, false, Bytes::Absent, 4, 0, 3,
         [](Scene& s) {
             // One run per answer, each judged when it ends; the row's own checks judge the last.
             struct Answer {
                 int status;
                 // Sent as extra header lines; the last answer uses it for a Location line with
                 // nothing after the colon.
                 std::vector<std::string> headers;
             };
             // The first entry repeats the row's own knob, status 300, because the job already
             // runs under it when the step is first called. An empty Location closes the list and
             // has to count the same as none.
             static const Answer answers[] = {{300, {}}, {301, {}}, {302, {}}, {303, {}}, {307, {}}, {308, {}}, {302, {"Location:"}}};
             // Nothing is judged until the current run is over. The loop calls the step right
             // after the tick in which a run ends, so even the first run, with phase still 0, is
             // not missed.
             if (s.run.core().AnyJob()) return false;
             const Answer& was = answers[s.phase];
             EXPECT_EQ(s.run.error(s.row), ErrorKind::ServerError) << was.status;
             // Compares only up to the blank after the number, since the reason phrase differs
             // from code to code.
             EXPECT_EQ(s.status().rfind("Error: HTTP/1.1 " + std::to_string(was.status) + " ", 0), 0u) << s.status();
             EXPECT_EQ(s.server.requestCount(), 1) << was.status;
             EXPECT_FALSE(FileExists(s.local)) << was.status;
             // The phase is the index of the answer now being served. After the 300 is judged it
             // becomes 1 and the 301 is set up; after the 308 it becomes 6 and the empty Location
             // is set up.
             const Answer& next = answers[++s.phase];
             s.server.update([&](FaultKnobs& k) {
                 k.status = next.status;
                 k.extraHeaders = next.headers;
             });
             // The count has to start again for each run, or the check for one request would fail
             // from the second answer on. The row's own request count of 1 depends on it too.
             s.server.ClearRecords();
             s.run.core().QueueJob(s.row);
             // True when the last of the seven answers has been queued (6 + 1 == 7). That run is
             // judged by the checks after the loop, which is why the row's expected text names
             // 302.
             return static_cast<size_t>(s.phase) + 1 == std::size(answers);
         }, {}, 1},
        {"an unasked 304 with a chunked header", [](FaultKnobs& k) { k.status = 304; k.extraHeaders = {"Transfer-Encoding: chunked"}; },
         {ErrorKind::ServerError, "Error: HTTP/1.1 304 Not Modified"}, false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a 204 with a chunked header: an empty file", [](FaultKnobs& k) { k.status = 204; k.extraHeaders = {"Transfer-Encoding: chunked"}; },
         Finished, false, Bytes::Empty, 4, 0, 3, {}, {}, 1},
        {"a malformed Content-Length", [](FaultKnobs& k) { k.contentLengthText = "6badness"; k.ignoreRange = true; },
         {ErrorKind::Protocol, "Error: The server's response header is invalid: its Content-Length is not a number of bytes: 6badness"}, false,
         Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a NUL in a header line", [](FaultKnobs& k) { k.extraHeaders = {std::string("X-Nul: a\0b", 10)}; },
         {ErrorKind::Protocol, "Error: The server's response header is invalid: a line holds a NUL byte or a carriage return that ends no line"},
         false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a lone carriage return in a header line", [](FaultKnobs& k) { k.extraHeaders = {"X-Cr: a\rContent-Length: 1"}; },
         ErrorKind::Protocol, false, Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"a header line without a colon", [](FaultKnobs& k) { k.extraHeaders = {"NoColonHere"}; },
         {ErrorKind::Protocol, "Error: The server's response header is invalid: a header line has no colon"}, false, Bytes::Absent, 4, 0, 3, {},
         {}, 1},
        {"HTTP/1.2", [](FaultKnobs& k) { k.statusLine = "HTTP/1.2 200 OK"; },
         {ErrorKind::Protocol, "Error: The server's response header is invalid: its version HTTP/1.2 is neither HTTP/1.0 nor HTTP/1.1"}, false,
         Bytes::Absent, 4, 0, 3, {}, {}, 1},
        {"two Locations that differ", [](FaultKnobs& k) { k.status = 302; k.location = "/a"; k.extraHeaders = {"Location: /b"}; },
         {ErrorKind::Protocol, "Error: The server's response header is invalid: it names two different Locations"}, false, Bytes::Absent, 4, 0,
         3, {}, {}, 1},
        {"chunked named twice is one chunked coding", [](FaultKnobs& k) { k.chunked = true; k.extraHeaders = {"Transfer-Encoding: chunked"}; },
         Finished, false, Bytes::Identical},
        {"a folded header line is joined to the one above", [](FaultKnobs& k) { k.extraHeaders = {"X-Folded: a", " b"}; }, Finished, false,
         Bytes::Identical},
        // Another version of the file within a run: one start over on it, then FileChanged.
        {"a file replaced after the probe, with a new ETag (classic requests)",
         [](FaultKnobs& k) { k.etag = "\"v1\""; k.secondVersionFrom = 3; k.secondEtag = "\"v2\""; }, Finished, false, Bytes::NewVersion},
        {"a file replaced after the probe, with a new Last-Modified (classic requests)",
         [](FaultKnobs& k) {
             k.lastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
             // Request 1 is the probe and request 2 still gets the old file, so the change falls
             // among the pieces and the blocks of both versions could mix.
             k.secondVersionFrom = 3;
             k.secondLastModified = "Wed, 02 Dec 2026 10:00:00 GMT";
         },
         Finished, false, Bytes::NewVersion},
        {"a file replaced after the probe, with a new length and no validator (classic requests)",
         [&](FaultKnobs& k) { k.secondVersionFrom = 3; k.secondLength = size + 5000; }, Finished, false, Bytes::NewVersion},
        {"the probe's answer cut after 100 KB, then the file replaced with a new ETag",
         [](FaultKnobs& k) {
             // Only the first answer is cut (faultResponses is 1), which leaves about 97 whole
             // blocks of the old version behind, since 100000 / 1024 is 97.6.
             k.closeAfterBytes = 100000;
             k.faultResponses = 1;
             k.etag = "\"v1\"";
             // The request that would go on after the cut is number 2, and it already meets the
             // new file. The blocks kept from the probe must then be dropped, not added to.
             k.secondVersionFrom = 2;
             k.secondEtag = "\"v2\"";
         },
         Finished, false, Bytes::NewVersion},
        {"a file that changes again after the start over (classic requests)", [](FaultKnobs& k) { k.numberedEtag = true; },
         {ErrorKind::FileChanged, "Internet file has changed. Can't continue. You must delete the job."}},
        {"a file whose ETag changed between two runs, and again in the resumed run (classic requests)", Trickling,
         ErrorKind::FileChanged, false, Bytes::NotFinished, 4, 0, 0,
         [](Scene& s) {
             // The first run must leave blocks tagged "v1", so that the resumed run has a version
             // to compare against and a reason to start over.
             if (s.phase == 0 && s.job() && s.job()->downloaded.load() > 20 * 1024) {
                 s.run.core().StopJob(s.row);
                 s.phase = 1;
             } else if (s.phase == 1 && !s.job()) {
                 // The resumed run finds that "v1" is gone and starts over once. The tags go on
                 // changing, so that second start meets yet another version, and the job ends with
                 // FileChanged instead of starting over without end.
                 s.server.update([](FaultKnobs& k) { k.trickleBytesPerSec = 0; k.numberedEtag = true; });
                 s.run.core().QueueJob(s.row);
                 s.phase = 2;
             }
             return s.phase == 2;
         },
         [](Scene& s) { s.server.update([](FaultKnobs& k) { k.etag = "\"v1\""; }); }},
        // Servers that cap each range's answer: the piece keeps what came and asks for the rest.
        {"every 206 capped at 64 KiB: the probe's answer is the first of five", [](FaultKnobs& k) { k.rangeCap = 64 * 1024; }, Finished,
         false, Bytes::Identical, 4, 0, 0, {}, {}, 5},
        {"every 206 capped at 10000 bytes, across block bounds", [](FaultKnobs& k) { k.rangeCap = 10000; }, Finished, false,
         Bytes::Identical},
        {"ranges capped at 10000 bytes after a whole answer to the probe (classic requests)", [](FaultKnobs& k) { k.rangeCap = 10000; },
         Finished, false, Bytes::Identical, 4},
        {"ranges capped at 64 KiB without Content-Length", [](FaultKnobs& k) { k.rangeCap = 64 * 1024; k.noLength = true; }, Finished,
         false, Bytes::Identical},
        {"a cap below one block brings nothing new: the pieces fail as before", [](FaultKnobs& k) { k.rangeCap = 500; },
         {ErrorKind::ServerError, "Error: The server answered with another range: bytes "}, true, Bytes::NotFinished, 2},
        {"a total one past the bytes served reads as a cap whose last answer brings nothing",
         [&](FaultKnobs& k) { k.rangeTotal = size + 1; },
         {ErrorKind::ServerError, "Error: The server answered with another range: bytes "}, true, Bytes::NotFinished},
        {"ranges capped at 10000 bytes under gzip, chunked (classic requests)",
         [](FaultKnobs& k) { k.rangeCap = 10000; k.transferCodings = "gzip, chunked"; k.codedRangesOnly = true; }, Finished, false,
         Bytes::Identical},
        // Transfer-coding bombs: a coded body that undoes to more than it can be ends the job.
        {"a gzip bomb on the probe's stream, not asked again", [](FaultKnobs& k) { k.transferCodings = "gzip"; k.gzipBombBytes = 256 << 20; },
         {ErrorKind::Protocol, "Error: The server's transfer-coded body expands too far (a compression bomb)"}, false, Bytes::Absent, 4, 0, 3,
         {}, {}, 1},
        {"a gzip, chunked bomb on the pieces (classic requests)",
         [](FaultKnobs& k) { k.transferCodings = "gzip, chunked"; k.codedRangesOnly = true; k.gzipBombBytes = 256 << 20; },
         {ErrorKind::Protocol, "Error: The server's transfer-coded body expands too far (a compression bomb)"}, false, Bytes::NotFinished, 4, 0, 3},
        // Bodies whose every byte is in on a connection that never closes.
        {"a stream of unknown length that never closes: one READOUT, then the honest error",
         [](FaultKnobs& k) { k.noLength = true; k.ignoreRange = true; k.neverClose = true; }, {ErrorKind::Network, "Error: Receiving data"},
         false, Bytes::NotFinished, 4, 600, 3, {}, {}, 1},
        {"ranges without Content-Length on connections that never close", [](FaultKnobs& k) { k.noLength = true; k.neverClose = true; },
         Finished, false, Bytes::Identical, 4, 600, 3},
        {"a resumed job whose server then sends the whole file without length and never closes", Trickling, Finished, false,
         Bytes::Identical, 4, 600, 3,
         [](Scene& s) {
             // The first run is answered normally, so the job learns the file's size from it. The
             // second run depends on that.
             if (s.phase == 0 && s.job() && s.job()->downloaded.load() > 40 * 1024) {
                 s.run.core().StopJob(s.row);
                 s.phase = 1;
             } else if (s.phase == 1 && !s.job()) {
                 // With no length, no range and no close, the second answer never says where it
                 // ends. The size known from the first run is what can tell the job that the last
                 // byte is in.
                 s.server.update([](FaultKnobs& k) {
                     k.trickleBytesPerSec = 0;
                     k.noLength = true;
                     k.ignoreRange = true;
                     k.neverClose = true;
                 });
                 s.run.core().QueueJob(s.row);
                 s.phase = 2;
             }
             return s.phase == 2;
         }},
        // Under the job's own speed limit of 256 KiB/s: a connection the server holds up is still
        // found out and helped, though limited connections are not.
        {"under a speed limit, the first connection stalls after 100 KB",
         [](FaultKnobs& k) { k.stallAfterBytes = 100000; k.faultResponses = 1; }, Finished, false, Bytes::Identical, 4, 0, 0, {},
         [](Scene& s) { s.job()->LIMITRATE = 256 * 1024; }},
        {"under a speed limit, every other connection trickles at 20 KB/s",
         [](FaultKnobs& k) { k.trickleBytesPerSec = 20000; k.trickleEveryNth = 2; }, Finished, false, Bytes::Identical, 4, 0, 0, {},
         [](Scene& s) { s.job()->LIMITRATE = 256 * 1024; }},
        // Kept connections.
        {"a server that drops every kept connection as its next request comes: each piece asks again on a new one",
         [](FaultKnobs& k) { k.dropKeptConnections = true; }, Finished, false, Bytes::Identical},
    };
    // Gives each row its own file name, so that nothing left on disk by one row can pass for the
    // result of another.
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FaultServerOptions options;
        options.body = content;
        // Has to come before Start, which takes the options with the knobs already set.
        r.knobs(options.knobs);
        auto server = FaultServer::Start(options);
        ASSERT_TRUE(server);
        // One attempt per piece and no job-level retry, unless a row waits for the retry: each
        // row then ends within a few seconds.
        const bool laterFolder = std::string(r.what).find("first attempt") != std::string::npos;
        // With ADAPTIVE the probe's answer is the first piece, and a small file is that one
        // request: rows about what the later requests get ask as the classic client does.
        const bool classic = std::string(r.what).find("(classic requests)") != std::string::npos;
        // These three settings go into the store that all rows share, so they are written anew for
        // each row and before the JobRunner is built on that store. A row that skipped one would
        // inherit it from the row before.
        store->WriteProfileInt("MAIN", main_key::ADAPTIVE, classic ? 0 : 1);
        store->WriteProfileInt("MAIN", main_key::RETRY, r.retries);
        store->WriteProfileInt("MAIN", main_key::READOUT, r.readTimeout ? r.readTimeout : 20000);
        std::string local = dl + "out" + std::to_string(n++);
        // The parent folder is deliberately not made here; the row's step makes it while the job
        // waits for its retry.
        if (laterFolder) local = dl + "later/out";
        JobRunner run(*store, dl);
        const JobId row = run.Add(server->url(), r.connections, local, r.session);
        ASSERT_FALSE(row.empty());
        // Made after the server and the runner, so it is gone before the objects it refers to.
        Scene scene{*server, run, row, local, content};
        // The job is added but has not been ticked by the loop yet, so files, knobs and the speed
        // limit set here are in place when the loop begins.
        if (r.before) r.before(scene);
        // The bound covers all runs of a row together, including stops and resumes, and is
        // stretched by the test time scale for slow machines.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20) * TestTimeScale();
        // True while the row's step still has something to do; rows without one start with false.
        bool acting = static_cast<bool>(r.during);
        // Normally the loop ends with the job. Between a stop and the next QueueJob there is no
        // job, but the phase is above 0, so the loop goes on. If the job ends while the phase is
        // still 0, the step never got its chance and there is nothing to wait for.
        while (run.core().AnyJob() || (acting && scene.phase > 0)) {
            if (std::chrono::steady_clock::now() >= end) {
                // Not fatal: the checks below still run and show the state the job hung in, and
                // the remaining rows get their turn.
                ADD_FAILURE() << "the job did not end; status " << scene.status();
                break;
            }
            // Lets the job and its messages advance for 50 ms. This is also how often a step gets
            // to look at the job.
            run.RunFor(std::chrono::milliseconds(50));
            if (acting && r.during(scene)) acting = false;
            if (!run.core().AnyJob() && !acting) break;
        }
        // Takes in what the ending job may still have posted, so that the error and the status
        // read below are the final ones.
        run.core().ProcessMessages();
        EXPECT_EQ(run.error(row), r.end.kind) << scene.status();
        // For texts that go on with a value the row does not fix, such as the range the server
        // named.
        if (r.prefix) {
            EXPECT_EQ(scene.status().rfind(r.end.text, 0), 0u) << scene.status();
        } else if (!r.end.text.empty()) {
            EXPECT_EQ(scene.status(), r.end.text);
        }
        // What the front ends decide by: Finished only with the server's bytes in place.
        EXPECT_EQ(run.core().Status(row) == JobStatus::Finished,
                  r.bytes == Bytes::Identical || r.bytes == Bytes::Empty || r.bytes == Bytes::NewVersion)
            << scene.status();
        // Each kind of end has its own check of the file, since a right status alone would not
        // show wrong bytes.
        switch (r.bytes) {
        case Bytes::Identical:
            // Compared inside EXPECT_TRUE so that a mismatch prints the file's size and not 300 KB
            // of binary data.
            EXPECT_TRUE(ReadFile(local) == content) << "size " << FileSize(local);
            break;
        case Bytes::Empty:
            EXPECT_TRUE(FileExists(local));
            // The size is checked as well as the existence, because a trailer left in place would
            // make the file longer than 0.
            EXPECT_EQ(FileSize(local), 0);
            break;
        case Bytes::NewVersion:
            // The server's own helper builds the expected bytes, so the test and the server cannot
            // disagree about the second version. The length comes from the live knobs because one
            // row makes it 5000 bytes longer, 312717 in all.
            EXPECT_TRUE(ReadFile(local) == FaultServer::SecondVersionOf(content, server->knobs().secondLength)) << "size " << FileSize(local);
            break;
        case Bytes::Absent: EXPECT_FALSE(FileExists(local)) << "size " << FileSize(local); break;
        case Bytes::NotFinished:
            EXPECT_NE(scene.status(), "Finish");
            break;
        }
        // A refusal is not asked again.
        if (r.end.kind == ErrorKind::ServerRefused) {
            EXPECT_EQ(server->requestCount(), 1);
        }
        // Counts the probe too. A row that leaves this at 0 makes no claim about how often the
        // server was asked.
        if (r.requests) {
            EXPECT_EQ(server->requestCount(), r.requests);
        }
        if (!r.session.cookie.empty()) {
            // At most about 100 KB arrive with each answer, so 307717 bytes need at least four
            // requests. Asking for more than two makes sure that the loop below really looks at
            // retries and not just at the first requests.
            EXPECT_GT(server->requestCount(), 2);
            for (const auto& request : server->requests())
                EXPECT_NE(request.find("\r\nCookie: " + r.session.cookie + "\r\n"), std::string::npos) << request;
        }
        // Found by the row's name. The limit is the file plus one byte for each block, 307717 +
        // 301 = 308018, against the 256 MiB the body would expand to.
        if (std::string(r.what).find("bomb") != std::string::npos) {
            // The disk holds at most the file's own room, never what the bomb undoes to.
            EXPECT_LE(FileSize(local), size + static_cast<int64_t>(BlockCount(size)));
        }
        // The length is compared exactly: 307717 bytes of room for the data and 301 of trailer,
        // even though many blocks were never filled.
        if (r.end.kind == ErrorKind::FileChanged) {
            // A file that would not hold still is left as a partial file with its trailer, for
            // the next run to resume or start over from.
            EXPECT_EQ(FileSize(local), size + static_cast<int64_t>(BlockCount(size)));
        }
        // The record would otherwise stay in the shared store, and the next row's runner would
        // load this job beside its own.
        run.core().DeleteJob(row);
    }
    // The last row to write READOUT may have left its short value behind, so the usual one is put
    // back.
    store->WriteProfileInt("MAIN", main_key::READOUT, 20000);
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// The probe asks without a validator; every piece asks with the one of the version the probe saw,
// so that a server whose file changed answers with the whole new file instead of a range of it.
TEST_F(FaultTableTest, PiecesAskWithTheProbesStrongETagElseItsLastModified) {
    // A fixed date, because the test compares the header's text letter by letter.
    const std::string date = "Tue, 01 Dec 2026 10:00:00 GMT";
    struct Case {
        const char* what;
        std::string etag, lastModified, ifRange;  // ifRange empty: none is sent
    };
    // If-Range needs a strong validator in HTTP. The weak tag in the second case therefore must
    // not be sent, and the date takes its place.
    const Case cases[] = {
        {"a strong ETag", "\"s1\"", date, "\"s1\""},
        {"a weak ETag stands back for the date", "W/\"w1\"", date, date},
        {"the date alone", "", date, date},
        {"no validator", "", "", ""},
    };
    // With ADAPTIVE on, the probe's answer could be the whole download and no piece would ask at
    // all. The classic way makes the probe and the pieces separate requests.
    store->WriteProfileInt("MAIN", main_key::ADAPTIVE, 0);
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultServerOptions options;
        options.body = content;
        options.knobs.etag = c.etag;
        options.knobs.lastModified = c.lastModified;
        auto server = FaultServer::Start(options);
        ASSERT_TRUE(server);
        JobRunner run(*store, dl);
        const std::string local = dl + "validator" + std::to_string(n++);
        const JobId row = run.Add(server->url(), 4, local);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(20)));
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        EXPECT_TRUE(ReadFile(local) == content);
        const auto requests = server->requests();
        // The probe and at least two pieces. It is fatal because the lines below index into the
        // list, and with fewer requests the loop would prove little.
        ASSERT_GT(requests.size(), 2u);
        EXPECT_EQ(requests[0].find("If-Range"), std::string::npos) << requests[0];
        // Starts at 1 because request 0 is the probe, which has no version to name yet.
        for (size_t i = 1; i < requests.size(); ++i) {
            // The line breaks on both sides in the second branch make this a match of the whole
            // header line, so a value with something added before or after it fails. With no
            // validator, the header must be missing altogether.
            if (c.ifRange.empty()) EXPECT_EQ(requests[i].find("If-Range"), std::string::npos) << requests[i];
            else EXPECT_NE(requests[i].find("\r\nIf-Range: " + c.ifRange + "\r\n"), std::string::npos) << requests[i];
        }
        run.core().DeleteJob(row);
    }
    // Turns ADAPTIVE back on after the classic runs above.
    store->WriteProfileInt("MAIN", main_key::ADAPTIVE, 1);
}

TEST_F(FaultTableTest, TheServerSeesNoFragmentAndNoRawBlankOrNonAsciiByte) {
    FaultServerOptions options;
    options.body = content;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    JobRunner run(*store, dl);
    // One address with each kind of trouble: raw blanks, a valid escape (%41), a broken one (%zz),
    // two bytes outside ASCII, and a fragment. The dot after \xBC matters in C++, since a hex
    // digit there would be read as part of the escape.
    const JobId row = run.Add(server->url("/m o o%41%zz\xC3\xBC.html?q=a b#part 2"), 2, dl + "moo.html");
    ASSERT_FALSE(row.empty());
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(20)));
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    const auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    // %41 stays as it was, the stray percent sign becomes %25, the two bytes become %C3%BC, and
    // each blank becomes %20. The part from # on is gone. The check covers the probe and the
    // pieces alike, so they must all build the same request line.
    for (const auto& r : requests) EXPECT_EQ(r.substr(0, r.find("\r\n")), "GET /m%20o%20o%41%25zz%C3%BC.html?q=a%20b HTTP/1.1");
}

TEST_F(FaultTableTest, TheDownloadFolderOfAFreshAccountIsMadeAnyOtherIsSaidMissing) {
    // A fresh account: no Downloads folder yet, no user-dirs file.
    const std::string home = sandbox.file("home");
    ::mkdir(home.c_str(), 0700);
    // Sets an environment variable for the length of the test and puts it back in the destructor,
    // which also runs when an ASSERT leaves the test early. The server and the runner are declared
    // later, so they are gone before the old values return.
    struct Env {
        const char* name;
        std::string was;
        // Tells a variable that was not set from one that was set to nothing; the destructor
        // unsets the first and restores the second.
        bool had;
        Env(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr) {
            // Copied before setenv, because the pointer from getenv may not stay valid once the
            // variable is changed.
            if (had) was = std::getenv(n);
            ::setenv(n, value.c_str(), 1);
        }
        ~Env() { had ? ::setenv(name, was.c_str(), 1) : ::unsetenv(name); }
    } homeEnv("HOME", home), configEnv("XDG_CONFIG_HOME", sandbox.file("config"));
    FaultServerOptions options;
    options.body = content;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    JobRunner run(*store, dl);
    // The parent folder does not exist, but it is the account's download folder under the HOME set
    // above, so the job is expected to make it.
    const JobId made = run.Add(server->url("/a.bin"), 4, home + "/Downloads/a.bin");
    const std::string elsewhere = sandbox.file("nowhere") + "/b.bin";
    // The same case with a folder that is nobody's download folder. Both jobs share one runner, so
    // the failure of one must not hold up the other.
    const JobId missing = run.Add(server->url("/b.bin"), 4, elsewhere);
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(20)));
    EXPECT_EQ(run.cell(made, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(home + "/Downloads/a.bin") == content);
    EXPECT_EQ(run.error(missing), ErrorKind::LocalFile);
    // The text names the full path and ends with the system's own words for a missing folder, so
    // the user can see what to create.
    EXPECT_EQ(run.cell(missing, ColStatus), "Error: Can't save file: " + elsewhere + ": No such file or directory");
    // The job must not have made the folder on its way to the error.
    EXPECT_FALSE(FileExists(sandbox.file("nowhere")));
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(FaultTableTest, ARedirectChainEndsAfterTenHopsAndLeavesNoEmptyFiles) {
    FaultServerOptions options;
    options.body = content;
    options.knobs.status = 302;
    // Works together with the location set below, so that the answers form a chain of hops and not
    // a single redirect.
    options.knobs.numberedLocation = true;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    // The server's address is not known until it has started, so the redirect target is filled in
    // afterwards, before any job asks.
    server->update([&](FaultKnobs& k) { k.location = server->url("/hop"); });
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    JobRunner run(*store, dl, /*answerYes=*/true);
    // Every offer is taken, as `get --follow` and a user who always says yes do.
    JobDriver driver(run.core());
    ASSERT_TRUE(run.Add(server->url("/start"), 2));
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(30)));
    // The first job and ten followed redirects, each a job of its own. The eleventh is redirected
    // as well but gets no further offer.
    EXPECT_EQ(run.core().JobCount(), 11);
    // The last job in the list is the one that met the limit, so it carries the error.
    EXPECT_EQ(run.errorAt(run.core().JobCount() - 1), ErrorKind::Protocol) << run.cellAt(run.core().JobCount() - 1, ColStatus);
    // One question per followed hop. An eleventh would mean that the limit was checked only after
    // asking the user.
    EXPECT_EQ(run.prompt().asked, 10);
    // Looks at the jobs that only redirected as well as the last one, since each of them had a
    // local file name of its own.
    for (const JobStat& st : run.core().Snapshot()) EXPECT_FALSE(FileExists(st.localFile)) << st.order;
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(FaultTableTest, ABusyServersPauseIsShownAndAStopEndsIt) {
    FaultServerOptions options;
    options.body = content;
    options.knobs.status = 503;
    options.knobs.extraHeaders = {"Retry-After: 120"};
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    // Two retries are allowed, so the 503 leads to a wait and not straight to an error.
    store->WriteProfileInt("MAIN", main_key::RETRY, 2);
    JobRunner run(*store, dl);
    const JobId row = run.Add(server->url(), 2);
    // The condition also drives the job: without RunFor inside it the status would not move. Only
    // the start of the text is compared, so the test does not depend on catching one exact
    // wording.
    ASSERT_TRUE(waitFor([&] {
        run.RunFor(std::chrono::milliseconds(50));
        return run.cell(row, ColStatus).rfind("Waiting to retry again... (1", 0) == 0;
    }, std::chrono::seconds(10))) << run.cell(row, ColStatus);
    // The pause asked for is two minutes: a job that ends within the bound was woken by the stop.
    run.core().StopJob(row);
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
    EXPECT_EQ(run.error(row), ErrorKind::Stopped);
    // Still just the first request: the stop ended the wait and did not set off the retry early.
    EXPECT_EQ(server->requestCount(), 1);
}

TEST_F(FaultTableTest, AThreadThatCannotBeMadeEndsTheJobWithItsText) {
    FaultServerOptions options;
    options.body = content;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    JobRunner run(*store, dl);
    // A stack no system gives: every worker thread fails to start.
    run.core().ChangeSettingsInMemory([&](DownloadSettings& s) { s.STACKSIZE = 1u << 31; });
    const JobId row = run.Add(server->url(), 2);
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
    EXPECT_EQ(run.cell(row, ColStatus), "Can't create file threads");
    // The kind is Network although no connection failed; the text is what tells this end apart
    // from a real network error.
    EXPECT_EQ(run.error(row), ErrorKind::Network);
}

TEST_F(FaultTableTest, AnEmptyFileStaysFinishedAfterARestart) {
    // The default options carry no body, so the server serves a file of length 0.
    FaultServerOptions options;  // an empty body
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    {
        // The inner scope ends the first runner before the store is reopened, as the end of the
        // program would. The runner was built on that store and must not outlive it.
        JobRunner run(*store, dl);
        const JobId row = run.Add(server->url("/empty.txt"), 2);
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(10)));
        ASSERT_EQ(run.cell(row, ColStatus), "Finish");
    }
    ReopenStore();
    JobRunner again(*store, dl);
    // The id is read from the reloaded list, where the only job is the first one.
    const JobId id = again.core().StatAt(0).id;
    // A job loaded from the store says "Finished", while one that ended in this session says
    // "Finish". The two texts are different on purpose here and cannot be swapped.
    EXPECT_EQ(again.cell(id, ColStatus), "Finished");
    EXPECT_NE(again.cell(id, ColResume), "?");
    // Queueing a finished job must do nothing: no job is held afterwards and the status stays the
    // same. An empty file has no bytes to show that it is complete, so it could easily be taken
    // for one not yet begun.
    again.core().QueueJob(id);
    EXPECT_FALSE(again.core().HasJob(id));
    EXPECT_EQ(again.cell(id, ColStatus), "Finished");
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(FaultTableTest, ACappedServersAnswersFollowEachOtherOverOneKeptConnection) {
    FaultServerOptions options;
    options.body = content;
    // An answer of 10000 bytes holds nine whole blocks, 9216 bytes, and the next request starts at
    // the block that was cut. After 33 answers 304128 bytes are in, and the last 3589 come with
    // the 34th.
    options.knobs.rangeCap = 10000;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    store->WriteProfileInt("MAIN", main_key::RETRY, 0);
    store->WriteProfileInt("MAIN", main_key::ADAPTIVE, 1);
    JobRunner run(*store, dl);
    // A single connection makes the requests strictly one after another, so their number can be
    // foretold exactly.
    const JobId row = run.Add(server->url(), 1, dl + "capped.bin");
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(20)));
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(dl + "capped.bin") == content);
    // Nine whole blocks an answer, the block each one carries in part asked for again.
    EXPECT_EQ(server->requestCount(), 34);
    // The probe's connection, which its request ends, and one more for all the rest.
    EXPECT_LE(server->connectionCount(), 2);
}

TEST_F(FaultTableTest, ACappedServerGivesALargerFileOverManyConnectionsWhileTheyAreSplit) {
    // 6291789 bytes. At 100000 bytes an answer that takes at least 63 requests, enough for eight
    // connections to go on asking while pieces are split among them.
    const std::string large = RandomBytes((6 << 20) + 333, 23);
    struct Case {
        const char* what;
        int adaptive;
        // Zero turns the slowing off, so the classic case runs at full speed although
        // trickleEveryNth is set for both.
        int64_t trickle;  // every third connection, bytes a second
    } cases[] = {
        {"adaptive, some connections slow enough to be taken over", 1, 3 << 20},
        {"classic requests", 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultServerOptions options;
        options.body = large;
        options.knobs.rangeCap = 100000;
        // At 3 MiB/s the slowed connections still work, only more slowly than the rest, so there
        // is something to take over but nothing that fails.
        options.knobs.trickleBytesPerSec = c.trickle;
        options.knobs.trickleEveryNth = 3;
        auto server = FaultServer::Start(options);
        ASSERT_TRUE(server);
        store->WriteProfileInt("MAIN", main_key::RETRY, 0);
        store->WriteProfileInt("MAIN", main_key::ADAPTIVE, c.adaptive);
        JobRunner run(*store, dl);
        const std::string local = dl + "large" + std::to_string(n++);
        const JobId row = run.Add(server->url(), 8, local);
        // Longer than the 20 seconds used for the small file, since about twenty times as many
        // bytes pass in capped answers.
        ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(60)));
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        // The main check of the test: a piece split or taken over at the wrong block would leave a
        // gap or misplaced bytes even when the status says "Finish".
        EXPECT_TRUE(ReadFile(local) == large) << "size " << FileSize(local);
        run.core().DeleteJob(row);
    }
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(FaultTableTest, ABombOnAPieceLargerThanItsFirstSliceTakesBackTheBlocksItWrote) {
    // Megabytes of zeros are written before the bomb passes the range's length.
    const std::string large = RandomBytes((6 << 20) + 333, 29);
    FaultServerOptions options;
    options.body = large;
    options.knobs.transferCodings = "gzip, chunked";
    // The probe gets a plain answer, so the job learns the true size and lays out its file. The
    // bomb then comes with the piece, after the file already exists.
    options.knobs.codedRangesOnly = true;
    // 64 MiB against a range of about 6 MiB, so the limit is passed only after a good deal has
    // been written as if it were data.
    options.knobs.gzipBombBytes = 64 << 20;
    auto server = FaultServer::Start(options);
    ASSERT_TRUE(server);
    // Three retries are allowed on purpose: the count of two requests further down then shows that
    // a bomb is final.
    store->WriteProfileInt("MAIN", main_key::RETRY, 3);
    store->WriteProfileInt("MAIN", main_key::ADAPTIVE, 0);
    JobRunner run(*store, dl);
    const std::string local = dl + "bombed.bin";
    // One connection means one piece over the whole file, so the blocks written before the error
    // are all in that piece.
    const JobId row = run.Add(server->url(), 1, local);
    ASSERT_TRUE(run.RunUntilIdle(std::chrono::seconds(30)));
    EXPECT_EQ(run.error(row), ErrorKind::Protocol);
    EXPECT_EQ(run.cell(row, ColStatus), "Error: The server's transfer-coded body expands too far (a compression bomb)");
    // The probe and the one piece: not asked again.
    EXPECT_EQ(server->requestCount(), 2);
    // The partial file's map names no block present: a resume fetches every byte again.
    const std::string kept = ReadFile(local);
    // The data has 6144 whole blocks and a short one, so the file must be 6291789 + 6145 = 6297934
    // bytes long. It is fatal because the search below means nothing without a trailer.
    ASSERT_EQ(kept.size(), large.size() + BlockCount(static_cast<int64_t>(large.size())));
    // The search starts behind the data, whose random bytes surely contain that character too. A
    // '1' found there would mark a block of the bomb's zeros as present, and a resume would keep
    // it.
    EXPECT_EQ(kept.find('1', large.size()), std::string::npos);
}

}  // namespace
}  // namespace qb::test
