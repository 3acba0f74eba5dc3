#pragma once
// Internal to the server layer (Beast and Asio inside; included by its own sources only): the
// state a listening server shares with its connection threads.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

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
  int wake_read = -1;  // self-pipe: stop() writes, the serve loop wakes
  int wake_write = -1;
  std::atomic<bool> stopping{false};

  // Open connections, so that shutting the server down can wake their threads.
  std::mutex mutex;
  std::condition_variable all_closed;
  std::set<int> open_sockets;
  std::size_t threads = 0;
};

/// Serves one accepted connection until it is to be closed; runs on the connection's own
/// thread. The caller closes the socket.
void serve_connection(const std::shared_ptr<Server::State>& state, boost::asio::ip::tcp::socket& socket);

}  // namespace web
