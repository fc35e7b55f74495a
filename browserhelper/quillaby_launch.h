#pragma once
#include <string>
#include <vector>

#include "platform/instance_channel.h"

namespace qb::pelloch {

// What became of a hand-over.
enum class HandOver { Delivered, NoQuillaby };

// The program to start when nothing answers: `quillaby` beside the running program or this
// library (or in ../bin from the library's folder), then the first on PATH. Empty when none.
std::string FindQuillabyProgram();

// Starts `program` detached from this process (its own session, stdin and stdout on /dev/null,
// so a native-messaging pipe is never inherited), with --profile when `profileDir` is given.
// False when it could not be executed.
bool StartQuillaby(const std::string& program, const std::string& profileDir);

// How long a started program has to take a hand-over before the helper gives up on it.
inline constexpr int kStartWaitSeconds = 10;

// Hands the messages to the Quillaby of the profile; starts it when nothing answers and a display
// is there (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), and tries again once a second, up to kStartWaitSeconds
// times. Never longer than that wait.
HandOver DeliverOrStart(const std::string& profileDir, bool profileGiven,
                        const std::vector<ChannelMessage>& messages);

// "NO Quillaby": on stderr, and as a desktop notification when stderr is no terminal.
void TellUser(const std::string& text);
// A banner on stdout, and as a desktop notification when stdout is no terminal.
void ShowBanner(const std::string& text);

}  // namespace qb::pelloch
