/*
 * Exercises the per-profile channel by which a running program takes jobs from programs started
 * later: one side claims a profile by listening, the other finds it through the same profile
 * folder and sends. The fixture points XDG_RUNTIME_DIR at a sandbox for the length of a test and
 * then restores it. Senders run on a second thread while the test thread polls the listener. The
 * frame test also drives the codec directly and writes raw bytes to the socket, to show what a
 * reader does with broken input.
 */
#include "platform/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "fixture.h"

namespace qb {
namespace {

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because the setenv below may invalidate the pointer getenv returned.
        // The flag keeps an unset variable apart from an empty one, so TearDown can unset it
        // again.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved_ = old ? old : "";
        hadOld_ = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", sandbox_.path().c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Reads what the peer sent on another thread's connection.
    std::vector<ChannelMessage> Deliver(InstanceChannel& ch, const std::function<void()>& send) {
        // The sender needs its own thread since this one has to accept meanwhile. Polling ends at
        // the first batch that is not empty, or after 50 tries, so a caller expecting several
        // messages relies on their arriving in one batch. The join makes sure the expectations
        // inside the callback have run before the result is checked.
        std::thread t(send);
        std::vector<ChannelMessage> got;
        for (int i = 0; i < 50 && got.empty(); ++i) {
            got = ch.AcceptMessages(1000);
            if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        t.join();
        return got;
    }
    // Must stay above the profile paths, whose initializers call it; members are initialized in
    // the order they are declared.
    test::Sandbox sandbox_;
    std::string profileA_ = sandbox_.file("profileA"), profileB_ = sandbox_.file("profileB");
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(InstanceChannelTest, FirstListensSecondFindsItAndFolderIsPrivate) {
    std::unique_ptr<InstanceChannel> first, second;
    ASSERT_EQ(InstanceChannel::Listen(profileA_, first), InstanceChannel::Listening);
    EXPECT_EQ(InstanceChannel::Listen(profileA_, second), InstanceChannel::OtherRunning);
    EXPECT_EQ(second, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(InstanceChannelDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(InstanceRunning(profileA_));
    first.reset();
    EXPECT_FALSE(InstanceRunning(profileA_));
    // The socket file of an instance that is gone does not keep the next one out.
    EXPECT_EQ(InstanceChannel::Listen(profileA_, second), InstanceChannel::Listening);
}

TEST_F(InstanceChannelTest, EachProfileHasItsOwnChannel) {
    ::mkdir(profileA_.c_str(), 0700);
    ::mkdir(profileB_.c_str(), 0700);
    std::unique_ptr<InstanceChannel> a, b;
    ASSERT_EQ(InstanceChannel::Listen(profileA_, a), InstanceChannel::Listening);
    EXPECT_FALSE(InstanceRunning(profileB_));
    EXPECT_FALSE(SendAddJobToInstance(profileB_, "http://127.0.0.1/meant-for-b.zip", ""));
    // Another spelling of the same folder meets the same program.
    EXPECT_TRUE(InstanceRunning(sandbox_.path() + "/./profileA/"));
    ASSERT_EQ(InstanceChannel::Listen(profileB_, b), InstanceChannel::Listening);
    auto got = Deliver(*b, [this] { EXPECT_TRUE(SendAddJobToInstance(profileB_, "http://127.0.0.1/b.zip", "")); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].strings[0], "http://127.0.0.1/b.zip");
    EXPECT_TRUE(a->AcceptMessages(0).empty());
}

TEST_F(InstanceChannelTest, AddJobAndAddJobsArriveInOrder) {
    std::unique_ptr<InstanceChannel> ch;
    ASSERT_EQ(InstanceChannel::Listen(profileA_, ch), InstanceChannel::Listening);
    auto got = Deliver(*ch, [this] { EXPECT_TRUE(SendAddJobToInstance(profileA_, "http://127.0.0.1/a.zip", "from the shell")); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, kChannelAddJob);
    EXPECT_EQ(got[0].strings, (std::vector<std::string>{"http://127.0.0.1/a.zip", "from the shell"}));

    got = Deliver(*ch, [this] { EXPECT_TRUE(SendAddJobsToInstance(profileA_, {"page", "u1", "c1", "u2", ""})); });
    // Five strings make six messages: one for each string with param 0, then an end mark with
    // param -1 and no strings.
    ASSERT_EQ(got.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[static_cast<size_t>(i)].kind, kChannelAddJobs);
        EXPECT_EQ(got[static_cast<size_t>(i)].param, 0);
    }
    EXPECT_EQ(got[3].strings[0], "u2");
    EXPECT_EQ(got[5].param, -1);
    EXPECT_TRUE(got[5].strings.empty());
}

TEST_F(InstanceChannelTest, MalformedOrOversizedFramesGiveNothing) {
    ChannelMessage m;
    // The decoder's result has three meanings: 0 asks for more bytes, a positive number is the
    // length of the frame it took, and -1 rejects the frame.
    std::string frame = EncodeChannelMessage(ChannelMessage{kChannelAddJob, 0, {"abc", "d"}});
    EXPECT_EQ(DecodeChannelMessage(frame.substr(0, frame.size() - 1), m), 0);  // incomplete
    EXPECT_EQ(DecodeChannelMessage(frame, m), static_cast<long>(frame.size()));
    std::string huge = frame;
    huge[8] = 100;  // string count past the limit
    EXPECT_EQ(DecodeChannelMessage(huge, m), -1);
    std::string longString = frame;
    // Bytes 12 to 15 hold the first string's length, lowest byte first, so 00 00 10 00 reads as
    // 0x100000.
    longString[12] = 0; longString[13] = 0; longString[14] = 0x10; longString[15] = 0;  // 1 MiB
    EXPECT_EQ(DecodeChannelMessage(longString, m), -1);

    std::unique_ptr<InstanceChannel> ch;
    ASSERT_EQ(InstanceChannel::Listen(profileA_, ch), InstanceChannel::Listening);
    std::thread t([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, InstanceChannelPath(profileA_).c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        std::string good = EncodeChannelMessage(ChannelMessage{kChannelActivate, 0, {}});
        ::send(fd, (good + huge).data(), good.size() + huge.size(), MSG_NOSIGNAL);
        ::close(fd);
    });
    // Joining first means both frames are sent and the socket is closed before the listener
    // accepts. The valid frame comes ahead of the bad one, so an empty result shows that it was
    // discarded too.
    t.join();
    // A connection with a bad frame is dropped as a whole.
    EXPECT_TRUE(ch->AcceptMessages(1000).empty());
}

TEST_F(InstanceChannelTest, FolderOpenToOthersIsRefused) {
    // The umask can narrow the mode given to mkdir, so the chmod sets 0755 explicitly.
    ASSERT_EQ(::mkdir(InstanceChannelDir().c_str(), 0755), 0);
    ::chmod(InstanceChannelDir().c_str(), 0755);
    std::unique_ptr<InstanceChannel> ch;
    std::string error;
    EXPECT_EQ(InstanceChannel::Listen(profileA_, ch, &error), InstanceChannel::Failed);
    EXPECT_NE(error.find("private"), std::string::npos);
}

TEST_F(InstanceChannelTest, SendWithoutInstanceFails) {
    std::string error;
    EXPECT_FALSE(SendAddJobToInstance(profileA_, "http://127.0.0.1/x", "", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qb
