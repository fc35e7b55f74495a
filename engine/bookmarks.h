#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qb {

class ProfileStore;

// The bookmarks: names and URLs kept as two parallel line lists, GOOD and GOODURL of section MAIN.
// The menu follows the names and choosing an item follows the URLs, each by position, so a pair
// of lists of different lengths written by something else still works as far as both reach.
class Bookmarks {
public:
    // The menu shows this many; the rest stay stored and editable.
    static constexpr size_t kMenuItems = 16;

    void Load(ProfileStore& store);
    // Writes GOOD, then GOODURL, in one step so the two never disagree in the store.
    bool Save(ProfileStore& store) const;

    // The raw texts, as stored.
    const std::string& namesText() const { return names_; }
    const std::string& urlsText() const { return urls_; }
    void SetTexts(std::string names, std::string urls) { names_ = std::move(names); urls_ = std::move(urls); }

    // The menu items' texts: the first kMenuItems lines of GOOD.
    std::vector<std::string> MenuNames() const;
    // Line `index` of GOODURL; false when there is none.
    bool UrlAt(size_t index, std::string& url) const;
    // Appends one bookmark; a line feed in either text is refused (it would split the entry).
    bool Append(const std::string& name, const std::string& url);

    // The editor's arrays: one entry per bookmark, a side that is shorter filled with "".
    void Entries(std::vector<std::string>& names, std::vector<std::string>& urls) const;
    void SetEntries(const std::vector<std::string>& names, const std::vector<std::string>& urls);

private:
    std::string names_, urls_;
};

}  // namespace qb
