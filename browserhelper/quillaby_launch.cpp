#include "browserhelper/quillaby_launch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "resources/string_table.h"

namespace qb::pelloch {
namespace {

bool IsExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string SelfExecutable() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string ThisLibrary() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&FindQuillabyProgram), &info) == 0 || !info.dli_fname) return {};
    char buf[PATH_MAX];
    if (!::realpath(info.dli_fname, buf)) return {};
    return buf;
}

// Runs a program with an argument list (never a shell), detached, all output thrown away; the
// intermediate child is reaped at once, so no zombie is left in a long-lived browser process.
// Returns the errno of a failed exec, 0 when it ran.
int SpawnDetached(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t child = ::fork();
    if (child < 0) {
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (devnull >= 0) ::close(devnull);
        return e;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execv(argv[0], argv.data());
        int e = errno;
        ssize_t ignored = ::write(report[1], &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    if (devnull >= 0) ::close(devnull);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int e = 0;
    ssize_t n;
    do n = ::read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return n == static_cast<ssize_t>(sizeof e) ? e : 0;
}

}  // namespace

std::string FindQuillabyProgram() {
    std::vector<std::string> folders;
    if (std::string self = SelfExecutable(); !self.empty()) folders.push_back(FolderOf(self));
    if (std::string lib = ThisLibrary(); !lib.empty()) {
        folders.push_back(FolderOf(lib));
        folders.push_back(FolderOf(lib) + "/../bin");
        // Installed privately in lib/quillaby/ or lib/<multiarch>/quillaby/.
        folders.push_back(FolderOf(lib) + "/../../bin");
        folders.push_back(FolderOf(lib) + "/../../../bin");
    }
    for (const auto& f : folders)
        if (IsExecutable(f + "/quillaby")) return f + "/quillaby";
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t at = 0;
    while (at <= rest.size()) {
        size_t colon = rest.find(':', at);
        std::string dir = rest.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        // An empty entry or a relative one would make the current folder decide what runs.
        if (!dir.empty() && dir[0] == '/' && IsExecutable(dir + "/quillaby")) return dir + "/quillaby";
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    return {};
}

bool StartQuillaby(const std::string& program, const std::string& profileDir) {
    std::vector<std::string> args{program};
    if (!profileDir.empty()) {
        args.push_back("--profile");
        args.push_back(profileDir);
    }
    return SpawnDetached(args) == 0;
}

void Notify(const std::string& text);

HandOver DeliverOrStart(const std::string& profileDir, bool profileGiven, const std::vector<ChannelMessage>& messages) {
    if (SendToInstance(profileDir, messages)) return HandOver::Delivered;
    // Without a display (nor a platform of Qt's own chosen, such as offscreen) the desktop
    // program cannot come up: nothing to wait for.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) return HandOver::NoQuillaby;
    const std::string program = FindQuillabyProgram();
    if (program.empty() || !StartQuillaby(program, profileGiven ? profileDir : std::string())) return HandOver::NoQuillaby;
    for (int attempt = 0; attempt < kStartWaitSeconds; ++attempt) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (SendToInstance(profileDir, messages)) return HandOver::Delivered;
    }
    return HandOver::NoQuillaby;
}

void Notify(const std::string& text) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string notify = std::string(dir) + "/notify-send";
        if (IsExecutable(notify)) {
            SpawnDetached({notify, "--app-name=" + LoadString(100), LoadString(IDS_APP_NAME), text});
            return;
        }
    }
}

void TellUser(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // A browser's helper has no terminal: the desktop's notification is what the user sees.
    if (!::isatty(2)) Notify(text);
}

void ShowBanner(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (!::isatty(1)) Notify(text);
}

}  // namespace qb::pelloch
