// The order in which a host's addresses are tried, and the race of connection attempts: a
// refused address hands over at once, one that never answers is overtaken after the attempt
// delay, a stop ends the race, and the connect time-out bounds it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/internal/happy_eyeballs.h"
#include "engine/internal/socket_totals.h"
#include "engine/internal/timed_socket.h"
#include "fixture.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<SocketAddress> Addresses(const std::vector<std::string>& texts) {
    std::vector<SocketAddress> out;
    for (const std::string& t : texts) {
        const std::optional<SocketAddress> a = ParseIpAddress(t);
        EXPECT_TRUE(a) << t;
        if (a) out.push_back(*a);
    }
    return out;
}

std::vector<std::string> Texts(const std::vector<SocketAddress>& addresses) {
    std::vector<std::string> out;
    for (const SocketAddress& a : addresses) out.push_back(a.Text());
    return out;
}

TEST(HappyEyeballsTest, OrderStartsWithIpv6AndAlternatesTheFamilies) {
    const struct {
        const char* what;
        std::vector<std::string> answer, order;
    } rows[] = {
        {"nothing", {}, {}},
        {"IPv4 only keeps the resolver's order", {"192.0.2.2", "192.0.2.1"}, {"192.0.2.2", "192.0.2.1"}},
        {"IPv6 only", {"2001:db8::2", "2001:db8::1"}, {"2001:db8::2", "2001:db8::1"}},
        {"IPv4 listed first still follows the first IPv6", {"192.0.2.1", "2001:db8::1"}, {"2001:db8::1", "192.0.2.1"}},
        {"the families take turns", {"2001:db8::1", "2001:db8::2", "192.0.2.1", "192.0.2.2"},
         {"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2"}},
        {"the longer family's rest comes last", {"192.0.2.1", "192.0.2.2", "192.0.2.3", "2001:db8::1"},
         {"2001:db8::1", "192.0.2.1", "192.0.2.2", "192.0.2.3"}},
        {"an address given twice is tried once", {"::1", "127.0.0.1", "::1", "127.0.0.1"}, {"::1", "127.0.0.1"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Texts(HappyEyeballsOrder(Addresses(r.answer))), r.order);
    }
}

// A listening socket on host:port (port 0: any) that accepts nothing. With `unanswered` its
// queue is filled at once, so the kernel drops every further connection request unanswered: on
// loopback, the way a host that is down or filtered behaves.
class Listener {
public:
    Listener(const char* host, uint16_t port, bool unanswered) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, host, &a.sin_addr);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, unanswered ? 0 : 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        if (unanswered) {
            // The one connection the queue holds; the next find it full.
            filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "no filler";
        }
    }
    ~Listener() {
        if (filler_ >= 0) ::close(filler_);
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }
    bool ok() const { return port_ != 0; }

private:
    int fd_ = -1, filler_ = -1;
    uint16_t port_ = 0;
};

std::string PeerOf(int fd) {
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&s), &len) != 0) return {};
    SocketAddress a;
    a.storage = s;
    a.length = len;
    return a.Text();
}

TEST(HappyEyeballsTest, ARaceOfAttempts) {
    // 127.0.0.2 never answers; 127.0.0.1 listens on the same port. A port free on 127.0.0.2 may be
    // another test's on 127.0.0.1: a few are tried.
    std::unique_ptr<Listener> silent, open;
    for (int tries = 0; tries < 50 && !(open && open->ok()); ++tries) {
        silent = std::make_unique<Listener>("127.0.0.2", 0, true);
        if (silent->ok()) open = std::make_unique<Listener>("127.0.0.1", silent->port(), false);
    }
    ASSERT_TRUE(open && open->ok()) << "no port free on both 127.0.0.1 and 127.0.0.2";
    const uint16_t port = silent->port();
    std::atomic<bool> abort{false};
    RaceFailure why = RaceFailure::None;

    // The first attempt gets no answer: the next address, tried after the delay, wins long before
    // the time-out the first would have waited out alone.
    const auto start = Clock::now();
    int fd = RaceConnect(Addresses({"127.0.0.2", "127.0.0.1"}), port, 8000, -1, abort, why);
    ASSERT_GE(fd, 0);
    EXPECT_LT(Clock::now() - start, 8s);
    EXPECT_EQ(PeerOf(fd), "127.0.0.1");
    ::close(fd);

    // Both answer: the first address's connection completes first and is the one kept.
    fd = RaceConnect(Addresses({"127.0.0.1", "127.0.0.2"}), port, 8000, -1, abort, why);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PeerOf(fd), "127.0.0.1");
    ::close(fd);

    // A refusal hands over to the next address at once; every address refused ends the race.
    uint16_t closedPort = 0;
    {
        Listener gone("127.0.0.1", 0, false);
        closedPort = gone.port();
    }
    EXPECT_EQ(RaceConnect(Addresses({"127.0.0.1", "127.0.0.3"}), closedPort, 8000, -1, abort, why), -1);
    EXPECT_EQ(why, RaceFailure::Refused);

    // No answer at all: the time-out ends the race.
    EXPECT_EQ(RaceConnect(Addresses({"127.0.0.2"}), port, 300, -1, abort, why), -1);
    EXPECT_EQ(why, RaceFailure::TimedOut);

    // A stop ends it at once.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        abort = true;
    });
    const auto stopAt = Clock::now();
    EXPECT_EQ(RaceConnect(Addresses({"127.0.0.2"}), port, 60000, -1, abort, why), -1);
    stopper.join();
    EXPECT_EQ(why, RaceFailure::Aborted);
    EXPECT_LT(Clock::now() - stopAt, 5s);
}

// The socket layer races a name's addresses: a name that maps to ::1 and 127.0.0.1, where only
// 127.0.0.1 listens, connects there.
LookupOutcome BothFamilies(const std::string&, std::vector<SocketAddress>& out) {
    out.push_back(*ParseIpAddress("127.0.0.1"));
    out.push_back(*ParseIpAddress("::1"));
    return LookupOutcome::Found;
}

TEST(HappyEyeballsTest, ANameOfBothFamiliesConnectsWhereSomethingListens) {
    Listener open("127.0.0.1", 0, false);
    ASSERT_TRUE(open.ok());
    SetBlockingLookupForTest(BothFamilies);
    struct Restore {
        ~Restore() { SetBlockingLookupForTest(nullptr); }
    } restore;
    CTimedSocket s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect("dual.example", open.port()));
    std::string peer;
    EXPECT_TRUE(s.PeerAddress(peer));
    EXPECT_EQ(peer, "127.0.0.1");
}

}  // namespace
}  // namespace qb
