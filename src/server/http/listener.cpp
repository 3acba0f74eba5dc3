#include "server/http/listener.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "server/http/server_state.h"

namespace web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Server::State::State(HandlerFactory f, ServerOptions o)
    : factory(std::move(f)), options(o), acceptor(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
  port = acceptor.local_endpoint().port();
  // Without this a connection that vanishes between poll() and accept() would block the loop.
  acceptor.non_blocking(true);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  wake_read = fds[0];
  wake_write = fds[1];
}

Server::State::~State() {
  ::close(wake_read);
  ::close(wake_write);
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
  for (int fd : state_->open_sockets) ::shutdown(fd, SHUT_RDWR);
  state_->all_closed.wait_for(lock, std::chrono::seconds(5), [&] { return state_->threads == 0; });
}

unsigned short Server::port() const { return state_->port; }

void Server::stop() noexcept {
  state_->stopping.store(true);
  char byte = 1;
  [[maybe_unused]] auto n = ::write(state_->wake_write, &byte, 1);
}

void Server::serve_forever() {
  auto& st = *state_;
  const int timeout = static_cast<int>(st.options.poll_interval.count());
  while (!st.stopping.load()) {
    pollfd fds[2] = {{st.acceptor.native_handle(), POLLIN, 0}, {st.wake_read, POLLIN, 0}};
    int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (fds[1].revents != 0 || ready == 0) continue;
    tcp::socket socket(st.ioc);
    boost::system::error_code ec;
    st.acceptor.accept(socket, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
    if (ec) {
      // Out of descriptors and the like: pause rather than spin on a listener that stays ready.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const int fd = socket.native_handle();
    {
      std::lock_guard lock(st.mutex);
      st.open_sockets.insert(fd);
      ++st.threads;
    }
    auto forget = [](State& s, int which) {
      std::lock_guard lock(s.mutex);
      s.open_sockets.erase(which);
      if (--s.threads == 0) s.all_closed.notify_all();
    };
    try {
      std::thread(
          [state = state_, fd, forget](tcp::socket s) mutable {
            serve_connection(state, s);
            // What the connection's requests freed goes back to the system, not to an idle heap.
            malloc_trim(0);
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
