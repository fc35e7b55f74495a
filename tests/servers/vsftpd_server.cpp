#include "servers/vsftpd_server.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <sstream>

#include "servers/loopback.h"
#include "servers/server_start.h"

namespace qb::test {
namespace {

// Marks the accounts the tests made, so that no other account's password is ever changed.
constexpr const char* kUserMarker = "quillaby test user";
// Authenticates the test users by password alone: their shell is nologin, which the packaged
// service's shell check would refuse, and nologin keeps them from logging in anywhere else.
constexpr const char* kPamService = "quillaby-test-ftp";
constexpr const char* kPamConfig =
    "# Written by the Quillaby tests: FTP logins of their test users.\n"
    "auth required pam_unix.so nodelay\n"
    "account required pam_unix.so\n"
    "session required pam_permit.so\n";

bool PrepareUser(const std::string& user, const std::string& pass, std::string* error) {
    static std::mutex mutex;  // useradd and chpasswd lock the account files, but not in-process
    std::lock_guard<std::mutex> lock(mutex);
    const std::string pam = std::string("/etc/pam.d/") + kPamService;
    if (ReadFile(pam) != kPamConfig) WriteFile(pam, kPamConfig);
    passwd* pw = ::getpwnam(user.c_str());
    if (pw && std::string(pw->pw_gecos ? pw->pw_gecos : "") != kUserMarker) {
        *error = "vsftpd: the account " + user + " exists and was not made by the tests";
        return false;
    }
    std::string out;
    if (!pw && RunProgram({"/usr/sbin/useradd", "-M", "-d", "/", "-s", "/usr/sbin/nologin", "-c",
                           kUserMarker, user},
                          "", &out) != 0 &&
        !::getpwnam(user.c_str())) {
        *error = "vsftpd: useradd " + user + " failed";
        return false;
    }
    if (RunProgram({"/usr/sbin/chpasswd"}, user + ":" + pass + "\n", &out) != 0) {
        *error = "vsftpd: chpasswd failed for " + user;
        return false;
    }
    return true;
}

std::string Config(const std::string& dir, const VsftpdOptions& o, int port) {
    std::ostringstream c;
    if (o.ipv6) c << "listen=NO\nlisten_ipv6=YES\nlisten_address6=::1\n";
    else c << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n";
    c << "listen_port=" << port << "\n"
      << "background=NO\n"
      << "ftpd_banner=quillaby test ftp " << port << "\n"
      << "anonymous_enable=YES\nanon_root=" << o.root << "\n"
      << "write_enable=NO\ndelay_failed_login=0\n"
      << "pasv_enable=YES\n" << (o.ipv6 ? "" : "pasv_address=127.0.0.1\n")
      << "pasv_min_port=" << o.pasvMinPort << "\npasv_max_port=" << o.pasvMaxPort << "\n"
      << "port_enable=YES\n"
      // Port 20 is shared by every server on the machine; tests run servers side by side.
      << "connect_from_port_20=NO\n"
      << "secure_chroot_dir=" << dir << "/empty\n"
      // Namespaces and seccomp are often unavailable inside containers.
      << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
      << "vsftpd_log_file=" << dir << "/vsftpd.log\n"
      << "xferlog_enable=YES\nxferlog_file=" << dir << "/xfer.log\n"
      << "dual_log_enable=YES\nlog_ftp_protocol=YES\n";
    if (o.noAnonPassword) c << "no_anon_password=YES\n";
    if (o.maxRate > 0) c << "anon_max_rate=" << o.maxRate << "\nlocal_max_rate=" << o.maxRate << "\n";
    if (!o.user.empty()) {
        c << "local_enable=YES\nlocal_root=" << o.root << "\nchroot_local_user=YES\n"
          << "pam_service_name=" << kPamService << "\n";
    } else {
        c << "local_enable=NO\n";
    }
    return c.str();
}

}  // namespace

std::unique_ptr<VsftpdServer> VsftpdServer::Start(const Sandbox& sandbox, VsftpdOptions options) {
    if (!ProgramExists(kProgram)) {
        RecordServerStartFailure(true, std::string(kProgram) + " is not installed");
        return nullptr;
    }
    if (::geteuid() != 0) {
        RecordServerStartFailure(true, "vsftpd needs root for its sessions");
        return nullptr;
    }
    std::unique_ptr<VsftpdServer> server(new VsftpdServer);
    server->dir_ = sandbox.file("vsftpd");
    if (options.root.empty()) options.root = sandbox.file("ftproot");
    std::error_code ec;
    std::filesystem::create_directories(server->dir_ + "/empty", ec);
    std::filesystem::create_directories(options.root, ec);
    // The sessions run as the ftp user or the test user; they must reach the root folder (but
    // not write it: vsftpd refuses a writable chroot).
    struct stat st{};
    if (::stat(sandbox.path().c_str(), &st) == 0)
        ::chmod(sandbox.path().c_str(), (st.st_mode & 07777) | 0111);
    ::chmod(options.root.c_str(), 0755);
    ::chmod((server->dir_ + "/empty").c_str(), 0755);
    std::string error;
    if (!options.user.empty() && !PrepareUser(options.user, options.pass, &error)) {
        RecordServerStartFailure(false, error);
        return nullptr;
    }
    server->options_ = options;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (server->Launch(&error)) return server;
    }
    RecordServerStartFailure(false, "vsftpd did not start: " + error);
    return nullptr;
}

bool VsftpdServer::Launch(std::string* error) {
    process_.reset();
    port_ = FreeLoopbackPort();
    VsftpdOptions o = options_;
    if (o.pasvMinPort == 0) {
        int base = FreeLoopbackPort();
        if (base > 65535 - 19) base = 65535 - 19;
        o.pasvMinPort = base;
        o.pasvMaxPort = base + 19;
    }
    const std::string conf = dir_ + "/vsftpd.conf";
    WriteFile(conf, Config(dir_, o, port_));
    ::chmod(conf.c_str(), 0600);  // vsftpd wants its configuration owned by the user running it
    SpawnOptions spawn;
    spawn.stdoutPath = spawn.stderrPath = dir_ + "/stderr.log";
    process_ = ChildProcess::Spawn({kProgram, conf}, spawn, error);
    if (!process_) return false;
    bool exited = false;
    bool up = waitFor(
        [&] {
            if (!process_->running()) return exited = true;
            return PortAccepts(port_, options_.ipv6);
        },
        std::chrono::seconds(10));
    // The banner names the port, so the server answering is this one.
    const std::string banner = "220 quillaby test ftp " + std::to_string(port_);
    up = up && !exited &&
         LoopbackExchange(port_, "QUIT\r\n", std::chrono::milliseconds(2000), 4096, options_.ipv6)
                 .rfind(banner, 0) == 0;
    if (!up) {
        *error = ReadFile(dir_ + "/stderr.log") + log();
        process_.reset();
    }
    return up;
}

VsftpdServer::~VsftpdServer() {
    if (process_) process_->Terminate(std::chrono::seconds(1));
}

std::string VsftpdServer::url(const std::string& path) const {
    return std::string(options_.ipv6 ? "ftp://[::1]:" : "ftp://127.0.0.1:") + std::to_string(port_) + path;
}

std::string VsftpdServer::log() const { return ReadFile(dir_ + "/vsftpd.log"); }

}  // namespace qb::test
