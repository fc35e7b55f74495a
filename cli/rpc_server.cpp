// The HTTP and WebSocket side of `serve`, on Boost.Beast.
#include "cli/rpc_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "cli/rpc_methods.h"
#include "cli/web_files.h"
#include "resources/string_table.h"

namespace qb::cli {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(kIdleSeconds);
// An answer the client does not take within this time ends its connection.
constexpr auto kWriteTimeout = std::chrono::seconds(30);
// How long accepting rests after it failed, so that an error that repeats at once cannot spin.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The port part of a Host header: empty, or decimal digits up to 65535.
bool PortText(const std::string& port) {
    if (port.empty()) return true;
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::stoul(port) <= 65535;
}

}  // namespace

bool OriginAllowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed) {
    if (origin.empty()) return true;
    const std::string o = Lower(origin), h = Lower(host);
    if (o == "http://" + h || o == "https://" + h) return true;
    for (const auto& a : allowed)
        if (a == "*" || Lower(a) == o) return true;
    return false;
}

bool LoopbackHost(const std::string& host) {
    std::string name, port;
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return false;
        name = host.substr(1, close - 1);
        const std::string rest = host.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
        port = rest.empty() ? rest : rest.substr(1);
        in6_addr a{};
        if (inet_pton(AF_INET6, name.c_str(), &a) != 1 || !IN6_IS_ADDR_LOOPBACK(&a)) return false;
        return PortText(port);
    }
    const size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string::npos) port = host.substr(colon + 1);
    if (!PortText(port)) return false;
    if (Lower(name) == "localhost") return true;
    // inet_pton takes the four decimal parts only: no shortened, octal or hex forms, no name.
    in_addr a{};
    return inet_pton(AF_INET, name.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// One WebSocket client: its requests are answered in order, and notifications go out between.
// Written with completion handlers rather than coroutines, which not every compiler the code is
// built with gives Asio.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    explicit WebSocketSession(beast::tcp_stream&& stream) : ws_(std::move(stream)) {}

    void Run(RpcServer& server, Request req) {
        server_ = &server;
        // A client that answers the pings counts as there, one that does not is closed.
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.idle_timeout = std::chrono::seconds(kIdleSeconds);
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.read_message_max(kMaxRequestBytes);
        beast::get_lowest_layer(ws_).expires_never();
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->server_->Add(self);
            self->Read();
        });
    }

    void Send(std::string text) {
        if (closed_) return;
        // What waits behind the answer being sent is bounded; one answer alone, however large,
        // goes out to a client that reads it.
        if (writing_) {
            if (waiting_ + text.size() > kMaxQueuedBytes) return Close();
            waiting_ += text.size();
            out_.push_back(std::move(text));
            return;
        }
        out_.push_back(std::move(text));
        writing_ = true;
        Write();
    }

    void Close() {
        if (closed_) return;
        closed_ = true;
        // The answers waiting go at once; a write under way ends with the socket.
        if (!writing_) out_.clear();
        waiting_ = 0;
        if (server_) server_->Drop(shared_from_this());
        boost::system::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                self->server_->Drop(self);
                // A message over the limit ends the connection with the close code that says so.
                if (ec == websocket::error::message_too_big && !self->writing_)
                    self->ws_.async_close(websocket::close_reason(websocket::close_code::too_big),
                                          [self](beast::error_code) {});
                return;
            }
            const std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            self->Send(self->server_->methods().HandleText(text));
            if (!self->closed_) self->Read();
        });
    }

    void Write() {
        ws_.text(true);
        ws_.async_write(asio::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec || self->closed_) {
                self->out_.clear();
                self->waiting_ = 0;
                self->writing_ = false;
                return;
            }
            self->out_.pop_front();
            if (self->out_.empty()) {
                self->writing_ = false;
                return;
            }
            self->waiting_ -= std::min(self->waiting_, self->out_.front().size());
            self->Write();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    RpcServer* server_ = nullptr;
    beast::flat_buffer buffer_;
    std::deque<std::string> out_;
    size_t waiting_ = 0;  // bytes in out_ behind the one being written
    bool writing_ = false;
    bool closed_ = false;
};

namespace {

Response Reply(const Request& req, http::status status, std::string body, const std::string& type) {
    Response res{status, req.version()};
    res.set(http::field::server, "quillaby");
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

// What a page served elsewhere needs to call: only for an origin let in with --allow-origin.
void AllowCors(Response& res, const std::string& origin) {
    if (origin.empty()) return;
    res.set(http::field::access_control_allow_origin, origin);
    res.set(http::field::vary, "Origin");
    res.set(http::field::access_control_allow_methods, "POST, GET, OPTIONS");
    res.set(http::field::access_control_allow_headers, "Content-Type");
}

Response CallError(const Request& req, http::status status, uint32_t textId) {
    nlohmann::json e = {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", 1}, {"message", LoadString(textId)}}}};
    return Reply(req, status, e.dump(), "application/json-rpc");
}

// A call in the query of GET /jsonrpc. A page of any site may load such a URL as a script, and a
// browser sends no Origin with it, so the origin check cannot refuse a foreign page's call: it is
// answered only when calls must carry the secret, which such a page does not know.
Response AnswerGet(RpcServer& server, const Request& req, const std::string& target, const std::string& corsOrigin) {
    if (!server.methods().HasSecret()) return CallError(req, http::status::forbidden, IDS_RPC_GET_NEEDS_SECRET);
    const size_t q = target.find('?');
    const GetRequest get = ParseGetRequest(q == std::string::npos ? std::string() : target.substr(q + 1));
    if (get.badCallback) return CallError(req, http::status::bad_request, IDS_RPC_BAD_CALLBACK);
    bool script = false;
    std::string body = server.methods().HandleGet(get, script);
    Response res = Reply(req, http::status::ok, std::move(body), script ? "text/javascript" : "application/json-rpc");
    if (!corsOrigin.empty()) AllowCors(res, corsOrigin);
    return res;
}

Response Respond(RpcServer& server, const Request& req) {
    const std::string host(req[http::field::host]);
    const std::string origin(req[http::field::origin]);
    const std::string target(req.target());
    const std::string path = target.substr(0, target.find('?'));
    const auto& options = server.options();
    const auto refused = [&] {
        nlohmann::json e = {{"jsonrpc", "2.0"}, {"id", nullptr},
                            {"error", {{"code", 1}, {"message", LoadString(IDS_RPC_ORIGIN_REFUSED)}}}};
        return Reply(req, http::status::forbidden, e.dump(), "application/json-rpc");
    };
    if (options.listen.address().is_loopback() && !LoopbackHost(host)) return refused();
    if (!OriginAllowed(origin, host, options.allowedOrigins)) return refused();
    const bool crossOrigin = !origin.empty() && !OriginAllowed(origin, host, {});
    if (path == "/jsonrpc") {
        if (req.method() == http::verb::options) {
            Response res = Reply(req, http::status::no_content, "", "text/plain");
            if (crossOrigin) AllowCors(res, origin);
            return res;
        }
        if (req.method() == http::verb::get) return AnswerGet(server, req, target, crossOrigin ? origin : std::string());
        if (req.method() != http::verb::post) return Reply(req, http::status::method_not_allowed, "", "text/plain");
        Response res = Reply(req, http::status::ok, server.methods().HandleText(req.body()), "application/json-rpc");
        if (crossOrigin) AllowCors(res, origin);
        return res;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head)
        return Reply(req, http::status::method_not_allowed, "", "text/plain");
    if (path == "/strings.json") return Reply(req, http::status::ok, WebStringsJson(), "application/json");
    auto file = LoadWebFile(options.webDir, path);
    if (!file) return Reply(req, http::status::not_found, "", "text/plain");
    Response res = Reply(req, http::status::ok, std::move(file->body), file->contentType);
    res.set("Content-Security-Policy", "default-src 'self'; connect-src 'self' ws: wss:; frame-ancestors 'none'");
    res.set("Referrer-Policy", "no-referrer");
    if (req.method() == http::verb::head) res.body().clear();
    return res;
}

// One HTTP connection: its requests answered in order; an upgrade to /jsonrpc hands the
// connection to a WebSocketSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(RpcServer& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

    void Read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(kMaxRequestHeadBytes));
        parser_->body_limit(kMaxRequestBytes);
        stream_.expires_after(kReadTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

private:
    void OnRead(beast::error_code ec) {
        if (ec == http::error::body_limit) return TooLarge(http::status::payload_too_large);
        if (ec == http::error::header_limit) return TooLarge(http::status::request_header_fields_too_large);
        if (ec) return Shut();
        Request req = parser_->release();
        if (websocket::is_upgrade(req)) return Upgrade(std::move(req));
        Write(std::make_shared<Response>(Respond(server_, req)));
    }

    void Write(std::shared_ptr<Response> res) {
        stream_.expires_after(kWriteTimeout);
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
            if (ec || !res->keep_alive()) return self->Shut();
            self->Read();
        });
    }

    void TooLarge(http::status status) {
        Request head;
        head.version(11);
        auto res = std::make_shared<Response>(Reply(head, status, RpcMethods::TooLargeText(), "application/json-rpc"));
        res->keep_alive(false);
        stream_.expires_after(kWriteTimeout);
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
            if (ec) return;
            // The rest of the body is read and dropped for a while, so that the client, still
            // sending, reads the refusal instead of a reset connection.
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
            self->stream_.expires_after(std::chrono::seconds(2));
            self->Drain(0);
        });
    }

    void Drain(size_t dropped) {
        stream_.async_read_some(asio::buffer(sink_), [self = shared_from_this(), dropped](beast::error_code ec, size_t n) {
            if (!ec && dropped + n < 8 * kMaxRequestBytes) self->Drain(dropped + n);
        });
    }

    void Upgrade(Request req) {
        const std::string host(req[http::field::host]);
        const std::string target(req.target());
        const bool hostOk = !server_.options().listen.address().is_loopback() || LoopbackHost(host);
        // A page of another site must not drive the downloads through the visitor's browser.
        if (!hostOk || target.substr(0, target.find('?')) != "/jsonrpc" ||
            !OriginAllowed(std::string(req[http::field::origin]), host, server_.options().allowedOrigins)) {
            auto res = std::make_shared<Response>(Reply(req, http::status::forbidden, "", "text/plain"));
            res->keep_alive(false);
            return Write(res);
        }
        stream_.expires_never();
        std::make_shared<WebSocketSession>(std::move(stream_))->Run(server_, std::move(req));
    }

    void Shut() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    RpcServer& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    char sink_[16384];
};

}  // namespace

RpcServer::RpcServer(asio::io_context& ioc, RpcMethods& methods, ServerOptions options)
    : ioc_(ioc), methods_(methods), options_(std::move(options)), acceptor_(ioc), backoff_(ioc) {}

RpcServer::~RpcServer() {
    if (spareFd_ >= 0) ::close(spareFd_);
}

bool RpcServer::Listen(std::string& error) {
    boost::system::error_code ec;
    acceptor_.open(options_.listen.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(options_.listen, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) acceptor_.non_blocking(true, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    if (spareFd_ < 0) spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    Accept();
    return true;
}

tcp::endpoint RpcServer::LocalEndpoint() const {
    boost::system::error_code ec;
    return acceptor_.local_endpoint(ec);
}

void RpcServer::Accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            std::make_shared<HttpSession>(*this, std::move(socket))->Read();
            return Accept();
        }
        if (ec == asio::error::no_descriptors || ec.value() == ENFILE) ShedPending();
        backoff_.expires_after(kAcceptBackoff);
        backoff_.async_wait([this](boost::system::error_code waited) {
            if (!waited && acceptor_.is_open()) Accept();
        });
    });
}

void RpcServer::ShedPending() {
    if (spareFd_ >= 0) ::close(spareFd_);
    spareFd_ = -1;
    // Each one taken is closed at once, which frees its descriptor for the next; a bound keeps a
    // flood from holding the loop.
    for (int i = 0; i < 1024; ++i) {
        const int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        ::close(fd);
    }
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void RpcServer::Close() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    backoff_.cancel();
    const auto open = sockets_;
    for (const auto& s : open) s->Close();
    sockets_.clear();
}

void RpcServer::Broadcast(const std::string& text) {
    // A client past its queue's bound leaves the set while this goes round.
    const auto open = sockets_;
    for (const auto& s : open) s->Send(text);
}

}  // namespace qb::cli
