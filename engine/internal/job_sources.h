#pragma once
#include "engine/internal/engine_only.h"
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/job_url.h"

namespace qb {

// The places a job fetches its file from: its own URL (source 0, which the probe asks) and the
// mirrors of its MIRRORS key. Each connection is given to one source; a source that refuses,
// serves another file or gives a piece that fails its hash is dropped for the job, and its
// pieces go to the others. Thread-safe.
class JobSources {
public:
    struct Source {
        std::string text;  // the URL as the job holds it
        JobUrl url;
        int connections = 0;  // workers on it now
        bool dropped = false;
        std::string why;      // when dropped, in this run
        uint64_t bytes = 0;   // body bytes it gave in this run
    };

    // Source 0 from the job's URL, the others from MIRRORS (one URL a line; lines that are not an
    // http or https URL, or repeat one, are passed over), minus those listed in DROPPED.
    void Reset(const JobUrl& own, const std::string& ownText, const std::string& mirrors, const std::string& dropped);

    // A mirror learnt during the run (an answer's Link field); false when it is there already or
    // is no http or https URL.
    bool Add(const std::string& url);
    size_t Count() const;
    // The source a new connection goes to: the usable one with the fewest connections (the
    // job's own first among equals) that has fewer than `perSource`; -1 when there is none.
    int Choose(int perSource);
    // A connection given to `index` whatever its count (the piece that takes the probe's answer).
    void Take(int index);
    void Release(int index);
    // Copies, for the worker that asks.
    JobUrl UrlOf(int index) const;
    bool Usable(int index) const;
    int UsableCount() const;
    // Drops a source for this run (a mirror for the job's life, through DROPPED), unless it is
    // the last one usable. True when it was dropped now.
    bool Drop(int index, const std::string& why);
    void AddBytes(int index, uint64_t n);
    // The DROPPED key's value: the mirrors dropped so far, one a line.
    std::string DroppedText() const;
    std::vector<Source> Snapshot() const;

private:
    mutable std::mutex lock_;
    std::vector<Source> sources_;
};

// The mirror lines of a MIRRORS value that are http or https URLs, in order, without repeats.
std::vector<std::string> MirrorLines(const std::string& mirrors);

}  // namespace qb
