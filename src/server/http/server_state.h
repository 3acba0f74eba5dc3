#pragma once
// Internal to the server layer (Beast and Asio inside; included by its own sources only): the
// state a listening server shares with its connection threads.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

#include "platform/sockets.h"
#include "server/http/listener.h"

namespace web {

struct Server::State {
  State(HandlerFactory f, ServerOptions o);
  ~State();

  HandlerFactory factory;
  ServerOptions options;
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor;
  unsigned short port = 0;
  platform::Waker waker;  // stop() wakes the serve loop
  std::atomic<bool> stopping{false};

  /// An open connection as the accept loop sees it.
  struct Slot {
    bool idle = true;  // waiting for the first byte of a request
    bool evicted = false;
    std::chrono::steady_clock::time_point idle_since;
  };

  /// The connection `fd` waits for its next request from now on.
  void mark_idle(platform::Socket fd);
  /// The connection `fd` has begun a request; false when it was closed to make room meanwhile.
  bool mark_busy(platform::Socket fd);
  /// Called by the accept loop at the cap: shuts the longest-idle connection down; false when
  /// every connection is inside a request. Takes `mutex`.
  bool make_room();

  // Open connections, so that shutting the server down can wake their threads and the cap can
  // be kept.
  std::mutex mutex;
  std::condition_variable all_closed;
  std::map<platform::Socket, Slot> open_sockets;
  std::size_t threads = 0;
  std::size_t evicted = 0;          // shut down to make room, thread not yet ended
  std::size_t max_connections = 0;  // the options' cap within the open-file limit
};

/// Serves one accepted connection until it is to be closed; runs on the connection's own
/// thread. The caller closes the socket.
void serve_connection(const std::shared_ptr<Server::State>& state, boost::asio::ip::tcp::socket& socket);

}  // namespace web
