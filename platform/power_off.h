#pragma once
#include <string>

namespace qb {

// Asks logind to power the computer off, not interactively: logind applies its inhibitor locks
// and its policy, and never forces other users' sessions closed. False (with logind's reason)
// when it refuses or cannot be reached.
bool RequestPowerOff(std::string& error);

}  // namespace qb
