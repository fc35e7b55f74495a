// The documents generated from quillaby-cli's command table against the program itself: the
// options the handlers parse, the README's table, the man page and the bash completion (run in a
// real bash).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <regex>
#include <set>

#include "cli/command_table.h"
#include "cli/docgen/cli_docs.h"
#include "fixture.h"
#include "servers/child_process.h"
#include "resources/string_table.h"

namespace qb::test {
namespace {

using namespace qb::cli;

std::set<std::string> TableOptions() {
    std::set<std::string> names;
    for (const auto& o : CliGlobalOptions()) names.insert(o.name);
    names.insert("-h");
    for (const auto& f : CliCommandForms())
        for (const auto& o : f.options) names.insert(o.name);
    return names;
}

TEST(CliDocsTest, EveryTableEntryIsWhatTheProgramTakes) {
    Sandbox sandbox;
    const std::string profile = sandbox.file("profile");
    const std::string unknownOption = LoadString(IDS_CLI_UNKNOWN_OPTION), unknownCommand = LoadString(IDS_CLI_UNKNOWN_COMMAND);
    for (const auto& f : CliCommandForms()) {
        EXPECT_NE(LoadString(f.help), "") << f.name;
        auto help = RunCli({"--profile", profile, f.name, "--help"});
        EXPECT_EQ(help.status, 0) << f.name << help.err;
        EXPECT_NE(help.out.find(f.synopsis), std::string::npos) << f.name;
        if (f.name == "help") continue;
        // Each option on its own (with a value where it takes one, a long one's also after '=')
        // gets past the option parser; what the command then makes of it does not matter here.
        for (const auto& o : f.options) {
            EXPECT_NE(LoadString(o.help), "") << o.name;
            const std::string value = o.name == "-i" ? sandbox.file("no-such-list") : "1";
            std::vector<std::vector<std::string>> given = {{o.name}};
            if (!o.value.empty()) given[0].push_back(value);
            if (!o.value.empty() && o.name.rfind("--", 0) == 0) given.push_back({o.name + "=" + value});
            for (const auto& option : given) {
                std::vector<std::string> args{"--profile", profile, f.name};
                args.insert(args.end(), option.begin(), option.end());
                // serve would keep running; an address it cannot listen on ends it after the parser.
                if (f.name == "serve" && o.name != "--listen") args.insert(args.end(), {"--listen", "none"});
                auto r = RunCli(args, "");
                EXPECT_EQ(r.err.find(unknownOption), std::string::npos) << f.name << " " << option[0] << ": " << r.err;
                EXPECT_EQ(r.err.find(unknownCommand), std::string::npos) << f.name << ": " << r.err;
                EXPECT_EQ(r.err.find("takes no value"), std::string::npos) << f.name << " " << option[0] << ": " << r.err;
            }
        }
    }
    // And the other way round: every option a handler parses is in the table.
    const std::set<std::string> known = TableOptions();
    const std::regex call(R"(ParseArgs\(argv,\s*\{([^}]*)\},\s*\{([^}]*)\})"), literal("\"(-[^\"]*)\"");
    int calls = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUILLABY_SOURCE_DIR) + "/cli")) {
        if (entry.path().extension() != ".cpp") continue;
        const std::string text = ReadFile(entry.path().string());
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m, ++calls) {
            const std::string lists = (*m)[1].str() + "," + (*m)[2].str();
            for (std::sregex_iterator l(lists.begin(), lists.end(), literal); l != end; ++l)
                EXPECT_TRUE(known.count((*l)[1].str())) << (*l)[1].str() << " in " << entry.path().filename() << " is not in cli/commands.def";
        }
    }
    EXPECT_GE(calls, 10);
}

TEST(CliDocsTest, TheReadmeTableIsTheGeneratedOne) {
    const std::string readme = ReadFile(std::string(QUILLABY_SOURCE_DIR) + "/README.md");
    const std::string table = docs::ReadmeTableIn(readme);
    ASSERT_FALSE(table.empty()) << "README.md has lost the command table's markers";
    EXPECT_EQ(table, docs::ReadmeTable()) << "README.md's command table differs from cli/commands.def: "
                                             "run build/quillaby-cli-docs readme README.md";
    for (const char* command : {"batch", "import", "add -i", "modify", "bookmark"})
        EXPECT_NE(table.find(std::string("| `") + command), std::string::npos) << command;
}

// The man page names only options that exist, and every option and exit status of the table.
TEST(CliDocsTest, TheManPageNamesEveryOptionAndNoOther) {
    const std::string man = ReadFile(std::string(QUILLABY_BUILD_DIR) + "/docs/quillaby-cli.1");
    ASSERT_FALSE(man.empty());
    std::string plain;  // without troff's escaped hyphens
    for (size_t i = 0; i < man.size(); ++i)
        if (!(man[i] == '\\' && i + 1 < man.size() && man[i + 1] == '-')) plain += man[i];
    const std::set<std::string> known = TableOptions();
    const std::regex bold(R"(\\fB(-[-a-z]+)\\fR)");
    int seen = 0;
    for (std::sregex_iterator m(plain.begin(), plain.end(), bold), end; m != end; ++m, ++seen)
        EXPECT_TRUE(known.count((*m)[1].str())) << (*m)[1].str();
    EXPECT_GT(seen, 30);
    for (const auto& name : known) EXPECT_NE(plain.find(name), std::string::npos) << name;
    for (const char* status : {".B 3\nThe profile is held", ".B 4\n", ".B 130\n"}) EXPECT_NE(plain.find(status), std::string::npos) << status;
    EXPECT_EQ(plain.find('@'), std::string::npos) << "a placeholder of the template was left";
}

// The generated completion sourced into bash, with bash-completion's helpers stubbed.
TEST(CliDocsTest, TheBashCompletionOffersCommandsOptionsAndSettings) {
    if (!ProgramExists("/bin/bash")) GTEST_SKIP() << "no bash";
    const std::string script = std::string(QUILLABY_BUILD_DIR) + "/docs/quillaby-cli.bash";
    ASSERT_TRUE(FileExists(script));
    struct Case { std::string line; std::vector<std::string> offered; std::vector<std::string> notOffered; };
    const std::vector<Case> cases = {
        {"", {"add", "batch", "import", "modify", "bookmark", "help", "get", "--profile", "--version"}, {"-q"}},
        {"run -", {"-q", "--follow", "--no-follow", "--allow-shutdown"}, {"-o"}},
        {"get -", {"-q", "--no-follow", "-o", "--limit-rate", "--checksum"}, {"--all"}},
        {"--profile /tmp/p get --c", {"--checksum", "--comment"}, {}},
        {"get --checksum sha", {"sha1=", "sha256=", "sha512="}, {"md5="}},
        {"get --checksum=sha", {"sha1=", "sha256=", "sha512="}, {"md5="}},
        {"get --load-cookies=", {"FILES"}, {"-"}},
        {"get -o ", {"FILES"}, {"-"}},
        {"serve --secret-file ", {"FILES"}, {"-"}},
        {"add -i ", {"FILES", "-"}, {}},
        {"import ", {"FILES", "-"}, {}},
        {"add -", {"-i", "--comment"}, {}},
        {"show THREADN", {"THREADNUM", "THREADNUMFTP"}, {"PATH"}},
        {"set LIMIT", {"LIMITRATE"}, {}},
        {"set LIMITRATE ", {}, {"LIMITRATE"}},
        {"bookmark ", {"add", "list", "delete", "get"}, {}},
        {"help ", {"modify", "import"}, {}},
    };
    for (const auto& c : cases) {
        const std::string program =
            "_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; "
            "words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; "
            "if [[ $1 == -s && $cur == --*=* ]]; then prev=${cur%%=*}; cur=${cur#*=}; split=true; fi; }\n"
            "_filedir() { COMPREPLY=(FILES); }\ncompopt() { :; }\n"
            "source '" + script + "'\n"
            "read -r -a COMP_WORDS <<< \"quillaby-cli $LINE\"\n"
            "COMP_CWORD=${#COMP_WORDS[@]}\n"
            "[[ $LINE == *' ' || -z $LINE ]] && COMP_WORDS+=('') || COMP_CWORD=$((COMP_CWORD - 1))\n"
            "_quillaby_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        std::string out;
        ASSERT_EQ(RunProgram({"/usr/bin/env", "LINE=" + c.line, "/bin/bash", "-c", program}, "", &out), 0) << c.line;
        const std::string lines = "\n" + out;
        for (const auto& w : c.offered) EXPECT_NE(lines.find("\n" + w + "\n"), std::string::npos) << "'" << c.line << "' lacks " << w << ":" << out;
        for (const auto& w : c.notOffered) EXPECT_EQ(lines.find("\n" + w + "\n"), std::string::npos) << "'" << c.line << "' offers " << w;
    }
}

TEST(CliDocsTest, TheZshCompletionNamesEveryCommandAndSetting) {
    const std::string zsh = ReadFile(std::string(QUILLABY_BUILD_DIR) + "/docs/_quillaby-cli");
    ASSERT_EQ(zsh.rfind("#compdef quillaby-cli\n", 0), 0u);
    for (const auto& name : CliCommandNames()) {
        EXPECT_NE(zsh.find("\n        '" + name + ":"), std::string::npos) << name;
        EXPECT_NE(zsh.find("\n                " + name + ") _arguments"), std::string::npos) << name;
    }
    for (const char* w : {"'-q[", "'--no-follow[", "THREADNUM", "CONTENTDISPOSITION"}) EXPECT_NE(zsh.find(w), std::string::npos) << w;
}

// The zsh completion in a real zsh without the user's start-up files: it parses, compinit takes it
// for quillaby-cli, and every command hands _arguments descriptions it can read (one word each, a value's
// fields split by unescaped colons only), with - offered only where standard input is read.
TEST(CliDocsTest, TheZshCompletionLoadsAndGivesEveryCommandWellFormedOptions) {
    if (!ProgramExists("/usr/bin/zsh")) {
        if (RunningInCi()) FAIL() << "zsh is missing (tools/install-deps --test installs it)";
        GTEST_SKIP() << "no zsh";
    }
    Sandbox sandbox;
    const std::string docs = std::string(QUILLABY_BUILD_DIR) + "/docs";
    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/zsh", "-n", docs + "/_quillaby-cli"}, "", &out), 0) << out;
    const std::string home = sandbox.file("home");
    std::filesystem::create_directories(home);
    // The last command's _arguments sees the words of each command in turn: _arguments -C is the
    // first call, which leaves the state at args as completing after a command does.
    std::string commands;
    for (const auto& name : CliCommandNames()) commands += " " + name;
    const std::string program =
        "exec 2>&1\n"
        "fpath=('" + docs + "' $fpath)\n"
        "autoload -U compinit && compinit -u -d '" + home + "/zcompdump' || exit 3\n"
        "[[ $_comps[quillaby-cli] == _quillaby-cli ]] || { print -r -- \"not registered: $_comps[quillaby-cli]\"; exit 4; }\n"
        "autoload -U +X _quillaby-cli || exit 5\n"
        "_describe() { : }\n"
        "_arguments() { if [[ $1 == -C ]]; then state=args; return; fi; for entry in \"$@\"; do print -r -- \"$cmd $entry\"; done }\n"
        "for cmd in" + commands + "; do words=($cmd); _quillaby-cli || exit 6; done\n";
    const int status = RunProgram({"/usr/bin/env", "-i", "HOME=" + home, "ZDOTDIR=" + home, "PATH=/usr/bin:/bin",
                                   "/usr/bin/zsh", "-f", "-c", program}, "", &out);
    ASSERT_EQ(status, 0) << out;
    // -x[help], -x=[help]:MESSAGE:ACTION, *-x..., N:MESSAGE:ACTION or *:MESSAGE:ACTION.
    const std::regex option(R"(^\*?--?[a-zA-Z][-a-zA-Z]*(=?\[[^\]]*\](:([^:\\]|\\.)*:([^:\\]|\\.)*)?|\[[^\]]*\])$)");
    const std::regex word(R"(^(\*|[0-9]+):([^:\\]|\\.)*:([^:\\]|\\.)*$)");
    std::istringstream lines(out);
    std::map<std::string, std::vector<std::string>> described;
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << line;
        const std::string entry = line.substr(blank + 1);
        EXPECT_TRUE(std::regex_match(entry, option) || std::regex_match(entry, word)) << line.substr(0, blank) << ": " << entry;
        described[line.substr(0, blank)].push_back(entry);
    }
    for (const auto& name : CliCommandNames()) EXPECT_TRUE(described.count(name)) << name << "\n" << out;
    auto has = [&](const std::string& command, const std::string& entry) {
        const auto& all = described[command];
        return std::find(all.begin(), all.end(), entry) != all.end();
    };
    EXPECT_TRUE(has("add", "*--header=[send this header line with every request of the job]:'NAME\\: VALUE':")) << out;
    EXPECT_TRUE(has("get", "--checksum=[the digest the finished file must have]:ALG=HEX:{compadd -S '' -- md5= sha1= sha256= sha512=}")) << out;
    EXPECT_TRUE(has("get", "-o[the local file]:FILE:_files"));
    EXPECT_TRUE(has("serve", "*--allow-origin=[also accept requests from a web page served at ORIGIN]:ORIGIN:")) << out;
    // Standard input only where it is read: add -i - and import -.
    int offersStdin = 0;
    for (const auto& [command, all] : described)
        for (const auto& entry : all)
            if (entry.find("compadd -- -") != std::string::npos) {
                ++offersStdin;
                EXPECT_TRUE((command == "add" && entry.rfind("-i[", 0) == 0) || (command == "import" && entry.rfind("1:", 0) == 0))
                    << command << ": " << entry;
            }
    EXPECT_EQ(offersStdin, 2) << out;
}

// Tab pressed in an interactive zsh (on a pseudo-terminal) completes the options of add and get,
// their values after '=', and the keys of set. Each line is then printed by the shell itself.
TEST(CliDocsTest, TabCompletesInAnInteractiveZsh) {
    if (!ProgramExists("/usr/bin/zsh")) {
        if (RunningInCi()) FAIL() << "zsh is missing (tools/install-deps --test installs it)";
        GTEST_SKIP() << "no zsh";
    }
    Sandbox sandbox;
    const std::string home = sandbox.file("home");
    std::filesystem::create_directories(home);
    struct Case { std::string typed, completed; };
    // A suffix zsh adds on its own (the = of --header=, a blank) goes when the next key is no text.
    const std::vector<Case> cases = {
        {"add --he", "quillaby-cli add --header"},
        {"get --lim", "quillaby-cli get --limit-rate"},
        {"get --checksum=sha2", "quillaby-cli get --checksum=sha256="},
        {"get --checksum sha5", "quillaby-cli get --checksum sha512="},
        {"set LIMITR", "quillaby-cli set LIMITRATE"},
    };
    std::string lines;
    for (const auto& c : cases) lines += " '" + c.typed + "'";
    // Ctrl-A and a print before the completed line make the shell print it; QB${:-DONE} is
    // QBDONE only in what the command prints, not in the echo of the keys.
    const std::string program =
        "zmodload zsh/zpty || exit 3\n"
        "zpty z /usr/bin/zsh -f -i || exit 4\n"
        "zpty -w z \"fpath=('" + std::string(QUILLABY_BUILD_DIR) + "/docs' \\$fpath); autoload -U compinit; "
        "compinit -u -d '" + home + "/zcompdump'\"\n"
        "for line in" + lines + "; do\n"
        "  zpty -w -n z \"quillaby-cli $line\"$'\\t\\C-aprint -r -- QB${:-DONE}\\\\<\\n'\n"
        "  zpty -r z out '*QBDONE<*'$'\\n' || exit 5\n"
        "  print -r -- \"${${out##*QBDONE<}%%[$'\\r\\n']*}\"\n"
        "done\n"
        "zpty -d z\n";
    std::string out;
    const int status = RunProgram({"/usr/bin/env", "-i", "HOME=" + home, "ZDOTDIR=" + home, "PATH=/usr/bin:/bin", "TERM=dumb",
                                   "/usr/bin/zsh", "-f", "-c", program}, "", &out);
    ASSERT_EQ(status, 0) << out;
    std::string expected;
    for (const auto& c : cases) expected += c.completed + "\n";
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace qb::test
