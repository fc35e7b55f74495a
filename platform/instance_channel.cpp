/*
 * Lets one process per profile listen on a Unix socket, and lets others hand it messages. Listen
 * secures the folder, takes the profile's lock and only then binds the socket. Senders work out
 * the same path from the profile, connect, write their frames and close. AcceptMessages takes one
 * waiting connection per call and decodes its frames. Both ends check that the peer runs under the
 * same user id.
 */
#include "platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qb {
namespace {

// Lowest byte first, whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller makes sure that four bytes exist at `at`. The cast to unsigned char keeps a byte such
// as 0xFF from being sign-extended over the higher bits.
uint32_t GetU32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)])) << (8 * i);
    return v;
}

// Adds the text of errno when it is not 0, so callers whose failure has no system cause set errno
// to 0 first.
void SetError(std::string* error, const std::string& what) {
    if (error) *error = what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
}

// The folder must be ours and closed to everybody else; a folder that another user made or
// opened up is not used, since its socket could be anybody's.
bool EnsurePrivateDir(const std::string& dir, std::string* error) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        SetError(error, "cannot create " + dir);
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(dir.c_str(), &st) != 0) {
        SetError(error, "cannot read " + dir);
        return false;
    }
    // No group or other bit may be set: 0700 passes, while 0750 leaves 050 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        // mkdir may have left EEXIST behind, which would otherwise end up in the message.
        errno = 0;
        SetError(error, dir + " is not a private folder of this user");
        return false;
    }
    return true;
}

bool FillAddress(sockaddr_un& addr, const std::string& path) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The terminating null must fit too, so a path as long as sun_path is already too long.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel supplies the peer's user id, not the peer itself. A failed query counts as another
// user.
bool PeerIsThisUser(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that could end the process.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The name that stands for a profile in its socket's and lock's names: FNV-1a of the profile
// folder's canonical path, so the name stays short enough for a socket address.
std::string ProfileTag(const std::string& profileDir) {
    std::string path = profileDir;
    // realpath makes different spellings of one folder give one tag. When it fails, as for a
    // folder that does not exist, the path is used as given.
    if (char* real = ::realpath(profileDir.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen digits, padded with zeros, and the terminating null.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Returns a connected descriptor that the caller must close, or -1 with the reason in `error`.
int ConnectToInstance(const std::string& profileDir, std::string* error) {
    sockaddr_un addr;
    if (!FillAddress(addr, InstanceChannelPath(profileDir))) {
        errno = ENAMETOOLONG;
        SetError(error, "socket path too long");
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, "socket");
        return -1;
    }
    // Fails both when there is no socket file and when a leftover file has no listener.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        SetError(error, "no running quillaby");
        ::close(fd);
        return -1;
    }
    if (!PeerIsThisUser(fd)) {
        errno = 0;
        SetError(error, "the instance channel belongs to another user");
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string InstanceChannelDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset. The fallback carries the user id, so user 1000 gets
    // /tmp/quillaby-1000.
    if (runtime && *runtime) return std::string(runtime) + "/quillaby";
    return "/tmp/quillaby-" + std::to_string(::getuid());
}

std::string InstanceChannelPath(const std::string& profileDir) {
    return InstanceChannelDir() + "/instance-" + ProfileTag(profileDir) + ".sock";
}

// A frame is kind, param and string count, four bytes each, then each string as a length and its
// bytes. The strings "ab" and "" make 12 + 4 + 2 + 4 = 22 bytes.
std::string EncodeChannelMessage(const ChannelMessage& m) {
    std::string out;
    PutU32(out, m.kind);
    PutU32(out, static_cast<uint32_t>(m.param));
    PutU32(out, static_cast<uint32_t>(m.strings.size()));
    for (const auto& s : m.strings) {
        PutU32(out, static_cast<uint32_t>(s.size()));
        out += s;
    }
    return out;
}

// Returns the bytes used by the first frame, 0 when more bytes are needed, or -1 when a count or
// length is over its limit. `out` is written only for a whole frame.
long DecodeChannelMessage(const std::string& bytes, ChannelMessage& out) {
    if (bytes.size() < 12) return 0;
    ChannelMessage m;
    m.kind = GetU32(bytes, 0);
    m.param = static_cast<int32_t>(GetU32(bytes, 4));
    uint32_t count = GetU32(bytes, 8);
    if (count > kChannelMaxStrings) return -1;
    size_t at = 12;
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes.size() < at + 4) return 0;
        uint32_t len = GetU32(bytes, at);
        // Tested before waiting for the string's bytes, so an oversized length is refused at once.
        if (len > kChannelMaxString) return -1;
        at += 4;
        if (bytes.size() < at + len) return 0;
        m.strings.push_back(bytes.substr(at, len));
        at += len;
    }
    out = std::move(m);
    return static_cast<long>(at);
}

InstanceChannel::Result InstanceChannel::Listen(const std::string& profileDir, std::unique_ptr<InstanceChannel>& out,
                                                std::string* error) {
    errno = 0;
    const std::string dir = InstanceChannelDir();
    if (!EnsurePrivateDir(dir, error)) return Failed;
    // The lock says who owns the socket, so a socket left by a process that died is replaced
    // and two instances starting at once cannot both listen.
    int lockFd = ::open((dir + "/instance-" + ProfileTag(profileDir) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        SetError(error, "cannot open the instance lock");
        return Failed;
    }
    // Does not wait: a lock held elsewhere means that another instance serves this profile. The
    // kernel drops the lock when its holder ends, even by a crash.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return OtherRunning;
    }
    // With the lock held, a socket file at this path is a leftover. It is removed below because
    // bind fails on an existing name.
    const std::string path = InstanceChannelPath(profileDir);
    sockaddr_un addr;
    if (!FillAddress(addr, path)) {
        errno = ENAMETOOLONG;
        SetError(error, "socket path too long");
        ::close(lockFd);
        return Failed;
    }
    ::unlink(path.c_str());
    // Non-blocking, so that accept4 in AcceptMessages returns at once when nobody is waiting.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        SetError(error, "cannot listen on " + path);
        if (fd >= 0) ::close(fd);
        ::close(lockFd);
        return Failed;
    }
    ::chmod(path.c_str(), 0600);
    // The object now owns both descriptors and the path; its destructor releases them.
    out.reset(new InstanceChannel(fd, lockFd, path));
    return Listening;
}

// The socket file goes while the lock is still held. In the other order a new instance could bind
// in between and lose its socket to this unlink.
InstanceChannel::~InstanceChannel() {
    ::unlink(path_.c_str());
    ::close(listenFd_);
    ::close(lockFd_);  // releases the lock after the socket is gone
}

std::vector<ChannelMessage> InstanceChannel::AcceptMessages(int timeoutMs, std::string* problem) {
    std::vector<ChannelMessage> messages;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return messages;
    if (!PeerIsThisUser(fd)) {
        if (problem) *problem = "a peer of another user";
        ::close(fd);
        return messages;
    }
    std::string buffer;
    // One deadline for the whole connection, so a slow sender cannot stretch it by sending a
    // little at a time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool bad = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        // One read may hold several frames or part of one. Whole frames are taken off the front,
        // and the rest waits for the next read.
        for (;;) {
            ChannelMessage m;
            long used = DecodeChannelMessage(buffer, m);
            if (used < 0) { bad = true; break; }
            if (used == 0) break;
            messages.push_back(std::move(m));
            buffer.erase(0, static_cast<size_t>(used));
        }
        if (bad || messages.size() > kChannelMaxFrames) { bad = true; break; }
        // Bounds what an unfinished frame may pile up in memory.
        if (buffer.size() > 2 * (kChannelMaxString + 16) * kChannelMaxStrings) { bad = true; break; }
    }
    ::close(fd);
    // One bad frame discards the whole connection, including frames already decoded. A timeout or
    // an early close keeps the whole frames and drops the unfinished tail.
    if (bad) {
        if (problem) *problem = "a malformed frame";
        messages.clear();
    }
    return messages;
}

// Sends all messages over one connection, so they arrive together and in order. True means the
// bytes were handed to the socket, not that the other side has acted on them.
bool SendToInstance(const std::string& profileDir, const std::vector<ChannelMessage>& messages, std::string* error) {
    errno = 0;
    int fd = ConnectToInstance(profileDir, error);
    if (fd < 0) return false;
    std::string bytes;
    for (const auto& m : messages) bytes += EncodeChannelMessage(m);
    bool ok = WriteAll(fd, bytes);
    if (!ok) SetError(error, "cannot write to the running quillaby");
    ::close(fd);
    return ok;
}

bool SendAddJobToInstance(const std::string& profileDir, const std::string& url, const std::string& comment,
                          std::string* error) {
    return SendToInstance(profileDir, {ChannelMessage{kChannelAddJob, 0, {url, comment}}}, error);
}

// Sends one message per string, then a closing one with param -1 and no strings: three strings
// make four messages, and an empty list sends the closing one alone.
bool SendAddJobsToInstance(const std::string& profileDir, const std::vector<std::string>& strings,
                           std::string* error) {
    std::vector<ChannelMessage> messages;
    for (const auto& s : strings) messages.push_back(ChannelMessage{kChannelAddJobs, 0, {s}});
    messages.push_back(ChannelMessage{kChannelAddJobs, -1, {}});
    return SendToInstance(profileDir, messages, error);
}

// Tests by connecting. The listener sees a connection that closes without a frame, and
// AcceptMessages returns no messages for it.
bool InstanceRunning(const std::string& profileDir) {
    int fd = ConnectToInstance(profileDir, nullptr);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace qb
