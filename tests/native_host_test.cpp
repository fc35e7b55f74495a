// The native-messaging host fed the browser's exact wire form, handing over to a real channel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <cstring>
#include <unistd.h>

#include <thread>

#include "browserhelper/extension_ids.h"
#include "browserhelper/native_host.h"
#include "engine/job_record.h"
#include "engine/settings.h"
#include "fixture.h"
#include "platform/instance_channel.h"
#include "platform/profile_lock.h"

namespace qb::test {
namespace {

using pelloch::EncodeNativeFrame;

// Each test plays the browser: it frames JSON messages, has RunHost feed them to the host in this
// process and gets the unframed answers back. Every run is a new host on new pipes, so its first
// reply is again the settings and the answer to message n is at index n.
class NativeHostTest : public FixtureTest {
protected:
    // Runs the host over pipes with `input`, as a browser writes it; returns the JSON replies.
    std::vector<std::string> RunHost(const std::string& input) {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        // The input is written while the host reads it; closing the pipe is the browser going away.
        std::thread writer([&] {
            size_t done = 0;
            // A pipe takes no more than it has room for, so a write may be partial and the rest
            // follows. Large input blocks this thread until the host reads, so the host has to run
            // on the other one.
            while (done < input.size()) {
                ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(in[1]);
        });
        ::fcntl(out[1], F_SETPIPE_SZ, 1 << 20);  // the few replies fit without a reader
        EXPECT_EQ(pelloch::RunNativeHost(in[0], out[1], profileDir(), true), 0);
        // The writer must be done before in[0] is closed, as writing to a pipe without a reader
        // raises SIGPIPE. Then out[1] is closed before the read loop below, or read would wait for
        // more instead of returning 0.
        writer.join();
        ::close(in[0]);
        ::close(out[1]);
        std::string bytes;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out[0], buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
        ::close(out[0]);
        std::vector<std::string> replies;
        for (;;) {
            // Takes one frame off the front per turn, `used` bytes long. Anything but a complete
            // frame ends the loop, and what is left over then fails the check below, so a reply
            // cut short shows up.
            auto f = pelloch::DecodeNativeFrame(bytes);
            if (f.status != pelloch::NativeFrame::Complete) break;
            replies.push_back(f.json);
            bytes.erase(0, f.used);
        }
        EXPECT_TRUE(bytes.empty());
        return replies;
    }
};

TEST_F(NativeHostTest, HandsOverAndDropsWhatIsMalformed) {
    store->WriteProfileInt(kMainSection, main_key::MYIE, 0);
    store->WriteProfileString(kMainSection, main_key::MYIEFILE, "ISO ZIP");
    std::unique_ptr<InstanceChannel> channel;
    ASSERT_EQ(InstanceChannel::Listen(profileDir(), channel), InstanceChannel::Listening);

    // A frame built by hand, one byte longer than the host accepts: four bytes of length in the
    // machine's byte order, then that many blanks. The host must get past the whole body, or it
    // would look for the next message among the blanks.
    std::string tooLong(4, '\0');
    const uint32_t big = pelloch::kNativeMaxMessage + 1;
    std::memcpy(tooLong.data(), &big, 4);
    tooLong += std::string(big, ' ');
    const std::string input =
        EncodeNativeFrame(R"({"cmd":"addjob","url":"http://h.example/a.iso","comment":"Line\none \u00e4"})") +
        EncodeNativeFrame(R"({"cmd":"addjob","url":"http://h.example/b\r\n.iso"})") +
        EncodeNativeFrame(R"({"cmd":"addjob","url":)") + tooLong +
        EncodeNativeFrame(R"j({"cmd":"addjobs","page":"http://h.example/","links":[{"url":"http://h.example/1.zip","comment":"one"},{"url":"javascript:void(0)","comment":"x"}]})j");
    // The host answers every message after sending the settings.
    std::vector<std::string> replies = RunHost(input);
    // Five messages give five answers, with the settings in front.
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_NE(replies[0].find("\"catchClicks\":false"), std::string::npos) << replies[0];
    EXPECT_NE(replies[0].find("\"types\":\"ISO ZIP\""), std::string::npos) << replies[0];
    EXPECT_EQ(replies[1], R"({"type":"result","ok":true})");
    // Index 2 is the URL with a line break, 3 the JSON that stops after the colon, 4 the oversized
    // frame. Each is refused by itself and the host reads on.
    for (int i : {2, 3, 4}) EXPECT_EQ(replies[static_cast<size_t>(i)], R"({"type":"result","ok":false})");
    // The batch succeeds although one of its two links is a javascript: URL; that link is left out
    // together with its comment, as the channel messages below show.
    EXPECT_EQ(replies[5], R"({"type":"result","ok":true})");

    std::vector<ChannelMessage> got;
    // The single job and the batch were each handed over on a connection of their own.
    for (int connection = 0; connection < 2; ++connection) {
        ASSERT_TRUE(waitFor([&] {
            auto m = channel->AcceptMessages(1000);
            got.insert(got.end(), m.begin(), m.end());
            return !m.empty();
        }, std::chrono::seconds(5)));
    }
    // One message for the single job and four for the batch: page, URLs, comments and a last one
    // with param -1.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].kind, kChannelAddJob);
    EXPECT_EQ(got[0].strings, (std::vector<std::string>{"http://h.example/a.iso", "Line one \xC3\xA4"}));
    EXPECT_EQ(got[1].strings, std::vector<std::string>{"http://h.example/"});
    EXPECT_EQ(got[2].strings, std::vector<std::string>{"http://h.example/1.zip"});
    EXPECT_EQ(got[3].strings, std::vector<std::string>{"one"});
    EXPECT_EQ(got[4].param, -1);
}

TEST_F(NativeHostTest, CarriesTheSessionAndQueuesInTheStoreWhenNoProgramTakesIt) {
    // No display: the host does not try to start a program, and nothing listens yet.
    ::setenv("DISPLAY", "", 1);
    ::setenv("WAYLAND_DISPLAY", "", 1);
    ::setenv("QT_QPA_PLATFORM", "", 1);
    // Members without braces, to be pasted behind a URL and closed with "}".
    const std::string session =
        R"("cookie":"sid=abc; t=1","referer":"http://h.example/page","userAgent":"Browser/9")";
    // Delivered: the session goes over the channel after URL and comment.
    {
        std::unique_ptr<InstanceChannel> channel;
        ASSERT_EQ(InstanceChannel::Listen(profileDir(), channel), InstanceChannel::Listening);
        auto replies = RunHost(EncodeNativeFrame(R"({"cmd":"addjob","id":7,"url":"http://h.example/s.iso",)" + session + "}") +
                               EncodeNativeFrame(R"({"cmd":"addjob","id":8,"url":"http://h.example/t.iso","cookie":"a=b\r\nHost: x"})"));
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(replies[1], R"({"type":"result","ok":true,"id":7})");
        // A line break in the cookie refuses the whole message, not just the cookie. The id still
        // comes back, so the sender can match the answer.
        EXPECT_EQ(replies[2], R"({"type":"result","ok":false,"id":8})");
        std::vector<ChannelMessage> got;
        ASSERT_TRUE(waitFor([&] {
            auto m = channel->AcceptMessages(1000);
            got.insert(got.end(), m.begin(), m.end());
            return !got.empty();
        }, std::chrono::seconds(5)));
        // The empty comment keeps its place, so the name and value pairs start at the third
        // string.
        EXPECT_EQ(got[0].strings, (std::vector<std::string>{"http://h.example/s.iso", "", "cookie", "sid=abc; t=1", "referer",
                                                            "http://h.example/page", "user-agent", "Browser/9"}));
    }
    // Nobody to hand it to: the job lands in the store, queued, its cookie sealed.
    auto replies = RunHost(EncodeNativeFrame(R"({"cmd":"addjob","id":9,"url":"http://h.example/q.iso",)" + session + "}"));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], R"({"type":"result","ok":true,"queued":true,"text":"Added to Quillaby's queue","id":9})");
    ReopenStore();
    EXPECT_NE(store->GetProfileString(kMainSection, main_key::ALLFILE, "").find("http://h.example/q.iso"), std::string::npos);
    EXPECT_EQ(store->GetProfileInt("http://h.example/q.iso", job_key::QUEUED, 0), 1u);
    EXPECT_EQ(store->GetProfileString("http://h.example/q.iso", job_key::COOKIE, ""), "sid=abc; t=1");
    EXPECT_EQ(store->GetProfileString("http://h.example/q.iso", job_key::USERAGENT, ""), "Browser/9");
    EXPECT_EQ(ReadFile(profileDir() + "/profile.db").find("sid=abc"), std::string::npos);
    // The same click again (in other letter case) finds the job there and waiting: said so,
    // nothing added. Once its run is over unfinished, the click queues it again.
    EXPECT_EQ(RunHost(EncodeNativeFrame(R"({"cmd":"addjob","id":10,"url":"HTTP://H.EXAMPLE/q.iso"})"))[1],
              R"({"type":"result","ok":true,"queued":false,"known":true,"text":"HTTP://H.EXAMPLE/q.iso is already in Quillaby's list","id":10})");
    ReopenStore();
    // Stands for a run that ended unfinished: the job is still listed but not queued, so the next
    // click sets QUEUED back to 1.
    store->WriteProfileInt("http://h.example/q.iso", job_key::QUEUED, 0);
    EXPECT_EQ(RunHost(EncodeNativeFrame(R"({"cmd":"addjob","id":12,"url":"http://h.example/q.iso"})"))[1],
              R"({"type":"result","ok":true,"queued":true,"known":true,"text":"http://h.example/q.iso is already in Quillaby's list and is queued again","id":12})");
    ReopenStore();
    EXPECT_EQ(store->GetProfileInt("http://h.example/q.iso", job_key::QUEUED, 0), 1u);
    // Three clicks and still one line, in the spelling of the first.
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, ""), "http://h.example/q.iso\n");
    // A running program is handed the click and queues the job itself; the answer says it is listed.
    {
        std::unique_ptr<InstanceChannel> channel;
        ASSERT_EQ(InstanceChannel::Listen(profileDir(), channel), InstanceChannel::Listening);
        EXPECT_EQ(RunHost(EncodeNativeFrame(R"({"cmd":"addjob","id":13,"url":"http://h.example/q.iso"})"))[1],
                  R"({"type":"result","ok":true,"known":true,"text":"http://h.example/q.iso is already in Quillaby's list","id":13})");
    }
    // One while another process holds the profile fails, and the extension then gives the
    // download back to the browser.
    int ready[2];
    // The child reports here once it has tried the lock; without this wait the host could run
    // before the profile is held.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        std::string holder, failure;
        // The lock is needed for as long as the host runs, so the child keeps `hold` and pauses
        // until it is killed.
        auto hold = ProfileLock::TryAcquire(profileDir(), &holder, &failure);
        char c = hold ? '1' : '0';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_EQ(RunHost(EncodeNativeFrame(R"({"cmd":"addjob","id":11,"url":"http://h.example/r.iso"})"))[1],
              R"({"type":"result","ok":false,"id":11})");
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// Browsers name the caller on the command line: Chromium gives the extension's origin first,
// Firefox the path of the manifest and then the extension's ID. A well-formed ID of another
// extension is refused, and so is a start without arguments.
TEST(NativeHostOriginTest, OnlyOurExtensionsMayStartIt) {
    EXPECT_TRUE(pelloch::OriginAllowed({std::string("chrome-extension://") + pelloch::kChromiumExtensionId + "/"}));
    EXPECT_TRUE(pelloch::OriginAllowed({"/usr/lib/mozilla/native-messaging-hosts/x.json", pelloch::kFirefoxExtensionId}));
    EXPECT_FALSE(pelloch::OriginAllowed({"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}));
    EXPECT_FALSE(pelloch::OriginAllowed({}));
}

TEST(NativeJsonTest, ParsesTheExtensionsMessagesAndRefusesBrokenOnes) {
    pelloch::JsonValue v;
    ASSERT_TRUE(pelloch::ParseJson(R"( {"a":[1,-2.5e1,true,null],"s":"\"\\\/\ud83d\udce6"} )", v));
    EXPECT_EQ(v.Find("a")->items.size(), 4u);
    EXPECT_EQ(v.Find("a")->items[1].number, -25);
    // The two escapes are halves of one character: 0x10000 + (0x3D << 10) + 0xE6 = U+1F4E6, in
    // UTF-8 the bytes F0 9F 93 A6.
    EXPECT_EQ(v.StringOf("s"), "\"\\/\xF0\x9F\x93\xA6");
    const std::string deep(40, '[');
    // In turn: nothing at all, an open object, a missing value, a trailing comma, a missing comma,
    // half a surrogate pair, a raw line break in a string, text after the value, a literal cut
    // short and forty unclosed arrays.
    for (const std::string& bad : {std::string(), std::string("{"), std::string(R"({"a":})"), std::string(R"({"a":1,})"),
                                  std::string("[1 2]"), std::string(R"("\ud83d")"), std::string("\"a\nb\""),
                                  std::string("{} x"), std::string("tru"), deep}) {
        EXPECT_FALSE(pelloch::ParseJson(bad, v)) << bad;
    }
    EXPECT_EQ(pelloch::JsonQuote("a\"b\\\n"), R"("a\"b\\\u000a")");
}

}  // namespace
}  // namespace qb::test
