#include "engine/all_file.h"

#include <strings.h>

#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "engine/settings.h"

namespace qb {

void AllFileList::Load(ProfileStore& store) { lines_ = SplitLineList(store.GetProfileString(kMainSection, "ALLFILE", "")); }

void AllFileList::Write(ProfileStore& store) const { store.WriteProfileString(kMainSection, "ALLFILE", Text()); }

std::string AllFileList::Text() const { return JoinLineList(lines_); }

int AllFileList::Find(const std::string& name) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].size() == name.size() && strcasecmp(lines_[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

bool AllFileList::IsKnownJob(const std::string& name) const { return Find(name) >= 0; }

}  // namespace qb
