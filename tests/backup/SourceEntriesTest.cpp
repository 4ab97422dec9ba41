/*
 * Checks that four attribute modes pack into one integer, two bits each: 1+0+32+64 = 97.
 */
#include "backup/SourceEntries.h"

#include <gtest/gtest.h>

TEST(SourceEntries, AttributesRoundTripThroughTheirStoredForm)
{
  const TAttributes a{TAttrMode::amInclude, TAttrMode::amIgnore, TAttrMode::amExclude, TAttrMode::amInclude};
  EXPECT_EQ(AttributesToInt(a), 1 + 32 + 64);
  EXPECT_EQ(AttributesFromInt(AttributesToInt(a)), a);
}
