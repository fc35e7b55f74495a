#pragma once
// The HTTP and WebSocket side of `serve`: POST /jsonrpc, the WebSocket at /jsonrpc that also
// carries the notifications, and the web page's files at /. One thread: the serve loop runs the
// io_context between its turns of the job list, so the methods need no locks.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace qb::cli {

class RpcMethods;
class WebSocketSession;

// Requests and WebSocket messages above this size are refused.
inline constexpr size_t kMaxRequestBytes = 1024 * 1024;
// A request's head (request line and header lines) above this size is refused.
inline constexpr size_t kMaxRequestHeadBytes = 16 * 1024;
// Answers and notifications waiting behind the one being sent to a client that does not read:
// past this its connection is closed, so a client cannot make the server hold them without end.
inline constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// A connection with nothing in flight and nothing received for this long is closed.
inline constexpr int kIdleSeconds = 60;

struct ServerOptions {
    boost::asio::ip::tcp::endpoint listen;
    // Origins besides the server's own whose pages may call it; "*" for any.
    std::vector<std::string> allowedOrigins;
    std::string webDir;  // the web page's files; empty when none were found
};

class RpcServer {
public:
    RpcServer(boost::asio::io_context& ioc, RpcMethods& methods, ServerOptions options);
    ~RpcServer();
    // Binds and starts accepting; false with the reason on failure.
    bool Listen(std::string& error);
    // The address actually bound (a port of 0 asked for any free one).
    boost::asio::ip::tcp::endpoint LocalEndpoint() const;
    void Close();
    // Sends a notification to every WebSocket client.
    void Broadcast(const std::string& text);

    // The WebSocket sessions register themselves while open.
    void Add(const std::shared_ptr<WebSocketSession>& s) { sockets_.insert(s); }
    void Drop(const std::shared_ptr<WebSocketSession>& s) { sockets_.erase(s); }
    size_t SocketCount() const { return sockets_.size(); }
    RpcMethods& methods() { return methods_; }
    const ServerOptions& options() const { return options_; }

private:
    void Accept();
    // Out of descriptors: the spare one makes room to take the waiting connection and close it,
    // so it is refused instead of left to wake the accept loop again and again.
    void ShedPending();

    boost::asio::io_context& ioc_;
    RpcMethods& methods_;
    ServerOptions options_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::set<std::shared_ptr<WebSocketSession>> sockets_;
    boost::asio::steady_timer backoff_;
    int spareFd_ = -1;
};

// Whether a request's Origin (empty when none was sent: not a browser page) may call the server
// reached as `host`.
bool OriginAllowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed);
// Whether the Host header names the loopback server itself, so that a page whose name was
// pointed at 127.0.0.1 cannot pass for the server's own: "localhost", "[::1]" or a dotted quad of
// 127.0.0.0/8 read as an address (never a name that merely starts with "127."), each with an
// optional port.
bool LoopbackHost(const std::string& host);

}  // namespace qb::cli
