#pragma once
#include <string>
#include <vector>

#include "platform/instance_channel.h"

namespace qb::pelloch {

// When no desktop program takes a hand-over: adds its jobs to the profile's store as
// `quillaby-cli add` does, queued for the next `quillaby-cli run` (or the desktop program's next
// start), each with the request data its WM_ADDJOB frame carries. Takes the profile's hold for
// the moment; false, with the reason in `error`, when another process holds the profile, the
// store cannot be opened or written, or no job could be added (a known URL counts as added: the
// user's click is in the list already).
bool QueueInStore(const std::string& profileDir, const std::vector<ChannelMessage>& messages, std::string& error);

}  // namespace qb::pelloch
