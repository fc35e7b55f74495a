// quillaby-cli: the download engine without a window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/commands_entry.h"
#include "engine/engine.h"
#include "quillaby_version.h"
#include "platform/user_dirs.h"
#include "resources/string_table.h"

using namespace qb;
using namespace qb::cli;

namespace {

void PrintHelp(std::FILE* to) {
    std::fprintf(to, "%s\n%s\n%s\n%s\n", LoadString(IDS_CLI_USAGE).c_str(), LoadString(IDS_CLI_USAGE_JOBS).c_str(),
                 LoadString(IDS_CLI_GLOBAL_OPTIONS).c_str(), LoadString(IDS_CLI_EXIT_STATUSES).c_str());
}

// One command's line of the usage text: the command names are not translated, so the line that
// begins with the name is found in any language.
int PrintCommandHelp(const std::string& command) {
    const std::string usage = LoadString(IDS_CLI_USAGE) + "\n" + LoadString(IDS_CLI_USAGE_JOBS);
    size_t at = 0;
    while (at < usage.size()) {
        size_t end = usage.find('\n', at);
        if (end == std::string::npos) end = usage.size();
        const std::string line = usage.substr(at, end - at);
        const size_t start = line.find_first_not_of(' ');
        if ((start == 2 && line.compare(2, command.size() + 1, command + " ") == 0) || line == "  " + command) {
            std::printf("quillaby-cli [--profile DIR] %s\n%s\n", line.substr(2).c_str(), LoadString(IDS_CLI_EXIT_STATUSES).c_str());
            return kExitOk;
        }
        at = end + 1;
    }
    return UsageError(IDS_CLI_UNKNOWN_COMMAND, command);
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
        return PrintCommandHelp(rest[0]);
    }
    for (const auto& r : rest)
        if (r == "--help" || r == "-h") return PrintCommandHelp(command);
    struct { const char* name; int (*fn)(const std::string&, const std::vector<std::string>&); } const kCommands[] = {
        {"add", CmdAddEntry},   {"list", CmdList}, {"delete", CmdDelete}, {"start", CmdStart}, {"stop", CmdStop},
        {"show", CmdShow}, {"set", CmdSet},   {"run", CmdRun},       {"get", CmdGet},
        {"batch", CmdBatch}, {"import", CmdImport}, {"modify", CmdModify}, {"bookmark", CmdBookmark},
    };
    for (const auto& c : kCommands)
        if (command == c.name) return c.fn(profile, rest);
    return UsageError(IDS_CLI_UNKNOWN_COMMAND, command);
}
