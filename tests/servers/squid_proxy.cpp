#include "servers/squid_proxy.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>

#include "servers/loopback.h"
#include "servers/server_start.h"

namespace qb::test {
namespace {

// Run as root, squid gives up root for this user, who must reach its files in the sandbox.
constexpr const char* kEffectiveUser = "proxy";

std::string Config(const std::string& dir, const SquidOptions& o, int port) {
    std::ostringstream c;
    c << "http_port 127.0.0.1:" << port << "\n"
      << "pid_filename " << dir << "/squid.pid\n"
      << "cache_log " << dir << "/cache.log\n"
      << "access_log stdio:" << dir << "/access.log\n"
      << "cache_store_log none\n"
      << "coredump_dir " << dir << "\n"
      << "netdb_filename none\n"
      << "cache deny all\n"
      << "cache_mem 8 MB\n"
      << "memory_pools off\n"
      << "icp_port 0\n"
      << "htcp_port 0\n"
      << "visible_hostname quillaby-test\n"
      << "shutdown_lifetime 0 seconds\n"
      << "dns_nameservers 127.0.0.1\n";
    if (::geteuid() == 0) c << "cache_effective_user " << kEffectiveUser << "\n";
    c << "acl from_loopback src 127.0.0.1/32\n"
      << "acl to_loopback dst 127.0.0.1/32\n"
      // Tests talk to loopback only; CONNECT may reach any port there (HTTP and FTP servers).
      << "http_access deny !to_loopback\n";
    if (!o.user.empty()) {
        c << "auth_param basic program " << SquidProxy::kAuthHelper << " " << dir << "/passwd\n"
          << "auth_param basic children 2 startup=1\n"
          << "auth_param basic realm quillaby-test\n"
          << "acl authed proxy_auth REQUIRED\n"
          << "http_access allow from_loopback authed\n";
    } else {
        c << "http_access allow from_loopback\n";
    }
    c << "http_access deny all\n";
    return c.str();
}

// Lets the effective user into the sandbox (traverse only) and hands it squid's folder.
bool GiveToEffectiveUser(const std::string& sandbox, const std::string& dir, std::string* error) {
    if (::geteuid() != 0) return true;
    passwd* pw = ::getpwnam(kEffectiveUser);
    if (!pw) {
        *error = std::string("squid: no user ") + kEffectiveUser;
        return false;
    }
    struct stat st{};
    if (::stat(sandbox.c_str(), &st) == 0) ::chmod(sandbox.c_str(), (st.st_mode & 07777) | 0111);
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
        (void)::chown(entry.path().c_str(), pw->pw_uid, pw->pw_gid);
    if (::chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        *error = "squid: cannot hand its folder to " + std::string(kEffectiveUser);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<SquidProxy> SquidProxy::Start(const Sandbox& sandbox, SquidOptions options) {
    if (!ProgramExists(kProgram) || (!options.user.empty() && !ProgramExists(kAuthHelper))) {
        RecordServerStartFailure(true, std::string(kProgram) + " is not installed");
        return nullptr;
    }
    std::unique_ptr<SquidProxy> proxy(new SquidProxy);
    proxy->options_ = options;
    proxy->dir_ = sandbox.file("squid");
    std::error_code ec;
    std::filesystem::create_directories(proxy->dir_, ec);
    // Shared memory segments are named after the service, so two proxies running at once
    // (parallel tests) need different names.
    static std::atomic<int> serial{0};
    proxy->serviceName_ = "qbtest" + std::to_string(::getpid()) + "x" + std::to_string(++serial);
    std::string error;
    if (!options.user.empty() &&
        !WriteHtpasswd(proxy->dir_ + "/passwd", options.user, options.pass)) {
        RecordServerStartFailure(false, "squid: cannot write the password file with openssl");
        return nullptr;
    }
    if (!GiveToEffectiveUser(sandbox.path(), proxy->dir_, &error)) {
        RecordServerStartFailure(false, error);
        return nullptr;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (proxy->Launch(&error)) return proxy;
    }
    RecordServerStartFailure(false, "squid did not start: " + error);
    return nullptr;
}

bool SquidProxy::Launch(std::string* error) {
    process_.reset();
    RemoveSharedMemory();
    port_ = FreeLoopbackPort();
    const std::string conf = dir_ + "/squid.conf";
    WriteFile(conf, Config(dir_, options_, port_));
    SpawnOptions spawn;
    spawn.stderrPath = dir_ + "/stderr.log";
    process_ = ChildProcess::Spawn({kProgram, "-N", "-n", serviceName_, "-f", conf}, spawn, error);
    if (!process_) return false;
    const std::string listening = "local=127.0.0.1:" + std::to_string(port_) + " ";
    bool exited = false;
    bool up = waitFor(
        [&] {
            if (!process_->running()) return exited = true;
            // squid goes on without a port it could not bind, so only its own word that it
            // listens shows the port is not someone else's.
            return cacheLog().find(listening) != std::string::npos && PortAccepts(port_);
        },
        std::chrono::seconds(10));
    up = up && !exited;
    if (!up) {
        *error = ReadFile(dir_ + "/stderr.log") + cacheLog();
        process_.reset();
        RemoveSharedMemory();
    }
    return up;
}

SquidProxy::~SquidProxy() {
    // squid takes seconds over a graceful stop; nothing of it needs to survive the test.
    if (process_) process_->Terminate(std::chrono::milliseconds(200));
    RemoveSharedMemory();
}

void SquidProxy::RemoveSharedMemory() const {
    std::error_code ec;
    const std::string prefix = serviceName_ + "-";
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}

std::string SquidProxy::cacheLog() const { return ReadFile(dir_ + "/cache.log"); }
std::string SquidProxy::accessLog() const { return ReadFile(dir_ + "/access.log"); }

}  // namespace qb::test
