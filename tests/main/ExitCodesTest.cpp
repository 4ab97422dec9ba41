/*
 * Checks how the exit codes of several runs become one, and how a code, a mask and a result decide
 * the action at the end. CombineExitCodes is folded over codes in sequence, while
 * MostSevereExitCode is tried on pairs in both orders. The table gives EndActionAllowed one code
 * and mask per case, and the last test sends such pairs through EndActionOfResult.
 */
#include "backup/RunEnums.h"
#include "foundation/ShutdownModes.h"
#include "main/ExitCodes.h"

#include <gtest/gtest.h>

namespace {

int Combine(std::initializer_list<int> codes)
{
  // Folds from the left, starting at 0, so an empty list would give 0.
  int c = 0;
  for (int n : codes)
    c = CombineExitCodes(c, n);
  return c;
}

TEST(ExitCodes, CombineAsTheRunsSetThem)
{
  EXPECT_EQ(Combine({0, 0}), 0);
  EXPECT_EQ(Combine({4, 5}), 5);  // errors, then an abort
  EXPECT_EQ(Combine({5, 4}), 5);
  EXPECT_EQ(Combine({4, 0, 4}), 4);
  EXPECT_EQ(Combine({0, 3, 0}), 3);
  EXPECT_EQ(Combine({2, 6}), 6);
  EXPECT_EQ(Combine({6, 4, 0}), 6);
}

// Runs side by side have no order: the more severe code wins either way.
TEST(ExitCodes, TheMostSevereCodeDoesNotDependOnTheOrder)
{
  struct TCase {
    int A, B, Worse;
  };
  // Neighbouring pairs climb the ranking 0, 4, 3, 5, 1, 2, 6, 7, 255, so severity is not numeric
  // order: 3 beats 4 and 1 beats 5. The last two pairs skip ranks.
  const TCase cases[] = {{0, 0, 0}, {0, 4, 4}, {4, 3, 3}, {3, 5, 5}, {5, 1, 1}, {1, 2, 2},
                         {2, 6, 6}, {6, 7, 7}, {7, 255, 255}, {0, 6, 6}, {4, 2, 2}};
  for (const TCase& c : cases) {
    EXPECT_EQ(MostSevereExitCode(c.A, c.B), c.Worse) << c.A << " " << c.B;
    EXPECT_EQ(MostSevereExitCode(c.B, c.A), c.Worse) << c.B << " " << c.A;
  }
}

struct TAllowCase {
  int Code;
  // A set bit forbids the action for one code: 1 for code 1, 2 for 2, 4 for 3, 8 for 6, 16 for 4.
  // Codes 0 and 5 pass even with 31.
  int Mask;
  bool Allowed;
};

void PrintTo(const TAllowCase& c, std::ostream* os)
{
  *os << c.Code << " with " << c.Mask;
}

class EndActionAllowedTable : public ::testing::TestWithParam<TAllowCase> {};

TEST_P(EndActionAllowedTable, FollowsTheBits)
{
  EXPECT_EQ(EndActionAllowed(GetParam().Code, GetParam().Mask), GetParam().Allowed)
      << GetParam().Code << " " << GetParam().Mask;
}

INSTANTIATE_TEST_SUITE_P(Table, EndActionAllowedTable,
                         ::testing::Values(TAllowCase{4, 0, true}, TAllowCase{4, 16, false}, TAllowCase{5, 31, true},
                                           TAllowCase{1, 1, false}, TAllowCase{1, 2, true}, TAllowCase{2, 2, false},
                                           TAllowCase{3, 4, false}, TAllowCase{6, 8, false}, TAllowCase{6, 16, true},
                                           TAllowCase{0, 31, true}));

TEST(EndAction, FollowsTheResultWhenAllowed)
{
  using R = TBuResult;
  EXPECT_EQ(EndActionOfResult(R::brShutdown, 0, 0, true, false).Down, TDownMode::dmShutdown);
  EXPECT_EQ(EndActionOfResult(R::brShutdown, 0, 0, true, true).Down, TDownMode::dmIdleOff);
  EXPECT_EQ(EndActionOfResult(R::brLogOff, 0, 0, true, false).Down, TDownMode::dmLogOff);
  EXPECT_EQ(EndActionOfResult(R::brHibernate, 0, 0, true, false).Suspend, TSuspendMode::smHibernate);
  EXPECT_EQ(EndActionOfResult(R::brShutdown, 4, 16, true, false), TEndAction());  // errors suppress it
  EXPECT_EQ(EndActionOfResult(R::brShutdown, 5, 31, true, false).Down, TDownMode::dmShutdown);
  // The mask is empty here, so the false fourth argument alone cancels the action.
  EXPECT_EQ(EndActionOfResult(R::brShutdown, 0, 0, false, false), TEndAction());
  EXPECT_EQ(EndActionOfResult(R::brOK, 0, 0, true, false), TEndAction());
}

}  // namespace
