#pragma once
// Certificates for TLS tests, made with the openssl program into a folder the test owns: a test
// CA, and server certificates for 127.0.0.1 and localhost that are valid, expired, for another
// host name, or self-signed. Kept in this header alone so that any test file can use it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace qb::test {

struct TestCertificates {
    bool ok = false;
    std::string error;          // what failed when !ok (see openssl.log in the folder)
    std::string caCert;         // trust this one (SetExtraCaFile) to accept the CA's certificates
    std::string serverKey;      // the key of every server certificate below
    std::string validCert;      // signed by the CA; DNS:localhost, IP:127.0.0.1; valid 30 days
    std::string expiredCert;    // the same names; valid only in January 2020
    std::string wrongHostCert;  // signed by the CA, for DNS:wrong.example only
    std::string selfSignedCert; // localhost and 127.0.0.1, signed by its own key
};

namespace tls_certs_detail {

// Runs openssl with `args` in `dir` (through no shell); its output goes to dir/openssl.log.
inline bool RunOpenssl(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "openssl.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "openssl", &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace tls_certs_detail

// Makes the certificates in `dir` (an existing folder). Paths in the result are absolute when
// `dir` is.
inline TestCertificates MakeTestCertificates(const std::string& dir) {
    using tls_certs_detail::RunOpenssl;
    TestCertificates c;
    const std::string d = dir + "/";
    // Paths in the CA's configuration are relative: openssl runs in `dir`, and the folder's
    // name cannot upset the configuration's syntax.
    const std::string caConfig =
        "[ ca ]\ndefault_ca = testca\n"
        "[ testca ]\ndatabase = index.txt\nnew_certs_dir = newcerts\nserial = serial\n"
        "default_md = sha256\npolicy = policy_any\nunique_subject = no\ncopy_extensions = none\n"
        "[ policy_any ]\ncommonName = supplied\n"
        "[ good ]\nsubjectAltName = DNS:localhost,IP:127.0.0.1\nbasicConstraints = CA:FALSE\n"
        "extendedKeyUsage = serverAuth\n"
        "[ wrong ]\nsubjectAltName = DNS:wrong.example\nbasicConstraints = CA:FALSE\n"
        "extendedKeyUsage = serverAuth\n";
    if (::mkdir((d + "newcerts").c_str(), 0755) != 0 || !tls_certs_detail::WriteText(d + "index.txt", "") ||
        !tls_certs_detail::WriteText(d + "serial", "01\n") || !tls_certs_detail::WriteText(d + "ca.cnf", caConfig)) {
        c.error = "cannot write the CA's files in " + dir;
        return c;
    }
    struct Step {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<std::string> sign = {"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem",
                                           "-keyfile", "ca.key", "-in", "server.csr", "-notext"};
    auto signWith = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = sign;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    const Step steps[] = {
        {"the CA",
         {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
          "-out", "ca.pem", "-days", "30", "-subj", "/CN=Quillaby Test CA", "-addext",
          "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}},
        {"the server key", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "server.key"}},
        {"the request", {"req", "-new", "-key", "server.key", "-subj", "/CN=localhost", "-out", "server.csr"}},
        {"the valid certificate", signWith({"-out", "valid.pem", "-days", "30", "-extensions", "good"})},
        {"the expired certificate",
         signWith({"-out", "expired.pem", "-startdate", "20200101000000Z", "-enddate", "20200201000000Z",
                   "-extensions", "good"})},
        {"the wrong-host certificate", signWith({"-out", "wrong-host.pem", "-days", "30", "-extensions", "wrong"})},
        {"the self-signed certificate",
         {"req", "-x509", "-key", "server.key", "-out", "self-signed.pem", "-days", "30", "-subj", "/CN=localhost",
          "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"}},
    };
    for (const auto& step : steps) {
        if (!RunOpenssl(dir, step.args)) {
            c.error = std::string("openssl could not make ") + step.what + " (see " + d + "openssl.log)";
            return c;
        }
    }
    c.caCert = d + "ca.pem";
    c.serverKey = d + "server.key";
    c.validCert = d + "valid.pem";
    c.expiredCert = d + "expired.pem";
    c.wrongHostCert = d + "wrong-host.pem";
    c.selfSignedCert = d + "self-signed.pem";
    c.ok = true;
    return c;
}

}  // namespace qb::test
