// Browser-mode server, started in-process on a free loopback port and driven over real HTTP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "api/dispatcher.h"
#include "common/embedded.h"
#include "common/json.h"
#include "devserver/flags.h"
#include "devserver/server.h"

namespace lh::devserver {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Drives the browser-mode server over real HTTP with a small dispatcher in place of the
// application. The fixture starts a server for each test; Client and Call send ordinary requests,
// while StreamReader holds an event stream open on its own thread and collects what arrives.
// Events and dialogs are triggered from the other side, through the server's shell context.
// Because streams live on other threads, tests wait with WaitFor until a stream is counted or its
// text has come before they go on. The last tests check start-up refusals, tokens and command-line
// flags without the fixture.
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

// Two methods are enough for the transport: Args returns its argument list unchanged, so a test
// sees just what the server passed on, and Fail returns an error with a known message.
lh::api::Dispatcher MakeDispatcher() {
  lh::api::Dispatcher d;
  EXPECT_TRUE(d.Register("Echo", "Args", [](const Json& args) -> Result<Json> { return args; }));
  EXPECT_TRUE(d.Register("Echo", "Fail", [](const Json&) -> Result<Json> {
    return Fail(ErrorCode::kInvalid, "title cannot be empty");
  }));
  return d;
}

// Polls every 5 ms and returns as soon as the condition holds, so the limit costs time only on
// failure. The condition is tested before the clock, so it runs at least once even with a limit of
// zero.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(true); }

  // May be called again inside a test to replace the server SetUp started. The new one gets its
  // own free port, and Client reads the port at each call, so clients made later reach the new
  // server.
  void Start(bool test_dialogs) {
    server_.reset();
    // The short keep_alive of 100 ms lets tests see keep-alive comments quickly, and it also lets
    // a StreamReader notice soon that it should stop.
    auto server = Server::Start(dispatcher_, {.token = kToken,
                                              .port = 0,
                                              .test_dialogs = test_dialogs,
                                              .keep_alive = std::chrono::milliseconds(100)});
    ASSERT_TRUE(server.has_value()) << server.error().message();
    server_ = std::move(*server);
  }

  std::unique_ptr<httplib::Client> Client() {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client->set_read_timeout(5, 0);
    return client;
  }

  std::string HostPort(const std::string& host) const {
    return host + ":" + std::to_string(server_->port());
  }

  // Sends just the headers it is given, so a caller can leave out the token; Call adds the right
  // one.
  httplib::Result CallWith(const httplib::Headers& headers, const std::string& body) {
    return Client()->Post("/api/call", headers, body, "application/json");
  }

  // A call with the right token; the answer's status must be 200 and its body JSON.
  Json Call(const std::string& body) {
    auto res = CallWith({{"Authorization", std::string("Bearer ") + kToken}}, body);
    EXPECT_TRUE(res) << "no answer";
    if (!res) return nullptr;
    EXPECT_EQ(res->status, 200) << res->body;
    auto parsed = json::parse(res->body);
    EXPECT_TRUE(parsed.has_value()) << res->body;
    return parsed ? *parsed : Json(nullptr);
  }

  // Declared before the server so that it is destroyed after it, since the server answers calls
  // through this dispatcher.
  lh::api::Dispatcher dispatcher_ = MakeDispatcher();
  std::unique_ptr<Server> server_;
};

TEST_F(DevServerTest, PrintsAnAddressWithThePortAndToken) {
  EXPECT_EQ(server_->url(),
            "http://127.0.0.1:" + std::to_string(server_->port()) + "/?token=" + kToken);
  // The server was asked for port 0, so this shows that port() reports the port really bound and
  // not the one requested.
  EXPECT_GT(server_->port(), 0);
}

TEST_F(DevServerTest, GuardsTokenHostAndOrigin) {
  const std::string bearer = std::string("Bearer ") + kToken;
  // Same length as the real token, with the last "f" turned into "0", so only a comparison of the
  // content can refuse it.
  std::string wrong_same_length = kToken;
  wrong_same_length.back() = '0';
  const std::string port = std::to_string(server_->port());

  struct Case {
    std::string name;
    std::string method;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // Each refused row departs from a good request in one respect. The 403 rows for calls carry the
  // right token, so the host or origin alone must cause the refusal. The origin has to match in
  // scheme, host and port, and a Host without a port is refused too. The page itself needs no
  // token, but its Host is still checked.
  const std::vector<Case> cases = {
      {"call without token", "POST", "/api/call", {}, 401},
      {"call with wrong token",
       "POST",
       "/api/call",
       {{"Authorization", "Bearer " + wrong_same_length}},
       401},
      {"call with longer token", "POST", "/api/call", {{"Authorization", bearer + "0"}}, 401},
      {"call with token not as bearer", "POST", "/api/call", {{"Authorization", kToken}}, 401},
      {"call with token only in the query",
       "POST",
       std::string("/api/call?token=") + kToken,
       {},
       401},
      {"events without token", "GET", "/api/events", {}, 401},
      {"events with wrong token", "GET", "/api/events?token=" + wrong_same_length, {}, 401},
      {"dialog queue without token", "POST", "/api/test/dialogs", {}, 401},
      {"unknown api path", "GET", "/api/nothing", {{"Authorization", bearer}}, 404},
      {"foreign host",
       "POST",
       "/api/call",
       {{"Authorization", bearer}, {"Host", "evil.example:" + port}},
       403},
      {"loopback host, other port",
       "POST",
       "/api/call",
       {{"Authorization", bearer}, {"Host", "127.0.0.1:1"}},
       403},
      {"host without port",
       "POST",
       "/api/call",
       {{"Authorization", bearer}, {"Host", "127.0.0.1"}},
       403},
      {"foreign origin",
       "POST",
       "/api/call",
       {{"Authorization", bearer}, {"Origin", "http://evil.example"}},
       403},
      {"null origin", "POST", "/api/call", {{"Authorization", bearer}, {"Origin", "null"}}, 403},
      {"https origin",
       "POST",
       "/api/call",
       {{"Authorization", bearer}, {"Origin", "https://127.0.0.1:" + port}},
       403},
      {"page from a foreign host", "GET", "/", {{"Host", "evil.example:" + port}}, 403},
      {"page without token", "GET", "/", {}, 200},
      {"localhost with its origin",
       "POST",
       "/api/call",
       {{"Authorization", bearer},
        {"Host", "localhost:" + port},
        {"Origin", "http://localhost:" + port}},
       200},
      {"loopback origin",
       "POST",
       "/api/call",
       {{"Authorization", bearer}, {"Origin", "http://127.0.0.1:" + port}},
       200},
  };
  // A valid call, so that the rows expecting 200 succeed and no refusal can be put down to a bad
  // body.
  const std::string body = R"({"object":"Echo","method":"Args","args":[]})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = Client();
    auto res = c.method == "GET" ? client->Get(c.path, c.headers)
                                 : client->Post(c.path, c.headers, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    // The answer to a missing or wrong token must be the same in each case, and it names the
    // Bearer scheme as HTTP expects with a 401.
    if (c.status == 401) {
      EXPECT_EQ(res->body, R"({"error":"unauthorized"})");
      EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer");
    }
    if (c.status == 403) {
      EXPECT_EQ(res->body, R"({"error":"forbidden"})");
    }
  }
}

TEST_F(DevServerTest, AnswersCallsWithResultOrError) {
  struct Case {
    std::string body;
    Json expected;
  };
  // Missing and null arguments both count as an empty list, so Args answers [] for them. The text
  // with "<" must survive the trip, however it was escaped on the way.
  const std::vector<Case> cases = {
      {R"({"object":"Echo","method":"Args","args":[1,"a<b",null]})",
       Json{{"result", Json::array({1, "a<b", nullptr})}}},
      {R"({"object":"Echo","method":"Args"})", Json{{"result", Json::array()}}},
      {R"({"object":"Echo","method":"Args","args":null})", Json{{"result", Json::array()}}},
      {R"({"object":"Echo","method":"Fail","args":[]})", Json{{"error", "title cannot be empty"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Call also insists on status 200, so an error returned by a method, as in the last row,
    // travels in the body and not in the HTTP status.
    EXPECT_EQ(Call(c.body), c.expected);
  }
}

TEST_F(DevServerTest, RefusesUnknownMethodsAndMalformedBodiesWithAnError) {
  struct Case {
    std::string body;
    std::string error;
  };
  // Two rows expect only the "malformed call: " prefix, because the rest is the JSON parser's own
  // wording. The others fix the whole message for each way a well-formed body can have the wrong
  // shape.
  const std::vector<Case> cases = {
      {R"({"object":"Nope","method":"Nothing","args":[]})", "unknown method: Nope.Nothing"},
      {R"({"object":"Echo","method":"Args",)", "malformed call: "},
      {"", "malformed call: "},
      {R"(["Echo","Args"])", "malformed call: expected an object"},
      {R"({"object":1,"method":"Args"})",
       "malformed call: \"object\" and \"method\" must be strings"},
      {R"({"object":"Echo"})", "malformed call: \"object\" and \"method\" must be strings"},
      {R"({"object":"Echo","method":"Args","args":{"a":1}})",
       "malformed call: \"args\" must be an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Json answer = Call(c.body);
    ASSERT_TRUE(answer.is_object());
    EXPECT_FALSE(answer.contains("result"));
    // Checked with ASSERT because reading a value that is not a string as a string, two lines
    // down, would throw instead of failing neatly.
    ASSERT_TRUE(answer.contains("error") && answer["error"].is_string()) << answer.dump();
    EXPECT_THAT(answer["error"].get<std::string>(), StartsWith(c.error));
  }
}

// Reads one event stream on its own thread until told to stop.
class StreamReader {
 public:
  // The thread starts in the constructor's body, when the members it uses already exist. It copies
  // port and path, since the constructor's parameters may be gone before the thread reads them.
  StreamReader(int port, std::string path) {
    thread_ = std::thread([this, port, path] {
      httplib::Client client("127.0.0.1", port);
      // Longer than WaitFor's five seconds, so a silent stream does not end by itself while a test
      // is still waiting on it.
      client.set_read_timeout(10, 0);
      // Runs for each chunk received. Returning false makes the client drop the connection, so a
      // stop request is seen when the next data comes, at the latest with the next keep-alive
      // comment.
      auto res = client.Get(path, [&](const char* data, size_t len) {
        std::lock_guard lock(mu_);
        received_.append(data, len);
        return !stop_;
      });
      status_ = res ? res->status : -1;
    });
  }
  // Raising the flag first is what lets the join return. The join is needed because destroying a
  // thread that is still joinable ends the program.
  ~StreamReader() {
    stop_ = true;
    thread_.join();
  }
  // Returns a copy taken under the lock, because the reader thread may be appending at the same
  // moment.
  std::string received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  // Guards received_, which the reader thread appends to while the test thread reads it.
  std::mutex mu_;
  std::string received_;
  // Set by the test thread and read by the reader thread without the lock, hence atomic.
  std::atomic<bool> stop_{false};
  std::atomic<int> status_{0};
  std::thread thread_;
};

TEST_F(DevServerTest, FansEmittedEventsOutToEveryStream) {
  const std::string path = std::string("/api/events?token=") + kToken;
  auto ctx = server_->shell_context();
  {
    StreamReader first(server_->port(), path);
    StreamReader second(server_->port(), path);
    // Both streams must be counted before anything is emitted. With only one open, that stream
    // would take the events and the other would never see them.
    ASSERT_TRUE(WaitFor([&] { return server_->stream_count() == 2; }));

    // The message holds a real line break and a "<". JSON escaping keeps the data on one line,
    // which matters because a bare line break would end the data field of the event.
    ctx->Emit("reminder:due", Json{{"id", "r1"}, {"message", "a<b\nc"}});
    ctx->Emit("migration:done", 8);
    // Both events are searched for as one text, which checks their order as well as their content.
    // A plain number is sent as bare JSON: "data: 8".
    const std::string expected =
        "event: reminder:due\ndata: {\"id\":\"r1\",\"message\":\"a\\u003cb\\nc\"}\n\n"
        "event: migration:done\ndata: 8\n\n";
    for (auto* reader : {&first, &second}) {
      ASSERT_TRUE(WaitFor([&] { return reader->received().find(expected) != std::string::npos; }))
          << reader->received();
      // Each stream opens with a comment line, which begins with a colon and which browsers do not
      // report as an event.
      EXPECT_THAT(reader->received(), StartsWith(": connected\n\n"));
    }
    // An idle stream carries keep-alive comments.
    EXPECT_TRUE(
        WaitFor([&] { return first.received().find(": keep-alive\n\n") != std::string::npos; }));
  }
  // Streams whose browser went away are dropped.
  EXPECT_TRUE(WaitFor([&] { return server_->stream_count() == 0; }));
  ctx->Emit("reminder:due", nullptr);  // nobody listens: nothing to do, nothing breaks
}

TEST_F(DevServerTest, HoldsEventsWhileNoStreamIsOpenForTheNextOne) {
  const std::string path = std::string("/api/events?token=") + kToken;
  auto ctx = server_->shell_context();
  ctx->Emit("reminder:due", Json{{"id", "r1"}});  // start-up: no page yet
  ctx->Emit("migration:start", nullptr);
  {
    // Opened after both events were emitted; it must receive them in the order in which they
    // happened.
    StreamReader first(server_->port(), path);
    EXPECT_TRUE(WaitFor([&] {
      return first.received().find(
                 "event: reminder:due\ndata: {\"id\":\"r1\"}\n\n"
                 "event: migration:start\ndata: null\n\n") != std::string::npos;
    })) << first.received();
  }
  // The page reloads: between its streams, events wait for the next one instead of being lost.
  ASSERT_TRUE(WaitFor([&] { return server_->stream_count() == 0; }));
  // Emitted only once the count has dropped to 0. Earlier it could have gone to the stream that
  // was closing, and the second reader would wait in vain.
  ctx->Emit("migration:done", 8);
  StreamReader second(server_->port(), path);
  EXPECT_TRUE(WaitFor([&] {
    return second.received().find("event: migration:done\ndata: 8\n\n") != std::string::npos;
  })) << second.received();
  EXPECT_EQ(second.received().find("reminder:due"), std::string::npos);  // delivered once only
}

TEST_F(DevServerTest, TestDialogsAnswerFromTheQueueThenCancel) {
  auto ctx = server_->shell_context();
  // With nothing queued a dialog answers as if cancelled: it succeeds with an empty path and is
  // not an error.
  EXPECT_EQ(ctx->OpenFileDialog({}).value(), "");

  auto client = Client();
  httplib::Headers auth = {{"Authorization", std::string("Bearer ") + kToken}};
  auto res = client->Post("/api/test/dialogs", auth, R"({"answers":["/tmp/a.png",""]})",
                          "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"queued":2})");

  // Three wrong shapes: an answer that is not a string, a body that is not an object, and answers
  // that are not a list. None may disturb the queue, as the dialogs below still get the two
  // answers queued before.
  for (const std::string& bad :
       {std::string(R"({"answers":[1]})"), std::string("[]"), std::string(R"({"answers":"x"})")}) {
    auto refused = client->Post("/api/test/dialogs", auth, bad, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << bad;
  }

  // The three kinds of dialog share one queue: the open dialog takes the first answer and the save
  // dialog the second.
  EXPECT_EQ(ctx->OpenFileDialog({}).value(), "/tmp/a.png");
  EXPECT_EQ(ctx->SaveFileDialog({}).value(), "");
  EXPECT_EQ(ctx->OpenDirectoryDialog({}).value(), "");  // the queue is empty again
  EXPECT_EQ(ctx->OpenDirectoryDialog({}).value(), "");
}

TEST_F(DevServerTest, WithoutTestDialogsTheQueueIsClosedAndDialogsCancel) {
  // Replaces the server from SetUp, which had the dialog queue on.
  Start(false);
  auto res =
      Client()->Post("/api/test/dialogs", {{"Authorization", std::string("Bearer ") + kToken}},
                     R"({"answers":["/etc/passwd"]})", "application/json");
  ASSERT_TRUE(res);
  // The token sent is right, so 404 shows that the path does not exist without the option, rather
  // than that the caller was refused.
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(server_->shell_context()->OpenFileDialog({}).value(), "");
}

TEST_F(DevServerTest, QuitStopsTheServerAndEndsStreams) {
  auto ctx = server_->shell_context();
  StreamReader reader(server_->port(), std::string("/api/events?token=") + kToken);
  // Quit must find an open stream, or the test would not show that it can end one.
  ASSERT_TRUE(WaitFor([&] { return server_->stream_count() == 1; }));

  std::atomic<bool> stopped{false};
  // Wait blocks until the server has stopped, so it runs on a thread of its own while this one
  // calls Quit. The flag is atomic because both threads use it.
  std::thread waiter([&] {
    server_->Wait();
    stopped = true;
  });
  ctx->Quit();
  EXPECT_TRUE(WaitFor([&] { return stopped.load(); }));
  waiter.join();
  // The server object is kept until after this request, because Client still asks it for the port.
  EXPECT_FALSE(Client()->Get("/"));  // nothing listens any more

  server_.reset();
  ctx->Emit("reminder:due", nullptr);  // a context that outlives its server is a no-op
  EXPECT_EQ(ctx->OpenFileDialog({}).value(), "");
}

TEST_F(DevServerTest, ServesTheEmbeddedPageWithItsPolicy) {
  const auto& files = lh::embedded::files();
  const auto index = files.find("frontend/dist/index.html");
  // The page is embedded when the program is built. Without it there is nothing to compare, so the
  // test is skipped and not failed.
  if (index == files.end()) GTEST_SKIP() << "the page was not built into this test program";

  auto client = Client();
  // The second path names no embedded file. It must give the same page, so that reloading the
  // browser on an inner address of the application works.
  for (const std::string path : {"/", "/projects/p1/wiki"}) {
    SCOPED_TRACE(path);
    auto res = client->Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, std::string(index->second));
    EXPECT_THAT(res->get_header_value("Content-Type"), StartsWith("text/html"));
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; connect-src 'self'; img-src 'self' data: "
              "blob:; style-src 'self' 'unsafe-inline'; object-src 'none'; frame-src 'none'");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
  }

  // Scripts must carry a JavaScript type or the strict policy and nosniff refuse them.
  std::smatch m;
  // A named copy is needed because the match results point into this string and are read again
  // further down.
  const std::string html(index->second);
  // Group 1 takes the script's path out of the page, since its file name is not known here. The
  // backslash before the last quote keeps the closing bracket and quote from ending the raw string
  // early; the pattern still matches a plain quote.
  ASSERT_TRUE(std::regex_search(html, m, std::regex(R"(src="(/assets/[^"]+\.js)\")")));
  auto script = client->Get(m[1].str());
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_THAT(script->get_header_value("Content-Type"), StartsWith("text/javascript"));
  // The captured path begins with a slash, so appending it to "frontend/dist" gives the key under
  // which the script is embedded.
  EXPECT_EQ(script->body, std::string(files.at("frontend/dist" + m[1].str())));

  // A file that is not there is missing, not the page (a broken script tag must show as such).
  auto missing = client->Get("/assets/missing.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // Except the icon browsers ask for by themselves: the program's own.
  auto icon = client->Get("/favicon.ico");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(icon->body, std::string(files.at("icon/larkhaven.png")));
}

TEST(DevServerStart, RefusesAnEmptyTokenAndAPortInUse) {
  lh::api::Dispatcher dispatcher;
  auto no_token = Server::Start(dispatcher, {.token = "", .port = 0});
  ASSERT_FALSE(no_token);
  EXPECT_EQ(no_token.error().code(), ErrorCode::kInvalid);

  // Stays alive to the end of the test and so holds its port. The second start on that port must
  // fail with an I/O error whose message names the port.
  auto first = Server::Start(dispatcher, {.token = "t", .port = 0});
  ASSERT_TRUE(first);
  auto second = Server::Start(dispatcher, {.token = "t", .port = (*first)->port()});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code(), ErrorCode::kIo);
  EXPECT_THAT(second.error().message(), HasSubstr(std::to_string((*first)->port())));
}

// Covers a differing last character, a token that is only the beginning of the other, one that
// runs past it, and an empty one. A comparison that stopped at the shorter length would accept
// some of these.
TEST(DevServerToken, ComparesWholeTokens) {
  EXPECT_TRUE(TokenMatches("abc", "abc"));
  EXPECT_FALSE(TokenMatches("abd", "abc"));
  EXPECT_FALSE(TokenMatches("ab", "abc"));
  EXPECT_FALSE(TokenMatches("abcd", "abc"));
  EXPECT_FALSE(TokenMatches("", "abc"));
}

TEST(DevServerToken, RandomTokensAre32HexCharactersAndDiffer) {
  auto a = RandomToken();
  auto b = RandomToken();
  ASSERT_TRUE(a && b);
  // The match covers the whole text, so a longer token or a capital letter fails too.
  EXPECT_TRUE(std::regex_match(*a, std::regex("[0-9a-f]{32}"))) << *a;
  EXPECT_NE(*a, *b);
}

TEST(DevServerFlags, ParsesAndRefuses) {
  // No arguments at all is valid. The token stays empty here, while Server::Start refuses an empty
  // one, so a caller has to supply a token in between.
  auto defaults = ParseFlags({});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->port, kDefaultPort);
  EXPECT_EQ(defaults->poll_seconds, 30);
  EXPECT_EQ(defaults->token, "");
  EXPECT_FALSE(defaults->test_dialogs);

  // Mixes both ways to give a value, as the next argument and after an equals sign, with a switch
  // that takes none. Port 0 is accepted as a valid choice.
  auto set =
      ParseFlags({"--port", "0", "--token=abc-DEF_1", "--poll-seconds", "1", "--test-dialogs"});
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_EQ(set->port, 0);
  EXPECT_EQ(set->token, "abc-DEF_1");
  EXPECT_EQ(set->poll_seconds, 1);
  EXPECT_TRUE(set->test_dialogs);

  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  // The limits are tried from just outside: 65536 is one above the highest port, 65535, and 0 is
  // one below the lowest poll interval. "80x" shows that the whole text must be a number. A token
  // with "&" or "=" would break the address, which carries it in the query.
  const std::vector<Bad> bad = {
      {{"--port"}, "--port needs a value"},
      {{"--port", "65536"}, "--port: not a port number: 65536"},
      {{"--port", "-1"}, "--port: not a port number: -1"},
      {{"--port", "80x"}, "--port: not a port number: 80x"},
      {{"--poll-seconds", "0"}, "--poll-seconds: expected 1 to 86400, got 0"},
      {{"--token", ""}, "--token: use letters"},
      {{"--token", "a&b=c"}, "--token: use letters"},
      {{"--test-dialogs=yes"}, "--test-dialogs takes no value"},
      {{"--verbose"}, "unknown flag: --verbose"},
  };
  for (const auto& b : bad) {
    auto parsed = ParseFlags(b.args);
    ASSERT_FALSE(parsed) << b.message;
    EXPECT_EQ(parsed.error().code(), ErrorCode::kInvalid);
    // Only the beginning is compared, so the token message can go on to list what is allowed
    // without being repeated here.
    EXPECT_THAT(parsed.error().message(), StartsWith(b.message));
  }
}

}  // namespace
}  // namespace lh::devserver
