#pragma once
#include <string>
#include <vector>

#include "engine/hand_over.h"

namespace qb::pelloch {

// What the queue did with each link of a hand-over.
enum class Queued {
    Added,        // a new job, queued
    Listed,       // already a job that is finished or waiting already: nothing changed
    QueuedAgain,  // already a job, not finished: queued again
    NotAdded,     // not a job name, or the existing-file rule refused it
};

// When no desktop program takes a hand-over: adds its jobs to the profile's store as
// `quillaby-cli add` does, queued for the next `quillaby-cli run` (or the desktop program's next
// start), each with its request data. A link that is already a job (case ignored) is queued
// again unless it is finished. Takes the profile's hold for the moment; false, with the reason
// in `error`, when another process holds the profile, the store cannot be opened or written, or
// no link was added or is in the list. `outcome` gets one entry per link, in order.
bool QueueInStore(const std::string& profileDir, const std::vector<HandedOver>& handOvers, std::vector<Queued>& outcome,
                  std::string& error);

}  // namespace qb::pelloch

namespace qb::pelloch {

// What the user is told of a hand-over the queue took: `queued` when a job of it now waits for
// the next run, `known` when the clicked link was a job already ("... is already in Quillaby's
// list").
struct QueueAnswer {
    bool queued = false;
    bool known = false;
    std::string text;
};
QueueAnswer AnswerOfQueue(const HandedOver& handOver, const std::vector<Queued>& outcome);
// The text for a link that is a job already: its name (no password), queued again or not.
std::string AlreadyListedText(const std::string& url, bool queuedAgain);

// Whether the URL is a job of the profile already; read without the profile's hold, as the
// host's settings are, so also while the desktop program runs.
bool IsListedJob(const std::string& profileDir, const std::string& url);

// What `pelloch addjob` and `pelloch addjobs` do: the hand-over to the running program (started
// when needed), else into the profile's queue as the native host does; what became of it on
// stdout (a notification when that is no terminal). False, "NO Quillaby" said, when neither took it.
bool HandOverOrQueue(const std::string& profileDir, bool profileGiven, const HandedOver& handOver);

}  // namespace qb::pelloch
