/*
 * Splits a command's arguments into positional words and named options, which the caller then
 * looks up by name. Names are checked against the caller's two lists, and an unlisted one ends the
 * split with an error. Results are appended to the output without clearing it, so words already
 * there count towards the word limit.
 */
#include "cli/cli_args.h"

#include <algorithm>

#include "resources/string_table.h"

namespace qb::cli {
namespace {

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool Args::Has(const std::string& name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

std::optional<std::string> Args::Value(const std::string& name) const {
    // Searched from the back, so the last of a repeated option wins: --n 1 --n 2 gives 2. A flag
    // yields an empty string, an absent option nullopt.
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return it->second;
    return std::nullopt;
}

std::optional<ArgsError> SplitArgs(const std::vector<std::string>& argv, const std::vector<std::string>& flags,
                                   const std::vector<std::string>& valued, Args& out, size_t wordsBeforeValues) {
    bool onlyWords = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (!onlyWords && a == "--") {
            onlyWords = true;
            continue;
        }
        if (onlyWords || out.words.size() >= wordsBeforeValues || a.size() < 2 || a[0] != '-' ||
            (a[1] >= '0' && a[1] <= '9')) {
            out.words.push_back(a);
            continue;
        }
        // --name=value is a long option's value in the same word; short options take theirs apart.
        const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        // Without '=' the length is npos and the name is the whole argument. The first '='
        // divides, so --x=a=b has the value a=b.
        const std::string name = a.substr(0, equals);
        if (equals != std::string::npos) {
            if (Listed(valued, name)) {
                out.options.emplace_back(name, a.substr(equals + 1));
                continue;
            }
            // The value is not repeated: it may be a secret given to the wrong option.
            return ArgsError{Listed(flags, name) ? IDS_CLI_OPTION_TAKES_NO_VALUE : IDS_CLI_UNKNOWN_OPTION, name};
        }
        if (Listed(flags, a)) {
            out.options.emplace_back(a, "");
            continue;
        }
        if (Listed(valued, a)) {
            if (i + 1 >= argv.size()) return ArgsError{IDS_CLI_MISSING_ARGUMENT, a};
            // The next argument is taken whatever it looks like, even when it starts with '-', and
            // the increment keeps the loop from reading it again.
            out.options.emplace_back(a, argv[++i]);
            continue;
        }
        return ArgsError{IDS_CLI_UNKNOWN_OPTION, a};
    }
    return std::nullopt;
}

}  // namespace qb::cli
