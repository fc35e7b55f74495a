#pragma once
// What a test does when a server it needs cannot be started: a program that is not installed
// skips the test, unless CI=true, where every server must be present; any other failure to start
// fails the test.
#include <gtest/gtest.h>

#include <string>

namespace qb::test {

// Filled by every server's Start() on failure, read by QB_REQUIRE_SERVER on the same thread.
struct ServerStartFailure {
    bool programMissing = false;
    std::string message;
};
ServerStartFailure& LastServerStartFailure();
// Records a failure and returns null, for `return StartFailed<T>(...)` in Start().
void RecordServerStartFailure(bool programMissing, const std::string& message);

// Writes an htpasswd-style file with one user (the password hashed by openssl passwd -apr1), as
// both nginx and the proxy's helper read it. False when openssl fails.
bool WriteHtpasswd(const std::string& path, const std::string& user, const std::string& pass);

// Writes a self-signed certificate for 127.0.0.1 and localhost with its key (PEM files).
bool WriteTestCertificate(const std::string& certPath, const std::string& keyPath);

}  // namespace qb::test

// In a test body or SetUp(): stops the test when `server` is null, as described above.
#define QB_REQUIRE_SERVER(server)                                                           \
    do {                                                                                    \
        if (!(server)) {                                                                    \
            const auto& qbFailure = ::qb::test::LastServerStartFailure();                   \
            if (qbFailure.programMissing && !::qb::test::RunningInCi())                     \
                GTEST_SKIP() << qbFailure.message;                                          \
            GTEST_FAIL() << qbFailure.message;                                              \
        }                                                                                   \
    } while (0)
