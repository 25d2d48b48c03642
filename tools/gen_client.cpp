// Writes the page's typed client description, frontend/src/api/generated.ts, from the C++ binding:
// every bound method's argument tuple and result type (as RegisterAll records them), the events
// and their payloads, and the record types. The handlers are never called, so the bundle's
// services stay null.
//
//   lh_gen_client --out FILE                 writes FILE
//   lh_gen_client --out FILE --check FILE2   writes FILE, then fails unless FILE2 has the same
//                                            bytes (the build's staleness check)
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/dispatcher.h"
#include "api/events.h"
#include "api/register_all.h"
#include "domain/record_schema.h"

namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string Generate(const lh::api::Dispatcher& d) {
  std::ostringstream ts;
  ts << "// Generated from the C++ binding by tools/gen_client.cpp. Do not edit: run `make "
        "generate`.\n"
        "/* eslint-disable */\n\n"
        "export type JsonObject = Record<string, unknown>;\n\n"
        "// Records as the back end sends them; keys left out when empty are optional.\n";
  for (const auto& record : lh::domain::RecordSchemas()) {
    ts << "export interface " << record.name << " {\n";
    for (const auto& field : record.fields) {
      ts << "  " << field.key << (field.optional ? "?: " : ": ") << field.ts_type << ";\n";
    }
    ts << "}\n\n";
  }

  // API records named by the signatures, each declared once.
  std::map<std::string, std::string> named;
  for (const auto& m : d.Registered()) {
    for (const auto& [name, body] : m.signature.named_types) named.emplace(name, body);
  }
  for (const auto& [name, body] : named) ts << "export type " << name << " = " << body << ";\n\n";

  // Objects and methods in registration order.
  std::vector<std::string> objects;
  std::map<std::string, std::vector<const lh::api::MethodInfo*>> by_object;
  for (const auto& m : d.Registered()) {
    if (!by_object.contains(m.object)) objects.push_back(m.object);
    by_object[m.object].push_back(&m);
  }
  ts << "// Every bound method: its arguments in order and its result as it arrives.\n"
        "export interface Methods {\n";
  for (const auto& object : objects) {
    ts << "  " << object << ": {\n";
    for (const auto* m : by_object[object]) {
      ts << "    " << m->method << ": { args: [";
      for (size_t i = 0; i < m->signature.params.size(); ++i) {
        ts << (i ? ", " : "") << m->signature.params[i];
      }
      ts << "]; result: " << m->signature.result << " };\n";
    }
    ts << "  };\n";
  }
  ts << "}\n\n";

  ts << "// The result type of each method as text, for the client's normalisation.\n"
        "export const methodResults = {\n";
  for (const auto& object : objects) {
    ts << "  " << object << ": {\n";
    for (const auto* m : by_object[object]) {
      ts << "    " << m->method << ": " << Quoted(m->signature.result) << ",\n";
    }
    ts << "  },\n";
  }
  ts << "} as const;\n\n";

  ts << "// Each record's fields and their types, for the client's normalisation.\n"
        "export const recordFields: Readonly<Record<string, Readonly<Record<string, string>>>> = "
        "{\n";
  for (const auto& record : lh::domain::RecordSchemas()) {
    ts << "  " << record.name << ": {";
    for (size_t i = 0; i < record.fields.size(); ++i) {
      ts << (i ? ", " : " ") << record.fields[i].key << ": " << Quoted(record.fields[i].ts_type);
    }
    ts << " },\n";
  }
  ts << "};\n\n";

  ts << "// Events from the back end and their payloads.\n"
        "export interface Events {\n";
  for (const auto& e : lh::api::events::kAll) {
    ts << "  " << Quoted(e.name) << ": " << e.payload_ts << ";\n";
  }
  ts << "}\n";
  return ts.str();
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path, check_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--out") {
      out_path = argv[i + 1];
    } else if (flag == "--check") {
      check_path = argv[i + 1];
    }
  }
  if (out_path.empty()) {
    std::fputs("usage: lh_gen_client --out FILE [--check CHECKED_IN_FILE]\n", stderr);
    return 2;
  }

  lh::api::Dispatcher d;
  lh::api::ApiBundle bundle;
  bundle.shell = [] { return std::shared_ptr<lh::api::ShellContext>(); };
  if (auto st = lh::api::RegisterAll(d, bundle); !st) {
    std::fprintf(stderr, "gen_client: %s\n", st.error().message().c_str());
    return 1;
  }
  const std::string text = Generate(d);
  {
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "gen_client: cannot write %s\n", out_path.c_str());
      return 1;
    }
  }
  if (!check_path.empty()) {
    std::string current;
    if (!ReadFile(check_path, &current) || current != text) {
      std::fprintf(stderr,
                   "%s is out of date with the C++ binding. Run `make generate` (or `cmake "
                   "--build <build dir> --target generate`) and commit the result.\n",
                   check_path.c_str());
      return 1;
    }
  }
  return 0;
}
