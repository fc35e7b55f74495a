#include <gtest/gtest.h>

#include "engine/internal/netrc.h"

namespace qb {
namespace {

TEST(NetrcTest, EntriesAndLookups) {
    const std::string text =
        "# a comment line\n"
        "machine files.example login alice password s3cret\n"
        "machine \"quoted host\" login \"bob smith\" password \"pa ss\\\"word\\\\\"\n"
        "macdef init\n"
        "cd /pub\n"
        "machine inside-the-macro login no password no\n"
        "\n"
        "machine FTP.Example\n"
        "    login carol\n"
        "    account ignored\n"
        "    password c#rol\n"
        "machine files.example login second password never\n"
        "default login anonymous password me@example.org\n";
    const auto entries = ParseNetrc(text);
    const struct {
        const char* host;
        const char* login;  // null: no login
        const char* password;
    } cases[] = {
        {"files.example", "alice", "s3cret"},  // the first entry of a machine
        {"FILES.example", "alice", "s3cret"},
        {"quoted host", "bob smith", "pa ss\"word\\"},
        {"ftp.example", "carol", "c#rol"},  // '#' inside a token is no comment
        {"inside-the-macro", "anonymous", "me@example.org"},  // a macro's lines are not entries
        {"elsewhere", "anonymous", "me@example.org"},
    };
    for (const auto& c : cases) {
        const auto got = FindNetrcLogin(entries, c.host);
        ASSERT_TRUE(got) << c.host;
        EXPECT_EQ(got->login, c.login) << c.host;
        EXPECT_EQ(got->password, c.password) << c.host;
    }
    EXPECT_FALSE(FindNetrcLogin(ParseNetrc("machine a login x password y"), "b"));
    EXPECT_TRUE(ParseNetrc("").empty());
    EXPECT_TRUE(ParseNetrc("login orphan password none").empty());
    // Cut short at any point, a file still reads as far as it goes.
    const auto cut = ParseNetrc("machine h login u password");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].login, "u");
    EXPECT_EQ(cut[0].password, "");
}

}  // namespace
}  // namespace qb
