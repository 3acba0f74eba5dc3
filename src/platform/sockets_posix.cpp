/*
 * Bounds waits on sockets with poll and leaves closing the sockets to the caller. A Waker joins
 * two threads through a pipe: wake writes to one end while wait_listener polls the other beside
 * the listener, so the Waker must outlive both calls.
 */
#include "platform/sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

bool wait_socket(Socket socket, Ready what, std::chrono::milliseconds limit, int& error) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + limit;
  error = 0;
  for (;;) {
    // Worked out again each round, so signals cannot stretch the wait: interrupted 300 ms into a
    // limit of 1000, poll resumes with at most 700.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd pfd{socket, static_cast<short>(what == Ready::read ? POLLIN : POLLOUT), 0};
    int n = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) {
      error = errno;
      return false;
    }
  }
}

long long send_now(Socket socket, std::string_view data) {
  return ::send(socket, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void end_socket(Socket socket) { ::shutdown(socket, SHUT_RDWR); }

// A self-pipe: the write end takes one byte per wake, the read end is what the loop watches.
struct Waker::Parts {
  int read = -1;
  int write = -1;
};

Waker::Waker() : parts_(std::make_unique<Parts>()) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  parts_->read = fds[0];
  parts_->write = fds[1];
}

Waker::~Waker() {
  ::close(parts_->read);
  ::close(parts_->write);
}

void Waker::wake() {
  char byte = 1;
  // The byte is never read back, so one wake makes every later wait_listener return 0 as well; a
  // write refused by a full pipe loses nothing.
  [[maybe_unused]] auto n = ::write(parts_->write, &byte, 1);
}

int wait_listener(Socket listener, Waker& waker, std::chrono::milliseconds limit) {
  pollfd fds[2] = {{listener, POLLIN, 0}, {waker.parts_->read, POLLIN, 0}};
  int ready = ::poll(fds, 2, static_cast<int>(limit.count()));
  if (ready < 0) {
    if (errno == EINTR) return 0;
    throw std::system_error(errno, std::generic_category(), "poll");
  }
  // The waker goes first: a connection arriving at the same moment is not reported.
  if (fds[1].revents != 0 || ready == 0) return 0;
  return 1;
}

}  // namespace platform
