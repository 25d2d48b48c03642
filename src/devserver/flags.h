// Command line of larkhaven-devserver.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"

namespace lh::devserver {

// A fixed default port keeps a bookmarked address working across runs; --port 0 picks a free one.
inline constexpr int kDefaultPort = 34115;

struct Flags {
  int port = kDefaultPort;
  std::string token;  // empty: a random one is made at start
  bool test_dialogs = false;
  int poll_seconds = 30;
  bool help = false;
};

// Parses the arguments after the program name. Accepts "--flag value" and "--flag=value".
// Fails (kInvalid) with a message naming the flag for an unknown flag, a missing value, a port
// outside 0..65535, a poll period below 1 second, or a token that is empty or holds characters
// other than letters, digits, '-' and '_' (the token travels in the page's address).
Result<Flags> ParseFlags(const std::vector<std::string>& args);

// The usage text printed for --help and after a flag error.
std::string Usage();

}  // namespace lh::devserver
