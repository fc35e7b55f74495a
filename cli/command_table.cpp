/*
 * Loads the rows of cli/commands.def into vectors on first use and renders the help texts from
 * them. In Build each kind of row is mapped by a macro to a lambda that appends to its table, and
 * the accessors return references into that one static copy. Help is kept as string-table ids and
 * looked up only when a text is rendered. One command name may have several forms: the name and
 * option queries merge them, while the help prints each form.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <sstream>

#include "resources/string_table.h"

namespace qb::cli {
namespace {

struct Tables {
    std::vector<CliCommandForm> forms;
    std::vector<CliOption> globals;
    std::vector<CliExitStatus> exits;
};

// The .def is read row by row: an option belongs to the command form above it.
Tables Build() {
    Tables t;
    auto command = [&](const char* name, const char* synopsis, const char* arguments, uint32_t help) {
        t.forms.push_back({name, synopsis, arguments, help, {}});
    };
    auto option = [&](const char* name, const char* value, const char* arguments, uint32_t help) {
        // back() needs a form to exist, so the .def must have a command row before its first
        // option row.
        t.forms.back().options.push_back({name, value, arguments, help});
    };
    auto global = [&](const char* name, const char* value, const char* arguments, uint32_t help) {
        t.globals.push_back({name, value, arguments, help});
    };
    // Hides the C library's exit inside Build, so the macro below reaches this lambda.
    auto exit = [&](int status, uint32_t help) { t.exits.push_back({status, help}); };
// The name is a bare token in the .def and #name makes it a string. The handler is not used in
// this expansion, so no handler has to be declared here.
#define QB_CLI_COMMAND(name, handler, synopsis, arguments, help) command(#name, synopsis, arguments, help);
#define QB_CLI_OPTION(name, value, arguments, help) option(name, value, arguments, help);
#define QB_CLI_GLOBAL(name, value, arguments, help) global(name, value, arguments, help);
#define QB_CLI_EXIT(status, help) exit(status, help);
#include "cli/commands.def"
#undef QB_CLI_EXIT
#undef QB_CLI_GLOBAL
#undef QB_CLI_OPTION
#undef QB_CLI_COMMAND
    return t;
}

const Tables& TheTables() {
    // A local static is built once, even with several threads, and is not changed afterwards, so
    // references to its vectors stay valid while the program runs.
    static const Tables t = Build();
    return t;
}

std::string Spelled(const CliOption& o) { return o.value.empty() ? o.name : o.name + " " + o.value; }

}  // namespace

const std::vector<CliCommandForm>& CliCommandForms() { return TheTables().forms; }
const std::vector<CliOption>& CliGlobalOptions() { return TheTables().globals; }
const std::vector<CliExitStatus>& CliExitStatuses() { return TheTables().exits; }

std::vector<std::string> CliCommandNames() {
    std::vector<std::string> names;
    for (const auto& f : CliCommandForms())
        if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
    return names;
}

// When two forms share an option name, the first form's entry is kept, with its value and help. An
// unknown command gives an empty list.
std::vector<CliOption> CliCommandOptions(const std::string& command) {
    std::vector<CliOption> out;
    for (const auto& f : CliCommandForms()) {
        if (f.name != command) continue;
        for (const auto& o : f.options)
            if (std::none_of(out.begin(), out.end(), [&](const CliOption& k) { return k.name == o.name; })) out.push_back(o);
    }
    return out;
}

// Runs of blanks and line breaks in `text` count as one gap. An empty text gives an empty string,
// and otherwise the result ends with a line break, so callers add none.
std::string WrapText(const std::string& text, size_t indent, size_t width) {
    std::istringstream words(text);
    std::string word, out, line;
    while (words >> word) {
        // The 1 is the blank before the word: with indent 6 and width 79, a line of 70 takes a
        // word of 2 (6+70+1+2 = 79) but not one of 3. A word too long for any line stands alone,
        // unbroken. Sizes are bytes, so non-ASCII text wraps early.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

std::string CliExitStatusText() {
    std::string text = LoadString(IDS_CLI_HELP_HEADING_EXIT);
    bool first = true;
    for (const auto& e : CliExitStatuses()) {
        text += (first ? " " : ", ") + std::to_string(e.status) + " " + LoadString(e.help);
        first = false;
    }
    return WrapText(text, 0);
}

std::string CliHelpText() {
    std::string out = LoadString(IDS_CLI_USAGE) + "\n" + LoadString(IDS_CLI_HELP_HEADING_COMMANDS) + "\n";
    for (const auto& f : CliCommandForms()) {
        out += "  " + f.name + (f.synopsis.empty() ? "" : " " + f.synopsis) + "\n";
        out += WrapText(LoadString(f.help), 6);
    }
    out += LoadString(IDS_CLI_GLOBAL_OPTIONS) + "\n";
    for (const auto& o : CliGlobalOptions()) {
        out += "  " + Spelled(o) + "\n";
        out += WrapText(LoadString(o.help), 6);
    }
    return out + CliExitStatusText();
}

std::optional<std::string> CliCommandHelpText(const std::string& command) {
    std::string out;
    for (const auto& f : CliCommandForms()) {
        if (f.name != command) continue;
        if (!out.empty()) out += "\n";
        out += "quillaby-cli [--profile DIR] " + f.name + (f.synopsis.empty() ? "" : " " + f.synopsis) + "\n";
        out += WrapText(LoadString(f.help), 2);
        for (const auto& o : f.options) {
            out += "  " + Spelled(o) + "\n";
            out += WrapText(LoadString(o.help), 6);
        }
    }
    // Each matching form adds at least its usage line, so an empty text means that no form has
    // this name.
    if (out.empty()) return std::nullopt;
    return out + CliExitStatusText();
}

}  // namespace qb::cli
