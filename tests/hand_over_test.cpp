// The hand-over value and its frames: what every sender writes and every receiver reads.
#include <gtest/gtest.h>

#include "engine/hand_over.h"
#include "engine/url_catch.h"

namespace qb {
namespace {

using Strings = std::vector<std::string>;

// The frames keep the form older peers and stored queue files know, and read back as they went in.
TEST(HandOverTest, FramesKeepTheirFormAndReadBackWhole) {
    const JobRequest session{.cookie = "sid=1", .referer = "http://h.example/page", .userAgent = "Browser/9"};
    const HandedOver one{false, {}, {HandedLink{"http://h.example/a.iso", "A", session}, HandedLink{"http://h.example/b.iso", "", {}}}};
    auto frames = EncodeHandOver(one);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, kChannelAddJob);
    EXPECT_EQ(frames[0].strings, (Strings{"http://h.example/a.iso", "A", "cookie", "sid=1", "referer", "http://h.example/page",
                                          "user-agent", "Browser/9"}));
    EXPECT_EQ(frames[1].strings, (Strings{"http://h.example/b.iso", ""}));  // as a sender without a session writes it
    auto back = DecodeHandOvers(frames);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FALSE(back[0].page);
    EXPECT_EQ(back[0].links[0].comment, "A");
    EXPECT_EQ(back[0].links[0].request.userAgent, "Browser/9");
    EXPECT_EQ(back[0].links[0].request.cookie, "sid=1");
    EXPECT_TRUE(back[1].links[0].request.Empty());

    const HandedOver page{true, "http://h.example/", {HandedLink{"http://h.example/1.zip", "one", session}, HandedLink{"http://h.example/2.zip", "two", {}}}};
    frames = EncodeHandOver(page);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].strings, Strings{"http://h.example/"});
    EXPECT_EQ(frames[1].strings[0], "http://h.example/1.zip");
    EXPECT_EQ(frames[2].strings, Strings{"one"});
    EXPECT_EQ(frames[3].strings, Strings{"http://h.example/2.zip"});
    EXPECT_EQ(frames[5].param, -1);
    back = DecodeHandOvers(frames);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].page);
    EXPECT_EQ(back[0].pageUrl, "http://h.example/");
    ASSERT_EQ(back[0].links.size(), 2u);
    EXPECT_EQ(back[0].links[0].request.referer, "http://h.example/page");
    EXPECT_EQ(back[0].links[1].comment, "two");

    // An empty page is the end marker alone; links beyond the channel's frame limit are left out.
    EXPECT_EQ(EncodeHandOver(HandedOver{true, {}, {}}).size(), 1u);
    HandedOver huge{true, "p", std::vector<HandedLink>(kHandOverMaxPageLinks + 5, HandedLink{"http://h.example/x", "", {}})};
    EXPECT_LE(EncodeHandOver(huge).size(), kChannelMaxFrames);
    EXPECT_EQ(DecodeHandOvers(EncodeHandOver(huge))[0].links.size(), kHandOverMaxPageLinks);
}

// What another process sends is taken as a typed URL would be.
TEST(HandOverTest, UnsafeStringsAreDroppedAndSaid) {
    struct Case {
        const char* what;
        ChannelMessage frame;
    } const refused[] = {
        {"a URL with a line break", {kChannelAddJob, 0, {"http://h.example/x\r\nHost: y", ""}}},
        {"a comment with a NUL", {kChannelAddJob, 0, {"http://h.example/x", std::string("a\0b", 3)}}},
        {"a URL beyond its bound", {kChannelAddJob, 0, {"http://h.example/" + std::string(kHandedOverMaxLength, 'a'), ""}}},
        {"request data with a line break", {kChannelAddJob, 0, {"http://h.example/x", "", "cookie", "a=b\r\nHost: x"}}},
        {"request data without a value", {kChannelAddJob, 0, {"http://h.example/x", "", "cookie"}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        std::string problem;
        EXPECT_TRUE(DecodeHandOvers({c.frame}, &problem).empty());
        EXPECT_FALSE(problem.empty());
    }
    // In a page, a bad string drops its link (its comment stays paired with nothing), a link's bad
    // session only the session.
    HandOverReader reader;
    HandedOver got;
    std::string problem;
    for (const ChannelMessage& m : {ChannelMessage{kChannelAddJobs, 0, {"http://h.example/"}},
                                    ChannelMessage{kChannelAddJobs, 0, {"http://h.example/1\n.zip"}},
                                    ChannelMessage{kChannelAddJobs, 0, {"one"}},
                                    ChannelMessage{kChannelAddJobs, 0, {"http://h.example/2.zip", "cookie", "a\r\nb"}},
                                    ChannelMessage{kChannelAddJobs, 0, {"two"}}})
        EXPECT_FALSE(reader.Take(m, got, &problem));
    EXPECT_EQ(reader.PendingStrings(), (Strings{"http://h.example/", "", "one", "http://h.example/2.zip", "two"}));
    ASSERT_TRUE(reader.Take(ChannelMessage{kChannelAddJobs, -1, {}}, got, &problem));
    EXPECT_FALSE(problem.empty());
    ASSERT_EQ(got.links.size(), 1u);
    EXPECT_EQ(got.links[0].url, "http://h.example/2.zip");
    EXPECT_EQ(got.links[0].comment, "two");
    EXPECT_TRUE(got.links[0].request.Empty());
    EXPECT_TRUE(reader.PendingStrings().empty());
}

}  // namespace
}  // namespace qb
