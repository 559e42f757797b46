/*
 * Lets OpenSSL read and write a connection's non-blocking socket directly through a custom BIO. An
 * operation in the header calls OpenSSL, which calls bioRead or bioWrite; a socket that isn't
 * ready becomes a retry flag, which step() turns into WantRead or WantWrite so the operation waits
 * and tries again. Errors travel beside the return value, in errno and OpenSSL's per-thread error
 * queue, so both are cleared before each attempt.
 */
#include "roomd/ServerTls.h"

#include <openssl/bio.h>

namespace zepo::roomd {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
// A BIO over the connection's socket (non-blocking), through Asio, whose
// sends never raise SIGPIPE. It names the socket, not its descriptor: once
// closed, a descriptor may be another connection's.
tcp::socket& socketOf(BIO* b) { return *static_cast<tcp::socket*>(BIO_get_data(b)); }

// The retry flag is what separates "not ready" from failure: with it, a -1 makes SSL_get_error
// report WANT_READ or WANT_WRITE; without it, the connection is over.
int failed(BIO* b, const boost::system::error_code& ec, bool reading) {
  if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::interrupted) {
    if (reading) BIO_set_retry_read(b);
    else BIO_set_retry_write(b);
    return -1;
  }
  if (ec == asio::error::eof) return 0;
  errno = ec.category() == boost::system::system_category() ? ec.value() : EIO;
  return -1;
}

int bioRead(BIO* b, char* buf, int len) {
  BIO_clear_retry_flags(b);
  if (len <= 0) return 0;
  boost::system::error_code ec;
  const size_t n = socketOf(b).receive(asio::buffer(buf, static_cast<size_t>(len)), 0, ec);
  return ec ? failed(b, ec, true) : static_cast<int>(n);
}

int bioWrite(BIO* b, const char* buf, int len) {
  BIO_clear_retry_flags(b);
  if (len <= 0) return 0;
  boost::system::error_code ec;
  const size_t n = socketOf(b).send(asio::buffer(buf, static_cast<size_t>(len)), 0, ec);
  return ec ? failed(b, ec, false) : static_cast<int>(n);
}

// OpenSSL flushes the BIO while handshaking and takes 0 as failure; nothing is buffered here, so a
// flush has always succeeded.
long bioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* socketMethod() {
  static BIO_METHOD* m = [] {
    BIO_METHOD* bm = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zepo-roomd socket");
    if (!bm) return bm;
    BIO_meth_set_read(bm, bioRead);
    BIO_meth_set_write(bm, bioWrite);
    BIO_meth_set_ctrl(bm, bioCtrl);
    return bm;
  }();
  return m;
}
}  // namespace

ServerTls::ServerTls(tcp_type&& tcp, asio::ssl::context& ctx) : mTcp(std::move(tcp)) {
  boost::system::error_code ec;
  mTcp.socket().non_blocking(true, ec);
  BIO_METHOD* method = socketMethod();
  // From here on, an early return leaves mSsl null, and operations then complete with
  // bad_descriptor.
  if (ec || !method) return;
  mSsl = SSL_new(ctx.native_handle());
  if (!mSsl) return;
  BIO* b = BIO_new(method);
  if (!b) {
    SSL_free(mSsl);
    mSsl = nullptr;
    return;
  }
  // The BIO keeps this address, so the object must not move while mSsl lives; ServerStream holds
  // it by pointer, so moving a stream is fine.
  BIO_set_data(b, &mTcp.socket());
  BIO_set_init(b, 1);
  // Both directions share one BIO, whose single reference passes to mSsl: SSL_free releases it
  // too.
  SSL_set_bio(mSsl, b, b);
  // Buffers only while a record is in them; a read takes what the socket
  // has, not one record header and then its body.
  SSL_set_mode(mSsl, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_set_read_ahead(mSsl, 1);
  SSL_set_accept_state(mSsl);
}

ServerTls::~ServerTls() {
  if (mSsl) SSL_free(mSsl);
}

ServerTls::Step ServerTls::step(int ret, error_code& ec) {
  ec = {};
  if (ret > 0) return Step::Done;
  // Saved first, since SSL_get_error may itself change errno.
  const int saved = errno;
  switch (SSL_get_error(mSsl, ret)) {
    case SSL_ERROR_NONE:
      return Step::Done;
    case SSL_ERROR_WANT_READ:
      return Step::WantRead;
    case SSL_ERROR_WANT_WRITE:
      return Step::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
      ec = asio::error::eof;  // the peer's close_notify
      return Step::Done;
    case SSL_ERROR_SYSCALL:
      if (const unsigned long e = ERR_get_error()) ec = error_code(static_cast<int>(e), asio::error::get_ssl_category());
      else if (saved) ec = error_code(saved, boost::system::system_category());
      else ec = asio::ssl::error::stream_truncated;
      return Step::Done;
    default: {
      // An empty queue gives 0, which as an error code would read as success, hence the 1 below.
      const unsigned long e = ERR_get_error();
      if (ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING) ec = asio::ssl::error::stream_truncated;
      else ec = error_code(static_cast<int>(e ? e : 1), asio::error::get_ssl_category());
      return Step::Done;
    }
  }
}

int ServerTls::shutdownStep() {
  // Ours first, then the peer's.
  int r = SSL_shutdown(mSsl);
  // 0 means our close_notify is out but the peer's has not been seen; the second call looks for it
  // and, finding none, yields WantRead.
  if (r == 0) r = SSL_shutdown(mSsl);
  return r;
}

void ServerTls::closeNow() {
  boost::system::error_code ignored;
  if (mSsl && mTcp.socket().is_open()) {
    ERR_clear_error();
    SSL_shutdown(mSsl);
    // The queue belongs to the thread, not the connection, so leftovers could be blamed on another
    // session.
    ERR_clear_error();
  }
  mTcp.socket().close(ignored);
}

}  // namespace zepo::roomd
