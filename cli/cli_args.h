#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The words and options of a command's arguments, read in the GNU forms: `--name value` and
// `--name=value` for an option that takes a value, `--` before arguments that start with '-'.
namespace qb::cli {

struct Args {
    std::vector<std::string> words;  // positional arguments after the command
    std::vector<std::pair<std::string, std::string>> options;  // --name value, or --flag ""
    bool Has(const std::string& name) const;
    std::optional<std::string> Value(const std::string& name) const;
};

// What made an argument vector unusable: a string-table id and the option it names.
struct ArgsError {
    uint32_t id;
    std::string option;
};

// No count of words after which every argument is a word.
inline constexpr size_t kOptionsAnywhere = static_cast<size_t>(-1);

// Splits `argv` into words and options; `flags` and `valued` name the options without and with a
// value. After `wordsBeforeValues` words every argument is a word, so that a value may start with
// '-' (set KEY -1). Stops at the first error, with what was read before it in `out`. A word that
// starts with '-' and a digit is a word (a negative number).
std::optional<ArgsError> SplitArgs(const std::vector<std::string>& argv, const std::vector<std::string>& flags,
                                   const std::vector<std::string>& valued, Args& out,
                                   size_t wordsBeforeValues = kOptionsAnywhere);

}  // namespace qb::cli
