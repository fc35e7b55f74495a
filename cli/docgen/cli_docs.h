#pragma once
#include <string>
#include <vector>

// The documents generated from cli/commands.def: the man page's sections, the shell completions
// and the README's command table.
namespace qb::cli::docs {

// The keys of the settings table, for the completions of show and set.
std::vector<std::string> SettingNames();

// `man_template` with @COMMANDS@, @GLOBAL_OPTIONS@ and @EXIT_STATUS@ replaced by the table's
// sections in troff.
std::string ManPage(const std::string& manTemplate);
std::string BashCompletion();
std::string ZshCompletion();

// The README's command table, with the markers that open and close it.
std::string ReadmeTable();
// `readme` with its table between the markers replaced by ReadmeTable(); false when a marker is
// missing.
bool ReplaceReadmeTable(std::string& readme);
// The table as it stands between the markers in `readme` (markers included), "" without them.
std::string ReadmeTableIn(const std::string& readme);

}  // namespace qb::cli::docs
