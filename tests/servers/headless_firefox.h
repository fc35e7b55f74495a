#pragma once
// A real headless Firefox with a fresh profile and its own HOME (where it finds the per-user
// native-messaging host manifests), driven over Marionette on a free loopback port. Ended with
// every helper it started when the object goes.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browserhelper/native_message.h"
#include "fixture.h"

namespace qb::test {

struct FirefoxOptions {
    std::vector<std::string> extraEnv;  // "NAME=value", for Firefox and the hosts it starts
    // Native-messaging host manifests: file name (without .json) and content.
    std::vector<std::pair<std::string, std::string>> nativeHosts;
};

class HeadlessFirefox {
public:
    // firefox-esr or firefox on PATH, or QUILLABY_TEST_FIREFOX when set; empty when there is none.
    static std::string FindProgram();
    // Null on failure (see QB_REQUIRE_SERVER). A WebDriver session is open on return.
    static std::unique_ptr<HeadlessFirefox> Start(const Sandbox& sandbox, const FirefoxOptions& options);
    ~HeadlessFirefox();

    // One Marionette command ("WebDriver:Navigate", "Addon:Install", ...); `params` is a JSON
    // object. Returns the answer's result; false with `error` set on an error answer, a closed
    // connection or no answer within `timeout`.
    bool Command(const std::string& name, const std::string& params, pelloch::JsonValue& result, std::string& error,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // What Firefox and the hosts it started wrote, for a failing test's message.
    std::string log() const;

private:
    HeadlessFirefox() = default;
    bool ReadMessage(std::string& json, std::chrono::steady_clock::time_point end, std::string& error);

    pid_t pid_ = -1;
    int fd_ = -1;
    int nextId_ = 0;
    std::string pending_;
    std::string logPath_;
};

}  // namespace qb::test
