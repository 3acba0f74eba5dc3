// The wire form of every reply, and reading request bodies, against the real server.
#include <gtest/gtest.h>

#include "common/console.h"
#include "common/errors.h"
#include "server/state.h"
#include "support/http_app.h"

namespace {

using testsupport::write_file;

using testsupport::HttpReply;
using testsupport::LoopbackClient;

/// Test routes: POST /api/eco answers its JSON body; POST /api/bruto answers its raw body read
/// with a 10-byte limit; GET /api/cookie queues a cookie; GET /api/cookie-conflito queues one
/// then fails; GET /api/baixar sends a download with a hostile name; GET /api/nome sends text.
class RoutesForReplies : public web::Handler {
 public:
  // Paths without a match go to the base handler, so /api/bootstrap and /nada get the server's own
  // answers even under these test routes.
  void get_route(const std::string& path, const web::Query& query) override {
    if (path == "/api/cookie") {
      _cookies = {"kavu_sessao=abc; HttpOnly"};
      return _json(Json::object());
    }
    if (path == "/api/cookie-conflito") {
      // Queued before the throw, so the test can tell whether a cookie set by a failing request
      // still goes out with the error reply.
      _cookies = {"kavu_sessao=; Max-Age=0"};
      throw Conflict("Conflito.");
    }
    // The name holds a quote, a CR LF that could start a header line of its own, a backslash and
    // two letters outside ASCII.
    if (path == "/api/baixar") return _raw("dados", 200, "application/octet-stream", "KAVU_\"\r\nX: y\\çã.sqlite3");
    if (path == "/api/nome") return _json(Json::parse(R"({"nome": "João"})"));
    web::Handler::get_route(path, query);
  }
  void post_route(const std::string& path, const web::Query& query) override {
    if (path == "/api/eco") return _json(_payload());
    if (path == "/api/bruto") return _raw(_read(10), 200, "text/plain");
    web::Handler::post_route(path, query);
  }
};

// Runs each test against a server whose handler is RoutesForReplies, handed over through
// make_handler.
class Replies : public testsupport::HttpAppTest {
 protected:
  std::unique_ptr<web::Handler> make_handler() override { return std::make_unique<RoutesForReplies>(); }
};

const std::vector<std::string> SECURITY = {"X-Content-Type-Options", "X-Frame-Options", "Referrer-Policy",
                                           "Content-Security-Policy"};

// Builds the full expected header order: `head` is a by-value copy that gets `tail` appended. The
// tests compare whole vectors, so a missing, extra or moved header fails.
std::vector<std::string> names(std::vector<std::string> head, std::vector<std::string> tail = SECURITY) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(Replies, CarryTheHeaderSetInItsOrder) {
  LoopbackClient client(port());
  auto ok = client.request(request("GET", "/api/bootstrap"));
  EXPECT_EQ(ok.header_names(), names({"Server", "Date", "Content-Type", "Content-Length", "Cache-Control"}));
  // rfind with position 0 is a prefix test; whatever follows the space is left unchecked.
  EXPECT_EQ(ok.header("Server").value().rfind("KavuMorva/1.0 ", 0), 0u);
  // The same instant as the 14:02:03-03:00 in the console line test, written in GMT. This only
  // holds while the tests run on a fixed clock.
  EXPECT_EQ(ok.header("Date"), "Fri, 31 May 2024 17:02:03 GMT");
  EXPECT_EQ(ok.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(ok.header("Cache-Control"), "no-store");
  EXPECT_EQ(ok.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(ok.header("X-Frame-Options"), "DENY");
  EXPECT_EQ(ok.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(ok.header("Content-Security-Policy"),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; img-src 'self' data:; "
            "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
  auto cookie = client.request(request("GET", "/api/cookie"));
  EXPECT_EQ(cookie.header_names(),
            names({"Server", "Date", "Content-Type", "Content-Length", "Cache-Control", "Set-Cookie"}));
  // Goes through the same client as the cookie request, so a cookie left queued from one request
  // to the next would show up here.
  auto next = client.request(request("GET", "/api/bootstrap"));
  EXPECT_FALSE(next.header("Set-Cookie"));
  auto failed = client.request(request("GET", "/api/cookie-conflito"));
  EXPECT_EQ(failed.status, 409);
  EXPECT_EQ(failed.header("Set-Cookie"), "kavu_sessao=; Max-Age=0");
  // Kept for the end because a 404 closes the connection. Its Connection header stands where
  // Set-Cookie did, after Cache-Control and before the security headers.
  auto missing = client.request(request("GET", "/nada"));
  EXPECT_EQ(missing.header_names(),
            names({"Server", "Date", "Content-Type", "Content-Length", "Cache-Control", "Connection"}));
  EXPECT_EQ(missing.header("Connection"), "close");
}

TEST_F(Replies, KeepTheConnectionUntilAFailureOrTheClientClosesIt) {
  LoopbackClient client(port());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  const std::string get_boot = "GET /api/bootstrap HTTP/1.1\r\n" + host + "\r\n";
  // Pipelined: answered in order; the 404 closes the connection, so the last is never answered.
  client.send(get_boot + get_boot + "GET /nada HTTP/1.1\r\n" + host + "\r\n" + get_boot);
  EXPECT_EQ(client.receive().status, 200);
  EXPECT_EQ(client.receive().status, 200);
  EXPECT_EQ(client.receive().status, 404);
  EXPECT_TRUE(client.closed_by_server());

  // Two ways for a client to ask for the close: HTTP/1.0 with no Connection header, and HTTP/1.1
  // with an explicit one. Both must still get their 200 first.
  for (std::string request : {"GET /api/bootstrap HTTP/1.0\r\n" + host + "\r\n",
                              "GET /api/bootstrap HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"}) {
    LoopbackClient once(port());
    once.send(request);
    auto reply = once.receive();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Connection"), "close") << request;
    EXPECT_TRUE(once.closed_by_server());
  }
}

TEST_F(Replies, WriteJsonWithRawUtf8AndAByteCount) {
  auto reply = get("/api/nome");
  EXPECT_EQ(reply.body, "{\"nome\": \"Jo\xC3\xA3o\"}");
  // The length counts bytes: 17 here, though the text has 16 characters.
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
}

TEST_F(Replies, KeepADownloadNameFromBreakingTheHeader) {
  auto reply = get("/api/baixar");
  EXPECT_EQ(reply.body, "dados");
  // One underscore replaces each refused character, not each byte: three for the quote, CR and LF,
  // then three for the backslash, ç and ã. The colon and the space stay.
  EXPECT_EQ(reply.header("Content-Disposition"), "attachment; filename=\"KAVU____X: y___.sqlite3\"");
  EXPECT_EQ(reply.header_names().back(), "Content-Disposition");
  EXPECT_FALSE(get("/api/nome").header("Content-Disposition"));
}

TEST_F(Replies, WriteOneConsoleLinePerRequest) {
  // Empties what earlier work left pending, so that it does not land in the capture; the second
  // flush brings this request's line out before the capture is read.
  console::process().flush();
  testing::internal::CaptureStdout();
  get("/api/bootstrap?x=1");
  console::process().flush();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[2024-05-31T14:02:03-03:00] 127.0.0.1 \"GET /api/bootstrap?x=1 HTTP/1.1\" 200 -\n");
}

TEST_F(Replies, ReadAJsonBodyOnlyWhenItIsJsonWithinTheLimit) {
  // The limit is 1000000 bytes, and dividing by 1024 and dropping the fraction gives 976.
  const std::string too_big = "Arquivo/requisição excede o limite (976 KB).";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status;
    std::string expected;  // the error, or the echoed body
  };
  // The type must match in letter case, with nothing between it and the semicolon. Arrays and null
  // are valid JSON but still refused, since the body must be an object. A missing or zero length
  // gets the same answer as one over the limit.
  const std::vector<Case> cases = {
      {"charset", {{"Content-Type", "application/json; charset=utf-8"}}, R"({"a": 1})", 200, R"({"a": 1})"},
      {"empty object", {}, "{}", 200, "{}"},
      {"text", {{"Content-Type", "text/plain"}}, "{}", 415, "Envie um JSON válido."},
      {"no type", {{"Content-Type", ""}}, "{}", 415, "Envie um JSON válido."},
      {"case", {{"Content-Type", "Application/JSON"}}, "{}", 415, "Envie um JSON válido."},
      {"blank", {{"Content-Type", "application/json ; charset=utf-8"}}, "{}", 415, "Envie um JSON válido."},
      {"array", {}, "[1, 2]", 400, "JSON inválido."},
      {"null", {}, "null", 400, "JSON inválido."},
      {"broken", {}, "{\"a\":", 400, "JSON inválido."},
      {"no length", {{"Content-Type", "application/json"}}, "", 413, too_big},
      {"zero", {{"Content-Type", "application/json"}, {"Content-Length", "0"}}, "", 413, too_big},
  };
  // Each case needs its own client, because every refusal here ends with the server closing the
  // connection.
  for (const auto& c : cases) {
    LoopbackClient client(port());
    auto reply = client.request(request("POST", "/api/eco", c.body, c.headers));
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(c.status == 200 ? reply.body : reply.error(), c.expected) << c.name;
    if (c.status != 200) {
      EXPECT_TRUE(client.closed_by_server()) << c.name;
    }
  }
}

TEST_F(Replies, CheckTheLimitBeforeReadingAnyByteOfTheBody) {
  LoopbackClient over(port());
  // Written by hand to declare one byte over the limit with no body behind it. A server that read
  // the body before checking the length would wait for bytes that never come.
  over.send("POST /api/eco HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
            "\r\nX-Local-Key: " + server::TOKEN +
            "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: 1000001\r\n\r\n");
  auto reply = over.receive();
  EXPECT_EQ(reply.status, 413);  // no 100 Continue first, and no body was ever sent
  EXPECT_EQ(reply.error(), "Arquivo/requisição excede o limite (976 KB).");

  // The 9 is the JSON around the filler: seven characters before it and two after, which makes
  // exactly the largest accepted size.
  std::string exact = "{\"a\": \"" + std::string(1000000 - 9, 'x') + "\"}";
  ASSERT_EQ(exact.size(), 1000000u);
  EXPECT_EQ(call("POST", "/api/eco", exact).status, 200);
  EXPECT_EQ(call("POST", "/api/bruto", "0123456789").body, "0123456789");
  // Eleven bytes against a limit of 10; the message says 0 KB because 10 divided by 1024 rounds
  // down to zero.
  EXPECT_EQ(call("POST", "/api/bruto", "0123456789a").error(), "Arquivo/requisição excede o limite (0 KB).");
}

TEST_F(Replies, RefuseABodyCutShort) {
  LoopbackClient client(port());
  auto r = request("POST", "/api/eco", "", {{"Content-Type", "application/json"}, {"Content-Length", "10"}});
  // Sends 4 of the 10 bytes declared.
  client.send(client.format(r) + "{\"a\"");
  // Ends only the sending side: the server sees the end of the input instead of waiting for the
  // other 6 bytes, and the reply can still be received.
  client.close_send();
  auto reply = client.receive();
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), "Transferência incompleta.");
}

}  // namespace
