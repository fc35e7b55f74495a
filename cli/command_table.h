#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// cli/commands.def as data, for the help text and for the generator of the man page, the
// completions and the README's table (cli/docgen/).
namespace qb::cli {

struct CliOption {
    std::string name;       // "--comment", "-o"
    std::string value;      // the value's placeholder, "" for a flag
    std::string arguments;  // what the completions offer for the value
    uint32_t help;          // string-table id
};

struct CliCommandForm {
    std::string name;
    std::string synopsis;   // what follows the name
    std::string arguments;  // what the completions offer for the words
    uint32_t help;
    std::vector<CliOption> options;
};

struct CliExitStatus {
    int status;
    uint32_t help;
};

const std::vector<CliCommandForm>& CliCommandForms();
const std::vector<CliOption>& CliGlobalOptions();
const std::vector<CliExitStatus>& CliExitStatuses();

// The names of the commands, each once, in table order.
std::vector<std::string> CliCommandNames();
// Every option of the forms of `command`, each name once, in table order.
std::vector<CliOption> CliCommandOptions(const std::string& command);

// `text` broken into lines of at most `width` columns, each after `indent` blanks.
std::string WrapText(const std::string& text, size_t indent, size_t width = 79);

// --help: the usage, every command with its help line, the global options and the exit statuses.
std::string CliHelpText();
// help COMMAND: its forms with their options and the exit statuses; nullopt for no such command.
std::optional<std::string> CliCommandHelpText(const std::string& command);
// "exit status: 0 done, 1 ...", wrapped.
std::string CliExitStatusText();

}  // namespace qb::cli
