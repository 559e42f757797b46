#pragma once
// A TCP stream, or TLS over one: what a WebSocket of the room protocol runs
// on, so ws:// and wss:// share one session type (the client's and the
// server's).
#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <memory>
#include <optional>

namespace zepo::net {

class MaybeTlsStream {
 public:
  using tcp_type = boost::beast::tcp_stream;
  using tls_type = boost::beast::ssl_stream<tcp_type>;
  using executor_type = tcp_type::executor_type;

  // Plain.
  explicit MaybeTlsStream(tcp_type&& tcp) : mTcp(std::move(tcp)) {}
  explicit MaybeTlsStream(boost::asio::io_context& ioc) : mTcp(std::in_place, ioc) {}
  // TLS with `ctx`, which must outlive the stream; the handshake is the caller's.
  MaybeTlsStream(tcp_type&& tcp, boost::asio::ssl::context& ctx)
      : mTls(std::make_unique<tls_type>(std::move(tcp), ctx)) {}
  MaybeTlsStream(boost::asio::io_context& ioc, boost::asio::ssl::context& ctx)
      : mTls(std::make_unique<tls_type>(ioc, ctx)) {}
  MaybeTlsStream(MaybeTlsStream&&) = default;
  MaybeTlsStream& operator=(MaybeTlsStream&&) = default;

  executor_type get_executor() { return tcp().get_executor(); }
  tcp_type& tcp() { return mTls ? mTls->next_layer() : *mTcp; }
  boost::asio::ip::tcp::socket& socket() { return tcp().socket(); }
  // The TLS layer; null on a plain stream.
  tls_type* tls() { return mTls.get(); }

  template <class Duration>
  void expires_after(Duration d) {
    tcp().expires_after(d);
  }
  void expires_never() { tcp().expires_never(); }
  template <class Endpoints, class Handler>
  void async_connect(const Endpoints& e, Handler&& h) {
    tcp().async_connect(e, std::forward<Handler>(h));
  }

  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& b, Handler&& h) {
    if (mTls) return mTls->async_read_some(b, std::forward<Handler>(h));
    return mTcp->async_read_some(b, std::forward<Handler>(h));
  }
  template <class Buffers, class Handler>
  auto async_write_some(const Buffers& b, Handler&& h) {
    if (mTls) return mTls->async_write_some(b, std::forward<Handler>(h));
    return mTcp->async_write_some(b, std::forward<Handler>(h));
  }

  // The WebSocket's closing handshake ends with these.
  friend void teardown(boost::beast::role_type role, MaybeTlsStream& s, boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    if (s.mTls) teardown(role, *s.mTls, ec);
    else teardown(role, s.mTcp->socket(), ec);
  }
  template <class Handler>
  friend void async_teardown(boost::beast::role_type role, MaybeTlsStream& s, Handler&& h) {
    using boost::beast::websocket::async_teardown;
    if (s.mTls) async_teardown(role, *s.mTls, std::forward<Handler>(h));
    else async_teardown(role, *s.mTcp, std::forward<Handler>(h));
  }
  friend void beast_close_socket(MaybeTlsStream& s) {
    boost::system::error_code ignored;
    s.socket().close(ignored);
  }

 private:
  std::optional<tcp_type> mTcp;
  std::unique_ptr<tls_type> mTls;
};

}  // namespace zepo::net
