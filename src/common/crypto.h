// SHA-256 digests and standard Base64 (with padding).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace lh {

// Lower-case hexadecimal SHA-256 digest of the bytes (64 characters).
std::string Sha256Hex(std::string_view bytes);

// An incremental SHA-256 for data that arrives in pieces (files read in chunks). Not thread-safe;
// one object per digest.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything passed to Update, in lower-case hexadecimal. The object is reset
  // and may be used for a new digest afterwards.
  std::string FinishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Standard alphabet (A-Z a-z 0-9 + /) with "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Reads the same form; line breaks (\r, \n) are skipped. Any other character outside the
// alphabet, a bad length or misplaced padding gives kParse "illegal base64 data at input byte N".
Result<std::string> Base64Decode(std::string_view text);

}  // namespace lh
