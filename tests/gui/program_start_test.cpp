// `quillaby URL...` as a desktop's "open with" starts it: the URLs reach the running program, or
// a program that starts takes them as jobs. And the toolbar's pictures stay sharp when scaled.
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <sys/stat.h>

#include <cstdlib>

#include "gui_fixture.h"
#include "quillaby_version.h"
#include "platform/instance_channel.h"
#include "servers/child_process.h"
#include "shell/toolbar_icons.h"

namespace qb::test {
namespace {

class ProgramStartTest : public FixtureTest {
protected:
    void SetUp() override {
        runtime = sandbox.file("run");
        ::mkdir(runtime.c_str(), 0700);
        // No language question at the start: it would wait for an answer.
        store->WriteProfileInt(kMainSection, main_key::NOSELECTLAN, 1);
        store->WriteProfileString(kMainSection, main_key::PATH, sandbox.path());
    }
    std::unique_ptr<ChildProcess> StartQuillaby(const std::vector<std::string>& urls) {
        std::vector<std::string> argv = {QUILLABY_BUILD_DIR "/quillaby", "--profile", profileDir()};
        argv.insert(argv.end(), urls.begin(), urls.end());
        SpawnOptions o;
        o.extraEnv = {"XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen"};
        return ChildProcess::Spawn(argv, o);
    }
    std::string runtime;
};

TEST_F(ProgramStartTest, UrlsGoToTheRunningProgramOrBecomeJobsOfANewOne) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        std::unique_ptr<InstanceChannel> channel;  // stands for the running program
        ASSERT_EQ(InstanceChannel::Listen(profileDir(), channel), InstanceChannel::Listening);
        auto second = StartQuillaby({"http://127.0.0.1:9/a.zip", "ftp://127.0.0.1:9/b.iso"});
        ASSERT_TRUE(second);
        ASSERT_TRUE(second->WaitExit(std::chrono::seconds(30)));
        EXPECT_EQ(second->waitStatus(), 0);
        auto messages = channel->AcceptMessages(2000);
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].kind, static_cast<uint32_t>(kChannelActivate));
        EXPECT_EQ(messages[1].kind, static_cast<uint32_t>(kChannelAddJob));
        EXPECT_EQ(messages[1].strings[0], "http://127.0.0.1:9/a.zip");
        EXPECT_EQ(messages[2].strings[0], "ftp://127.0.0.1:9/b.iso");
    }
    // Nothing runs: the program starts and takes the URL as a job.
    store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
    auto first = StartQuillaby({"http://127.0.0.1:9/c.zip"});
    ASSERT_TRUE(first);
    EXPECT_TRUE(waitFor([&] { return store->GetProfileString(kMainSection, main_key::ALLFILE, "").find("c.zip") != std::string::npos; },
                        std::chrono::seconds(30)));
    first->Terminate(std::chrono::milliseconds(2000));
    if (saved.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST_F(ProgramStartTest, VersionAndHelpAnswerWithoutADisplayOrAProfile) {
    const std::string fresh = sandbox.file("never-made");
    for (const char* option : {"--version", "--help"}) {
        const std::string out = sandbox.file(std::string("out") + option);
        SpawnOptions o;
        o.stdoutPath = out;
        o.extraEnv = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=" + runtime};
        auto p = ChildProcess::Spawn({QUILLABY_BUILD_DIR "/quillaby", "--profile", fresh, option}, o);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->WaitExit(std::chrono::seconds(30)));
        EXPECT_EQ(p->waitStatus(), 0) << option;
        const std::string said = ReadFile(out);
        EXPECT_EQ(said.rfind(option == std::string("--version") ? "quillaby " QUILLABY_VERSION "\n" : "usage: quillaby", 0), 0u)
            << option << ": " << said;
        EXPECT_FALSE(FileExists(fresh)) << option << " made the profile";
    }
}

// The desktop program makes the profile folder before anything else, for the user alone as the
// engine would: a folder it made open would be taken at the store's open for one that somebody
// opened, and the user warned. The test stands for a running copy, so the program makes the
// folder, hands over and ends before it opens the store: the folder is as the program made it.
TEST_F(ProgramStartTest, AFreshProfileFolderIsMadeForTheUserAlone) {
    struct Umask {
        mode_t old = ::umask(022);
        ~Umask() { ::umask(old); }
    } const umask;
    char* real = ::realpath(sandbox.path().c_str(), nullptr);
    ASSERT_TRUE(real);
    const std::string base = real;  // the channel is named by the folder's canonical path
    std::free(real);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto modeOf = [](const std::string& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    for (bool viaEnvironment : {false, true}) {
        SCOPED_TRACE(viaEnvironment ? "XDG_CONFIG_HOME" : "--profile");
        const std::string top = base + (viaEnvironment ? "/config" : "/given");
        const std::string dir = viaEnvironment ? top + "/Halm5/Quillaby" : top + "/profile";
        std::unique_ptr<InstanceChannel> channel;
        ASSERT_EQ(InstanceChannel::Listen(dir, channel), InstanceChannel::Listening);
        std::vector<std::string> argv = {QUILLABY_BUILD_DIR "/quillaby"};
        if (!viaEnvironment) argv.insert(argv.end(), {"--profile", dir});
        SpawnOptions o;
        o.extraEnv = {"XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + top, "QUILLABY_PROFILE="};
        auto second = ChildProcess::Spawn(argv, o);
        ASSERT_TRUE(second);
        ASSERT_TRUE(second->WaitExit(std::chrono::seconds(30)));
        EXPECT_EQ(second->waitStatus(), 0);
        EXPECT_EQ(channel->AcceptMessages(2000).size(), 1u);  // it did hand over
        EXPECT_EQ(modeOf(dir), 0700u) << std::oct << modeOf(dir);
        EXPECT_EQ(modeOf(top), 0700u) << std::oct << modeOf(top);
        std::vector<std::string> said;
        auto opened = ProfileStore::Open(dir);
        ASSERT_TRUE(opened);
        opened->SetWarningSink([&](const std::string& t) { said.push_back(t); });
        EXPECT_TRUE(said.empty()) << said[0];
    }
    if (saved.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(ToolbarIconTest, ButtonsAreDrawnAgainAtTwiceTheScale) {
    const QIcon icon = CommandIcon(ID_NEWJOB);
    const QPixmap sharp = icon.pixmap(QSize(20, 20), 2.0);
    ASSERT_EQ(sharp.size(), QSize(40, 40));  // device pixels
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    // Drawn at 40 by 40, not the 20 by 20 picture blown up: an upscaled copy differs from it.
    const QImage drawn = sharp.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage blown = CommandPixmap(ID_NEWJOB).toImage().scaled(40, 40).convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(drawn, blown);
    EXPECT_EQ(icon.pixmap(QSize(20, 20), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
              CommandPixmap(ID_NEWJOB).toImage().convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
}  // namespace qb::test
