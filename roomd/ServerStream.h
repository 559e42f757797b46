#pragma once
// What a server connection runs on: TCP, or TLS straight on its socket
// (ServerTls), so ws:// and wss:// share one session type.
#include <memory>
#include <optional>

#include "roomd/ServerTls.h"

namespace zepo::roomd {

class ServerStream {
 public:
  using tcp_type = boost::beast::tcp_stream;
  using executor_type = tcp_type::executor_type;

  explicit ServerStream(tcp_type&& tcp) : mTcp(std::move(tcp)) {}
  // TLS with `ctx`, which must outlive the stream; the handshake is the caller's.
  ServerStream(tcp_type&& tcp, boost::asio::ssl::context& ctx) : mTls(std::make_unique<ServerTls>(std::move(tcp), ctx)) {}
  ServerStream(ServerStream&&) = default;
  ServerStream& operator=(ServerStream&&) = default;

  executor_type get_executor() { return tcp().get_executor(); }
  tcp_type& tcp() { return mTls ? mTls->next_layer() : *mTcp; }
  boost::asio::ip::tcp::socket& socket() { return tcp().socket(); }
  // The TLS layer; null on a plain stream.
  ServerTls* tls() { return mTls.get(); }

  // Deadlines of the TCP layer; TLS reads and writes do not see them.
  template <class Time>
  void expires_at(Time t) {
    tcp().expires_at(t);
  }
  void expires_never() { tcp().expires_never(); }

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
  friend void teardown(boost::beast::role_type role, ServerStream& s, boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    if (s.mTls) {
      s.mTls->closeNow();
      ec = {};
      return;
    }
    teardown(role, s.mTcp->socket(), ec);
  }
  template <class Handler>
  friend void async_teardown(boost::beast::role_type role, ServerStream& s, Handler&& h) {
    using boost::beast::websocket::async_teardown;
    if (s.mTls) return s.mTls->async_shutdown(std::forward<Handler>(h));
    async_teardown(role, *s.mTcp, std::forward<Handler>(h));
  }
  friend void beast_close_socket(ServerStream& s) {
    boost::system::error_code ignored;
    s.socket().close(ignored);
  }

 private:
  std::optional<tcp_type> mTcp;
  std::unique_ptr<ServerTls> mTls;
};

}  // namespace zepo::roomd
