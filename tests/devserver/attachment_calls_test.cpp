// Attachments in browser mode, started the way larkhaven-devserver starts: the store that start-up
// opens for each back end, the file dialog answered from the test dialog queue, and a content
// update that counts its embed through the wiring.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "common/crypto.h"
#include "common/fs.h"
#include "common/json.h"
#include "devserver/server.h"
#include "support/temp_dir.h"

namespace lh::devserver {
namespace {

// Runs the real application and its HTTP server inside a temporary home and checks attachment
// calls on both storage back ends. A test writes the settings it wants, then calls Serve, which
// creates the application, starts the server over its dispatcher and hands the server's shell
// context back to the application. Result goes through Call, which posts one object, method and
// argument list and parses the answer. QueueDialogAnswers feeds the paths that later file dialogs
// return. Serve must come before these helpers, since they read the port from the running server.
constexpr char kToken[] = "0011223344556677889900aabbccddee";

class AttachmentCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start-up must find these values already set, so they come before Application::Create. The
    // final 1 overwrites what the environment held, which keeps a developer's real settings and
    // data out of the test.
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home_.Join("data").c_str(), 1);
  }
  void TearDown() override {
    // The server goes first, so that no further HTTP call reaches an application that is shutting
    // down. The application is null when the test stopped before Serve had created it.
    server_.reset();
    if (app_) app_->Shutdown();
  }

  // Kept apart from SetUp so that a test can write settings.json first; the SQLite test depends on
  // that.
  void Serve() {
    auto app = app::Application::Create();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    app_ = std::move(*app);
    // Port 0 lets the system pick a free port, which the helpers read back through port(). Without
    // test_dialogs the queue path would not exist and each dialog would cancel.
    auto server =
        Server::Start(app_->dispatcher(), {.token = kToken, .port = 0, .test_dialogs = true});
    ASSERT_TRUE(server.has_value()) << server.error().message();
    server_ = std::move(*server);
    // Startup needs the shell context, and that exists only once the server runs; hence the order
    // create, serve, start up.
    app_->Startup(server_->shell_context());
  }

  httplib::Headers Auth() const { return {{"Authorization", std::string("Bearer ") + kToken}}; }

  // The answer object: {"result": ...} or {"error": "..."}.
  Json Call(const std::string& object, const std::string& method, Json args) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(10, 0);
    Json body = {{"object", object}, {"method", method}, {"args", std::move(args)}};
    auto res = client.Post("/api/call", Auth(), body.dump(), "application/json");
    EXPECT_TRUE(res) << "no answer";
    if (!res) return nullptr;
    EXPECT_EQ(res->status, 200) << res->body;
    return json::parse(res->body).value_or(Json(nullptr));
  }
  Json Result(const std::string& object, const std::string& method, Json args) {
    Json answer = Call(object, method, std::move(args));
    // An error answer is recorded as a failure with its text, and the caller still gets null. A
    // null result alone therefore does not prove success; this expectation does.
    EXPECT_TRUE(answer.contains("result")) << object << "." << method << ": " << answer.dump();
    return answer.value("result", Json());
  }

  // Each dialog takes the next answer in order, and an empty string means the user cancelled.
  void QueueDialogAnswers(const Json& answers) {
    httplib::Client client("127.0.0.1", server_->port());
    auto res = client.Post("/api/test/dialogs", Auth(), Json{{"answers", answers}}.dump(),
                           "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  // Members are destroyed in reverse order, so the folder is removed only after the server and the
  // application are gone.
  lh::testing::TempDir home_;
  std::unique_ptr<app::Application> app_;
  std::unique_ptr<Server> server_;
};

TEST_F(AttachmentCallsTest, JsonBackEndPicksFromTheDialogQueueAndCountsEmbeds) {
  Serve();
  // The capitals in the extension are deliberate: the original name must come back unchanged,
  // while the type lookup and the stored file use ".svg".
  const std::string file = home_.Join("Diagram.SVG");
  ASSERT_TRUE(RealFs().WriteFile(file, "<svg/>", 0600).has_value());
  // Two answers for two picks: the first returns the file, the second cancels and gives a null
  // result.
  QueueDialogAnswers({file, ""});

  const Json picked = Result("AttachmentAPI", "PickAndUpload", {"p1"});
  ASSERT_TRUE(picked.is_object()) << picked.dump();
  EXPECT_EQ(picked["filename"], "Diagram.SVG");
  EXPECT_EQ(picked["mimeType"], "image/svg+xml");
  const std::string id = picked["id"];
  // On disk the attachment is named by its id plus the lower-case extension, under the project's
  // own folder, and not by the picked name.
  EXPECT_TRUE(RealFs().Exists(home_.Join("data/larkhaven/p1/attachments/" + id + ".svg")));
  EXPECT_EQ(Result("AttachmentAPI", "PickAndUpload", {"p1"}), nullptr);  // cancelled

  // A wiki page's content group that embeds it holds one reference, through start-up's wiring.
  Result("NodeAPI", "EnsureContext", {"page-1", "wiki", "p1"});
  const Json block = Result("NodeAPI", "Create",
                            {{{"type", "urn:lh:node:wiki-block"},
                              {"contextId", "page-1"},
                              {"contextType", "wiki"},
                              {"position", -1}}});
  const Json group = Result("NodeAPI", "Create",
                            {{{"type", "urn:lh:node:wiki-content-group"},
                              {"parentId", block["id"]},
                              {"contextId", "page-1"},
                              {"contextType", "wiki"},
                              {"content", Json::object()}}});
  // The embed sits one level down, among a paragraph's children. A count that looked only at the
  // top-level nodes would give 0 instead of 1.
  const Json embed = {{"type", "urn:lh:node:rtt:attachment-embed"},
                      {"attrs", {{"attachmentId", id}, {"projectId", "p1"}}}};
  const Json paragraph = {{"type", "urn:lh:node:rtt:paragraph"},
                          {"children", Json::array({embed})}};
  const Json content = {{"nodes", Json::array({paragraph})}};
  Result("NodeAPI", "UpdateContent", {"page-1", "wiki", group["id"], content});
  EXPECT_EQ(Result("AttachmentAPI", "ReferenceCount", {id}), 1);
  // The six bytes written to disk above must come back unchanged behind the MIME type found for
  // the file.
  EXPECT_EQ(Result("AttachmentAPI", "GetDataURL", {id, "p1"}),
            "data:image/svg+xml;base64," + Base64Encode("<svg/>"));
}

TEST_F(AttachmentCallsTest, SqliteBackEndKeepsAttachmentsInTheDatabase) {
  const std::string db = home_.Join("db/data.db");
  // The settings file has to be in place before Serve, because the back end is chosen while the
  // application is being created.
  ASSERT_TRUE(RealFs().MkdirAll(home_.Join("config/larkhaven"), 0700).has_value());
  ASSERT_TRUE(RealFs()
                  .WriteFile(home_.Join("config/larkhaven/settings.json"),
                             Json{{"storageType", "sqlite"}, {"sqliteFile", db}}.dump(), 0600)
                  .has_value());
  Serve();
  // A project without attachments lists as null, not as an empty array.
  EXPECT_EQ(Result("AttachmentAPI", "ListByProject", {"p1"}), nullptr);
  // The blob store refuses rows of a project that the database does not hold.
  EXPECT_EQ(Call("AttachmentAPI", "Upload", {"p1", "a.txt", "text/plain", Base64Encode("a")}),
            (Json{{"error", "FOREIGN KEY constraint failed"}}));
  // The refused upload must leave nothing behind, and with this back end no project folder may
  // appear in the data directory.
  EXPECT_FALSE(RealFs().Exists(home_.Join("data/larkhaven/p1")));
}

}  // namespace
}  // namespace lh::devserver
