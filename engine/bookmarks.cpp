/*
 * Holds the two lists as the raw texts of the store and splits them anew for each question. Edits
 * go through arrays: Entries splits and evens out, SetEntries joins back. They stay in memory
 * until Save writes both texts.
 */
#include "engine/bookmarks.h"

#include <algorithm>

#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "engine/settings.h"

namespace qb {

void Bookmarks::Load(ProfileStore& store) {
    names_ = store.Get(kMainSection, main_key::GOOD);
    urls_ = store.Get(kMainSection, main_key::GOODURL);
}

bool Bookmarks::Save(ProfileStore& store) const {
    return store.WriteTogether([&] {
        // A failed first Put skips the second, and the false result is handed to WriteTogether.
        return store.Put(kMainSection, main_key::GOOD, names_) &&
               store.Put(kMainSection, main_key::GOODURL, urls_);
    });
}

std::vector<std::string> Bookmarks::MenuNames() const {
    std::vector<std::string> names = SplitLineList(names_);
    if (names.size() > kMenuItems) names.resize(kMenuItems);
    return names;
}

bool Bookmarks::UrlAt(size_t index, std::string& url) const {
    // Split without evening out, so a menu name past the last URL gets false and leaves `url`
    // untouched.
    std::vector<std::string> urls = SplitLineList(urls_);
    if (index >= urls.size()) return false;
    url = urls[index];
    return true;
}

bool Bookmarks::Append(const std::string& name, const std::string& url) {
    if (name.find('\n') != std::string::npos || url.find('\n') != std::string::npos) return false;
    // Through the editor's arrays: lists of different lengths are evened out first, so the new
    // name and URL share one position.
    std::vector<std::string> names, urls;
    // With three names and one URL, both arrays come back with three entries and the new pair
    // lands at index 3.
    Entries(names, urls);
    names.push_back(name);
    urls.push_back(url);
    SetEntries(names, urls);
    return true;
}

void Bookmarks::Entries(std::vector<std::string>& names, std::vector<std::string>& urls) const {
    names = SplitLineList(names_);
    urls = SplitLineList(urls_);
    size_t n = std::max(names.size(), urls.size());
    names.resize(n);
    urls.resize(n);
}

void Bookmarks::SetEntries(const std::vector<std::string>& names, const std::vector<std::string>& urls) {
    names_ = JoinLineList(names);
    urls_ = JoinLineList(urls);
}

}  // namespace qb
