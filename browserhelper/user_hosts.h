#pragma once
#include <string>
#include <vector>

namespace qb::pelloch {

// The folders in a home where Chromium and Firefox look for a user's own native-messaging hosts:
// $XDG_CONFIG_HOME/chromium/NativeMessagingHosts (~/.config/...), the same for google-chrome
// when that browser has a folder there, and ~/.mozilla/native-messaging-hosts.
struct UserHostFolder {
    std::string folder;
    bool firefox;
};
std::vector<UserHostFolder> UserHostFolders();

// The manifest of `firefox`'s or Chromium's kind naming `program`.
std::string HostManifest(bool firefox, const std::string& program);

// Writes a manifest naming `program` into every user host folder (made when missing). Each file
// is written beside and renamed into place, never through a link. `report` gets a line per file
// written or failed; false when one failed.
bool InstallUserHosts(const std::string& program, std::vector<std::string>& report);
// Removes the manifests that InstallUserHosts writes; false when one could not be removed.
bool RemoveUserHosts(std::vector<std::string>& report);

}  // namespace qb::pelloch
