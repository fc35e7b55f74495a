// A JSON-RPC request body as serve reads it, handled by the methods of a job list on a profile
// of its own (in a temporary folder, which also holds the home folder, so that a job added by a
// request never writes anywhere else). No tick runs, so no job added here starts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/rpc_methods.h"
#include "engine/engine.h"
#include "engine/job_owner.h"
#include "engine/prompt.h"

namespace {

qb::FixedPrompt prompt(true);
qb::SilentSound sound;
qb::engine::OpenedProfile* profile = nullptr;
qb::cli::RpcMethods* methods = nullptr;
std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/quillaby-fuzz-rpc-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    folder = dir;
    // The profile goes with the run (the list and store stay open: the process ends anyway).
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    setenv("HOME", dir, 1);
    setenv("XDG_RUNTIME_DIR", dir, 1);
    setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("XDG_DATA_HOME", dir, 1);
    qb::engine::OpenOptions options;
    options.holdRunner = true;
    profile = new qb::engine::OpenedProfile(qb::engine::Open(std::string(dir) + "/profile", prompt, sound, options));
    if (!*profile) std::abort();
    // The secret is in the seed corpus ("token:fuzz"), so the methods behind it are reached too.
    methods = new qb::cli::RpcMethods(*profile->core, "fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string reply = methods->HandleText(body);
    if (reply.empty()) __builtin_trap();
    // Jobs added by requests are removed again, so that a long run keeps a small list.
    if (profile->core->JobCount() > 32)
        for (const auto& st : profile->core->Snapshot()) profile->core->DeleteJob(st.id);
    return 0;
}
