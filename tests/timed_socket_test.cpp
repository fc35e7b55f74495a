#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "engine/internal/host_lookup.h"
#include "engine/internal/socket_totals.h"
#include "engine/internal/splice_pipe.h"
#include "engine/internal/timed_socket.h"
#include "fixture.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A blocking listener on 127.0.0.1 that runs `script` on the first connection it accepts.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::function<void(int fd)> script, bool ipv6 = false) {
        listenFd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in6 a6{};
        a6.sin6_family = AF_INET6;
        a6.sin6_addr = in6addr_loopback;
        auto* addr = ipv6 ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a);
        socklen_t len = ipv6 ? sizeof(a6) : sizeof(a);
        if (::bind(listenFd_, addr, len) != 0 || ::listen(listenFd_, 4) != 0 ||
            ::getsockname(listenFd_, addr, &len) != 0)
            ADD_FAILURE() << "cannot listen on loopback";
        port_ = ntohs(ipv6 ? a6.sin6_port : a.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    ~ScriptedPeer() {
        ::shutdown(listenFd_, SHUT_RDWR);  // ends an accept that never got a client
        thread_.join();
        ::close(listenFd_);
    }
    uint16_t port() const { return port_; }

private:
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

void SendText(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t r = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (r <= 0) return;
        done += static_cast<size_t>(r);
    }
}

// Waits until the client closes (or a few seconds pass), so a script keeps its end open.
void WaitForClientClose(int fd) {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
}

class TimedSocketTest : public ::testing::Test {
protected:
    void TearDown() override { SetSocketTimeouts(60000, 60000, 60000, 60000); }

    void ConnectTo(CTimedSocket& s, uint16_t port) {
        ASSERT_TRUE(s.Create());
        ASSERT_TRUE(s.Connect("127.0.0.1", port));
    }
};

TEST_F(TimedSocketTest, LinesOfOnePacketComeFromTheBufferAndMixWithBlockReads) {
    std::promise<void> sent;
    ScriptedPeer peer([&](int fd) {
        SendText(fd, "HTTP/1.1 200 OK\r\nContent-length: 10\r\nX-A: b\r\n\r\n0123456789");
        sent.set_value();
        WaitForClientClose(fd);
    });
    CTimedSocket s;
    ConnectTo(s, peer.port());
    sent.get_future().wait();
    std::string line;
    EXPECT_EQ(s.ReadLine(line, 1024), 17);
    EXPECT_EQ(line, "HTTP/1.1 200 OK\r\n");
    // A time-out of 0 fails every wait, so what follows can only come from the buffer. (The
    // whole packet was there when the first line was read: loopback delivers it at once.)
    SetSocketTimeouts(60000, 0, 60000, 60000);
    ASSERT_EQ(s.ReadLine(line, 1024), 20);
    EXPECT_EQ(line, "Content-length: 10\r\n");
    ASSERT_EQ(s.ReadLine(line, 1024), 8);
    EXPECT_EQ(line, "X-A: b\r\n");
    ASSERT_EQ(s.ReadLine(line, 1024), 2);
    char body[10];
    ASSERT_EQ(s.ReadExactly(body, 4), 4);
    EXPECT_EQ(std::string(body, 4), "0123");
    ASSERT_EQ(s.ReadSome(body, 3), 3);
    EXPECT_EQ(std::string(body, 3), "456");
    ASSERT_EQ(s.ReadAvailable(body, sizeof(body)), 3);
    EXPECT_EQ(std::string(body, 3), "789");
    // The buffer is empty now: the next read must wait, and a time-out of 0 fails it at once.
    EXPECT_EQ(s.ReadAvailable(body, sizeof(body)), -1);
    EXPECT_EQ(s.ReadLine(line, 1024), -1);
    s.Close();
}

TEST_F(TimedSocketTest, PeerClosingMidReadSomeGivesThePartButReadExactlyFails) {
    for (bool exactly : {false, true}) {
        SCOPED_TRACE(exactly ? "ReadExactly" : "ReadSome");
        ScriptedPeer peer([](int fd) { SendText(fd, "partial"); });
        CTimedSocket s;
        ConnectTo(s, peer.port());
        char buf[100];
        const uint64_t before = TotalReceived();
        if (exactly) {
            EXPECT_EQ(s.ReadExactly(buf, sizeof(buf)), -1);
        } else {
            ASSERT_EQ(s.ReadSome(buf, sizeof(buf)), 7);
            EXPECT_EQ(std::string(buf, 7), "partial");
            // A short result is not counted.
            EXPECT_EQ(TotalReceived(), before);
            // Afterwards the peer's close reads as the end.
            EXPECT_EQ(s.ReadAvailable(buf, sizeof(buf)), 0);
        }
    }
}

TEST_F(TimedSocketTest, LineLongerThanTheLimitFails) {
    ScriptedPeer peer([](int fd) {
        SendText(fd, std::string(99, 'a') + "\n" + std::string(100, 'b') + "\n" + std::string(5000, 'c') + "\n");
        WaitForClientClose(fd);
    });
    CTimedSocket s;
    ConnectTo(s, peer.port());
    std::string line;
    EXPECT_EQ(s.ReadLine(line, 100), 100);  // exactly the limit, "\n" included
    EXPECT_EQ(s.ReadLine(line, 100), CTimedSocket::kLineTooLong);
    EXPECT_LE(line.size(), 100u);
    s.Close();
}

TEST_F(TimedSocketTest, AbortEndsALongWaitAtOnce) {
    for (bool viaFlag : {false, true}) {
        SCOPED_TRACE(viaFlag ? "flag set directly" : "Abort()");
        ScriptedPeer peer([](int fd) { WaitForClientClose(fd); });
        CTimedSocket s;
        ConnectTo(s, peer.port());
        std::atomic<bool> started{false};
        Clock::time_point ended;
        int64_t result = 0;
        std::thread reader([&] {
            started = true;
            std::string line;
            result = s.ReadLine(line, 1024);
            ended = Clock::now();
        });
        ASSERT_TRUE(test::waitFor([&] { return started.load(); }, 5s));
        std::this_thread::sleep_for(200ms);
        const auto aborted = Clock::now();
        if (viaFlag)
            s.abortFlag = true;
        else
            s.Abort();
        reader.join();
        EXPECT_EQ(result, -1);
        EXPECT_LT(ended - aborted, 1s);
        // Every later wait fails too, until the flag is cleared.
        char c;
        EXPECT_EQ(s.ReadAvailable(&c, 1), -1);
        EXPECT_EQ(s.SendAll("x", 1), -1);
        s.ClearAbort();
        EXPECT_EQ(s.SendAll("x", 1), 1);
        s.Close();
    }
}

TEST_F(TimedSocketTest, SilenceEndsAWaitAfterTheTimeOut) {
    ScriptedPeer peer([](int fd) { WaitForClientClose(fd); });
    CTimedSocket s;
    ConnectTo(s, peer.port());
    SetSocketTimeouts(60000, 300, 60000, 60000);
    char buf[4];
    const auto start = Clock::now();
    EXPECT_EQ(s.ReadSome(buf, sizeof(buf)), -1);
    EXPECT_GE(Clock::now() - start, 250ms);
    s.Close();
}

TEST_F(TimedSocketTest, ZeroTimeOutsFailEveryWait) {
    std::promise<void> sent;
    ScriptedPeer peer([&](int fd) {
        SendText(fd, "ready\n");
        sent.set_value();
        WaitForClientClose(fd);
    });
    CTimedSocket s;
    ConnectTo(s, peer.port());
    // The line is there to be received: only the time-out can fail the read.
    sent.get_future().wait();
    SetSocketTimeouts(0, 0, 0, 0);
    std::string line;
    EXPECT_EQ(s.ReadLine(line, 100), -1);
    EXPECT_EQ(s.SendAll("x", 1), -1);

    CTimedSocket listener, target;
    ASSERT_TRUE(listener.Create());
    ASSERT_TRUE(listener.Listen(5));
    EXPECT_FALSE(listener.Accept(target));

    SetSocketTimeouts(60000, 60000, 60000, 60000);
    EXPECT_EQ(s.ReadLine(line, 100), 6);
    s.Close();
}

TEST_F(TimedSocketTest, ListenAcceptAddressesAndAByteStreamBothWays) {
    CTimedSocket listener, server, client;
    ASSERT_TRUE(listener.Create());
    ASSERT_TRUE(listener.Listen(5));
    uint16_t port = 0;
    ASSERT_TRUE(listener.LocalPort(port));
    ASSERT_NE(port, 0);

    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(client.Connect("localhost", port));  // by name, through the resolver
    ASSERT_TRUE(listener.Accept(server));
    EXPECT_FALSE(listener.Accept(server)) << "the target must not be open";

    std::string text;
    ASSERT_TRUE(client.LocalAddress(text));
    EXPECT_EQ(text, "127,0,0,1");
    ASSERT_TRUE(server.PeerAddress(text));
    EXPECT_EQ(text, "127.0.0.1");

    // More than the socket buffers hold, so sends and receives both meet would-block.
    std::string data(8 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);
    const uint64_t sentBefore = TotalSent();
    const uint64_t receivedBefore = TotalReceived();
    std::thread sender([&] {
        EXPECT_EQ(server.SendAll(data), static_cast<int64_t>(data.size()));
        server.Close();
    });
    std::string got;
    std::vector<char> buf(65536);
    for (;;) {
        const int64_t r = client.ReadAvailable(buf.data(), buf.size());
        ASSERT_GE(r, 0);
        if (r == 0) break;
        got.append(buf.data(), static_cast<size_t>(r));
    }
    sender.join();
    EXPECT_TRUE(got == data);
    EXPECT_GE(TotalSent() - sentBefore, data.size());
    EXPECT_GE(TotalReceived() - receivedBefore, data.size());

    // Without the counting flag the totals stay put.
    CTimedSocket quiet;
    quiet.counting = false;
    ASSERT_TRUE(quiet.Create());
    ASSERT_TRUE(quiet.Connect("127.0.0.1", port));
    CTimedSocket quietPeer;
    ASSERT_TRUE(listener.Accept(quietPeer));
    quietPeer.counting = false;
    const uint64_t s0 = TotalSent(), r0 = TotalReceived();
    ASSERT_EQ(quiet.SendAll("line\n", 5), 5);
    ASSERT_EQ(quietPeer.ReadLine(text, 100), 5);
    EXPECT_EQ(TotalSent(), s0);
    EXPECT_EQ(TotalReceived(), r0);
    // With it, a line counts its length and a send its bytes.
    quietPeer.counting = true;
    ASSERT_EQ(quietPeer.SendAll("abc\n", 4), 4);
    EXPECT_EQ(TotalSent(), s0 + 4);
    quiet.counting = true;
    ASSERT_EQ(quiet.ReadLine(text, 100), 4);
    EXPECT_EQ(TotalReceived(), r0 + 4);
}

TEST_F(TimedSocketTest, WaitReadableTakesWhicheverSideIsReadyFirst) {
    CTimedSocket listener, control, controlPeer, data;
    ASSERT_TRUE(listener.Create());
    ASSERT_TRUE(listener.Listen(5));
    uint16_t port = 0;
    ASSERT_TRUE(listener.LocalPort(port));
    ConnectTo(control, port);
    ASSERT_TRUE(listener.Accept(controlPeer));

    // Nothing on either side: the time runs out.
    EXPECT_EQ(CTimedSocket::WaitReadable(control, listener, 200), -1);
    // A connection waiting on the listening side.
    ConnectTo(data, port);
    EXPECT_EQ(CTimedSocket::WaitReadable(control, listener, 5000), 1);
    CTimedSocket accepted;
    ASSERT_TRUE(listener.Accept(accepted));
    // Two replies in one packet: once the first is read, the second waits in the read-ahead
    // buffer, where the socket shows nothing new.
    ASSERT_EQ(controlPeer.SendAll("150 a\r\n226 b\r\n"), 14);
    EXPECT_EQ(CTimedSocket::WaitReadable(control, listener, 5000), 0);
    std::string line;
    ASSERT_EQ(control.ReadLine(line, 100), 7);
    EXPECT_EQ(CTimedSocket::WaitReadable(control, listener, 0), 0);
    ASSERT_EQ(control.ReadLine(line, 100), 7);

    // An abort of either side ends the wait.
    for (CTimedSocket* side : {&control, &listener}) {
        std::thread stopper([&] {
            std::this_thread::sleep_for(200ms);
            side->Abort();
        });
        const auto start = Clock::now();
        EXPECT_EQ(CTimedSocket::WaitReadable(control, listener, 60000), -1);
        EXPECT_LT(Clock::now() - start, 5s);
        stopper.join();
        side->ClearAbort();
    }
}

// Sending to a peer that has gone fails with -1; it must not raise SIGPIPE, which would end the
// whole process.
int64_t SendUntilFailure(CTimedSocket& s) {
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 200; ++i) {
        if (s.SendAll(chunk) < 0) return -1;
        std::this_thread::sleep_for(5ms);
    }
    return 0;
}

TEST_F(TimedSocketTest, SendingToAClosedPeerFailsWithoutASignal) {
    ScriptedPeer peer([](int) {});
    CTimedSocket s;
    ConnectTo(s, peer.port());
    EXPECT_EQ(SendUntilFailure(s), -1);
}

TEST_F(TimedSocketTest, ConnectFailures) {
    CTimedSocket s;
    EXPECT_FALSE(s.Connect("127.0.0.1", 1)) << "no socket created";
    // A port nobody listens on: the refusal ends the wait.
    CTimedSocket probe;
    ASSERT_TRUE(probe.Create());
    uint16_t freePort = 0;
    ASSERT_TRUE(probe.LocalPort(freePort));
    probe.Close();
    ASSERT_TRUE(s.Create());
    const auto start = Clock::now();
    EXPECT_FALSE(s.Connect("127.0.0.1", freePort));
    EXPECT_LT(Clock::now() - start, 5s);
    s.Close();
    EXPECT_FALSE(s.IsOpen());
    // After Close the object can be created again.
    EXPECT_TRUE(s.Create());
}

// A resolver that answers "slow.example" only when the test lets it (or after 10 s), and knows no
// "missing.example".
std::atomic<bool> g_lookupReleased{false};
std::atomic<int> g_lookupsEntered{0};
std::atomic<int> g_lookupsInside{0};

LookupOutcome HeldLookup(const std::string& host, std::vector<SocketAddress>& out) {
    if (host == "missing.example") return LookupOutcome::NoSuchName;
    ++g_lookupsEntered;
    ++g_lookupsInside;
    test::waitFor([] { return g_lookupReleased.load(); }, 10s);
    out.push_back(*ParseIpAddress("127.0.0.1"));
    --g_lookupsInside;
    return LookupOutcome::Found;
}

TEST_F(TimedSocketTest, NameLookupIsAWaitThatAbortAndTheConnectTimeOutEnd) {
    ScriptedPeer peer([](int fd) { SendText(fd, "hi\n"); WaitForClientClose(fd); });
    {
        // The system resolver, on its own thread.
        CTimedSocket s;
        ASSERT_TRUE(s.Create());
        ASSERT_TRUE(s.Connect("localhost", peer.port()));
        std::string line;
        EXPECT_EQ(s.ReadLine(line, 64), 3);
    }
    g_lookupReleased = false;
    g_lookupsEntered = 0;
    SetBlockingLookupForTest(HeldLookup);
    struct Restore {
        ~Restore() {
            g_lookupReleased = true;
            SetBlockingLookupForTest(nullptr);
        }
    } restore;
    CTimedSocket s;
    ASSERT_TRUE(s.Create());
    EXPECT_FALSE(s.Connect("missing.example", peer.port()));
    EXPECT_EQ(s.LastConnectFailure(), ConnectFailure::NoSuchName);

    // A stop while the resolver still holds the answer.
    bool connected = true;
    bool heldWhenItReturned = false;
    std::thread connector([&] {
        connected = s.Connect("slow.example", peer.port());
        heldWhenItReturned = g_lookupsInside.load() > 0;
    });
    ASSERT_TRUE(test::waitFor([] { return g_lookupsEntered.load() == 1; }, 5s));
    s.Abort();
    connector.join();
    EXPECT_FALSE(connected);
    EXPECT_TRUE(heldWhenItReturned);
    s.ClearAbort();

    // No stop: CONNECTOUT ends the wait for the answer.
    SetSocketTimeouts(300, 60000, 60000, 60000);
    EXPECT_FALSE(s.Connect("slow.example", peer.port()));
    EXPECT_EQ(g_lookupsEntered.load(), 2);
    EXPECT_GT(g_lookupsInside.load(), 0);

    // Abandoned lookups finish on their own; the answer of one that is waited for is used.
    g_lookupReleased = true;
    SetSocketTimeouts(60000, 60000, 60000, 60000);
    EXPECT_TRUE(s.Connect("slow.example", peer.port()));
    EXPECT_TRUE(test::waitFor([] { return g_lookupsInside.load() == 0; }, 5s));
}

TEST_F(TimedSocketTest, ConnectsToAnIpv6AddressBareOrInBrackets) {
    for (const char* host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        ScriptedPeer peer([](int fd) { SendText(fd, "v6\n"); WaitForClientClose(fd); }, true);
        CTimedSocket s;
        ASSERT_TRUE(s.Create());
        ASSERT_TRUE(s.Connect(host, peer.port()));
        std::string line;
        EXPECT_EQ(s.ReadLine(line, 64), 3);
        EXPECT_EQ(line, "v6\n");
        s.Close();
        // The next Create is IPv4 again.
        ASSERT_TRUE(s.Create());
        uint16_t port = 0;
        EXPECT_TRUE(s.LocalPort(port));
    }
}


// A body after its head: the read-ahead's bytes first, then the socket's straight into the pipe,
// a pipe that fills, and the bytes moved to their offsets in a file.
TEST_F(TimedSocketTest, ABodySplicedThroughAPipeLandsWholeAtItsOffsets) {
    std::string body(300 * 1024, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 2654435761u >> 11);
    ScriptedPeer peer([&](int fd) { SendText(fd, "HEAD\r\n" + body); });
    CTimedSocket s;
    ConnectTo(s, peer.port());
    std::string line;
    ASSERT_EQ(s.ReadLine(line, 100), 6);
    std::string got(s.Buffered(), '\0');
    if (!got.empty()) {
        EXPECT_FALSE(s.CanSplice()) << "the read-ahead holds body bytes";
        ASSERT_EQ(s.ReadAvailable(got.data(), got.size()), static_cast<int64_t>(got.size()));
    }
    ASSERT_TRUE(s.CanSplice());

    char path[] = "/tmp/quillaby-splice-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    SplicePipe pipe;
    ASSERT_TRUE(pipe.Open(4096));  // one page: it fills long before the body ends
    const int64_t offset = static_cast<int64_t>(got.size());
    int64_t written = 0;
    bool sawFull = false;
    auto moveAll = [&] {
        const size_t held = pipe.held();
        size_t moved = 0;
        ASSERT_TRUE(pipe.MoveTo(fd, held, offset + written, moved));
        written += static_cast<int64_t>(held);
        EXPECT_EQ(pipe.held(), 0u);
    };
    for (;;) {
        // Asking for more than the pipe holds: it fills, and the next splice finds it full.
        const int64_t r = s.SpliceAvailable(pipe.in(), 2 * pipe.capacity());
        if (r == CTimedSocket::kPipeFull) {
            sawFull = true;
            moveAll();
            continue;
        }
        ASSERT_GE(r, 0);
        if (r == 0) break;
        pipe.Added(static_cast<size_t>(r));
        ASSERT_LE(pipe.held(), pipe.capacity());
    }
    moveAll();
    EXPECT_TRUE(sawFull);
    ASSERT_EQ(::pwrite(fd, got.data(), got.size(), 0), static_cast<ssize_t>(got.size()));
    std::string file(body.size() + 1, '\0');
    EXPECT_EQ(::pread(fd, file.data(), file.size(), 0), static_cast<ssize_t>(body.size()));
    file.resize(body.size());
    EXPECT_TRUE(file == body);
    ::close(fd);
}

// What a piece leaves in the pipe is dropped or read out in order, never handed to the next.
TEST_F(TimedSocketTest, APipeDropsAndReadsOutItsBytesInOrder) {
    SplicePipe pipe;
    ASSERT_TRUE(pipe.Open(65536));
    ScriptedPeer peer([&](int fd) {
        SendText(fd, "0123456789abcdef");
        WaitForClientClose(fd);
    });
    CTimedSocket s;
    ConnectTo(s, peer.port());
    size_t held = 0;
    while (held < 16) {
        const int64_t r = s.SpliceAvailable(pipe.in(), 16 - held);
        ASSERT_GT(r, 0);
        held += static_cast<size_t>(r);
        pipe.Added(static_cast<size_t>(r));
    }
    ASSERT_TRUE(pipe.Drop(4));
    char out[5] = {};
    ASSERT_TRUE(pipe.ReadOut(out, 4));
    EXPECT_STREQ(out, "4567");
    EXPECT_FALSE(pipe.ReadOut(out, 9)) << "more than it holds";
    pipe.Clear();
    EXPECT_EQ(pipe.held(), 0u);
    s.Close();
}

}  // namespace
}  // namespace qb
