// quillaby-cli: the download engine without a window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/command_table.h"
#include "cli/commands_entry.h"
#include "engine/engine.h"
#include "quillaby_version.h"
#include "platform/user_dirs.h"
#include "resources/string_table.h"

using namespace qb;
using namespace qb::cli;

namespace {

void PrintHelp(std::FILE* to) { std::fputs(CliHelpText().c_str(), to); }

// The table answers with no text for a name it does not know, which becomes a usage error instead
// of empty output.
int PrintCommandHelp(const std::string& command) {
    const auto text = CliCommandHelpText(command);
    if (!text) return UsageError(IDS_CLI_UNKNOWN_COMMAND, command);
    std::fputs(text->c_str(), stdout);
    return kExitOk;
}

// Whether --help or -h stands among the command's options: not as an option's value, nor after
// "--" or where the command takes every argument as a word. `misuse` is set for a --help=VALUE.
bool AsksForHelp(const std::string& command, const std::vector<std::string>& rest, bool& misuse) {
    // The command's own options are sorted by whether they take a value, so that SplitArgs can
    // tell a --help that is another option's value from a request for help. Other errors it finds
    // are not reported here.
    std::vector<std::string> flags = {"--help", "-h"}, valued;
    for (const auto& o : CliCommandOptions(command)) (o.value.empty() ? flags : valued).push_back(o.name);
    Args a;
    const auto error = SplitArgs(rest, flags, valued, a, command == "set" ? kSetWordsBeforeValue : kOptionsAnywhere);
    misuse = error && error->option == "--help";
    return a.Has("--help") || a.Has("-h");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string profile;
    size_t i = 0;
    // A lone "-" is too short to be an option and ends the loop as the command word. Only options
    // before the command are read here; those after it go to the command in `rest`.
    while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        // Only options with two dashes are split at "=". "-h=x" stays whole and ends as an unknown
        // option.
        const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        if (name == "--profile") {
            if (equals != std::string::npos) {
                profile = a.substr(equals + 1);
                ++i;
                continue;
            }
            // The next word is taken as the directory whatever it looks like, even with a leading
            // dash.
            if (i + 1 >= args.size()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "--profile");
            profile = args[i + 1];
            i += 2;
            continue;
        }
        const bool flag = name == "--reset-profile" || name == "--help" || name == "-h" || name == "--version";
        // --profile has been dealt with above, so a "=" is an error for whatever is left. The flag
        // test only picks the message: a known flag takes no value, any other name is unknown.
        if (equals != std::string::npos) return UsageError(flag ? IDS_CLI_OPTION_TAKES_NO_VALUE : IDS_CLI_UNKNOWN_OPTION, name);
        if (a == "--reset-profile") {
            AllowProfileReset();
            ++i;
        } else if (a == "-h" || a == "--help") {
            PrintHelp(stdout);
            return kExitOk;
        } else if (a == "--version") {
            std::printf("quillaby-cli %s\n", QUILLABY_VERSION);
            return kExitOk;
        } else {
            return UsageError(IDS_CLI_UNKNOWN_OPTION, a);
        }
    }
    // Also reached with --profile= and nothing after it, which therefore means the default
    // directory.
    if (profile.empty()) profile = DefaultProfileDir();
    // Comes after the global options, so --help, --version and a bad option return without
    // starting the engine's process state.
    engine::StartProcess();
    // Without a command the help goes to stderr with a usage status, unlike the help that was
    // asked for, which goes to stdout with kExitOk.
    if (i >= args.size()) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const std::string command = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    if (command == "help") {
        if (rest.empty()) {
            PrintHelp(stdout);
            return kExitOk;
        }
        if (rest.size() > 1) return UsageError(IDS_CLI_TOO_MANY, rest[1]);
        return PrintCommandHelp(rest[0] == "--help" || rest[0] == "-h" ? command : rest[0]);
    }
    bool helpMisused = false;
    // Checked before the command is looked up, so a handler is not run when its help was asked
    // for.
    if (AsksForHelp(command, rest, helpMisused)) return PrintCommandHelp(command);
    if (helpMisused) return UsageError(IDS_CLI_OPTION_TAKES_NO_VALUE, "--help");
    // commands.def is included with only QB_CLI_COMMAND producing entries; the other macros expand
    // to nothing. A new kind of entry in that file needs a definition and an #undef here too.
    struct { const char* name; int (*fn)(const std::string&, const std::vector<std::string>&); } const kCommands[] = {
#define QB_CLI_COMMAND(name, handler, synopsis, arguments, help) {#name, handler},
#define QB_CLI_OPTION(name, value, arguments, help)
#define QB_CLI_GLOBAL(name, value, arguments, help)
#define QB_CLI_EXIT(status, help)
#include "cli/commands.def"
#undef QB_CLI_EXIT
#undef QB_CLI_GLOBAL
#undef QB_CLI_OPTION
#undef QB_CLI_COMMAND
    };
    // An entry with a null handler is passed over. The handler's result becomes the program's exit
    // status.
    for (const auto& c : kCommands)
        if (c.fn && command == c.name) return c.fn(profile, rest);
    return UsageError(IDS_CLI_UNKNOWN_COMMAND, command);
}
