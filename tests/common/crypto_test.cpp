/*
 * Checks hex SHA-256 digests and Base64 conversion against fixed vectors. The hash is computed
 * both in one call and through an object fed piece by piece, and the two must agree. Decoding
 * returns a result that holds either the bytes or an error whose message gives the offending
 * position.
 */
#include "common/crypto.h"

#include <gtest/gtest.h>

namespace lh {
namespace {

TEST(Sha256Test, KnownVectors) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string million(1000000, 'a');
  EXPECT_EQ(Sha256Hex(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

  // Fed in uneven pieces, the incremental digest matches; the object is reusable afterwards.
  Sha256 digest;
  for (size_t i = 0; i < million.size();) {
    // The piece length follows the offset: 1, 2, 4 and so on up to 8192, then 6411 at offset
    // 16383, so pieces straddle the 64-byte hash blocks. The min trims the last piece to what is
    // left.
    size_t n = std::min<size_t>(million.size() - i, 1 + i % 9973);
    digest.Update(std::string_view(million).substr(i, n));
    i += n;
  }
  EXPECT_EQ(digest.FinishHex(), Sha256Hex(million));
  digest.Update("abc");
  EXPECT_EQ(digest.FinishHex(), Sha256Hex("abc"));
}

TEST(Base64Test, EncodeDecodeVectors) {
  struct Case {
    std::string plain;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe\x80", 4), "AP/+gA=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    auto decoded = Base64Decode(c.encoded);
    ASSERT_TRUE(decoded) << c.encoded;
    EXPECT_EQ(*decoded, c.plain);
  }
  // Line breaks inside or after the text are skipped, while a space is refused below.
  EXPECT_EQ(*Base64Decode("Zm9v\r\nYmFy\n"), "foobar");
}

// The position is the zero-based index of the first unacceptable byte, or the text length when
// input ends too early: "Zm9" gives 3.
TEST(Base64Test, RejectsMalformed) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"Zm9", "illegal base64 data at input byte 3"},
      {"Zg", "illegal base64 data at input byte 2"},
      {"Zm9v!", "illegal base64 data at input byte 4"},
      {"Zm-v", "illegal base64 data at input byte 2"},
      {"Z===", "illegal base64 data at input byte 1"},
      {"Zg==Zg==", "illegal base64 data at input byte 4"},
      {"Zg=a", "illegal base64 data at input byte 3"},
      {"Zm9v YmFy", "illegal base64 data at input byte 4"},
  };
  for (const Case& c : cases) {
    auto r = Base64Decode(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().code(), ErrorCode::kParse);
    EXPECT_EQ(r.error().message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace lh
