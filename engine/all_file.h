#pragma once
#include <string>
#include <unordered_set>
#include <vector>

namespace qb {

class ProfileStore;

// The in-memory copy of ALLFILE: the URLNAME of every job in list order.
class AllFileList {
public:
    void Load(ProfileStore& store);
    // Writes the whole list back to section MAIN.
    void Write(ProfileStore& store) const;
    // A name is known when it names a line's job (SameJobUrl: scheme and host without regard to
    // case, the rest exactly).
    bool IsKnownJob(const std::string& name) const;
    // The index of the line IsKnownJob would find, or -1.
    int Find(const std::string& name) const;
    void Append(const std::string& name);
    // Takes back the last `count` names appended.
    void DropLast(size_t count);
    void Set(std::vector<std::string> lines);
    const std::vector<std::string>& lines() const { return lines_; }
    std::string Text() const;

private:
    void Reindex();
    std::vector<std::string> lines_;
    // Every line as JobUrlKey gives it, so that a name is known in one lookup
    // however long the list grows.
    std::unordered_set<std::string> known_;
};

}  // namespace qb
