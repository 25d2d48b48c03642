/*
 * Exercises errors as values: wrapping puts context in front of the message and keeps code and
 * cause, and the macros leave a function at the first failure. Small halving functions supply the
 * failures.
 */
#include "common/error.h"

#include <gtest/gtest.h>

namespace lh {
namespace {

Result<int> Half(int v) {
  if (v % 2 != 0) return Fail(ErrorCode::kInvalid, "odd: " + std::to_string(v));
  return v / 2;
}

Result<int> Quarter(int v) {
  LH_ASSIGN_OR_RETURN(int half, Half(v));
  LH_ASSIGN_OR_RETURN(int quarter, Half(half));
  return quarter;
}

Status CheckEven(int v) {
  // The halved value is dropped here; just the error passes into the Status.
  LH_RETURN_IF_ERROR(Half(v));
  return Ok();
}

TEST(ErrorTest, WrapKeepsCauseAndCode) {
  Error wrapped = NotFoundError().Wrap("open sqlite").Wrap("restore x");
  EXPECT_EQ(wrapped.message(), "restore x: open sqlite: not found");
  EXPECT_TRUE(is_not_found(wrapped));
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "open sqlite: not found");
  // The message contains "not found", yet the code decides.
  EXPECT_FALSE(is_not_found(Error(ErrorCode::kIo, "read x: not found here")));
  EXPECT_TRUE(HasCode(Error(ErrorCode::kDb, "x").Wrap("y"), ErrorCode::kDb));
}

TEST(ErrorTest, EarlyReturnHelpers) {
  EXPECT_EQ(*Quarter(8), 2);
  ASSERT_FALSE(Quarter(6));
  // Half(6) gives 3, then Half(3) fails, so the second step's error comes out unchanged.
  EXPECT_EQ(Quarter(6).error().message(), "odd: 3");
  EXPECT_TRUE(CheckEven(4));
  EXPECT_EQ(CheckEven(5).error().code(), ErrorCode::kInvalid);
}

}  // namespace
}  // namespace lh
