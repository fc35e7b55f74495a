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

int PrintCommandHelp(const std::string& command) {
    const auto text = CliCommandHelpText(command);
    if (!text) return UsageError(IDS_CLI_UNKNOWN_COMMAND, command);
    std::fputs(text->c_str(), stdout);
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string profile;
    size_t i = 0;
    while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
        if (args[i] == "--profile") {
            if (i + 1 >= args.size()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "--profile");
            profile = args[i + 1];
            i += 2;
        } else if (args[i] == "--reset-profile") {
            AllowProfileReset();
            ++i;
        } else if (args[i] == "-h" || args[i] == "--help") {
            PrintHelp(stdout);
            return kExitOk;
        } else if (args[i] == "--version") {
            std::printf("quillaby-cli %s\n", QUILLABY_VERSION);
            return kExitOk;
        } else {
            return UsageError(IDS_CLI_UNKNOWN_OPTION, args[i]);
        }
    }
    if (profile.empty()) profile = DefaultProfileDir();
    engine::StartProcess();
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
    for (const auto& r : rest)
        if (r == "--help" || r == "-h") return PrintCommandHelp(command);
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
    for (const auto& c : kCommands)
        if (c.fn && command == c.name) return c.fn(profile, rest);
    return UsageError(IDS_CLI_UNKNOWN_COMMAND, command);
}
