/*
 * Passes bytes both ways between a client and an upstream port, with one Pair of sockets for each
 * accepted connection. Once the constructor has run, the links and the cut deadline are handled on
 * one background thread; cut() posts its work there, so no lock is needed. A link keeps itself
 * alive through its pending handlers, while the relay remembers it weakly so that a cut can find
 * it.
 */
#pragma once
// Test helper: a TCP relay on 127.0.0.1 in front of a server, whose links
// can be cut (both sockets closed, new connections refused for a while), as
// a moving phone or a router hiccup cuts them.
#include <utility>
#include <boost/asio.hpp>
#include <chrono>
#include <memory>
#include <thread>
#include <array>
#include <vector>

namespace zepo::testing {

namespace asio = boost::asio;

class Relay {
 public:
  explicit Relay(uint16_t upstream) : mUpstream(upstream) {
    // Port 0 lets the system choose a free port, which port() then reports.
    mAcceptor.open(tcp::v4());
    mAcceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
    mAcceptor.listen();
    accept();
    mThread = std::thread([this] { mIoc.run(); });
  }
  ~Relay() {
    asio::post(mIoc, [this] {
      cutAll();
      mAcceptor.close();
    });
    mWork.reset();
    mIoc.stop();
    // The thread uses the members, so it must end before they are destroyed.
    mThread.join();
  }
  uint16_t port() const { return mAcceptor.local_endpoint().port(); }
  // Cuts every link now; connections made in the next `seconds` are cut at once.
  void cut(double seconds) {
    asio::post(mIoc, [this, seconds] {
      mCutUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      cutAll();
    });
  }

 private:
  using tcp = boost::asio::ip::tcp;
  using Clock = std::chrono::steady_clock;
  struct Pair {
    tcp::socket down, up;
    std::array<char, 8192> a{}, b{};
    explicit Pair(boost::asio::io_context& ioc) : down(ioc), up(ioc) {}
    void close() {
      boost::system::error_code ec;
      down.close(ec);
      up.close(ec);
    }
  };
  void cutAll() {
    for (auto& p : mPairs)
      if (auto s = p.lock()) s->close();
    mPairs.clear();
  }
  void accept() {
    auto p = std::make_shared<Pair>(mIoc);
    mAcceptor.async_accept(p->down, [this, p](boost::system::error_code ec) {
      if (ec) return;
      if (Clock::now() < mCutUntil) {
        p->close();
      } else {
        // Listed before the upstream connect finishes, so a cut in between closes this link too.
        mPairs.push_back(p);
        p->up.async_connect({asio::ip::make_address("127.0.0.1"), mUpstream}, [this, p](boost::system::error_code ec) {
          if (ec) return p->close();
          pipe(p, p->down, p->up, p->a);
          pipe(p, p->up, p->down, p->b);
        });
      }
      accept();
    });
  }
  // Reads one chunk, writes it whole, then calls itself for the next, so the buffer is not
  // overwritten while a write still uses it. The captured p keeps alive the sockets and buffer
  // behind the references. An error in either direction closes both sockets.
  static void pipe(std::shared_ptr<Pair> p, tcp::socket& from, tcp::socket& to, std::array<char, 8192>& buf) {
    from.async_read_some(asio::buffer(buf), [p, &from, &to, &buf](boost::system::error_code ec, size_t n) {
      if (ec) return p->close();
      asio::async_write(to, asio::buffer(buf.data(), n), [p, &from, &to, &buf](boost::system::error_code ec, size_t) {
        if (ec) return p->close();
        pipe(p, from, to, buf);
      });
    });
  }

  uint16_t mUpstream;
  boost::asio::io_context mIoc;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork{mIoc.get_executor()};
  tcp::acceptor mAcceptor{mIoc};
  std::vector<std::weak_ptr<Pair>> mPairs;
  Clock::time_point mCutUntil{};
  std::thread mThread;
};

}  // namespace zepo::testing
