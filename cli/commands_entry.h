#pragma once
#include <string>
#include <vector>

namespace qb::cli {

// Many jobs at once and the job commands: batch, import, add -i, modify, bookmark.
int CmdBatch(const std::string& profile, const std::vector<std::string>& argv);
int CmdImport(const std::string& profile, const std::vector<std::string>& argv);
// `add`: with -i the URL list form, otherwise the single add.
int CmdAddEntry(const std::string& profile, const std::vector<std::string>& argv);
int CmdModify(const std::string& profile, const std::vector<std::string>& argv);
int CmdBookmark(const std::string& profile, const std::vector<std::string>& argv);

}  // namespace qb::cli
