// Block trees and attachments on both back ends: GetTree and UpdateContent on a tree of 500
// blocks, Save and GetDataURL of a 10 MB file, and ReferenceCount with 500 project folders in the
// JSON tree (the file store finds an attachment's project by scanning them).
//
// Data is built once per benchmark in a temporary folder that is removed when the program ends.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "attachments/blob_store.h"
#include "attachments/file_store.h"
#include "common/context.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/json.h"
#include "registry/registry.h"
#include "service/node_service.h"
#include "service/task_service.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace {

using lh::Context;
using lh::Json;

// Prints the failed step and the error's message to stderr, then ends the process with status 1.
// It never returns, which is what lets Must read the value right after its check.
[[noreturn]] void Die(const std::string& what, const lh::Error& err) {
  std::fprintf(stderr, "attachments_bench: %s: %s\n", what.c_str(), err.message().c_str());
  std::exit(1);
}

// Unwraps a result: on an error it goes to Die, otherwise it moves the value out and returns it by
// value. For a result without a value (value type void) the if constexpr drops the return, so the
// same call works as a plain statement, as in the Must around UpdateContent.
template <typename R>
auto Must(R&& result, const std::string& what) {
  if (!result) Die(what, result.error());
  if constexpr (!std::is_void_v<typename std::decay_t<R>::value_type>) return std::move(*result);
}

// A folder removed with its content when the object dies.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/lh-attachments-bench-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so pattern has to be a writable array
    // rather than a pointer to a literal.
    if (::mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  // The outcome is dropped because a destructor has no caller to hand it to.
  ~Scratch() { (void)lh::RealFs().RemoveAll(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One back end with its attachment store.
struct Opened {
  // Stores and attachment store are opened on the same folder, or on the same database handle, so
  // a project created through one is visible to the other.
  lh::storage::Stores stores;
  std::shared_ptr<lh::attachments::Store> store;
};

// Opens both halves of a back end in dir. Only "json" selects the file tree; every other kind
// gives SQLite.
Opened Open(const std::string& kind, const std::string& dir) {
  Opened o;
  if (kind == "json") {
    o.stores = Must(lh::storage::jsonstore::NewStores(dir), "open json");
    o.store = Must(lh::attachments::NewFileStore(dir), "open file store");
  } else {
    // One handle serves both the repositories and the blob store; it stays open until both have
    // let go of it.
    auto db = Must(lh::storage::sqlite::Open(dir + "/data.db", lh::embedded::files()), "open db");
    o.stores = lh::storage::sqlite::NewStores(db);
    o.store = lh::attachments::NewBlobStore(db, lh::SystemClock(), dir);
  }
  return o;
}

// p.id is not set here: the id returned is the one Create writes into p, so it must be read after
// the call.
std::string MakeProject(Opened& o, const std::string& name) {
  lh::storage::Project p;
  p.name = name;
  Must(o.stores.Projects->Create(Context::background(), p), "create project");
  return p.id;
}

// Builds one paragraph with a text child followed by an attachment embed. The word count sets the
// text: 2 gives "word0 word1 ", so two different counts always give different documents.
Json Document(const std::string& attachment_id, int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += "word" + std::to_string(i) + " ";
  Json children = Json::array({Json{{"type", "urn:lh:node:rtt:text"}, {"text", text}}});
  children.push_back(Json{{"type", "urn:lh:node:rtt:attachment-embed"},
                          {"attrs", {{"attachmentId", attachment_id}, {"projectId", "p"}}}});
  return Json{{"nodes",
               Json::array({Json{{"type", "urn:lh:node:rtt:paragraph"}, {"children", children}}})}};
}

// A project tree of 250 block + content-group pairs (500 nodes), each group holding a short
// document with one embed, on a node service wired to the attachment store.
struct TreeFixture {
  // Member order matters. dir comes first because o is opened in its path, and since members die
  // in reverse order, the stores are gone before the folder is removed.
  Scratch dir;
  Opened o;
  std::shared_ptr<lh::registry::Registry> registry = std::make_shared<lh::registry::Registry>();
  // A pointer, because the service can be built only in the constructor's body, once the registry
  // has its default types.
  std::unique_ptr<lh::service::NodeService> nodes;
  std::string project;
  // Ids of the content groups in creation order; BM_UpdateContent500 picks its target from here by
  // index.
  std::vector<std::string> groups;
  std::string attachment;

  explicit TreeFixture(const std::string& kind) : o(Open(kind, dir.path())) {
    lh::registry::RegisterDefaults(*registry);
    nodes = std::make_unique<lh::service::NodeService>(o.stores.Wiki, o.stores.Meetings,
                                                       o.stores.Projects, registry);
    // The service gets a raw pointer, so o.store must outlive it; nodes is declared after o and is
    // therefore destroyed first.
    nodes->SetAttachmentReconciler(o.store.get());
    project = MakeProject(o, "Tree");
    const auto ctx = Context::background();
    // Saved before the loop because every group's document embeds this id. Three bytes are enough,
    // as the tree benchmarks never read the file.
    attachment = Must(o.store->Save(ctx, project, "a.png", "image/png", "png"), "save").id;
    for (int i = 0; i < 250; ++i) {
      lh::service::CreateNodeRequest block;
      block.type = "urn:lh:node:project-block";
      block.context_id = project;
      block.context_type = "project";
      block.position = -1;
      auto b = Must(nodes->Create(ctx, block), "create block");
      lh::service::CreateNodeRequest group;
      group.type = "urn:lh:node:project-content-group";
      // The block has to exist first: its id, known only after Create, is what hangs the group
      // below it.
      group.parent_id = b.id;
      group.context_id = project;
      group.context_type = "project";
      group.content = Document(attachment, 40);
      groups.push_back(Must(nodes->Create(ctx, group), "create group").id);
    }
  }
};

// The tree is built before the loop, so only GetTree is timed.
void BM_GetTree500(benchmark::State& state, std::string kind) {
  TreeFixture f(kind);
  const auto ctx = Context::background();
  for (auto _ : state) {
    auto tree = Must(f.nodes->GetTree(ctx, f.project, "project"), "get tree");
    benchmark::DoNotOptimize(tree);
  }
}

void BM_UpdateContent500(benchmark::State& state, std::string kind) {
  TreeFixture f(kind);
  const auto ctx = Context::background();
  // Both texts differ from the fixture's 40 words and from each other, so each update, the first
  // included, brings changed content. The embedded attachment stays the same throughout.
  const Json a = Document(f.attachment, 41);
  const Json b = Document(f.attachment, 42);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    // Index 125 of 250 lies in the middle of the list, not at an end where a search might be
    // unusually short or long.
    Must(f.nodes->UpdateContent(ctx, f.project, "project", f.groups[125], flip ? a : b), "update");
  }
}

std::string Bytes10MB(int variant) {
  std::string data(10 << 20, '\0');
  // With variant 1 the bytes run 1, 132, 7 (263 & 0xff) and so on. As 131 is odd, each stretch of
  // 256 bytes holds every byte value once.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + variant) & 0xff);
  return data;
}

void BM_Save10MB(benchmark::State& state, std::string kind) {
  Scratch dir;
  Opened o = Open(kind, dir.path());
  const std::string project = MakeProject(o, "Files");
  const auto ctx = Context::background();
  int variant = 0;
  std::string data = Bytes10MB(variant);
  for (auto _ : state) {
    data[0] = static_cast<char>(++variant);  // new bytes each time: no duplicate
    // The second byte carries the counter on past 255: variant 256 gives bytes 0 and 1, where
    // variant 512 gives 0 and 2.
    data[1] = static_cast<char>(variant >> 8);
    auto saved =
        Must(o.store->Save(ctx, project, "big.bin", "application/octet-stream", data), "save");
    benchmark::DoNotOptimize(saved);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (10 << 20));
}

// The file is saved once and fetched again in each iteration. The rate counts the file's
// 10,485,760 bytes, not the length of the URL.
void BM_GetDataURL10MB(benchmark::State& state, std::string kind) {
  Scratch dir;
  Opened o = Open(kind, dir.path());
  const std::string project = MakeProject(o, "Files");
  const auto ctx = Context::background();
  const auto a = Must(
      o.store->Save(ctx, project, "big.bin", "application/octet-stream", Bytes10MB(1)), "save");
  for (auto _ : state) {
    auto url = Must(o.store->GetDataURL(ctx, a.id, project), "data url");
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (10 << 20));
}

// 500 projects, each with one attachment; the count asked for is in the last folder scanned.
void BM_ReferenceCount500Projects(benchmark::State& state, std::string kind) {
  Scratch dir;
  Opened o = Open(kind, dir.path());
  const auto ctx = Context::background();
  std::string last_id, last_name;
  // The project id comes first in the pair because sorting compares it first; the attachment id
  // only travels along.
  std::vector<std::pair<std::string, std::string>> saved;
  for (int i = 0; i < 500; ++i) {
    const std::string project = MakeProject(o, "P" + std::to_string(i));
    // The text carries the project's number, so no two attachments have the same content.
    auto a = Must(o.store->Save(ctx, project, "f.txt", "text/plain", "file " + std::to_string(i)),
                  "save");
    // This single reference is the 1 that the timed loop expects.
    Must(o.store->AddReference(ctx, a.id, "project", project), "add reference");
    saved.emplace_back(project, a.id);
  }
  // Creation order need not be id order, so sorting is what finds the project with the greatest
  // id.
  std::sort(saved.begin(), saved.end());
  const std::string id = saved.back().second;
  for (auto _ : state) {
    auto count = Must(o.store->ReferenceCount(ctx, id), "count");
    // A wrong count stops the program, so a lookup that misses the attachment cannot pass as a
    // fast one.
    if (count != 1) Die("count", lh::Error(lh::ErrorCode::kInternal, "wrong count"));
    benchmark::DoNotOptimize(count);
  }
}

// Registers each benchmark once per back end under names such as "Save10MB/json", which a filter
// can select. kind is copied into each registration, so it outlives the loop.
void Register() {
  for (const std::string kind : {"json", "sqlite"}) {
    benchmark::RegisterBenchmark(("GetTree500/" + kind).c_str(), BM_GetTree500, kind)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("UpdateContent500/" + kind).c_str(), BM_UpdateContent500, kind)
        ->Unit(benchmark::kMicrosecond);
    // The count is fixed because every iteration stores another 10 MB: ten keep the folder near
    // 100 MB, where a time-based count could grow it much further.
    benchmark::RegisterBenchmark(("Save10MB/" + kind).c_str(), BM_Save10MB, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark(("GetDataURL10MB/" + kind).c_str(), BM_GetDataURL10MB, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ReferenceCount500Projects/" + kind).c_str(),
                                 BM_ReferenceCount500Projects, kind)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

// Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered by
// then.
int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
