// The real start-up over a temporary home on the back end named by the test parameter ("json" or
// "sqlite"), served over loopback HTTP by browser mode with the test dialog queue on.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "common/fs.h"
#include "common/json.h"
#include "devserver/server.h"
#include "support/temp_dir.h"

namespace lh::devserver {

// Gives value-parameterised tests a running application and server on the back end their parameter
// names. SetUp points the environment at a temporary home, writes settings when SQLite is wanted,
// creates the application, starts the server and only then runs Startup with the server's shell
// context. Tests call through Ok when they expect a result and through Answer when they want to
// see an error themselves.
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

class BackendServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home_.Join("data").c_str(), 1);
    // For "json" nothing is written, so start-up runs without a settings file; the check on the
    // database file below confirms which store it opened.
    if (GetParam() == "sqlite") {
      ASSERT_TRUE(RealFs().MkdirAll(home_.Join("config/larkhaven"), 0700).has_value());
      const Json settings = {{"storageType", "sqlite"},
                             {"sqliteFile", home_.Join("db/data.db")},
                             {"jsonDataDir", home_.Join("data/larkhaven")}};
      ASSERT_TRUE(RealFs().MkdirAll(home_.Join("db"), 0700).has_value());
      // The unnamed stream closes at the end of this statement, so the text is on disk before
      // Application::Create reads it.
      std::ofstream(home_.Join("config/larkhaven/settings.json")) << settings.dump();
    }
    auto app = app::Application::Create();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    app_ = std::move(*app);
    // The back end really is the one named.
    ASSERT_EQ(RealFs().Exists(home_.Join("db/data.db")), GetParam() == "sqlite");
    auto server =
        Server::Start(app_->dispatcher(), {.token = kToken, .port = 0, .test_dialogs = true});
    ASSERT_TRUE(server.has_value()) << server.error().message();
    server_ = std::move(*server);
    app_->Startup(server_->shell_context());
  }
  void TearDown() override {
    // The server stops taking calls before the application shuts down. TearDown also runs after a
    // failed SetUp, hence the null check on the application.
    server_.reset();
    if (app_) app_->Shutdown();
  }

  httplib::Headers Auth() const { return {{"Authorization", std::string("Bearer ") + kToken}}; }

  // The call's result; fails the test on an error answer.
  Json Ok(const std::string& object, const std::string& method, Json args = Json::array()) {
    const Json answer = Answer(object, method, std::move(args));
    EXPECT_TRUE(answer.contains("result")) << object << "." << method << ": " << answer.dump();
    // The "<error>" text keeps a failed call distinct from a call whose real result is null.
    return answer.value("result", Json("<error>"));
  }
  // Returns the whole answer object, error or result, and leaves the judgement to the caller; only
  // a missing answer or a body that is not JSON fails here.
  Json Answer(const std::string& object, const std::string& method, Json args) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(20, 0);
    Json body = {{"object", object}, {"method", method}, {"args", std::move(args)}};
    auto res = client.Post("/api/call", Auth(), body.dump(), "application/json");
    EXPECT_TRUE(res) << "no answer";
    if (!res) return nullptr;
    auto parsed = json::parse(res->body);
    EXPECT_TRUE(parsed.has_value()) << res->body;
    return parsed.value_or(Json(nullptr));
  }
  void QueueDialogAnswers(const Json& answers) {
    httplib::Client client("127.0.0.1", server_->port());
    auto res = client.Post("/api/test/dialogs", Auth(), Json{{"answers", answers}}.dump(),
                           "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  // Declared first and so destroyed last, after the server and the application that use files in
  // it.
  lh::testing::TempDir home_;
  std::unique_ptr<app::Application> app_;
  std::unique_ptr<Server> server_;
};

}  // namespace lh::devserver
