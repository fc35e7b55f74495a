/*
 * Keeps the lines in list order and, beside them, a set of their keys that answers IsKnownJob
 * without a scan. Whatever changes the lines must change the set too: Append adds one key, Set and
 * DropLast rebuild it. The store sees changes only through Write.
 */
#include "engine/all_file.h"

#include <algorithm>

#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "engine/settings.h"
#include "engine/url_match.h"

namespace qb {

void AllFileList::Load(ProfileStore& store) { Set(SplitLineList(store.Get(kMainSection, main_key::ALLFILE))); }

void AllFileList::Append(const std::string& name) {
    lines_.push_back(name);
    known_.insert(JobUrlKey(name));
}

void AllFileList::DropLast(size_t count) {
    lines_.resize(lines_.size() - std::min(count, lines_.size()));
    // Rebuilt, not erased key by key: two lines may share a key, which must stay known while one
    // of them remains.
    Reindex();
}

void AllFileList::Set(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    Reindex();
}

void AllFileList::Reindex() {
    known_.clear();
    for (const auto& l : lines_) known_.insert(JobUrlKey(l));
}

void AllFileList::Write(ProfileStore& store) const { store.Put(kMainSection, main_key::ALLFILE, Text()); }

std::string AllFileList::Text() const { return JoinLineList(lines_); }

int AllFileList::Find(const std::string& name) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (SameJobUrl(lines_[i], name)) return static_cast<int>(i);
    return -1;
}

bool AllFileList::IsKnownJob(const std::string& name) const { return known_.count(JobUrlKey(name)) != 0; }

}  // namespace qb
