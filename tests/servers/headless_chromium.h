#pragma once
// A real headless Chromium with its own fresh user-data-dir, driven over the DevTools protocol
// on the pipe it offers (--remote-debugging-pipe): no debugging port is opened, and nothing but
// the test can talk to it. Ended with every helper it started when the object goes.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browserhelper/native_message.h"
#include "fixture.h"

namespace qb::test {

struct ChromiumOptions {
    std::string extensionDir;  // loaded unpacked, the only extension allowed; none when empty
    std::string startUrl = "about:blank";
    std::vector<std::string> extraEnv;  // "NAME=value", for Chromium and the hosts it starts
    // Per-profile native-messaging host manifests: file name (without .json) and content.
    std::vector<std::pair<std::string, std::string>> nativeHosts;
};

class HeadlessChromium {
public:
    // The browser on PATH, or QUILLABY_TEST_CHROMIUM when set; empty when there is none.
    static std::string FindProgram();
    // Null on failure (see QB_REQUIRE_SERVER).
    static std::unique_ptr<HeadlessChromium> Start(const Sandbox& sandbox, const ChromiumOptions& options);
    ~HeadlessChromium();

    // One DevTools command; `params` is a JSON object. Returns the "result" member; false with
    // `error` set on a protocol error, a closed pipe or no answer within `timeout`.
    bool Call(const std::string& method, const std::string& params, const std::string& sessionId,
              pelloch::JsonValue& result, std::string& error,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runtime.evaluate with promises awaited and the value returned as JSON; false with
    // `error` set when the expression throws.
    bool Evaluate(const std::string& sessionId, const std::string& expression, pelloch::JsonValue& value,
                  std::string& error, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Attaches to the first target of `type` whose URL begins with `urlPrefix`, waiting up to
    // `timeout` for it to appear; returns the session id, empty when none came.
    std::string AttachTo(const std::string& type, const std::string& urlPrefix, std::chrono::milliseconds timeout);

    // What Chromium and the hosts it started wrote on stderr, for a failing test's message.
    std::string log() const;

private:
    HeadlessChromium() = default;

    pid_t pid_ = -1;
    int toBrowser_ = -1, fromBrowser_ = -1;
    int nextId_ = 0;
    std::string pending_;  // bytes read past the last whole message
    std::string logPath_;
};

}  // namespace qb::test
