/*
 * Checks how numeric modal results turn into job results, how an action index turns into such a
 * code, and how progress reports are thinned out. The throttle reads its time from a function
 * passed in, so the test moves a plain counter and never waits.
 */
#include "backup/RunEnums.h"
#include "backup/RunObserver.h"

#include <gtest/gtest.h>

TEST(RunObserverTest, StatusResultsMapOntoJobResults)
{
  // Adding 256 does not change the result: 7 + 256 gives brError like 7, and 0x10B is 256 + 11,
  // brStandby. The codes 0 and 8 count as brOK.
  const struct {
    int Code;
    TBuResult Result;
  } cases[] = {
      {1, TBuResult::brOK},          {7, TBuResult::brError},      {7 + 256, TBuResult::brError},
      {9, TBuResult::brShutdown},    {10, TBuResult::brLogOff},    {0x10B, TBuResult::brStandby},
      {12, TBuResult::brHibernate},  {13, TBuResult::brRepeat},    {13 + 256, TBuResult::brRepeat},
      {8, TBuResult::brOK},          {0, TBuResult::brOK},         {256, TBuResult::brOK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ModalResultToBuResult(c.Code), c.Result) << c.Code;
}

TEST(RunObserverTest, ActionIndexGivesEndActionCodes)
{
  EXPECT_EQ(ActionIndexToModalResult(0), 1);
  EXPECT_EQ(ActionIndexToModalResult(1), 9);
  EXPECT_EQ(ActionIndexToModalResult(4), 12);
  EXPECT_EQ(ActionIndexToModalResult(5), 1);
  EXPECT_EQ(ActionIndexToModalResult(-1), 1);
}

TEST(RunObserverTest, ThrottlePassesTheFirstReportThenOneEveryInterval)
{
  qint64 now = 1000;
  TProgressThrottle throttle([&] { return now; });
  EXPECT_TRUE(throttle.Due());
  int passed = 0;
  // A report every millisecond for one second: about one in fifty goes on,
  // and no gap between two is longer than the interval.
  qint64 last = now;
  qint64 longestGap = 0;
  for (int i = 0; i < 1000; ++i) {
    ++now;
    if (throttle.Due()) {
      ++passed;
      longestGap = std::max(longestGap, now - last);
      last = now;
    }
  }
  EXPECT_EQ(passed, 1000 / TProgressThrottle::IntervalMs);
  EXPECT_LE(longestGap, TProgressThrottle::IntervalMs);
  // The clock stands still from here, so Force lets one report through and the next is held back.
  throttle.Force();
  EXPECT_TRUE(throttle.Due());
  EXPECT_FALSE(throttle.Due());
}
