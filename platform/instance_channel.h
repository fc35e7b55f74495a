#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qb {

// The channel between the desktop program running on one profile and everything that hands it
// work: a second start, the command-line tool and the browser helper. A Unix socket per profile
// in $XDG_RUNTIME_DIR/quillaby (a folder of mode 0700), named after the profile folder, so a URL
// meant for one profile never reaches a program running on another; both ends check that the
// peer runs as the same user. Each connection carries one or more frames:
//   u32 kind, i32 param, u32 string count, then per string u32 length and the bytes
// (integers little-endian). Nothing flows back.
enum ChannelKind : uint32_t {
    kChannelActivate = 1,        // a second instance: bring the running window forward
    // WM_ADDJOB: strings url, comment, then the job's request data as pairs of name and value
    // (cookie, referer, user-agent, header; engine/job_request.h), none from an older sender
    kChannelAddJob = 0x400 + 27,
    kChannelAddJobs = 0x400 + 28,  // WM_ADDJOBS: param 0 with one string, param -1 the end marker
};

struct ChannelMessage {
    uint32_t kind = 0;
    int32_t param = 0;
    std::vector<std::string> strings;
};

// Limits that keep a confused or hostile peer from making the receiver allocate without bound.
inline constexpr uint32_t kChannelMaxString = 64 * 1024;
// URL, comment and the pairs of a job's request data (up to 32 extra header lines and three more).
inline constexpr uint32_t kChannelMaxStrings = 80;
inline constexpr size_t kChannelMaxFrames = 4096;

// The folder of the channels ($XDG_RUNTIME_DIR/quillaby, else /tmp/quillaby-UID) and the socket
// of the profile in `profileDir` (its canonical path decides, so two spellings of one folder
// meet on one socket).
std::string InstanceChannelDir();
std::string InstanceChannelPath(const std::string& profileDir);

// Frame coding, apart from the I/O so that it can be tested alone.
std::string EncodeChannelMessage(const ChannelMessage& m);
// Decodes the frames at the start of `bytes`; returns how many bytes were used (0 when the first
// frame is not complete yet) or -1 when the frame is malformed.
long DecodeChannelMessage(const std::string& bytes, ChannelMessage& out);

// The receiving end, held by the first instance for its whole life.
class InstanceChannel {
public:
    enum Result { Listening = 0, OtherRunning = 1, Failed = -1 };
    // Takes the channel: Listening with the channel, OtherRunning when another instance holds it,
    // Failed when the folder or socket cannot be made (`error` says why).
    static Result Listen(const std::string& profileDir, std::unique_ptr<InstanceChannel>& out,
                         std::string* error = nullptr);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // The listening socket, for the event loop to watch for readability.
    int fd() const { return listenFd_; }
    // Accepts one waiting connection and reads its frames (waiting at most `timeoutMs` for the
    // peer to finish). A peer of another user, or a malformed frame, gives no messages; `problem`
    // then says which, for the program's log.
    std::vector<ChannelMessage> AcceptMessages(int timeoutMs = 1000, std::string* problem = nullptr);

private:
    InstanceChannel(int listenFd, int lockFd, std::string path)
        : listenFd_(listenFd), lockFd_(lockFd), path_(std::move(path)) {}
    int listenFd_;
    int lockFd_;
    std::string path_;
};

// The sending end, no event loop needed. False when no instance listens on the profile's
// channel or the peer is not this user's program.
bool SendToInstance(const std::string& profileDir, const std::vector<ChannelMessage>& messages,
                    std::string* error = nullptr);
// WM_ADDJOB with one URL and its comment; what `quillaby-cli add` calls while quillaby runs.
bool SendAddJobToInstance(const std::string& profileDir, const std::string& url, const std::string& comment,
                          std::string* error = nullptr);
// A page's links: the source page, then URL and comment by turns, then the end marker.
bool SendAddJobsToInstance(const std::string& profileDir, const std::vector<std::string>& strings,
                           std::string* error = nullptr);
// True when a first instance holds the profile's channel.
bool InstanceRunning(const std::string& profileDir);

}  // namespace qb
