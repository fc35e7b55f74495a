// The HTTP and WebSocket side of `serve`, on Boost.Beast.
#include "cli/rpc_server.h"

#include <chrono>
#include <deque>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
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

constexpr auto kReadTimeout = std::chrono::seconds(60);

auto Redirect(boost::system::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string HostName(const std::string& host) {
    // "[::1]:6800" -> "[::1]", "localhost:6800" -> "localhost"
    if (!host.empty() && host[0] == '[') return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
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
    const std::string name = Lower(HostName(host));
    return name == "localhost" || name == "[::1]" || name.rfind("127.", 0) == 0;
}

// One WebSocket client: its requests are answered in order, and notifications go out between.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    explicit WebSocketSession(beast::tcp_stream&& stream) : ws_(std::move(stream)) {}

    asio::awaitable<void> Run(RpcServer& server, Request req) {
        auto self = shared_from_this();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(kMaxRequestBytes);
        beast::get_lowest_layer(ws_).expires_never();
        boost::system::error_code ec;
        co_await ws_.async_accept(req, Redirect(ec));
        if (ec) co_return;
        server.Add(self);
        for (;;) {
            beast::flat_buffer buffer;
            co_await ws_.async_read(buffer, Redirect(ec));
            if (ec) break;
            Send(server.methods().HandleText(beast::buffers_to_string(buffer.data())));
        }
        server.Drop(self);
        // A message over the limit ends the connection with the close code that says so.
        if (ec == websocket::error::message_too_big && !writing_) {
            websocket::close_reason why(websocket::close_code::too_big);
            co_await ws_.async_close(why, Redirect(ec));
        }
    }

    void Send(std::string text) {
        out_.push_back(std::move(text));
        if (writing_) return;
        writing_ = true;
        auto self = shared_from_this();
        asio::co_spawn(ws_.get_executor(), [self]() { return self->Write(); }, asio::detached);
    }

    void Close() {
        boost::system::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    asio::awaitable<void> Write() {
        auto self = shared_from_this();
        boost::system::error_code ec;
        while (!out_.empty()) {
            ws_.text(true);
            co_await ws_.async_write(asio::buffer(out_.front()), Redirect(ec));
            if (ec) {
                out_.clear();
                break;
            }
            out_.pop_front();
        }
        writing_ = false;
    }

    websocket::stream<beast::tcp_stream> ws_;
    std::deque<std::string> out_;
    bool writing_ = false;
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

asio::awaitable<void> ServeConnection(RpcServer& server, tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(kMaxRequestBytes);
        stream.expires_after(kReadTimeout);
        co_await http::async_read(stream, buffer, parser, Redirect(ec));
        if (ec == http::error::body_limit) {
            Request head;
            head.version(11);
            Response res = Reply(head, http::status::payload_too_large, RpcMethods::TooLargeText(), "application/json-rpc");
            res.keep_alive(false);
            co_await http::async_write(stream, res, Redirect(ec));
            // The rest of the body is read and dropped for a while, so that the client, still
            // sending, reads the refusal instead of a reset connection.
            stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            stream.expires_after(std::chrono::seconds(2));
            char sink[16384];
            size_t dropped = 0;
            while (!ec && dropped < 8 * kMaxRequestBytes)
                dropped += co_await stream.async_read_some(asio::buffer(sink), Redirect(ec));
            co_return;
        }
        if (ec) break;
        Request req = parser.release();
        if (websocket::is_upgrade(req)) {
            const std::string host(req[http::field::host]);
            const std::string target(req.target());
            const bool hostOk = !server.options().listen.address().is_loopback() || LoopbackHost(host);
            // A page of another site must not drive the downloads through the visitor's browser.
            if (!hostOk || target.substr(0, target.find('?')) != "/jsonrpc" ||
                !OriginAllowed(std::string(req[http::field::origin]), host, server.options().allowedOrigins)) {
                Response res = Reply(req, http::status::forbidden, "", "text/plain");
                res.keep_alive(false);
                co_await http::async_write(stream, res, Redirect(ec));
                break;
            }
            stream.expires_never();
            auto session = std::make_shared<WebSocketSession>(std::move(stream));
            co_await session->Run(server, std::move(req));
            co_return;
        }
        Response res = Respond(server, req);
        const bool keep = res.keep_alive();
        co_await http::async_write(stream, res, Redirect(ec));
        if (ec || !keep) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

RpcServer::RpcServer(asio::io_context& ioc, RpcMethods& methods, ServerOptions options)
    : ioc_(ioc), methods_(methods), options_(std::move(options)), acceptor_(ioc) {}

RpcServer::~RpcServer() = default;

bool RpcServer::Listen(std::string& error) {
    boost::system::error_code ec;
    acceptor_.open(options_.listen.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(options_.listen, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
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
        if (!ec) asio::co_spawn(ioc_, ServeConnection(*this, std::move(socket)), asio::detached);
        Accept();
    });
}

void RpcServer::Close() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    for (const auto& s : sockets_) s->Close();
    sockets_.clear();
}

void RpcServer::Broadcast(const std::string& text) {
    for (const auto& s : sockets_) s->Send(text);
}

}  // namespace qb::cli
