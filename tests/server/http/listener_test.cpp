// The server layer on its own, under a handler that echoes what it was given.
#include "server/http/listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/json_text.h"
#include "support/loopback_http.h"

namespace {

using testsupport::HttpRequest;
using testsupport::LoopbackClient;

/// Replies with what the layer handed over; reads the body when X-Read gives its length.
class EchoHandler : public web::RequestHandler {
 public:
  // The counter belongs to the fixture, because the factory builds handlers the test never sees.
  explicit EchoHandler(std::atomic<int>& handled) : handled_(handled) {}
  std::string_view server_version() const override { return "Eco/1.0"; }
  void log_message(std::string_view, std::string_view) override {}
  void handle(web::Exchange& x) override {
    // Counted before the body is read, so a request stalled in read_body already shows;
    // handled_reaches depends on this.
    ++handled_;
    Json out = Json::object();
    out["method"] = std::string(x.method());
    out["target"] = std::string(x.target());
    out["thing"] = x.header("x-THING").value_or("-");
    out["port"] = x.server_port();
    // Without X-Read the body stays unread, which leaves the layer to drain it or close the
    // connection.
    if (auto n = x.header("X-Read")) {
      try {
        out["body"] = x.read_body(std::stoul(*n));
      } catch (const web::IncompleteBody& e) {
        // The exception's text takes the body's place, so a test can tell a cut-short body from
        // the reply alone.
        out["body"] = e.what();
      }
    }
    std::string body = json_text::dumps(out);
    std::vector<std::pair<std::string, std::string>> fields = {{"Content-Length", std::to_string(body.size())}};
    // Asked after the read, since a body that ends early also turns the connection into one that
    // will close.
    if (x.will_close()) fields.emplace_back("Connection", "close");
    x.write_head(200, fields);
    x.write_body(body);
  }

 private:
  std::atomic<int>& handled_;
};

class ServerLayer : public ::testing::Test {
 protected:
  explicit ServerLayer(web::ServerOptions options = {})
      : server([this] { return std::make_unique<EchoHandler>(handled); }, options) {}
  HttpRequest get(const std::string& target) {
    HttpRequest r;
    r.target = target;
    return r;
  }
  // Declared before server: members are destroyed in reverse order, so the counter outlives the
  // server whose handlers refer to it.
  std::atomic<int> handled{0};
  testsupport::ServerThread server;
};

TEST_F(ServerLayer, ServesSeveralRequestsOnOneConnectionWithTheRawTargetAndTheFirstOfRepeatedHeaders) {
  LoopbackClient client(server.port());
  // The same client carries all three requests, so a connection closed after a reply would fail
  // the next round.
  for (std::string target : {"/a%2Fb?x=%41+1", "/assets/../x", "/"}) {
    auto r = get(target);
    r.headers = {{"X-Thing", "first"}, {"x-thing", "second"}};
    auto reply = client.request(r);
    EXPECT_EQ(reply.status, 200);
    // The target must come back byte for byte: %2F and + undecoded, and /assets/../x not shortened
    // to /x.
    EXPECT_EQ(reply.json()["target"], target);
    EXPECT_EQ(reply.json()["thing"], "first");
    EXPECT_EQ(reply.json()["port"], server.port());
    EXPECT_FALSE(reply.header("Connection"));
    // rfind with position 0 can match at the start alone, which makes this a prefix test; what
    // follows the handler's name is left open.
    EXPECT_EQ(reply.header("Server").value_or("").rfind("Eco/1.0 ", 0), 0u);
    EXPECT_TRUE(reply.header("Date").has_value());
  }
  EXPECT_EQ(handled, 3);
}

TEST_F(ServerLayer, AnswersPipelinedRequestsInOrder) {
  LoopbackClient client(server.port());
  // All three requests go out before any reply is read, so the server has to keep the bytes behind
  // the first one for later.
  client.send(client.format(get("/um")) + client.format(get("/dois")) + client.format(get("/tres")));
  for (std::string target : {"/um", "/dois", "/tres"}) EXPECT_EQ(client.receive().json()["target"], target);
}

TEST_F(ServerLayer, RefusesOtherMethodsAndMalformedRequestsItselfAndCloses) {
  struct Case {
    std::string raw;
    int status;
    // True for HEAD, whose reply carries no body: it tells receive not to wait for one, and is
    // also the expected emptiness below.
    bool head;
  };
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  // Methods are case-sensitive, hence 501 for "get"; a line that does not parse as a request or
  // header gives 400, and a 70000-byte header value 431.
  const std::vector<Case> cases = {
      {"HEAD / HTTP/1.1\r\n" + host + "\r\n", 501, true},
      {"OPTIONS / HTTP/1.1\r\n" + host + "\r\n", 501, false},
      {"PATCH /api/state HTTP/1.1\r\n" + host + "\r\n", 501, false},
      {"get / HTTP/1.1\r\n" + host + "\r\n", 501, false},
      {"NONSENSE\r\n\r\n", 400, false},
      {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", 400, false},
      {"POST / HTTP/1.1\r\n" + host + "Content-Length: abc\r\n\r\n", 400, false},
      {"POST / HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n", 400, false},
      {"GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431, false},
  };
  for (const auto& c : cases) {
    // Each case needs its own connection because the refusal closes it.
    LoopbackClient client(server.port());
    client.send(c.raw);
    auto reply = client.receive(c.head);
    EXPECT_EQ(reply.status, c.status) << c.raw.substr(0, 40);
    EXPECT_EQ(reply.header("Connection"), "close");
    EXPECT_FALSE(reply.header("X-Frame-Options"));
    EXPECT_EQ(c.head, reply.body.empty());
    EXPECT_TRUE(client.closed_by_server());
  }
  // Still zero: the layer wrote these replies without entering the handler.
  EXPECT_EQ(handled, 0);
}

TEST_F(ServerLayer, NeverReadsAnUnreadBodyAsTheNextRequest) {
  LoopbackClient client(server.port());
  // The upload's body is itself a complete request, so a server that skipped draining would serve
  // /contrabando and count three requests instead of two.
  auto smuggled = client.format(get("/contrabando"));
  HttpRequest post{"POST", "/upload", {}, smuggled, {}};
  client.send(client.format(post) + client.format(get("/seguinte")));
  EXPECT_EQ(client.receive().json()["target"], "/upload");
  EXPECT_EQ(client.receive().json()["target"], "/seguinte");
  EXPECT_EQ(handled, 2);
}

TEST_F(ServerLayer, ClosesInsteadOfDrainingABodyAboveTheDrainLimit) {
  LoopbackClient client(server.port());
  // No body byte is ever sent. A server that tried to drain the declared 5000000 bytes would sit
  // waiting instead of closing.
  client.send("POST /grande HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n");
  auto reply = client.receive();
  EXPECT_EQ(reply.json()["target"], "/grande");
  EXPECT_TRUE(client.closed_by_server());
}

TEST_F(ServerLayer, AnswersExpectContinueOnlyWhenTheBodyIsRead) {
  {
    LoopbackClient client(server.port());
    // The body is held back until the interim 100 arrives, and that is sent when X-Read makes the
    // handler call read_body.
    client.send("POST /a HTTP/1.1\r\nExpect: 100-continue\r\nX-Read: 5\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(client.receive().status, 100);
    client.send("corpo");
    EXPECT_EQ(client.receive().json()["body"], "corpo");
  }
  {
    LoopbackClient client(server.port());
    client.send("POST /b HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    // The first reply is already the final 200, with no 100 before it, because this request has no
    // X-Read and its body is never asked for.
    auto reply = client.receive();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json()["target"], "/b");
    EXPECT_TRUE(client.closed_by_server());  // the client may still be holding its body back
  }
}

TEST_F(ServerLayer, ReportsABodyCutShortByTheClient) {
  LoopbackClient client(server.port());
  client.send("POST /curto HTTP/1.1\r\nX-Read: 10\r\nContent-Length: 10\r\n\r\nabcd");
  // Ends the sending direction after 4 of the 10 declared bytes; the reply can still be received
  // on the other direction.
  client.close_send();
  auto reply = client.receive();
  EXPECT_EQ(reply.json()["body"], "Transferência incompleta.");
  EXPECT_EQ(reply.header("Connection"), "close");
}

TEST_F(ServerLayer, StopEndsTheServeLoopWithConnectionsOpen) {
  LoopbackClient client(server.port());
  EXPECT_EQ(client.request(get("/")).status, 200);
  // The client is still in scope and its connection was kept alive after the reply, so the loop
  // has to end with it open.
  server.server().stop();
}

class IdleServerLayer : public ServerLayer {
 protected:
  IdleServerLayer() : ServerLayer(web::ServerOptions{std::chrono::milliseconds(200)}) {}
};

TEST_F(IdleServerLayer, ClosesConnectionsThatStaySilent) {
  LoopbackClient silent(server.port());
  EXPECT_TRUE(silent.closed_by_server());
  LoopbackClient stalled(server.port());
  // The head lacks its closing blank line, so the server is left waiting in the middle of a
  // request, not between two.
  stalled.send("GET / HTTP/1.1\r\nHost: x");
  EXPECT_TRUE(stalled.closed_by_server());
  EXPECT_EQ(handled, 0);
}

TEST_F(ServerLayer, RefusesATransferCodingItCannotFrameAndNeverServesWhatFollows) {
  // Each would be read as "no body", and the bytes behind it served as a request of its own.
  const std::vector<std::string> codings = {
      "Transfer-Encoding: chunked, gzip",
      "Transfer-Encoding: xchunked",
      "Transfer-Encoding: identity",
      "Transfer-Encoding: gzip\r\nContent-Length: 42",
      "Transfer-Encoding: ",
      "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip",
  };
  // A complete request placed right behind the refused head; if it were served, the handler count
  // below would not be zero.
  const std::string hidden = "GET /escondido HTTP/1.1\r\nHost: x\r\n\r\n";
  for (const std::string& coding : codings) {
    LoopbackClient client(server.port());
    client.send("POST /envio HTTP/1.1\r\nHost: x\r\n" + coding + "\r\n\r\n" + hidden);
    auto reply = client.receive();
    EXPECT_EQ(reply.status, 400) << coding;
    EXPECT_EQ(reply.header("Connection"), "close") << coding;
    EXPECT_TRUE(client.closed_by_server()) << coding;
  }
  EXPECT_EQ(handled, 0);
}

TEST_F(ServerLayer, DrainsAnUnreadChunkedBodyBeforeTheNextRequest) {
  LoopbackClient client(server.port());
  // Chunked is the last coding here, so the body's end can be found without undoing gzip: one
  // chunk of 5 bytes, then the zero-length chunk. The next request starts right after it.
  client.send("POST /envio HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
              "5\r\nabcde\r\n0\r\n\r\n" +
              client.format(get("/seguinte")));
  EXPECT_EQ(client.receive().json()["target"], "/envio");
  EXPECT_EQ(client.receive().json()["target"], "/seguinte");
  EXPECT_EQ(handled, 2);
}

/// Short limits, set by the test: a request may take 600 ms, a connection fit in three.
web::ServerOptions short_limits() {
  web::ServerOptions o;
  // Kept far above the request deadline, so that in these tests the deadline is what strikes
  // first.
  o.idle_timeout = std::chrono::seconds(5);
  o.request_deadline = std::chrono::milliseconds(600);
  o.max_connections = 3;
  return o;
}

class LimitedServerLayer : public ServerLayer {
 protected:
  LimitedServerLayer() : ServerLayer(short_limits()) {}

  /// Waits (boundedly) until the handler has been entered `n` times.
  bool handled_reaches(int n) {
    // At most 500 waits of 10 ms, about 5 seconds, so a handler that is never entered fails the
    // test instead of hanging it.
    for (int i = 0; i < 500 && handled < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return handled >= n;
  }
};

TEST_F(LimitedServerLayer, AClientDrippingItsHeadIsClosedAtTheRequestDeadline) {
  using Clock = std::chrono::steady_clock;
  LoopbackClient slow(server.port());
  // About 240 bytes, which at 50 ms each would take some 12 seconds to send; the 600 ms deadline
  // falls after roughly a dozen of them.
  const std::string head = "GET /lento HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(200, 'a') + "\r\n\r\n";
  const auto start = Clock::now();
  bool closed = false;
  // A byte every 50 ms: far inside the idle time-out, so only the deadline can end it.
  for (char byte : head) {
    // Does two jobs: it spaces the bytes 50 ms apart, and it returns early once the server closes,
    // before another byte is sent.
    if (slow.readable_within(std::chrono::milliseconds(50))) {
      closed = true;
      break;
    }
    slow.send(std::string(1, byte));
  }
  const auto took = Clock::now() - start;
  EXPECT_TRUE(closed && slow.closed_by_server());
  // The lower bound allows 50 ms of timer slack under the 600 ms deadline; the upper one stays
  // below the 5-second idle time-out, so that cannot be what closed the connection.
  EXPECT_GE(took, std::chrono::milliseconds(550));
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_EQ(handled, 0);

  LoopbackClient other(server.port());
  EXPECT_EQ(other.request(get("/outro")).status, 200);
}

TEST_F(LimitedServerLayer, PastTheCapTheLongestIdleConnectionMakesRoom) {
  LoopbackClient first(server.port()), second(server.port()), third(server.port());
  // Requests run one after another, so first has been idle longest when the fourth connection
  // arrives.
  for (LoopbackClient* c : {&first, &second, &third}) EXPECT_EQ(c->request(get("/")).status, 200);
  LoopbackClient fourth(server.port());
  EXPECT_EQ(fourth.request(get("/quarto")).status, 200);
  EXPECT_TRUE(first.closed_by_server());
  // Only one connection was given up: the other two and the newcomer, three in all, still fit the
  // cap.
  for (LoopbackClient* c : {&second, &third, &fourth}) EXPECT_EQ(c->request(get("/de-novo")).status, 200);
}

TEST_F(LimitedServerLayer, PastTheCapWithEveryConnectionInsideARequestANewOneIsRefusedUntilOneEnds) {
  std::vector<std::unique_ptr<LoopbackClient>> stalled;
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(std::make_unique<LoopbackClient>(server.port()));
    // Sends 3 of 10 declared bytes, which keeps the handler inside read_body and its connection
    // busy.
    stalled.back()->send("POST /parado HTTP/1.1\r\nHost: x\r\nX-Read: 10\r\nContent-Length: 10\r\n\r\nabc");
  }
  // Without this wait a connection might still be idle, and the newcomer would take its place
  // instead of being refused.
  ASSERT_TRUE(handled_reaches(3));
  LoopbackClient refused(server.port());
  refused.send(refused.format(get("/recusado")));
  EXPECT_EQ(refused.receive().status, 503);
  EXPECT_TRUE(refused.closed_by_server());
  EXPECT_EQ(handled, 3);

  // The deadline ends the stalled requests, and once their connections are gone the room is
  // there again (their threads end a moment after the clients close).
  for (auto& c : stalled) EXPECT_EQ(c->receive().json()["body"], "Transferência incompleta.");
  stalled.clear();
  int status = 0;
  // Up to 100 tries 20 ms apart. Each uses a new connection, since a refused one is closed and
  // cannot be used again.
  for (int i = 0; i < 100 && status != 200; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LoopbackClient later(server.port());
    status = later.request(get("/depois")).status;
  }
  EXPECT_EQ(status, 200);
}

}  // namespace
