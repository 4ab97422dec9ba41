// The widget-free half of the progress window and the rules of deleting logs.
#include "backup/RunLog.h"
#include "backup/RunLogFiles.h"
#include "backup/RunProgress.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(ProgressStateTest, TotalPercentStaysBelowHundredWhileTheRunGoes)
{
  TProgressState s;
  // 99, 100 and 250 all show as 99, so the display cannot claim the end early.
  for (int percent : {99, 100, 250}) {
    s.SetTotalProgress(percent);
    EXPECT_EQ(s.Values().Total, 99) << percent;
  }
  s.SetTotalProgress(40);
  // The temporary part is added on top for display only: 40 + 30 shows 70, and 40 + 80 = 120 is
  // capped at 99.
  s.SetTempTotalProgress(30);
  EXPECT_EQ(s.Values().Total, 70);
  s.SetTempTotalProgress(80);
  EXPECT_EQ(s.Values().Total, 99);
  s.SetTempTotalProgress(0);
  EXPECT_EQ(s.Values().Total, 40) << "the temporary part is not committed";
  s.SetTotalProgress(-5);
  EXPECT_EQ(s.Values().Total, 0);
  // The -5 set before was shown as 0 but stored as it is, so adding 60 gives 55 and not 60. The
  // clamp belongs to the shown value of SetTotalProgress, not to the running sum.
  s.UpdateTotalProgress(60);
  EXPECT_EQ(s.Values().Total, 55) << "UpdateTotalProgress adds without cap or clamp";
}

TEST(ProgressStateTest, StatusLinesFollowTheirRouting)
{
  // Each case replays its writes in order on a fresh state. The index alone does not pick the
  // line: what was written before and the swapped flag matter too, so reordering the writes
  // changes the expected lines.
  struct Case {
    bool swapped;
    std::vector<std::pair<int, const char*>> writes;
    const char* line1;
    const char* line2;
  };
  const Case cases[] = {
      {false, {{2, "sync"}}, "sync", ""},                          // a lone report takes line 1
      {false, {{1, "copy"}, {2, "sync"}}, "copy", "sync"},         // after the first, line 2
      {false, {{2, "sync"}, {1, "copy"}, {2, "more"}}, "copy", "more"},
      {true, {{1, "copy"}}, "copy", ""},                           // swapped: 2 is the first
      {true, {{2, "clear"}, {1, "copy"}}, "clear", "copy"},
  };
  for (const Case& c : cases) {
    TProgressState s;
    s.SetSwapped(c.swapped);
    for (const auto& [index, text] : c.writes)
      s.WriteStatus(index, text);
    EXPECT_EQ(s.Values().Status1, c.line1);
    EXPECT_EQ(s.Values().Status2, c.line2);
  }
}

TEST(ProgressStateTest, LabelTextsOfActionsAndAmounts)
{
  TProgressState s;
  s.SetSourceType(TSourceSelection::ssFile);
  EXPECT_EQ(s.Values().Subject, "File ");
  s.SetAction(TFileAction::acCopy);
  EXPECT_EQ(s.Values().Action, "is being copied");
  s.SetAction(TFileAction::acAddVerify);
  EXPECT_EQ(s.Values().Action, "is being copied and verified");
  EXPECT_EQ(s.FilePercentText(), "") << "no amount, no label";
  s.SetStepAmount(1536);
  s.SetStepProgress(42);
  EXPECT_EQ(s.FilePercentText(), "42% of 1.50 KiB");
  // The unit of the amount depends on the action: 1536 was a byte count while copying (1536 / 1024
  // = 1.50 KiB), but acZipVerify counts files. The 42 percent survives the change of action.
  s.SetAction(TFileAction::acZipVerify);
  s.SetStepAmount(12345);
  EXPECT_EQ(s.FilePercentText(), "42% of 12,345 files");
  s.SetActionHint("is being cleared");
  EXPECT_EQ(s.Values().Action, "is being cleared");
  EXPECT_EQ(s.FilePercentText(), "") << "a hint sets the action to none";
  s.SetAction(TFileAction::acZipVerify);
  EXPECT_EQ(s.Values().Action, "is being verified") << "the next action takes effect again";
  s.SetSourceType(TSourceSelection::ssNoSrc);
  EXPECT_EQ(s.Values().Subject, "");

  s.SetTotalAmount("3 files");
  s.SetTotalProgress(50);
  EXPECT_EQ(s.TotalPercentText(), "50% of 3 files");
  EXPECT_EQ(ElapsedTimeText(0), "00:00:00");
  EXPECT_EQ(ElapsedTimeText(3723000), "01:02:03");
  // Hours run past 24 without turning into days: 101 hours and 59 seconds stay 101:00:59.
  EXPECT_EQ(ElapsedTimeText(101LL * 3600000 + 59000), "101:00:59");
  s.SetSpeed("2 MB/s");
  s.SetElapsed(61000);
  EXPECT_EQ(s.SpeedText(), "2 MB/s - 00:01:01");
  s.SetSpeed("");
  EXPECT_EQ(s.SpeedText(), "00:01:01");
}

TEST(RemainingTimeTest, EstimateFromPercentRefinedByBytesAndFiles)
{
  TRemainingTime r;
  EXPECT_EQ(r.RemainingMs(10000), -1) << "no total yet";
  // A total of 0 percent gives no fraction to divide by, so the estimate stays at -1, which
  // RemainingTimeText turns into an empty text.
  r.Total(0, 500);
  r.Done(1000, 10);
  EXPECT_EQ(r.RemainingMs(10000), -1) << "nothing of the total done yet";
  // 10 % after 10 s: 90 s to go.
  r.Done(10000, 100);
  // Done comes before Total, so this 10 percent step is tied to 10000 bytes and 100 files. One
  // percent is then worth 1000 bytes or 10 files, and the 500 bytes and 5 files added below make
  // half a percent, a fraction of 0.105.
  r.Total(10, 10000);
  EXPECT_NEAR(r.RemainingMs(10000), 90000, 1);
  // Half a percent more by bytes and files: the estimate moves before the next step.
  r.Done(10500, 105);
  EXPECT_NEAR(r.Fraction(), 0.105, 1e-9);
  EXPECT_LT(r.RemainingMs(10500), 90000);
  // Bytes far beyond one step never carry the fraction past the next one.
  r.Done(1000000, 100000);
  EXPECT_LT(r.Fraction(), 0.11);
  // Only the elapsed time differs from the state above: after 500 ms no estimate is given, however
  // large the fraction is.
  EXPECT_EQ(r.RemainingMs(500), -1) << "too early to say";
  EXPECT_EQ(RemainingTimeText(-1), "");
  EXPECT_EQ(RemainingTimeText(1), "00:00:01") << "never 0 s while the run goes on";
}

TEST(WindowPlacementTest, TilingKeepsAtLeastOneRowOnALowWorkArea)
{
  // With a gap of 10, one tile takes 581 by 251 pixels. A height of 1080 holds 4 rows, so instance
  // 5 starts the second column at x = 10 + 581 = 591.
  const QSize window(571, 241);
  EXPECT_EQ(TiledPosition(1, QRect(0, 0, 1920, 1080), window), QPoint(10, 10));
  EXPECT_EQ(TiledPosition(2, QRect(0, 0, 1920, 1080), window), QPoint(10, 261));
  EXPECT_EQ(TiledPosition(5, QRect(0, 0, 1920, 1080), window), QPoint(591, 10)) << "4 rows fit";
  // Lower than one window: one row, instances side by side, no division by zero.
  EXPECT_EQ(TiledPosition(1, QRect(0, 0, 800, 200), window), QPoint(10, 10));
  // 200 / 251 gives 0 rows, which is raised to 1. Instance 3 lands at 10 + 2 * 581 = 1172, beyond
  // the 800 pixel width, as tiling does not limit the columns.
  EXPECT_EQ(TiledPosition(3, QRect(0, 0, 800, 200), window), QPoint(1172, 10));
  // The offset of the work area is added: 100 + 10 + 581 = 691 and 50 + 10 = 60.
  EXPECT_EQ(TiledPosition(2, QRect(100, 50, 800, 0), window), QPoint(691, 60));
}

TEST(WindowPlacementTest, AWindowCrossingAnEdgeMovesInside)
{
  const QRect area(0, 0, 1000, 800);
  const QSize w(500, 200);
  EXPECT_EQ(KeepInWorkArea(QPoint(100, 100), w, area), QPoint(100, 100));
  // A moved window keeps 50 pixels from the edge: 1000 - 500 - 50 = 450 and 800 - 200 - 50 = 550.
  // In the next case y goes from 0 to 50 as well, although only x lies outside.
  EXPECT_EQ(KeepInWorkArea(QPoint(800, 700), w, area), QPoint(450, 550));
  EXPECT_EQ(KeepInWorkArea(QPoint(-30, 0), w, area), QPoint(50, 50));
}

TEST(LogFilesTest, DeletingALogTakesItsLockFirst)
{
  TTempDir dir;
  const QString last = dir.File("task.log");
  const QString def = dir.File("Tarnwick.log");
  // The last log is preferred when it exists, then the default log; with neither on disk the
  // answer is empty. The files are created one at a time to show each stage.
  EXPECT_EQ(LogToDelete(last, def), "");
  dir.Write("Tarnwick.log", "default");
  EXPECT_EQ(LogToDelete(last, def), def);
  dir.Write("task.log", "last");
  EXPECT_EQ(LogToDelete(last, def), last);

  // A log that a run holds stays.
  TRunLogSettings settings;
  settings.LogDir = dir.File("");
  settings.DefaultLogFile = def;
  settings.TempDir = dir.File("");
  TRunLog log(settings);
  // The open log holds its lock until CloseLogFile, so the same delete call gives InUse before the
  // close and Deleted after it.
  ASSERT_EQ(log.OpenLogFile(1, last, false), 0);
  EXPECT_EQ(DeleteLogFile(last), TLogDeleteResult::InUse);
  EXPECT_TRUE(QFile::exists(last));
  log.CloseLogFile(false, 0);
  EXPECT_EQ(DeleteLogFile(last), TLogDeleteResult::Deleted);
  EXPECT_FALSE(QFile::exists(last));
  EXPECT_EQ(DeleteLogFile(last), TLogDeleteResult::Missing);
  // Once the last log is gone the default log takes its place, but only while that file exists.
  EXPECT_EQ(LastLogAfterDelete(def), def);
  QFile::remove(def);
  EXPECT_EQ(LastLogAfterDelete(def), "");

  // A link goes, what it points to stays.
  dir.Write("target.log", "kept");
  ASSERT_TRUE(QFile::link(dir.File("target.log"), dir.File("link.log")));
  EXPECT_EQ(DeleteLogFile(dir.File("link.log")), TLogDeleteResult::Deleted);
  EXPECT_TRUE(QFile::exists(dir.File("target.log")));
}
