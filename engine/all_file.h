#pragma once
#include <string>
#include <vector>

namespace qb {

class ProfileStore;

// The in-memory copy of ALLFILE: the URLNAME of every job in list order.
class AllFileList {
public:
    void Load(ProfileStore& store);
    // Writes the whole list back to section MAIN.
    void Write(ProfileStore& store) const;
    // A name is known when it equals a line, letters compared without regard to ASCII case.
    bool IsKnownJob(const std::string& name) const;
    // The index of the line IsKnownJob would find, or -1.
    int Find(const std::string& name) const;
    void Append(const std::string& name) { lines_.push_back(name); }
    void Set(std::vector<std::string> lines) { lines_ = std::move(lines); }
    const std::vector<std::string>& lines() const { return lines_; }
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

}  // namespace qb
