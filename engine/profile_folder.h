#pragma once
#include <sys/types.h>

#include <string>

namespace qb {

// What becomes of the folder a profile's store and key live in, judged by its mode and owner.
enum class ProfileFolderRule {
    Keep,     // only its owner can get in, or it is not ours and nobody else can write it
    Tighten,  // ours, but group or others can get in: it becomes 0700
    Refuse,   // someone else's, and group or others can write it: the store or its key could be
              // swapped under us
};

ProfileFolderRule JudgeProfileFolder(mode_t mode, uid_t owner, uid_t user);

// Applies the rule to an existing folder `dir`. True when the store may live there; `notice` gets
// the one line to tell the user when the folder was tightened, `error` the reason of a refusal.
bool SecureProfileFolder(const std::string& dir, std::string& notice, std::string& error);

}  // namespace qb
