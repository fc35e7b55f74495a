#include "servers/nginx_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "servers/loopback.h"
#include "servers/server_start.h"

namespace qb::test {
namespace {

std::string Config(const std::string& dir, const NginxOptions& o, int port, int tlsPort) {
    const std::string root = o.root + "/";
    const std::string cookieName = o.sessionCookie.substr(0, o.sessionCookie.find('='));
    const std::string cookieValue = o.sessionCookie.substr(o.sessionCookie.find('=') + 1);
    std::ostringstream c;
    c << "worker_processes 1;\n";
    // As root the workers would otherwise run as nobody, who cannot enter the sandbox.
    if (::geteuid() == 0) c << "user root;\n";
    c << "error_log " << dir << "/error.log;\n"
      << "pid " << dir << "/nginx.pid;\n"
      << "events { worker_connections 4096; }\n"
      << "http {\n"
      << "  log_format session '$request cookie=\"$http_cookie\" referer=\"$http_referer\" agent=\"$http_user_agent\" conn=$connection host=$host user=$remote_user sent=$body_bytes_sent';\n"
      << "  access_log " << dir << "/access.log session;\n"
      << "  client_body_temp_path " << dir << "/tmp/body;\n"
      << "  proxy_temp_path " << dir << "/tmp/proxy;\n"
      << "  fastcgi_temp_path " << dir << "/tmp/fastcgi;\n"
      << "  uwsgi_temp_path " << dir << "/tmp/uwsgi;\n"
      << "  scgi_temp_path " << dir << "/tmp/scgi;\n"
      << "  default_type application/octet-stream;\n"
      << "  keepalive_timeout 10;\n"
      << "  server {\n";
    if (o.ipv4) c << "    listen 127.0.0.1:" << port << ";\n";
    if (o.ipv6) c << "    listen [::1]:" << port << ";\n";
    if (tlsPort) {
        if (o.ipv4) c << "    listen 127.0.0.1:" << tlsPort << " ssl;\n";
        if (o.ipv6) c << "    listen [::1]:" << tlsPort << " ssl;\n";
        c << "    ssl_certificate " << o.tlsCert << ";\n"
          << "    ssl_certificate_key " << o.tlsKey << ";\n";
    }
    c << "    location /files/ { alias " << root << "; }\n"
      << "    location /noranges/ { alias " << root << "; max_ranges 0; }\n"
      // SSI output has no known length: HTTP/1.1 then sends it chunked, or, with chunked
      // coding off, unframed and closes the connection at the end.
      << "    location /chunked/ { alias " << root << "; ssi on; ssi_types *; }\n"
      << "    location /nolength/ { alias " << root
      << "; ssi on; ssi_types *; chunked_transfer_encoding off; }\n"
      << "    location /auth/ { alias " << root << "; auth_basic \"Quillaby test\"; "
      << "auth_basic_user_file " << dir << "/htpasswd; }\n"
      << "    location ~ ^/moved/(.*)$ { return 302 http://127.0.0.1:" << port << "/files/$1; }\n"
      // Without this nginx turns the relative Location into an absolute one.
      << "    location ~ ^/relmoved/(.*)$ { absolute_redirect off; return 301 $1; }\n"
      << "    location /page/ { alias " << root << "; add_header Set-Cookie \"" << o.sessionCookie << "; Path=/\"; }\n"
      << "    location /session/ { alias " << root << "; if ($cookie_" << cookieName << " != \"" << cookieValue
      << "\") { return 403; } if ($http_referer !~ \"/page/\") { return 403; } }\n";
    // /linked/: the files with the answer fields the options give (mirrors and digests).
    if (!o.linkedHeaders.empty()) {
        c << "    location /linked/ { alias " << root << ";";
        for (const auto& h : o.linkedHeaders) c << " add_header " << h << " always;";
        c << " }\n";
    }
    if (o.awayPort) c << "    location ~ ^/away/(.*)$ { return 302 http://127.0.0.1:" << o.awayPort << "/files/$1; }\n";
    c << "    location /slow/ { alias " << root << "; limit_rate " << o.rateLimitBytesPerSec
      << "; }\n"
      << "  }\n"
      << "}\n";
    return c.str();
}

}  // namespace

std::unique_ptr<NginxServer> NginxServer::Start(const Sandbox& sandbox, NginxOptions options) {
    if (!ProgramExists(kProgram)) {
        RecordServerStartFailure(true, std::string(kProgram) + " is not installed");
        return nullptr;
    }
    std::unique_ptr<NginxServer> server(new NginxServer);
    // A second server in the same sandbox (a redirect's target) keeps its own logs and pid file.
    server->dir_ = sandbox.file("nginx");
    for (int n = 2; std::filesystem::exists(server->dir_); ++n) server->dir_ = sandbox.file("nginx" + std::to_string(n));
    if (options.root.empty()) options.root = sandbox.file("www");
    std::error_code ec;
    std::filesystem::create_directories(server->dir_ + "/tmp", ec);
    std::filesystem::create_directories(options.root, ec);
    server->options_ = options;
    if (!WriteHtpasswd(server->dir_ + "/htpasswd", options.authUser, options.authPass)) {
        RecordServerStartFailure(false, "nginx: cannot write the password file with openssl");
        return nullptr;
    }
    std::string error;
    // A free port can be taken by someone else before nginx binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (server->Launch(&error)) return server;
    }
    RecordServerStartFailure(false, "nginx did not start: " + error);
    return nullptr;
}

bool NginxServer::Launch(std::string* error) {
    process_.reset();
    port_ = FreeLoopbackPort();
    tlsPort_ = 0;
    if (!options_.tlsCert.empty()) {
        do tlsPort_ = FreeLoopbackPort();
        while (tlsPort_ == port_);
    }
    const std::string conf = dir_ + "/nginx.conf", pid = dir_ + "/nginx.pid";
    WriteFile(conf, Config(dir_, options_, port_, tlsPort_));
    ::unlink(pid.c_str());
    SpawnOptions spawn;
    spawn.stderrPath = dir_ + "/stderr.log";
    process_ = ChildProcess::Spawn({kProgram, "-p", dir_, "-e", dir_ + "/error.log", "-c", conf,
                                    "-g", "daemon off;"},
                                   spawn, error);
    if (!process_) return false;
    // nginx writes its pid file only after it has bound every port, so a port that answers
    // before then belongs to someone else.
    bool exited = false;
    bool up = waitFor(
        [&] {
            if (!process_->running()) return exited = true;
            auto accepts = [&](int port) {
                return (!options_.ipv4 || PortAccepts(port)) && (!options_.ipv6 || PortAccepts(port, true));
            };
            return FileExists(pid) && accepts(port_) && (!tlsPort_ || accepts(tlsPort_));
        },
        std::chrono::seconds(10));
    up = up && !exited;
    if (!up) {
        *error = errorLog() + ReadFile(dir_ + "/stderr.log");
        process_.reset();
    }
    return up;
}

NginxServer::~NginxServer() {
    // SIGTERM is nginx's fast shutdown; connections in progress are cut.
    if (process_) process_->Terminate(std::chrono::seconds(2));
}

std::string NginxServer::url(const std::string& path) const {
    const char* host = options_.ipv4 ? "127.0.0.1" : "[::1]";
    return std::string("http://") + host + ":" + std::to_string(port_) + path;
}

std::string NginxServer::tlsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(tlsPort_) + path;
}

std::string NginxServer::errorLog() const { return ReadFile(dir_ + "/error.log"); }
std::string NginxServer::accessLog() const { return ReadFile(dir_ + "/access.log"); }

}  // namespace qb::test
