#pragma once
// TLS on a server connection, with OpenSSL reading and writing the socket
// itself. A buffered TLS stream keeps four record buffers of 17 KiB for
// each connection for its whole life (its own two and a BIO pair's two);
// here OpenSSL holds a record buffer only while a record is in it
// (SSL_MODE_RELEASE_BUFFERS), so a connection that is between messages
// costs its session state alone.
//
// The operations are those the WebSocket and HTTP layers ask of a stream.
// Everything runs on the connection's one thread; a read and a write may
// be out at the same time, as OpenSSL allows on one thread.
#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <string>
#include <type_traits>

namespace zepo::roomd {

class ServerTls {
 public:
  using tcp_type = boost::beast::tcp_stream;
  using executor_type = tcp_type::executor_type;
  using error_code = boost::system::error_code;

  // Takes the connection; the handshake is the caller's (async_handshake).
  ServerTls(tcp_type&& tcp, boost::asio::ssl::context& ctx);
  ~ServerTls();
  ServerTls(const ServerTls&) = delete;
  ServerTls& operator=(const ServerTls&) = delete;

  executor_type get_executor() { return mTcp.get_executor(); }
  tcp_type& next_layer() { return mTcp; }
  boost::asio::ip::tcp::socket& socket() { return mTcp.socket(); }
  SSL* native_handle() { return mSsl; }

  // void(error_code)
  template <class Handler>
  auto async_handshake(Handler&& h) {
    return start<false>([this](size_t&) { return SSL_do_handshake(mSsl); }, std::forward<Handler>(h));
  }
  // Sends our close_notify and waits for the peer's. void(error_code)
  template <class Handler>
  auto async_shutdown(Handler&& h) {
    return start<false>([this](size_t&) { return shutdownStep(); }, std::forward<Handler>(h));
  }
  // void(error_code, size_t)
  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& b, Handler&& h) {
    boost::asio::mutable_buffer into = firstNonEmpty(b);
    // Nothing buffered: wait until the socket has bytes before asking
    // OpenSSL, which would take a record buffer to find none and keep it
    // for as long as the connection is quiet.
    const bool waitFirst = into.size() && mSsl && !SSL_has_pending(mSsl);
    return start<true>([this, into](size_t& n) { return into.size() ? SSL_read_ex(mSsl, into.data(), into.size(), &n) : 1; },
                       std::forward<Handler>(h), waitFirst);
  }
  template <class Buffers, class Handler>
  auto async_write_some(const Buffers& b, Handler&& h) {
    // Several buffers (an HTTP answer's head and body) go as one record.
    std::string flat;
    boost::asio::const_buffer from = firstNonEmpty(b);
    if (boost::asio::buffer_size(b) > from.size()) {
      flat.resize(std::min<size_t>(boost::asio::buffer_size(b), kFlatten));
      boost::asio::buffer_copy(boost::asio::buffer(flat), b);
    }
    return start<true>(
        [this, from, flat = std::move(flat)](size_t& n) {
          const void* p = flat.empty() ? from.data() : flat.data();
          const size_t len = flat.empty() ? from.size() : flat.size();
          return len ? SSL_write_ex(mSsl, p, len, &n) : 1;
        },
        std::forward<Handler>(h));
  }

  // Without waiting: our close_notify if it can go at once, then the close.
  void closeNow();

 private:
  static constexpr size_t kFlatten = 16 * 1024;
  enum class Step { Done, WantRead, WantWrite };
  // What OpenSSL's answer `ret` to the last call means; `ec` set: failed.
  Step step(int ret, error_code& ec);
  int shutdownStep();

  template <class Buffers>
  static auto firstNonEmpty(const Buffers& b) {
    using B = std::decay_t<decltype(*boost::asio::buffer_sequence_begin(b))>;
    for (auto it = boost::asio::buffer_sequence_begin(b); it != boost::asio::buffer_sequence_end(b); ++it)
      if (B(*it).size()) return B(*it);
    return B();
  }

  // One OpenSSL call, tried again each time the socket is ready for what it
  // waits on. `Sized`: the handler also gets the bytes moved.
  template <bool Sized, class Attempt>
  struct Op {
    Op(ServerTls* tls, Attempt a, bool waitFirst) : t(tls), attempt(std::move(a)), waitFirst(waitFirst) {}
    ServerTls* t;
    Attempt attempt;
    bool waitFirst;
    enum { Start, Waiting, Posted } state = Start;
    error_code result;
    size_t n = 0;

    template <class Self>
    void operator()(Self& self, error_code ec = {}) {
      if (state == Posted) return finish(self);
      if (state == Waiting && ec) {
        result = ec;
        return finish(self);
      }
      if (state == Start && waitFirst && t->socket().is_open()) {
        state = Waiting;
        return t->socket().async_wait(boost::asio::ip::tcp::socket::wait_read, std::move(self));
      }
      const bool first = state == Start;
      // A closed socket's descriptor may already be another connection's.
      Step s = Step::Done;
      if (!t->mSsl || !t->socket().is_open()) {
        result = boost::asio::error::bad_descriptor;
      } else {
        ERR_clear_error();
        errno = 0;
        s = t->step(attempt(n), result);
      }
      if (s == Step::WantRead || s == Step::WantWrite) {
        state = Waiting;
        return t->socket().async_wait(s == Step::WantRead ? boost::asio::ip::tcp::socket::wait_read
                                                          : boost::asio::ip::tcp::socket::wait_write,
                                      std::move(self));
      }
      if (!first) return finish(self);
      // Never complete inside the call that started the operation.
      state = Posted;
      boost::asio::post(t->get_executor(), std::move(self));
    }
    template <class Self>
    void finish(Self& self) {
      if constexpr (Sized) self.complete(result, result ? 0 : n);
      else self.complete(result);
    }
  };

  template <bool Sized, class Attempt, class Handler>
  auto start(Attempt&& a, Handler&& h, bool waitFirst = false) {
    using Sig = std::conditional_t<Sized, void(error_code, size_t), void(error_code)>;
    return boost::asio::async_compose<Handler, Sig>(Op<Sized, std::decay_t<Attempt>>(this, std::forward<Attempt>(a), waitFirst), h,
                                                    mTcp);
  }

  tcp_type mTcp;
  SSL* mSsl = nullptr;
};

}  // namespace zepo::roomd
