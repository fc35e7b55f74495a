/*
 * Keeps the list of URLs a job can fetch from and spreads its connections over them. Reset builds
 * the list with the job's own URL at index 0; callers then name a source by its index, which holds
 * until the next Reset because entries are only appended or flagged as dropped. Choose or Take
 * counts a connection in, Release counts it out. Each method touches the list under lock_ and
 * returns values or copies, never a reference into it.
 */
#include "engine/internal/job_sources.h"

#include <algorithm>
#include <sstream>

namespace qb {

// Reset runs both the mirrors and the dropped list through here, so their lines are trimmed alike
// and can be compared as plain text. Repeats are found by exact text: two spellings of one address
// both stay.
std::vector<std::string> MirrorLines(const std::string& mirrors) {
    std::vector<std::string> out;
    std::istringstream in(mirrors);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos) continue;
        line.erase(0, a);
        JobUrl u;
        if (!ParseJobUrl(line, u) || (u.protocol != ProtocolHttp && u.protocol != ProtocolHttps)) continue;
        if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
    }
    return out;
}

void JobSources::Reset(const JobUrl& own, const std::string& ownText, const std::string& mirrors, const std::string& dropped) {
    const std::vector<std::string> gone = MirrorLines(dropped);
    std::lock_guard<std::mutex> hold(lock_);
    sources_.clear();
    Source first;
    first.text = ownText;
    first.url = own;
    sources_.push_back(first);
    for (const std::string& line : MirrorLines(mirrors)) {
        // The job's own URL is already source 0; listed twice, it would get up to twice the
        // connections perSource allows.
        if (line == ownText) continue;
        Source s;
        s.text = line;
        // The result needs no check: MirrorLines kept only lines that this same call accepted.
        ParseJobUrl(line, s.url);
        // A dropped mirror stays in the list with its flag, so DroppedText writes it out again and
        // Add refuses it as already there.
        s.dropped = std::find(gone.begin(), gone.end(), line) != gone.end();
        sources_.push_back(std::move(s));
    }
}

bool JobSources::Add(const std::string& url) {
    if (MirrorLines(url).empty()) return false;
    JobUrl parsed;
    ParseJobUrl(url, parsed);
    std::lock_guard<std::mutex> hold(lock_);
    for (const Source& s : sources_)
        if (s.text == url) return false;
    Source s;
    s.text = url;
    s.url = parsed;
    sources_.push_back(std::move(s));
    return true;
}

size_t JobSources::Count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return sources_.size();
}

// Picks and counts in one hold of the lock, so two threads cannot both take a source's last place.
// With perSource 2 and connections 2, 1, 1, source 0 is full, source 1 becomes best, source 2 is
// not strictly lower, and 1 is returned with its count now 2.
int JobSources::Choose(int perSource) {
    std::lock_guard<std::mutex> hold(lock_);
    int best = -1;
    for (size_t i = 0; i < sources_.size(); ++i) {
        const Source& s = sources_[i];
        if (s.dropped || s.connections >= perSource) continue;
        if (best < 0 || s.connections < sources_[static_cast<size_t>(best)].connections) best = static_cast<int>(i);
    }
    if (best >= 0) ++sources_[static_cast<size_t>(best)].connections;
    return best;
}

void JobSources::Take(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    if (index >= 0 && static_cast<size_t>(index) < sources_.size()) ++sources_[static_cast<size_t>(index)].connections;
}

void JobSources::Release(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    // The count stops at zero: a negative one would make Choose favour this source and exceed
    // perSource.
    if (index >= 0 && static_cast<size_t>(index) < sources_.size() && sources_[static_cast<size_t>(index)].connections > 0)
        --sources_[static_cast<size_t>(index)].connections;
}

JobUrl JobSources::UrlOf(int index) const {
    std::lock_guard<std::mutex> hold(lock_);
    // An index outside the list, such as the -1 of Choose, falls back to the job's own URL.
    if (index < 0 || static_cast<size_t>(index) >= sources_.size()) return sources_.empty() ? JobUrl{} : sources_[0].url;
    return sources_[static_cast<size_t>(index)].url;
}

bool JobSources::Usable(int index) const {
    std::lock_guard<std::mutex> hold(lock_);
    return index >= 0 && static_cast<size_t>(index) < sources_.size() && !sources_[static_cast<size_t>(index)].dropped;
}

int JobSources::UsableCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count_if(sources_.begin(), sources_.end(), [](const Source& s) { return !s.dropped; }));
}

bool JobSources::Drop(int index, const std::string& why) {
    std::lock_guard<std::mutex> hold(lock_);
    if (index < 0 || static_cast<size_t>(index) >= sources_.size()) return false;
    Source& s = sources_[static_cast<size_t>(index)];
    // The last source left is never dropped: its failures are the job's, as with one URL.
    const auto usable = std::count_if(sources_.begin(), sources_.end(), [](const Source& x) { return !x.dropped; });
    // When several workers report the same source, only the first gets true. Connections are left
    // as they are, so those still open must be released as usual.
    if (s.dropped || usable <= 1) return false;
    s.dropped = true;
    s.why = why;
    return true;
}

void JobSources::AddBytes(int index, uint64_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (index >= 0 && static_cast<size_t>(index) < sources_.size()) sources_[static_cast<size_t>(index)].bytes += n;
}

std::string JobSources::DroppedText() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::string out;
    // The job's own URL is asked again by every run's probe: only mirrors stay dropped.
    for (size_t i = 1; i < sources_.size(); ++i)
        if (sources_[i].dropped) out += sources_[i].text + "\n";
    return out;
}

std::vector<JobSources::Source> JobSources::Snapshot() const {
    std::lock_guard<std::mutex> hold(lock_);
    return sources_;
}

}  // namespace qb
