#pragma once
// A TCP socket for Beast's synchronous calls whose every read and write waits at most a time-out
// for the socket to become ready (Asio's synchronous calls have none of their own). Asio inside:
// for the server layer's sources, the tests' loopback client and the load program only.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/sockets.h"

namespace web {

class TimedStream {
 public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;

  TimedStream(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout)
      : socket_(socket), timeout_(timeout) {}

  executor_type get_executor() { return socket_.get_executor(); }

  /// From now on reads also give up at `deadline` (none: the time-out alone); writes keep the
  /// time-out alone.
  void set_read_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::beast::error_code& ec) {
    auto limit = timeout_;
    if (deadline_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ec = boost::beast::error::timeout;
        return 0;
      }
      limit = std::min(left, timeout_);
    }
    if (!ready(platform::Ready::read, ec, limit)) return 0;
    return socket_.read_some(buffers, ec);
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    return or_throw([&](boost::beast::error_code& ec) { return read_some(buffers, ec); });
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, boost::beast::error_code& ec) {
    if (!ready(platform::Ready::write, ec)) return 0;
    return socket_.write_some(buffers, ec);
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    return or_throw([&](boost::beast::error_code& ec) { return write_some(buffers, ec); });
  }

  /// Waits up to `limit` for the socket; false (with `ec` set to timeout) when it stays quiet.
  bool ready(platform::Ready what, boost::beast::error_code& ec, std::chrono::milliseconds limit) {
    int error = 0;
    if (platform::wait_socket(socket_.native_handle(), what, limit, error)) return true;
    ec = error == 0 ? boost::beast::error_code(boost::beast::error::timeout)
                    : boost::beast::error_code(error, boost::system::generic_category());
    return false;
  }

 private:
  bool ready(platform::Ready what, boost::beast::error_code& ec) { return ready(what, ec, timeout_); }

  template <class Call>
  static std::size_t or_throw(Call call) {
    boost::beast::error_code ec;
    auto n = call(ec);
    if (ec) throw boost::beast::system_error(ec);
    return n;
  }

  boost::asio::ip::tcp::socket& socket_;
  std::chrono::milliseconds timeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace web
