// How long a busy server asks the client to wait, and which answers are final.
#include <gtest/gtest.h>

#include "engine/internal/retry_after.h"

namespace qb {
namespace {

TEST(RetryAfterTest, SecondsDatesAndCaps) {
    const time_t now = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
    const std::tuple<const char*, bool, int64_t> cases[] = {
        {"120", true, 120000},
        {"0", true, 0},
        {"99999999999999999999", true, kMaxRetryAfterMs},
        {"Wed, 21 Oct 2015 07:28:30 GMT", true, 30000},
        {"Wed, 21 Oct 2015 07:27:00 GMT", true, 0},   // already past
        {"Thu, 22 Oct 2015 07:28:00 GMT", true, kMaxRetryAfterMs},
        {"", false, 0},
        {"-5", false, 0},
        {"soon", false, 0},
    };
    for (const auto& [text, ok, ms] : cases) {
        SCOPED_TRACE(text);
        auto got = ParseRetryAfter(text, now);
        ASSERT_EQ(got.has_value(), ok);
        if (ok) {
            EXPECT_EQ(*got, ms);
        }
    }
    for (long code : {400L, 401L, 403L, 404L, 410L, 416L}) EXPECT_TRUE(IsDefiniteRefusal(code)) << code;
    for (long code : {200L, 408L, 429L, 500L, 503L}) EXPECT_FALSE(IsDefiniteRefusal(code)) << code;
}

}  // namespace
}  // namespace qb
