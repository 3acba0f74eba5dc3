#include "server/http/listener.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/memory.h"
#include "platform/open_files.h"
#include "platform/sockets.h"
#include "server/http/server_state.h"

namespace web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

/// The cap within the open-file limit: every connection holds its socket and, while it works,
/// a database file with its journal and perhaps one more file; the rest of the process keeps a
/// reserve. Past the limit the program would answer nobody.
std::size_t connection_cap(std::size_t wanted) {
  constexpr std::uint64_t RESERVE = 64;
  constexpr std::uint64_t PER_CONNECTION = 4;
  const std::optional<std::uint64_t> limit = platform::open_file_limit();
  if (!limit) return std::max<std::size_t>(wanted, 1);
  std::uint64_t room = *limit > RESERVE + PER_CONNECTION ? (*limit - RESERVE) / PER_CONNECTION : 1;
  return std::max<std::size_t>(1, std::min<std::size_t>(wanted, static_cast<std::size_t>(room)));
}

/// The answer to a connection past the cap, written without waiting (it fits any fresh socket).
void refuse_busy(platform::Socket fd) {
  static constexpr std::string_view reply =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  [[maybe_unused]] auto n = platform::send_now(fd, reply);
}

}  // namespace

Server::State::State(HandlerFactory f, ServerOptions o)
    : factory(std::move(f)),
      options(o),
      acceptor(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      max_connections(connection_cap(o.max_connections)) {
  port = acceptor.local_endpoint().port();
  // Without this a connection that vanishes between poll() and accept() would block the loop.
  acceptor.non_blocking(true);
}

Server::State::~State() = default;

void Server::State::mark_idle(platform::Socket fd) {
  std::lock_guard lock(mutex);
  auto it = open_sockets.find(fd);
  if (it == open_sockets.end()) return;
  it->second.idle = true;
  it->second.idle_since = std::chrono::steady_clock::now();
}

bool Server::State::mark_busy(platform::Socket fd) {
  std::lock_guard lock(mutex);
  auto it = open_sockets.find(fd);
  if (it == open_sockets.end() || it->second.evicted) return false;
  it->second.idle = false;
  return true;
}

bool Server::State::make_room() {
  std::lock_guard lock(mutex);
  if (threads - evicted < max_connections) return true;
  auto oldest = open_sockets.end();
  for (auto it = open_sockets.begin(); it != open_sockets.end(); ++it) {
    const Slot& slot = it->second;
    if (slot.idle && !slot.evicted && (oldest == open_sockets.end() || slot.idle_since < oldest->second.idle_since))
      oldest = it;
  }
  if (oldest == open_sockets.end()) return false;
  // Its thread wakes from its wait for a request, finds the connection ended and closes it.
  oldest->second.evicted = true;
  ++evicted;
  platform::end_socket(oldest->first);
  return true;
}

Server::Server(HandlerFactory factory, ServerOptions options)
    : state_(std::make_shared<State>(std::move(factory), options)) {}

Server::~Server() {
  stop();
  boost::system::error_code ec;
  state_->acceptor.close(ec);
  // Connection threads are detached and keep the state alive themselves; waking them here lets
  // them end now rather than at their idle time-out.
  std::unique_lock lock(state_->mutex);
  for (const auto& [fd, slot] : state_->open_sockets) platform::end_socket(fd);
  state_->all_closed.wait_for(lock, std::chrono::seconds(5), [&] { return state_->threads == 0; });
}

unsigned short Server::port() const { return state_->port; }

void Server::stop() noexcept {
  state_->stopping.store(true);
  state_->waker.wake();
}

void Server::serve_forever() {
  auto& st = *state_;
  while (!st.stopping.load()) {
    if (platform::wait_listener(st.acceptor.native_handle(), st.waker, st.options.poll_interval) == 0) continue;
    tcp::socket socket(st.ioc);
    boost::system::error_code ec;
    st.acceptor.accept(socket, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
    if (ec) {
      // Out of descriptors and the like: pause rather than spin on a listener that stays ready.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const platform::Socket fd = socket.native_handle();
    if (!st.make_room()) {
      refuse_busy(fd);
      continue;  // the socket closes as it goes out of scope
    }
    {
      std::lock_guard lock(st.mutex);
      st.open_sockets[fd] = State::Slot{true, false, std::chrono::steady_clock::now()};
      ++st.threads;
    }
    auto forget = [](State& s, platform::Socket which) {
      std::lock_guard lock(s.mutex);
      auto it = s.open_sockets.find(which);
      if (it != s.open_sockets.end()) {
        if (it->second.evicted) --s.evicted;
        s.open_sockets.erase(it);
      }
      if (--s.threads == 0) s.all_closed.notify_all();
    };
    try {
      std::thread(
          [state = state_, fd, forget](tcp::socket s) mutable {
            serve_connection(state, s);
            // What the connection's requests freed goes back to the system, not to an idle heap.
            platform::return_free_memory();
            // Forgotten before it is closed, so that its number, once reused, is never shut down.
            forget(*state, fd);
            boost::system::error_code ignored;
            s.close(ignored);
          },
          std::move(socket))
          .detach();
    } catch (const std::system_error&) {
      forget(st, fd);  // no thread for it; the socket went with the failed call
    }
  }
}

}  // namespace web
