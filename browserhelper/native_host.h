#pragma once
#include <string>
#include <vector>

#include "browserhelper/native_message.h"
#include "engine/hand_over.h"
#include "engine/settings.h"
#include "platform/instance_channel.h"

namespace qb::pelloch {

// Whether the arguments a browser starts the host with name one of our extensions: Chromium
// passes the origin "chrome-extension://ID/", Firefox the manifest's path and the extension id.
bool OriginAllowed(const std::vector<std::string>& args);

// What the extension is told when it connects: the MYIE and MYIEFILE settings (the clicked
// links it is to catch) and the titles of its menu items from the string table.
struct HostSettings {
    bool catchClicks = qb::main_key::MYIE.absent != 0;
    std::string types = qb::main_key::MYIEFILE.absent;
};
HostSettings ReadHostSettings(const std::string& profileDir);
std::string SettingsMessage(const HostSettings& s);

// Turns one message of the extension into a hand-over. False, with the reason in
// `error`, when it is none of ours or a URL in it fails the check of a typed URL.
//   {"cmd":"addjob","url":U,"comment":C,"cookie":K,"referer":R,"userAgent":A,"id":N}
//   {"cmd":"addjobs","page":P,"referer":R,"userAgent":A,"links":[{"url":U,"comment":C,"cookie":K,"referer":R},...],"id":N}
// The session members may be missing (an older extension); "id" comes back with the result.
// A comment's line breaks and other control characters become blanks (link texts hold them).
bool TranslateMessage(const JsonValue& message, HandedOver& out, std::string& error);

// The host's loop on stdin and stdout until the browser closes the pipe. Every malformed
// frame or message is dropped with one line on stderr (the browser's log) and answered with
// {"type":"result","ok":false}. A hand-over taken is answered {"type":"result","ok":true}, with
// "queued":true and a "text" to show when it went to the profile's queue, and with "known":true
// and the text saying so when the clicked link is already a job.
int RunNativeHost(int inFd, int outFd, const std::string& profileDir, bool profileGiven);

}  // namespace qb::pelloch
