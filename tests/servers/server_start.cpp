/*
 * Holds the latest server start failure for each thread, where QB_REQUIRE_SERVER reads it, and
 * runs openssl to produce password files and self-signed certificates.
 */
#include "servers/server_start.h"

#include "fixture.h"
#include "servers/child_process.h"

namespace qb::test {

ServerStartFailure& LastServerStartFailure() {
    // Nothing here clears the slot after a successful start, so it is meaningful only right after
    // a Start() on this thread returned null.
    thread_local ServerStartFailure failure;
    return failure;
}

void RecordServerStartFailure(bool programMissing, const std::string& message) {
    auto& f = LastServerStartFailure();
    f.programMissing = programMissing;
    f.message = message;
}

bool WriteHtpasswd(const std::string& path, const std::string& user, const std::string& pass) {
    std::string hash;
    // The password goes over stdin so that it never shows in a process listing.
    if (RunProgram({"/usr/bin/openssl", "passwd", "-apr1", "-stdin"}, pass + "\n", &hash) != 0)
        return false;
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    if (hash.empty()) return false;
    // The first ':' ends the name, so user must not contain one.
    WriteFile(path, user + ":" + hash + "\n");
    return true;
}

bool WriteTestCertificate(const std::string& certPath, const std::string& keyPath) {
    std::string out;
    // -nodes leaves the key unencrypted, so a server can load it without a passphrase.
    return RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                       "-keyout", keyPath, "-out", certPath, "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                      "", &out) == 0;
}

}  // namespace qb::test
