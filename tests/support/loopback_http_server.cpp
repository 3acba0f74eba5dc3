/*
 * Accepts connections one at a time on a background thread, parses one request from each, records
 * it and sends back the same canned reply. The constructor opens the listening socket before it
 * starts the thread; the destructor sets a flag and connects to its own port so that the thread
 * leaves accept and can be joined. The recorded requests are shared between that thread and the
 * test, and are touched only under the mutex.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// Owns one descriptor and closes it on leaving scope, so the throws and early returns below don't
// leak it; -1 means nothing is owned.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A listening socket on 127.0.0.1 and the port the system gave it.
std::pair<int, int> listen_loopback() {
  Socket s(::socket(AF_INET, SOCK_STREAM, 0));
  if (s.get() < 0) throw std::runtime_error("socket failed");
  // Port 0 lets the system pick a free port; getsockname then overwrites `a` with the one really
  // bound.
  sockaddr_in a = loopback(0);
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind failed");
  if (::listen(s.get(), 16) != 0) throw std::runtime_error("listen failed");
  socklen_t len = sizeof a;
  ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len);
  return {s.release(), ntohs(a.sin_port)};
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  // send may take fewer bytes than offered, so each round goes on from `sent`. With MSG_NOSIGNAL a
  // peer that hung up gives false instead of a SIGPIPE that would end the test process.
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string LoopbackHttpServer::Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return "";
}

bool LoopbackHttpServer::Request::has_header(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == lower(name); });
}

LoopbackHttpServer::LoopbackHttpServer(int status, std::vector<std::string> extra_headers,
                                       std::function<void(const Request&)> on_request)
    : status_(status), extra_headers_(std::move(extra_headers)), on_request_(std::move(on_request)) {
  std::tie(listener_, port_) = listen_loopback();
  // Started last, because serve() reads the listener at once.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Must precede the wake-up connection, or serve() would take that connection for a client and
  // wait for its request.
  stopping_ = true;
  // Wakes the blocking accept with a connection of our own.
  Socket wake(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = loopback(port_);
  ::connect(wake.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  thread_.join();
  ::close(listener_);
}

std::string LoopbackHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard<std::mutex> g(mutex_);
  return requests_;
}

void LoopbackHttpServer::serve() {
  while (true) {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) continue;
    Socket connection(fd);
    handle(connection.get());
  }
}

void LoopbackHttpServer::handle(int fd) {
  std::string data;
  char buf[4096];
  std::size_t head_end;
  // One recv may bring half a head, or the head and part of the body, so the whole text is
  // searched again after each read.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<std::size_t>(n));
  }
  Request req;
  std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  std::size_t sp1 = request_line.find(' ');
  std::size_t sp2 = request_line.find(' ', sp1 + 1);
  req.method = request_line.substr(0, sp1);
  // "GET /a HTTP/1.1" has spaces at 3 and 6, so the target is the 2 characters from 4: "/a".
  req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  // `pos` stands on the line break before the next header; a head with only a request line gives
  // npos and skips the loop.
  for (std::size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
    std::size_t start = pos + 2;
    std::size_t next = head.find("\r\n", start);
    std::string line = head.substr(start, next == std::string::npos ? std::string::npos : next - start);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::size_t v = line.find_first_not_of(' ', colon + 1);
      req.headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
    }
    pos = next;
  }
  std::size_t length = req.has_header("Content-Length") ? std::stoul(req.header("Content-Length")) : 0;
  req.body = data.substr(head_end + 4);
  while (req.body.size() < length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.body.append(buf, static_cast<std::size_t>(n));
  }
  // Runs without the lock, so the callback may call requests(), where this request isn't listed
  // yet.
  if (on_request_) on_request_(req);
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Recorded before the reply goes out, so a client that has its answer will find its request
    // here.
    requests_.push_back(req);
  }
  std::string reply = "HTTP/1.1 " + std::to_string(status_) + " Teste\r\nConnection: close\r\n";
  // A 204 reply carries no body, so both the length and the "ok" are left out.
  if (status_ != 204) reply += "Content-Length: 2\r\n";
  for (const std::string& h : extra_headers_) reply += h + "\r\n";
  reply += "\r\n";
  if (status_ != 204) reply += "ok";
  send_all(fd, reply);
}

int closed_loopback_port() {
  auto [fd, port] = listen_loopback();
  ::close(fd);
  return port;
}

}  // namespace testsupport
