/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and converts Base64 with its own bit
 * shifting. A failing digest call ends the process, while malformed Base64 comes back as an error
 * naming the offending position. Sha256 holds its OpenSSL context in State and has it initialised
 * both on construction and after each digest, so Update can follow either directly.
 */
#include "common/crypto.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>

namespace lh {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The high four bits come first: the byte 0xAF becomes "af".
std::string ToHex(const unsigned char* bytes, unsigned int size) {
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

// OpenSSL fails here only when out of memory; there is no sensible way on.
void Check(int ok) {
  if (ok != 1) std::abort();
}

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The index counts from 0 in the text as given, skipped line breaks included.
Error IllegalAt(size_t index) {
  return Error(ErrorCode::kParse, "illegal base64 data at input byte " + std::to_string(index));
}

}  // namespace

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (state_->ctx == nullptr) std::abort();
  Check(EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr));
}

// Defined here, where State is complete, because the unique_ptr needs the full type to delete it.
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
  Check(EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()));
}

std::string Sha256::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  Check(EVP_DigestFinal_ex(state_->ctx, digest, &size));
  // A finished context takes no more data until it is initialised again; the digest is already in
  // the local buffer.
  Check(EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr));
  return ToHex(digest, size);
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  Check(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr));
  return ToHex(digest, size);
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{at(i)} << 16) | (uint32_t{at(i + 1)} << 8) | at(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const size_t left = bytes.size() - i; left > 0) {
    // One left byte gives two characters, two give three. For "M" (77), v >> 18 is 19 ("T") and (v
    // >> 12) & 63 is 16 ("Q"), so the result is "TQ==".
    uint32_t v = uint32_t{at(i)} << 16;
    if (left == 2) v |= uint32_t{at(i + 1)} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t quad[4];
  int count = 0;      // characters in the current group of four
  int padding = 0;    // "=" seen in the current group
  bool done = false;  // a padded group ended the data
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    // After a padded group only line breaks may follow.
    if (done) return Fail(IllegalAt(i));
    if (c == '=') {
      // Padding may stand only in the last two places of a group.
      if (count < 2) return Fail(IllegalAt(i));
      // Padding adds zero bits, so the group is still put together from four values; the bytes it
      // stands for are left out below.
      quad[count++] = 0;
      ++padding;
    } else {
      const int v = DecodeChar(c);
      // A letter may not follow "=" within a group: "QQ=Q" fails at byte 3.
      if (v < 0 || padding > 0) return Fail(IllegalAt(i));
      quad[count++] = static_cast<uint32_t>(v);
    }
    if (count == 4) {
      const uint32_t v = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
      out += static_cast<char>((v >> 16) & 0xFF);
      // "TWE=" has one padding character and yields two bytes; "TQ==" has two and yields one.
      if (padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
      if (padding < 1) out += static_cast<char>(v & 0xFF);
      done = padding > 0;
      count = 0;
      padding = 0;
    }
  }
  if (count != 0) return Fail(IllegalAt(text.size()));  // the last group is cut short
  return out;
}

}  // namespace lh
