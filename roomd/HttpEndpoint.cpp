#include "roomd/ServerImpl.h"
#include "roomd/WsKey.h"
#include "roomd/WebRoot.h"

namespace zepo::roomd {

namespace {

// One plain HTTP exchange, or the opening of a WebSocket.
struct HttpExchange : std::enable_shared_from_this<HttpExchange> {
  HttpExchange(RoomServer::Impl& s, Worker& w, tcp::socket sock)
      : srv(&s), worker(&w), stream(std::in_place, beast::tcp_stream(std::move(sock))) {}
  ~HttpExchange() { srv->socketsEnded.fetch_add(1, std::memory_order_relaxed); }

  void start() {
    parser.header_limit(8 * 1024);
    parser.body_limit(1024);
    // One deadline for the TLS handshake and the request.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    stream->tcp().expires_at(deadline);
    if (srv->tls) return awaitHello();
    read();
  }

  // A TLS stream costs tens of KiB (its record buffers and OpenSSL's
  // state): it is made once the client's first bytes are in, so a
  // connection that says nothing costs what a plain one does.
  void awaitHello() {
    timer.emplace(stream->get_executor(), deadline);
    timer->async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->stream) return;
      beast::error_code ignored;
      self->stream->socket().close(ignored);
    });
    stream->socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      self->timer->cancel();
      beast::error_code e;
      // Readable with nothing to read: the peer closed without a word.
      if (ec || !self->stream->socket().is_open() || self->stream->socket().available(e) == 0 || e) return;
      beast::tcp_stream tcp(std::move(self->stream->tcp()));
      self->stream.emplace(std::move(tcp), *self->srv->tls);
      // TLS works the socket itself, past the TCP layer's deadline: the
      // timer keeps it, for the handshake, the request and any answer.
      self->timer->expires_at(self->deadline);
      self->timer->async_wait([self](beast::error_code ec) {
        // Run out as the session took the stream: the session has it now.
        if (ec || !self->stream) return;
        beast::error_code ignored;
        self->stream->socket().close(ignored);
      });
      self->stream->tls()->async_handshake([self](beast::error_code ec) {
        if (ec) {
          self->timer->cancel();
          return self->srv->log(1, "TLS handshake refused: " + ec.message());
        }
        self->read();
      });
    });
  }

  void read() {
    http::async_read(*stream, buffer, parser, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (!ec) return self->route();
      if (self->timer) self->timer->cancel();
    });
  }

  static bool keyOk(beast::string_view k) { return ws::keyValid(std::string_view(k.data(), k.size())); }

  void route() {
    auto req = parser.release();
    const bool upgrade = websocket::is_upgrade(req);
    if (upgrade && keyOk(req[http::field::sec_websocket_key])) {
      if (srv->stopping) return;
      stream->expires_never();
      if (timer) timer->cancel();
      auto session = std::make_shared<Session>(srv->shared_from_this(), *worker, std::move(*stream));
      stream.reset();
      session->start(std::move(req));
      return;
    }
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(req.version());
    res->keep_alive(false);
    res->set(http::field::server, "zepo-roomd");
    const std::string target(req.target());
    const bool endpoint = target == "/healthz" || target == "/metrics";
    if (upgrade) {
      res->result(http::status::bad_request);
      res->body() = "bad Sec-WebSocket-Key\n";
    } else if (!srv->opt.webRoot.empty() && !endpoint &&
        (req.method() == http::verb::get || req.method() == http::verb::head)) {
      serveStatic(req, *res);
    } else if (req.method() != http::verb::get) {
      res->result(http::status::method_not_allowed);
      res->set(http::field::allow, "GET");
      res->body() = "GET only\n";
    } else if (target == "/healthz") {
      // Busy: a balancer sends newcomers elsewhere; those here stay served.
      const bool busy = srv->busy();
      res->result(busy ? http::status::service_unavailable : http::status::ok);
      res->body() = busy ? "busy\n" : "ok\n";
    } else if (target == "/metrics") {
      res->result(http::status::ok);
      res->set(http::field::content_type, "text/plain; version=0.0.4");
      res->body() = srv->metricsText();
    } else {
      res->result(http::status::not_found);
      res->body() = "not found\n";
    }
    if (res->find(http::field::content_type) == res->end()) res->set(http::field::content_type, "text/plain");
    // A HEAD answer carries the length of the body it leaves out.
    if (!res->has_content_length()) res->prepare_payload();
    http::async_write(*stream, *res, [self = shared_from_this(), res](beast::error_code, size_t) {
      if (auto* t = self->stream->tls()) return t->async_shutdown([self](beast::error_code) { self->timer->cancel(); });
      beast::error_code ignored;
      self->stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  // The web game's files (--web-root).
  void serveStatic(const http::request<http::string_body>& req, http::response<http::string_body>& res) {
    const auto enc = req[http::field::accept_encoding];
    const bool gzip = enc.find("gzip") != beast::string_view::npos;
    const auto match = req[http::field::if_none_match];
    StaticAnswer a = WebRoot(srv->opt.webRoot).answer(std::string_view(req.target().data(), req.target().size()), gzip,
                                                      std::string_view(match.data(), match.size()));
    res.result(static_cast<http::status>(a.status));
    res.set(http::field::content_type, a.contentType);
    res.set("X-Content-Type-Options", "nosniff");
    if (!a.etag.empty()) res.set(http::field::etag, a.etag);
    if (!a.cacheControl.empty()) res.set(http::field::cache_control, a.cacheControl);
    if (!a.contentEncoding.empty()) res.set(http::field::content_encoding, a.contentEncoding);
    if (a.status == 200 || a.status == 304) res.set(http::field::vary, "Accept-Encoding");
    if (req.method() == http::verb::head) {
      res.content_length(a.body.size());
    } else {
      res.body() = std::move(a.body);
      res.prepare_payload();
    }
  }

  RoomServer::Impl* srv;
  Worker* worker;
  std::optional<ServerStream> stream;  // TLS is put on it once the client speaks
  std::chrono::steady_clock::time_point deadline;
  std::optional<asio::steady_timer> timer;  // TLS: until the first bytes
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
};

}  // namespace

void serveHttp(RoomServer::Impl& srv, Worker& w, tcp::socket socket) {
  std::make_shared<HttpExchange>(srv, w, std::move(socket))->start();
}

}  // namespace zepo::roomd
