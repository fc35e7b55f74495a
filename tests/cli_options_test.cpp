// The options of get and add that users bring from other download programs: how each form is
// read, then real downloads with them against nginx and the fault server.
#include <dirent.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cli/cli_args.h"
#include "cli/job_options.h"
#include "fixture.h"
#include "platform/file_digest.h"
#include "servers/servers.h"
#include "tls_certs.h"

namespace qb::test {
namespace {

using namespace qb::cli;

// What get makes of the arguments: the job's and the run's options, or "error".
std::string Parsed(const std::vector<std::string>& argv) {
    // SplitArgs has to be told which options take a value, so that "--tries 3" is read as one
    // option and not as an option and a loose word. get accepts both groups, hence the joined
    // copy.
    std::vector<std::string> valued = kJobOptionsValued;
    valued.insert(valued.end(), kRunOptionsValued.begin(), kRunOptionsValued.end());
    Args a;
    // The two steps report failure in opposite ways: a true result from SplitArgs is an error,
    // while the Take functions return false for one.
    if (SplitArgs(argv, kJobOptionsFlags, valued, a)) return "error";
    JobOptions job;
    RunOptions run;
    if (!TakeJobOptions(a, job) || !TakeRunOptions(a, run)) return "error";
    std::string out;
    // Joins the entries with single spaces. Options that were not given leave no entry, so a
    // default slipping in would show up as extra text.
    auto add = [&](const std::string& name, const std::string& value) { out += (out.empty() ? "" : " ") + name + "=" + value; };
    // The order here is fixed and does not follow argv, so the expected strings in the table must
    // list their entries in this order.
    if (job.user) add("user", *job.user);
    if (job.password) add("pass", *job.password);
    // The text form is the normalised one: "SHA-1=" comes back as "sha1=", and hex digits come
    // back in lower case.
    if (job.checksum) add("sum", ChecksumText(*job.checksum));
    if (job.folder) add("dir", *job.folder);
    if (job.retry) add("retry", std::to_string(*job.retry));
    if (job.maxRedirect) add("redirects", std::to_string(*job.maxRedirect));
    if (run.readTimeoutMs) add("read", std::to_string(*run.readTimeoutMs));
    if (run.connectTimeoutMs) add("connect", std::to_string(*run.connectTimeoutMs));
    if (run.caFile) add("ca", *run.caFile);
    return out;
}

TEST(CliOptionsTest, EachFormGivesItsValueAndABadValueIsRefused) {
    Sandbox sandbox;
    const std::string folder = sandbox.file("f");
    ::mkdir(folder.c_str(), 0755);
    // Only the opening marker of a certificate is written, yet the table expects this file to be
    // accepted: reading the option does not need a complete certificate.
    WriteFile(sandbox.file("ca.pem"), "-----BEGIN CERTIFICATE-----\n");
    // The lengths are those of the hex digests, 64 and 40 digits. The capital letters check that
    // the digest is lowered.
    const std::string sha256(64, 'A'), sha1(40, 'b');
    struct Case {
        std::vector<std::string> argv;
        std::string parsed;
    };
    // Tries are stored as retries, one less: 3 gives 2, and 65537 would need 65536, one above the
    // limit. Seconds become milliseconds, so 2.5 gives 2500; 0.0001 is a tenth of a millisecond
    // and is raised to 1, not cut to 0, which is itself refused. --timeout sets the read limit
    // alone. A password needs a user. When a folder is given twice the last one counts, and the
    // earlier one need not exist.
    const std::vector<Case> cases = {
        // wget counts every try, the first included; 0 is no end (the most RETRY allows).
        {{"--tries", "3"}, "retry=2"},
        {{"--tries=1"}, "retry=0"},
        {{"--tries", "0"}, "retry=65535"},
        {{"--tries", "65537"}, "error"},
        {{"--tries", "-1"}, "error"},
        {{"--tries", "two"}, "error"},
        {{"--max-redirect=0"}, "redirects=0"},
        {{"--max-redirect", "20"}, "redirects=20"},
        {{"--max-redirect", ""}, "error"},
        {{"--timeout", "2.5"}, "read=2500"},
        {{"--timeout=30", "--connect-timeout", "0.001"}, "read=30000 connect=1"},
        {{"--timeout", "0.0001"}, "read=1"},
        {{"--timeout", "0"}, "error"},
        {{"--timeout", "0.0"}, "error"},
        {{"--timeout", "5."}, "error"},
        {{"--timeout", "1e3"}, "error"},
        {{"--connect-timeout", "1000001"}, "error"},
        {{"--checksum", "sha-256=" + sha256}, "sum=sha256=" + std::string(64, 'a')},
        {{"--checksum=SHA-1=" + sha1}, "sum=sha1=" + sha1},
        {{"--checksum", "sha256=" + sha256}, "sum=sha256=" + std::string(64, 'a')},
        {{"--checksum", "sha-384=" + sha256}, "error"},
        {{"--checksum", "sha-256=" + sha1}, "error"},
        {{"--user", "ann", "--password=p w"}, "user=ann pass=p w"},
        {{"--user=ann"}, "user=ann"},
        {{"--password", "pw"}, "error"},
        {{"-P", folder}, "dir=" + folder},
        {{"--dir=" + sandbox.file("nowhere"), "-P", folder}, "dir=" + folder},
        {{"--dir", sandbox.file("nowhere")}, "error"},
        {{"--dir", sandbox.file("ca.pem")}, "error"},
        {{"--ca-certificate", sandbox.file("ca.pem")}, "ca=" + sandbox.file("ca.pem")},
        {{"--ca-certificate=" + sandbox.file("none.pem")}, "error"},
        {{"--ca-certificate", folder}, "error"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& w : c.argv) shown += w + " ";
        EXPECT_EQ(Parsed(c.argv), c.parsed) << shown;
    }
    // A relative folder is the working folder's.
    char cwd[4096];
    // The working folder belongs to the whole process, so it is saved here and put back below. The
    // check in between is an EXPECT, which does not leave the test early and so cannot skip the
    // way back.
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(sandbox.path().c_str()), 0);
    EXPECT_EQ(Parsed({"-P", "f"}), "dir=" + folder);
    ASSERT_EQ(::chdir(cwd), 0);
}

class CliOptionsRunTest : public CliFixtureTest {
protected:
    // The URLs of the stored jobs in list order; an empty result shows that a get left no job
    // behind.
    std::vector<std::string> Listed() {
        const std::string list = Cli({"list", "--json"}).out;
        std::vector<std::string> urls;
        for (size_t at = list.find("\"URL\": \""); at != std::string::npos; at = list.find("\"URL\": \"", at + 1)) {
            const size_t from = at + 8;
            urls.push_back(list.substr(from, list.find('"', from) - from));
        }
        return urls;
    }
};

// A folder that cannot be opened counts as not empty, so a missing folder fails the test instead
// of passing unnoticed.
bool FolderEmpty(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    int entries = 0;
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
    ::closedir(d);
    return entries == 0;
}

TEST_F(CliOptionsRunTest, StandardOutputGetsTheBytesAndNothingIsKept) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string content = RandomBytes(700 * 1024 + 17, 3);
    WriteFile(sandbox.file("www/bin.dat"), content);
    // A temporary folder of its own lets the test see whether anything is left behind in it.
    const std::string tmp = sandbox.file("tmp");
    ::mkdir(tmp.c_str(), 0700);
    const std::vector<std::string> env = {"TMPDIR=" + tmp};
    // The second pass depends on the first having removed its job: a URL that is still listed is
    // refused for standard output, as the end of this test shows.
    for (const char* option : {"-O", "-o"}) {
        auto r = Cli({"get", nginx->url("/files/bin.dat"), option, "-", "-n", "8"}, env);
        ASSERT_EQ(r.status, 0) << option << r.err;
        // Compared inside EXPECT_TRUE so that a mismatch prints a size and not 716,817 random
        // bytes.
        EXPECT_TRUE(r.out == content) << option << ": " << r.out.size() << " bytes";
        // Every message on stderr, the summary naming standard output.
        EXPECT_NE(r.err.find("Finish  " + nginx->url("/files/bin.dat")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
        EXPECT_TRUE(FolderEmpty(tmp));
        EXPECT_TRUE(FolderEmpty(dl));
        EXPECT_TRUE(Listed().empty());
    }
    // Through a redirect, the moved job goes too.
    auto r = Cli({"get", nginx->url("/moved/bin.dat"), "-o", "-", "--quiet"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == content);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Listed().empty());
    // A failure writes nothing to standard output and ends with its status.
    r = Cli({"get", nginx->url("/files/none.dat"), "-O", "-"}, env);
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, "");
    // The file itself arrives whole and only the digest is wrong. The empty output therefore shows
    // that the bytes are held back until the checksum has been compared.
    r = Cli({"get", nginx->url("/files/bin.dat"), "-O", "-", "--checksum", "sha-256=" + std::string(64, '0')}, env);
    EXPECT_EQ(r.status, 14);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(FolderEmpty(tmp));
    EXPECT_TRUE(Listed().empty());
    // A URL already a job keeps its job and file: standard output is refused for it.
    ASSERT_EQ(Cli({"add", nginx->url("/files/bin.dat")}).status, 0);
    r = Cli({"get", nginx->url("/files/bin.dat"), "-O", "-"}, env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

TEST_F(CliOptionsRunTest, TriesAndMaxRedirectBoundTheJob) {
    // Retry-After: 0 lets the retries follow at once, so the test does not sit through waiting
    // times.
    auto busy = FaultServer::Start({.body = "", .knobs = {.status = 503, .extraHeaders = {"Retry-After: 0"}}});
    ASSERT_TRUE(busy);
    auto r = Cli({"get", busy->url("/a.bin"), "--tries", "3"});
    EXPECT_EQ(r.status, 9) << r.out << r.err;
    // Three tries are the first request and two retries. The server's counter runs on across both
    // commands, so the single try below brings it to 4.
    EXPECT_EQ(busy->requestCount(), 3);
    r = Cli({"get", busy->url("/b.bin"), "--tries=1"});
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(busy->requestCount(), 4);

    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/m.bin"), "moved here");
    // With 0 allowed, the one redirect from /moved/ is already too many; with 1, further down, it
    // is followed.
    r = Cli({"get", nginx->url("/moved/m.bin"), "--max-redirect", "0"});
    EXPECT_EQ(r.status, 7) << r.out << r.err;
    EXPECT_NE(r.out.find("Too many redirections"), std::string::npos) << r.out;
    // The failed job is still in the list, so it is deleted first and the next get of this URL
    // starts a new one.
    ASSERT_EQ(Cli({"delete", nginx->url("/moved/m.bin"), "--yes"}).status, 0);
    r = Cli({"get", nginx->url("/moved/m.bin"), "--max-redirect=1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/m.bin"), "moved here");
}

TEST_F(CliOptionsRunTest, UserAndPasswordLogInAndThePasswordIsStoredSealed) {
    NginxOptions o;
    o.authPass = "pw-Zq81xK";
    auto nginx = NginxServer::Start(sandbox, o);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/s.bin"), "behind a login");
    auto r = Cli({"get", nginx->url("/auth/s.bin"), "--user", "user", "--password", "wrong"});
    EXPECT_EQ(r.status, 8) << r.out << r.err;
    // Given again with the right one, the job takes it and resumes.
    r = Cli({"get", nginx->url("/auth/s.bin"), "--user=user", "--password=pw-Zq81xK"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/s.bin"), "behind a login");
    EXPECT_EQ((r.out + r.err).find("pw-Zq81xK"), std::string::npos);
    // add keeps the login for the run.
    WriteFile(sandbox.file("www/t.bin"), "another");
    ASSERT_EQ(Cli({"add", nginx->url("/auth/t.bin"), "--user", "user", "--password", "pw-Zq81xK"}).status, 0);
    // run is given no login here, so it has to come from what add stored in the profile.
    r = Cli({"run"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/t.bin"), "another");
    // SQLite's write-ahead log can hold recent changes that are not yet in the main file, so both
    // are searched for the plain password.
    const std::string raw = ReadFile(profileDir() + "/profile.db") + ReadFile(profileDir() + "/profile.db-wal");
    EXPECT_EQ(raw.find("pw-Zq81xK"), std::string::npos);
    EXPECT_EQ(Cli({"list", "--json"}).out.find("pw-Zq81xK"), std::string::npos);
    // Without a terminal there is no one to ask (a run from a terminal would ask on it).
    if (const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC); tty >= 0) ::close(tty);
    else EXPECT_EQ(Cli({"get", nginx->url("/auth/u.bin"), "--user", "user", "--ask-password"}).status, 2);
}

// quillaby-cli in a session of its own whose terminal is a pseudo-terminal; `answer` is typed once
// the terminal shows `prompt`. What the terminal showed, and the exit status.
std::string TypeOnTerminal(const std::vector<std::string>& args, const std::string& prompt, const std::string& answer, int& status) {
    // O_NOCTTY keeps the test process from gaining a controlling terminal, and O_CLOEXEC closes
    // the master end in the program once it is executed.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Both calls must succeed before the other end can be opened. On failure status is left alone,
    // so the caller's initial -1 makes its check fail with this text shown.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
    const std::string slave = ::ptsname(master);
    std::vector<std::string> all = {QUILLABY_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // Built before the fork, because allocating memory between fork and exec is not safe if other
    // threads exist. The pointers lead into the strings of `all`, which must not change from here
    // on.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what is safe between fork and exec: a new session, whose first terminal opened
        // becomes its controlling one.
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        // The child's own failures get distinct statuses: 126 when the terminal cannot be opened,
        // 127 when execv returns.
        if (fd < 0) ::_exit(126);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(QUILLABY_CLI_PATH, argv.data());
        ::_exit(127);
    }
    // Output is collected over all reads, because a prompt may arrive split between two of them.
    std::string seen;
    bool typed = false;
    char buf[4096];
    // The parent never opens the slave end, so the read fails once the program's last descriptor
    // for it is closed, and that ends the loop.
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the program closed its end
        seen.append(buf, static_cast<size_t>(n));
        // Waiting for the prompt matters: a new terminal echoes its input by default, so an answer
        // typed too early could appear in `seen` although the program hides it.
        if (!typed && seen.find(prompt) != std::string::npos) {
            typed = true;
            const std::string line = answer + "\n";
            (void)!::write(master, line.data(), line.size());
        }
    }
    // Waiting comes after the output is drained; the other way round, a program blocked on a full
    // terminal buffer would never exit.
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    // Death by a signal is shown as shells do it: signal 9 gives 137.
    status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    ::close(master);
    return seen;
}

TEST_F(CliOptionsRunTest, AskPasswordReadsItFromTheTerminalWithoutShowingIt) {
    NginxOptions o;
    o.authPass = "pw-Zq81xK";
    auto nginx = NginxServer::Start(sandbox, o);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/p.bin"), "asked for");
    int status = -1;
    const std::string seen = TypeOnTerminal(Args({"get", nginx->url("/auth/p.bin"), "--user", "user", "--ask-password"}),
                                            "Password for user: ", "pw-Zq81xK", status);
    ASSERT_EQ(status, 0) << seen;
    // The program's stdout, stderr and any echo all go to this terminal, so one search covers
    // them.
    EXPECT_EQ(seen.find("pw-Zq81xK"), std::string::npos) << seen;
    EXPECT_EQ(ReadFile(dl + "/p.bin"), "asked for");
}

TEST_F(CliOptionsRunTest, DirAndChecksumForms) {
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string content = RandomBytes(90 * 1024, 9);
    WriteFile(sandbox.file("www/c.bin"), content);
    const auto sha = FileDigestHex(sandbox.file("www/c.bin"), "sha256", nullptr);
    ASSERT_TRUE(sha.has_value());
    // FileDigestHex gives the digest to compare with; raising its letters shows that the case of
    // the digits does not matter in a real download either.
    std::string upper = *sha;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const std::string into = sandbox.file("into");
    // A folder that is not there is refused, and no job is made.
    auto r = Cli({"get", nginx->url("/files/c.bin"), "-P", into});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(into), std::string::npos) << r.err;
    EXPECT_TRUE(Listed().empty());
    ::mkdir(into.c_str(), 0755);
    r = Cli({"get", nginx->url("/files/c.bin"), "--dir=" + into, "--checksum", "sha-256=" + upper});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(into + "/c.bin") == content);
    EXPECT_FALSE(FileExists(dl + "/c.bin"));
    // -o's relative name goes into the folder.
    r = Cli({"get", nginx->url("/files/c.bin?2"), "-P", into, "-o", "named.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(into + "/named.bin") == content);
    // The wrong digest fails the job with the checksum's status and keeps the file.
    r = Cli({"get", nginx->url("/files/c.bin?3"), "-P", into, "-o", "bad.bin", "--checksum=sha-256=" + std::string(64, 'F')});
    EXPECT_EQ(r.status, 14) << r.out << r.err;
    EXPECT_TRUE(ReadFile(into + "/bad.bin") == content);
    // add takes the folder too.
    ASSERT_EQ(Cli({"add", nginx->url("/files/c.bin?4"), "--dir", into}).status, 0);
    EXPECT_EQ(Cli({"add", nginx->url("/files/c.bin?5"), "--dir", sandbox.file("gone")}).status, 2);
    r = Cli({"run"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The plain URL and ?2, ?3 and ?4 make four. The refused get and the refused ?5 left nothing,
    // and the job that failed its checksum is still listed.
    EXPECT_EQ(Listed().size(), 4u);
}

TEST_F(CliOptionsRunTest, CaCertificateTrustsItsAuthorityForTheRunAndTimeoutsEndAStalledOne) {
    ::mkdir(sandbox.file("certs").c_str(), 0700);
    const TestCertificates certs = MakeTestCertificates(sandbox.file("certs"));
    ASSERT_TRUE(certs.ok) << certs.error;
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.tlsCert = certs.validCert, .tlsKey = certs.serverKey});
    QB_REQUIRE_SERVER(nginx);
    WriteFile(sandbox.file("www/tls.bin"), "over tls");
    const std::string url = nginx->tlsUrl("/files/tls.bin");
    // The test authority is not among those trusted by default, so the same URL fails here and
    // succeeds below once its certificate is given.
    auto r = Cli({"get", url});
    EXPECT_EQ(r.status, 5) << r.out << r.err;
    r = Cli({"get", url, "--ca-certificate", sandbox.file("certs/none.pem")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(sandbox.file("certs/none.pem")), std::string::npos) << r.err;
    r = Cli({"get", url, "--ca-certificate=" + certs.caCert});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dl + "/tls.bin"), "over tls");

    // A server that takes the request and never answers: --timeout ends the wait as a broken
    // connection, and the stored READOUT is left as it was.
    auto silent = FaultServer::Start({.body = "", .knobs = {.silent = true}});
    ASSERT_TRUE(silent);
    // Half a second is a limit of 500 ms, and a single try means no retry, so the command ends
    // after one short wait.
    r = Cli({"get", silent->url("/s.bin"), "--timeout", "0.5", "--tries", "1"});
    EXPECT_EQ(r.status, 11) << r.out << r.err;
    EXPECT_EQ(Cli({"show", "READOUT"}).out, "60000\n");
}

}  // namespace
}  // namespace qb::test
