// The GNU forms of quillaby-cli's arguments: the splitter on its own, then the program with
// them, and the usage messages they and the other bad inputs give.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "cli/cli_args.h"
#include "fixture.h"
#include "servers/loopback.h"
#include "resources/string_table.h"

namespace qb::test {
namespace {

using namespace qb::cli;

// "words a b; --name=value --flag=" or "error TEXT: OPTION".
std::string Split(const std::vector<std::string>& argv, size_t wordsBeforeValues = kOptionsAnywhere) {
    Args a;
    const auto error = SplitArgs(argv, {"--replace", "-q"}, {"--comment", "--header", "-o"}, a, wordsBeforeValues);
    if (error) return "error " + LoadString(error->id) + ": " + error->option;
    std::string out = "words";
    for (const auto& w : a.words) out += " " + w;
    out += ";";
    for (const auto& [name, value] : a.options) out += " " + name + "=" + value;
    return out;
}

TEST(CliArgsTest, LongOptionsTakeEqualsValuesAndDoubleDashEndsTheOptions) {
    const std::string unknown = "error " + LoadString(IDS_CLI_UNKNOWN_OPTION) + ": ";
    const std::string noValue = "error " + LoadString(IDS_CLI_OPTION_TAKES_NO_VALUE) + ": ";
    struct Case {
        std::vector<std::string> argv;
        std::string parsed;
    };
    const std::vector<Case> cases = {
        {{"--comment=hi", "u"}, "words u; --comment=hi"},
        {{"--comment", "hi", "u"}, "words u; --comment=hi"},
        {{"--comment="}, "words; --comment="},
        {{"--comment=a=b"}, "words; --comment=a=b"},
        {{"--header=X-A: b", "--header", "X-B: c"}, "words; --header=X-A: b --header=X-B: c"},
        // A value is the next argument whatever it looks like.
        {{"--comment", "--replace"}, "words; --comment=--replace"},
        {{"--comment", "--"}, "words; --comment=--"},
        {{"--", "-u", "--replace", "--comment=x"}, "words -u --replace --comment=x;"},
        {{"u", "--", "--"}, "words u --;"},
        {{"-o", "f", "-q", "-", "-5"}, "words - -5; -o=f -q="},
        {{"--comment"}, "error " + LoadString(IDS_CLI_MISSING_ARGUMENT) + ": --comment"},
        {{"--replace=yes"}, noValue + "--replace"},
        {{"--replace="}, noValue + "--replace"},
        // The value is not repeated: it may be a secret given to a mistyped option.
        {{"--secrett=hunter2"}, unknown + "--secrett"},
        {{"--bogus"}, unknown + "--bogus"},
        // Short options take their value apart, as before.
        {{"-o=f"}, unknown + "-o=f"},
        {{"-q=1"}, unknown + "-q=1"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.argv) shown += " [" + a + "]";
        EXPECT_EQ(Split(c.argv), c.parsed) << shown;
    }
}

TEST(CliArgsTest, AfterItsWordsACommandTakesEveryArgumentAsAWord) {
    EXPECT_EQ(Split({"KEY", "-v"}, 1), "words KEY -v;");
    EXPECT_EQ(Split({"KEY", "--replace", "--x=y"}, 1), "words KEY --replace --x=y;");
    EXPECT_EQ(Split({"KEY", "--", "-v"}, 1), "words KEY -v;");
    EXPECT_EQ(Split({"-q", "KEY", "-q"}, 1), "words KEY -q; -q=");
    EXPECT_EQ(Split({"-v", "KEY"}, 1), "error " + LoadString(IDS_CLI_UNKNOWN_OPTION) + ": -v");
}

class CliFormsTest : public FixtureTest {
protected:
    void SetUp() override {
        store.reset();  // the CLI is the only writer in these tests
        ::mkdir((sandbox.path() + "/dl").c_str(), 0700);
        ASSERT_EQ(Cli({"set", "PATH", sandbox.path() + "/dl/"}).status, 0);
        ASSERT_EQ(Cli({"set", "ONLYADD", "1"}).status, 0);
    }
    CliResult Cli(std::vector<std::string> args, const std::string& input = "", const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), {"--profile", profileDir()});
        return RunCli(args, input, env);
    }
};

TEST_F(CliFormsTest, TheCommandsTakeTheGnuForms) {
    // --profile=DIR, -- after the global options, --comment=TEXT, and -- before a word that looks
    // like an option.
    auto r = RunCli({"--profile=" + profileDir(), "--", "add", "--comment=first one", "http://127.0.0.1:1/a.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"add", "--comment", "--help", "--", "http://127.0.0.1:1/b.bin"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string list = Cli({"list", "--json"}).out;
    EXPECT_NE(list.find("\"Comment\": \"first one\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"Comment\": \"--help\""), std::string::npos) << list;
    // After --, -i and --help are words: a URL that is no URL, not the list's form nor the help.
    for (const char* word : {"-i", "--help"}) {
        r = Cli({"add", "--", word});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(LoadString(IDS_URL_FORMATION) + ": " + word), std::string::npos) << r.err;
    }
    // set's value may start with '-'; set --help is still the help.
    for (const char* value : {"-v", "--help", "--x=y"}) {
        r = Cli({"set", "AGENT", value});
        ASSERT_EQ(r.status, 0) << value << ": " << r.err << r.out;
        EXPECT_EQ(Cli({"show", "AGENT"}).out, std::string(value) + "\n");
    }
    r = Cli({"set", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("set KEY VALUE"), std::string::npos) << r.out;
    // A flag given a value, here or among the global options, is refused by its name.
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {"--profile", profileDir(), "add", "--replace=yes", "http://127.0.0.1:1/c.bin"},
             {"--profile", profileDir(), "run", "-q", "--allow-shutdown=1"},
             {"--profile", profileDir(), "list", "--help=x"},
             {"--reset-profile=1", "list"}}) {
        r = RunCli(argv);
        EXPECT_EQ(r.status, 2) << argv[argv.size() - 2];
        EXPECT_NE(r.err.find("takes no value"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Cli({"list", "--json"}).out.find("c.bin"), std::string::npos);
}

// A job's text is shown with its controls written out, so that it cannot steer the terminal.
TEST_F(CliFormsTest, ListAndShowWriteOutTheControlsOfWhatTheyPrint) {
    ASSERT_EQ(Cli({"add", "--comment", "red\x1b[31m\ttab\xC2\x9B" "end", "http://127.0.0.1:1/a.bin"}).status, 0);
    const std::string table = Cli({"list"}).out;
    EXPECT_NE(table.find("red\\x1b[31m\\ttab\\xc2\\x9bend"), std::string::npos) << table;
    const std::string json = Cli({"list", "--json"}).out;
    EXPECT_NE(json.find("red\\u001b[31m\\ttab\\u009bend"), std::string::npos) << json;
    for (const std::string* out : {&table, &json}) {
        EXPECT_EQ(out->find('\x1b'), std::string::npos);
        EXPECT_EQ(out->find("\xC2\x9B"), std::string::npos);
    }
    ASSERT_EQ(Cli({"set", "AGENT", "agent\x1b[2J"}).status, 0);
    EXPECT_EQ(Cli({"show", "AGENT"}).out, "agent\\x1b[2J\n");
    EXPECT_NE(Cli({"show", "--all"}).out.find("\nAGENT=agent\\x1b[2J\n"), std::string::npos);
}

// Every usage message says what it names in its place: none shows a %1 of its text.
TEST_F(CliFormsTest, UsageMessagesFillInWhatTheyName) {
    const std::string port = std::to_string(FreeLoopbackPort());
    const std::string folder = sandbox.path() + "/dl";
    const std::string secretFile = sandbox.path() + "/secret";
    WriteFile(secretFile, "s\n");
    struct Case {
        std::vector<std::string> argv;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"serve", "--listen", "nonsense"}, "not an address and port to listen on: nonsense"},
        {{"serve", "--listen=0.0.0.0:" + port, "--no-secret"}, "listening on 0.0.0.0:" + port + " needs a secret"},
        {{"serve", "--no-secret", "--secret-file", secretFile}, "--no-secret cannot be given together with a secret"},
        {{"get", "--header", "X-A: b\r\nEvil: c", "http://127.0.0.1:1/a.bin"}, "not a header the job can send: X-A"},
        {{"add", "--header=X-A: b\nEvil: c", "http://127.0.0.1:1/a.bin"}, "not a header the job can send: X-A"},
        {{"serve", "--secret-file", sandbox.path() + "/no-such-secret"},
         "cannot read the secret file " + sandbox.path() + "/no-such-secret: No such file or directory"},
        {{"serve", "--secret-file=" + folder}, "cannot read the secret file " + folder + ": Is a directory"},
        {{"add", "--secrett=hunter2", "http://127.0.0.1:1/a.bin"}, LoadString(IDS_CLI_UNKNOWN_OPTION) + ": --secrett"},
        {{"get", "--insecure=no", "http://127.0.0.1:1/a.bin"}, "the option --insecure takes no value"},
    };
    const std::regex placeholder("%[0-9s]");
    for (const auto& c : cases) {
        auto r = Cli(c.argv);
        EXPECT_EQ(r.status, 2) << c.said << ": " << r.err;
        EXPECT_NE(r.err.find("quillaby-cli: " + c.said), std::string::npos) << r.err;
        EXPECT_FALSE(std::regex_search(r.err, placeholder)) << r.err;
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
}  // namespace qb::test
