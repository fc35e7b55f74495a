#pragma once
#include <string>
#include <vector>

namespace qb {

// Splits a command line the way QProcess::splitCommand does: blanks separate arguments, double
// quotes group blanks into one, and three double quotes in a row inside quotes stand for one
// literal quote. No other character is special, so nothing in the text can run a command.
std::vector<std::string> SplitCommand(const std::string& command);

// The full path of `name` as PATH finds it (a name holding '/' is taken as it is); empty when
// there is no such executable file.
std::string FindProgram(const std::string& name);

// Starts argv[0] with the arguments, through no shell, detached: nobody waits for it and it
// leaves no zombie. Returns false when the program could not be started.
bool StartDetached(const std::vector<std::string>& argv);

}  // namespace qb
