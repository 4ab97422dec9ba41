/*
 * Checks a result type that holds either a value or a failure with a code and message, including
 * results without a value and values that can only be moved.
 */
#include "foundation/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

TEST(ResultTest, FailureKeepsItsNumberAndMessageAndHasNoValue)
{
  const TResult<int> failed = TResult<int>::Failed(0x203, QStringLiteral("Disk full"));
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.Code(), 0x203);
  EXPECT_EQ(failed.Error(), QStringLiteral("Disk full"));
  EXPECT_THROW((void)failed.Value(), std::logic_error);

  // A failure without a number gets ResultNoCode, and stays a failure although its message is
  // empty.
  const TResult<void> cancelled = TResult<void>::Failed(QString());
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(cancelled.Code(), ResultNoCode);
  EXPECT_TRUE(cancelled.Error().isEmpty());

  const TResult<void> done;
  EXPECT_TRUE(done);
  EXPECT_EQ(done.Code(), 0);
}

TEST(ResultTest, ValueThatCannotBeCopiedIsTakenOnce)
{
  TResult<std::unique_ptr<int>> made = std::make_unique<int>(7);
  ASSERT_TRUE(made);
  EXPECT_EQ(made.Code(), 0);
  // Take moves the pointer out, as a unique_ptr cannot be copied.
  const std::unique_ptr<int> value = made.Take();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 7);

  TResult<std::unique_ptr<int>> failed = TResult<std::unique_ptr<int>>::Failed(5, QStringLiteral("refused"));
  EXPECT_THROW((void)failed.Take(), std::logic_error);
}

}  // namespace
