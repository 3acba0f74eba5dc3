#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <system_error>

#include "platform/windows_text.h"

namespace platform {

namespace {

/// Winsock's start for this process (Asio starts it too; the count is kept by the system).
void start_winsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::system_error(error_from(static_cast<std::uint32_t>(WSAGetLastError())), "WSAStartup");
}

}  // namespace

bool wait_socket(Socket socket, Ready what, std::chrono::milliseconds limit, int& error) {
  error = 0;
  WSAPOLLFD pfd{static_cast<SOCKET>(socket), static_cast<SHORT>(what == Ready::read ? POLLRDNORM : POLLWRNORM), 0};
  const int n = WSAPoll(&pfd, 1, static_cast<INT>(std::max<long long>(0, limit.count())));
  if (n > 0) return true;
  if (n == 0) return false;
  error = error_from(static_cast<std::uint32_t>(WSAGetLastError())).value();
  if (error == 0) error = EIO;
  return false;
}

long long send_now(Socket socket, std::string_view data) {
  // Windows raises no signal on a broken connection; a fresh socket's buffer takes a short reply
  // whole, so the send does not wait.
  return ::send(static_cast<SOCKET>(socket), data.data(), static_cast<int>(data.size()), 0);
}

void end_socket(Socket socket) { ::shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

// A UDP socket on the loopback address that sends to itself: Windows has no pipe that WSAPoll
// can watch beside a socket.
struct Waker::Parts {
  SOCKET socket = INVALID_SOCKET;
};

Waker::Waker() : parts_(std::make_unique<Parts>()) {
  start_winsock();
  SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) throw std::system_error(error_from(static_cast<std::uint32_t>(WSAGetLastError())), "socket");
  parts_->socket = s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  u_long non_blocking = 1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
    const int error = WSAGetLastError();
    ::closesocket(s);
    parts_->socket = INVALID_SOCKET;
    throw std::system_error(error_from(static_cast<std::uint32_t>(error)), "waker socket");
  }
}

Waker::~Waker() {
  if (parts_->socket != INVALID_SOCKET) ::closesocket(parts_->socket);
}

void Waker::wake() {
  char byte = 1;
  ::send(parts_->socket, &byte, 1, 0);
}

int wait_listener(Socket listener, Waker& waker, std::chrono::milliseconds limit) {
  WSAPOLLFD fds[2] = {{static_cast<SOCKET>(listener), POLLRDNORM, 0}, {waker.parts_->socket, POLLRDNORM, 0}};
  const int ready = WSAPoll(fds, 2, static_cast<INT>(limit.count()));
  if (ready < 0) throw std::system_error(error_from(static_cast<std::uint32_t>(WSAGetLastError())), "WSAPoll");
  if (fds[1].revents != 0 || ready == 0) return 0;
  return 1;
}

}  // namespace platform
