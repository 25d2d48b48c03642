/*
 * Turns the argument list into a Flags value in one pass from left to right and stops at the first
 * argument it cannot accept. An argument in flag position is split at '=' if it begins with two
 * dashes and then compared with the known names. The matching branch fetches its value through a
 * shared lambda, checks it and stores it, so a flag given twice keeps the later value.
 */
#include "devserver/flags.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace lh::devserver {
namespace {

// from_chars accepts no leading blank or plus sign, and the end check refuses trailing text, so
// "80x" gives nullopt just as a number too large for long long does.
std::optional<long long> ParseInt(const std::string& text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool TokenCharsOk(const std::string& token) {
  if (token.empty()) return false;
  // The unsigned type matters: isalnum is undefined for the negative values a plain char can hold.
  for (unsigned char c : token) {
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

std::string Usage() {
  return "usage: larkhaven-devserver [--port N] [--token T] [--poll-seconds N] [--test-dialogs]\n"
         "  --port N          port on 127.0.0.1 (default " +
         std::to_string(kDefaultPort) +
         "; 0 picks a free port)\n"
         "  --token T         access token for /api (default: random per run)\n"
         "  --poll-seconds N  reminder check period in seconds (default 30)\n"
         "  --test-dialogs    let tests queue dialog answers through POST /api/test/dialogs\n";
}

Result<Flags> ParseFlags(const std::vector<std::string>& args) {
  Flags flags;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    // "--port=80" becomes the name "--port" and the value "80"; only the first '=' splits.
    if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto value = [&]() -> Result<std::string> {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) return Fail(ErrorCode::kInvalid, name + " needs a value");
      // Moves the outer loop's index too, so the value is not read as a flag in the next round. It
      // is taken even if it begins with dashes.
      return args[++i];
    };
    auto no_value = [&]() -> Status {
      if (inline_value) return Fail(ErrorCode::kInvalid, name + " takes no value");
      return Ok();
    };

    if (name == "--port") {
      LH_ASSIGN_OR_RETURN(std::string text, value());
      auto port = ParseInt(text);
      if (!port || *port < 0 || *port > 65535) {
        return Fail(ErrorCode::kInvalid, "--port: not a port number: " + text);
      }
      flags.port = static_cast<int>(*port);
    } else if (name == "--token") {
      LH_ASSIGN_OR_RETURN(std::string text, value());
      if (!TokenCharsOk(text)) {
        return Fail(ErrorCode::kInvalid,
                    "--token: use letters, digits, '-' and '_' only, at least one");
      }
      flags.token = text;
    } else if (name == "--poll-seconds") {
      LH_ASSIGN_OR_RETURN(std::string text, value());
      auto seconds = ParseInt(text);
      if (!seconds || *seconds < 1 || *seconds > 86400) {
        return Fail(ErrorCode::kInvalid, "--poll-seconds: expected 1 to 86400, got " + text);
      }
      flags.poll_seconds = static_cast<int>(*seconds);
    } else if (name == "--test-dialogs") {
      LH_RETURN_IF_ERROR(no_value());
      flags.test_dialogs = true;
    } else if (name == "--help" || name == "-h") {
      flags.help = true;
    } else {
      return Fail(ErrorCode::kInvalid, "unknown flag: " + args[i]);
    }
  }
  return flags;
}

}  // namespace lh::devserver
