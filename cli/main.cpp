// quillaby-cli: the download engine without a window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/commands_entry.h"
#include "engine/tls_stream.h"
#include "platform/user_dirs.h"
#include "resources/string_table.h"

using namespace qb;
using namespace qb::cli;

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
            std::printf("%s\n%s\n%s\n", LoadString(IDS_CLI_USAGE).c_str(), LoadString(IDS_CLI_USAGE_JOBS).c_str(),
                        LoadString(IDS_CLI_GLOBAL_OPTIONS).c_str());
            return kExitOk;
        } else {
            return UsageError(IDS_CLI_UNKNOWN_OPTION, args[i]);
        }
    }
    if (profile.empty()) profile = DefaultProfileDir();
    // Certificates of a private authority (a local server's) are trusted besides the system's.
    if (const char* ca = std::getenv("QUILLABY_CA_FILE"); ca && *ca) SetExtraCaFile(ca);
    if (i >= args.size()) {
        std::fprintf(stderr, "%s\n%s\n", LoadString(IDS_CLI_USAGE).c_str(), LoadString(IDS_CLI_GLOBAL_OPTIONS).c_str());
        return kExitUsage;
    }
    const std::string command = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    struct { const char* name; int (*fn)(const std::string&, const std::vector<std::string>&); } const kCommands[] = {
        {"add", CmdAddEntry},   {"list", CmdList}, {"delete", CmdDelete}, {"start", CmdStart}, {"stop", CmdStop},
        {"show", CmdShow}, {"set", CmdSet},   {"run", CmdRun},       {"get", CmdGet},
        {"batch", CmdBatch}, {"import", CmdImport}, {"modify", CmdModify}, {"bookmark", CmdBookmark},
    };
    for (const auto& c : kCommands)
        if (command == c.name) return c.fn(profile, rest);
    return UsageError(IDS_CLI_UNKNOWN_COMMAND, command);
}
