/*
 * Talks HTTP/1.1 to a loopback port with limited waits, and runs a server on a thread for tests.
 * format turns a request into bytes, send writes them as given, and receive parses one reply.
 * Bytes read beyond that reply stay in the connection's buffer for the next receive, which is what
 * lets pipelined replies come back in order; closed_by_server and readable_within must therefore
 * deal with that buffer as well as the socket.
 */
#include "support/loopback_http.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <limits>

#include "server/http/timed_stream.h"

namespace testsupport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (beast::iequals(k, beast::string_view(name.data(), name.size()))) return v;
  }
  return std::nullopt;
}

std::vector<std::string> HttpReply::header_names() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.first);
  return names;
}

Json HttpReply::json() const {
  auto value = json_util::parse(body);
  // EXPECT_TRUE records the failure and goes on, so the caller gets a null Json instead of an
  // exception.
  EXPECT_TRUE(value.has_value()) << "not JSON: " << body;
  return value.value_or(Json());
}

std::string HttpReply::error() const {
  Json j = json();
  return j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
}

// The order of the members matters: the socket is built on ioc and the stream on the socket, and
// destruction runs in reverse.
struct LoopbackClient::Impl {
  explicit Impl(std::chrono::milliseconds t) : socket(ioc), stream(socket, t), timeout(t) {}
  asio::io_context ioc;
  tcp::socket socket;
  web::TimedStream stream;
  beast::flat_buffer buffer;
  std::chrono::milliseconds timeout;
};

LoopbackClient::LoopbackClient(unsigned short port, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>(timeout)), port_(port) {
  impl_->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  // Sends small writes at once, so a request sent in pieces is not held back to be joined.
  impl_->socket.set_option(tcp::no_delay(true));
}

LoopbackClient::~LoopbackClient() = default;

std::string LoopbackClient::format(const HttpRequest& r) const {
  std::string out = r.method + " " + r.target + " HTTP/1.1\r\n";
  if (!r.host) {
    out += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  } else if (*r.host) {
    out += "Host: " + **r.host + "\r\n";
  }
  bool has_length = false;
  for (const auto& [k, v] : r.headers) {
    out += k + ": " + v + "\r\n";
    // A length given by the test is left alone, even a false one: "Content-Length: 10" with a body
    // of 3 bytes goes out as a short body. Transfer-Encoding also counts, since a chunked body
    // takes no Content-Length.
    has_length = has_length || beast::iequals(k, "Content-Length") || beast::iequals(k, "Transfer-Encoding");
  }
  if (!r.body.empty() && !has_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  return out + "\r\n" + r.body;
}

void LoopbackClient::send(std::string_view raw) { asio::write(impl_->stream, asio::buffer(raw.data(), raw.size())); }

HttpReply LoopbackClient::receive(bool head) {
  http::response_parser<http::string_body> parser;
  // Lifts Beast's default body limit, which would turn a large reply into an error.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // A reply to HEAD may announce a Content-Length with no body after it; without skip the parser
  // would wait for those bytes.
  if (head) parser.skip(true);
  http::read(impl_->stream, impl_->buffer, parser);
  const auto& res = parser.get();
  HttpReply reply;
  reply.status = static_cast<int>(res.result_int());
  reply.reason = std::string(res.reason());
  for (const auto& field : res)
    reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  reply.body = res.body();
  return reply;
}

HttpReply LoopbackClient::request(const HttpRequest& r) {
  send_request(r);
  return receive(r.method == "HEAD");
}

bool LoopbackClient::closed_by_server(std::chrono::milliseconds wait) {
  // Discards replies already read ahead, so no receive can follow for them.
  impl_->buffer.consume(impl_->buffer.size());
  const auto until = std::chrono::steady_clock::now() + wait;
  char sink[4096];
  for (;;) {
    // The time left is worked out anew in each round, so a server that keeps sending cannot
    // stretch the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    beast::error_code ec;
    if (left.count() <= 0 || !impl_->stream.ready(platform::Ready::read, ec, left)) return false;
    std::size_t n = impl_->socket.read_some(asio::buffer(sink), ec);
    // An error such as a connection reset counts as closed, just like a normal end of stream.
    if (ec || n == 0) return true;
  }
}

bool LoopbackClient::readable_within(std::chrono::milliseconds wait) {
  // Bytes read ahead by an earlier receive no longer show on the socket: after two replies
  // arriving together, the second may be here already.
  if (impl_->buffer.size() > 0) return true;
  beast::error_code ec;
  return impl_->stream.ready(platform::Ready::read, ec, wait);
}

void LoopbackClient::close_send() {
  beast::error_code ec;
  impl_->socket.shutdown(tcp::socket::shutdown_send, ec);
}

ServerThread::ServerThread(web::HandlerFactory factory, web::ServerOptions options)
    : server_(std::move(factory), options), thread_([this] { server_.serve_forever(); }) {}

ServerThread::~ServerThread() {
  // stop must come before join, which waits for serve_forever to return; destroying a thread not
  // yet joined would end the whole test program.
  server_.stop();
  thread_.join();
}

HttpReply http_get(unsigned short port, const std::string& target,
                   std::vector<std::pair<std::string, std::string>> headers) {
  LoopbackClient client(port);
  HttpRequest r;
  r.target = target;
  r.headers = std::move(headers);
  return client.request(r);
}

}  // namespace testsupport
