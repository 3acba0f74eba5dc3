#pragma once
// Waiting on sockets and the few calls on them that Asio's synchronous interface lacks.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

/// A socket as the system names it (Asio's native_handle()): a descriptor on Linux, a SOCKET on
/// Windows.
#ifdef _WIN32
using Socket = std::uintptr_t;
#else
using Socket = int;
#endif

/// What to wait for on a socket.
enum class Ready { read, write };

/// Waits up to `limit` until `socket` is ready for `what` or has an error condition (which the
/// following call then reports). True when ready; false when the time passed (`error` 0) or the
/// wait failed (`error` the system's error number, as a generic error code's value).
bool wait_socket(Socket socket, Ready what, std::chrono::milliseconds limit, int& error);

/// Sends what fits of `data` at once, never waiting and never raising a signal; the count sent,
/// or -1.
long long send_now(Socket socket, std::string_view data);

/// Ends both directions of the connection `socket`, waking any thread that waits on it.
void end_socket(Socket socket);

/// Wakes a thread that waits on a listening socket: a second socket that wait_listener watches
/// beside it. Thread-safe; wake() may be called from a signal or console handler.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void wake();

 private:
  friend int wait_listener(Socket, Waker&, std::chrono::milliseconds);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

/// Waits up to `limit` on the listening socket and the waker: 1 when a connection is waiting,
/// 0 when the time passed or the waker was woken. A failed wait throws std::system_error.
int wait_listener(Socket listener, Waker& waker, std::chrono::milliseconds limit);

}  // namespace platform
