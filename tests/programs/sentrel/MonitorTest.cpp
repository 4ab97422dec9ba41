// The monitoring run: which changes wait, when they are copied, what the
// log and the daily log say, and that no waiting file is dropped unseen.
#include "programs/sentrel/Monitor.h"

#include "programs/sentrel/BackupThread.h"
#include "programs/sentrel/DailyLog.h"
#include "tests/programs/sentrel/SentrelTestSupport.h"

#include "foundation/DriveUtils.h"
#include "foundation/IniFileUtils.h"
#include "programs/sentrel/SentrelSettings.h"

#include <QDate>
#include <QRegularExpression>

#include <atomic>
#include <thread>

namespace {

// Time passes here by calls of Tick, one for each second of the interval, so a test reaches a
// backup time without waiting for it.
class MonitorTest : public TMonitorFixture {
protected:
  void Ticks(int n)
  {
    for (int i = 0; i < n; ++i)
      Monitor.Tick();
  }
  TMonTask& First() { return Monitor.Entry(0); }
  // The place where the copy of a file below src is expected, given its name relative to src.
  QString Copy(const QString& name) const { return JoinPath(CopiesOf(Dir.File("src")), name); }
};

TEST_F(MonitorTest, AnIntervalOfThirtySecondsCopiesOnEveryThirtiethTick)
{
  AddEntries();
  Start(30);
  Dir.Write("src/a.txt", "1");
  // The change has to be in the waiting list before the ticks begin; a backup time that comes too
  // early would find nothing to copy.
  Settle();
  Ticks(29);
  EXPECT_EQ(First().BuThread, nullptr);
  // Of the 30 seconds 29 are used up, which leaves 1.
  EXPECT_EQ(Observer.LastTick.RemainingText, "1 s");
  EXPECT_EQ(Observer.Tray.back(), TTaskBarStatus::tbsRun);
  Ticks(1);
  EXPECT_NE(First().BuThread, nullptr);
  // The tick merely starts the copy thread. The copy may be read once the thread is done.
  Monitor.WaitForCopies();
  EXPECT_EQ(ReadWholeFile(Copy("a.txt")), "1");
  Dir.Write("src/a.txt", "2");
  Settle();
  // The count begins anew after a backup: another 29 ticks leave the old copy in place, and the
  // thirtieth replaces it.
  Ticks(29);
  EXPECT_EQ(ReadWholeFile(Copy("a.txt")), "1");
  Ticks(1);
  Monitor.WaitForCopies();
  EXPECT_EQ(ReadWholeFile(Copy("a.txt")), "2");
}

TEST_F(MonitorTest, WithoutPeriodicBackupsOnlyARequestCopies)
{
  AddEntries();
  // An interval of -1 switches periodic backups off. The file then waits through any number of
  // ticks, shown here with 100.
  Start(-1);
  Dir.Write("src/a.txt", "1");
  Settle();
  Ticks(100);
  EXPECT_EQ(First().FileList.Count(), 1);
  EXPECT_EQ(Observer.LastTick.RemainingText, "on demand");
  Monitor.RequestBackup();
  // The request is a flag that the next tick acts on and clears, so it leads to one backup and not
  // to one on each later tick.
  Ticks(1);
  EXPECT_FALSE(Monitor.BackupRequested());
  Monitor.WaitForCopies();
  EXPECT_TRUE(QFile::exists(Copy("a.txt")));
}

TEST_F(MonitorTest, TheWaitingListFollowsTheChanges)
{
  // The folder is there before the start, so the file written into it later meets a folder that is
  // already watched.
  QDir().mkpath(Dir.File("src/x"));
  AddEntries();
  Start();
  Dir.Write("src/a.txt", "1");
  Dir.Write("src/a.txt", "2");
  Dir.Write("src/short.txt", "s");
  QFile::remove(Dir.File("src/short.txt"));
  Dir.Write("src/c.txt", "c");
  Dir.Write("src/x/inner.txt", "i");
  // This Settle puts c.txt and x/inner.txt on the list first. Without it the rename and the
  // removal could be over before either was listed, and the test would not show that waiting names
  // are replaced and dropped.
  Settle();
  ASSERT_TRUE(QFile::rename(Dir.File("src/c.txt"), Dir.File("src/d.txt")));
  ASSERT_TRUE(QDir(Dir.File("src/x")).removeRecursively());
  Settle();
  EXPECT_EQ(First().FileList.Items(), (QStringList{"a.txt", "d.txt"}));
  EXPECT_EQ(Monitor.FileCount(), 2);
  // With true the call returns after the copies are made, so the checks need no WaitForCopies.
  Monitor.RunBackup(true);
  EXPECT_FALSE(QFile::exists(Copy("short.txt")));
  EXPECT_EQ(ReadWholeFile(Copy("a.txt")), "2");
}

TEST_F(MonitorTest, AChangeInAFolderTheTaskLeavesOutDoesNotCount)
{
  QDir().mkpath(Dir.File("src/tmp"));
  // The folder is tagged without IncludeDirs being set, which means that it is left out.
  Spec.Entry = [this](TExtensionList& e) { e.SubDirList.Add(Dir.File("src/tmp/")); };
  AddEntries();
  Start();
  Dir.Write("src/tmp/a.txt", "t");
  Dir.Write("src/kept.txt", "k");
  Settle();
  EXPECT_EQ(First().FileList.Items(), QStringList{"kept.txt"});
}

TEST_F(MonitorTest, TheDailyLogCarriesTheBackupTimeTheCopiesAndTheDrivesNotReady)
{
  Monitor.Settings().WriteLog = true;
  Monitor.Settings().LogDir = Dir.File("log");
  QDir().mkpath(Dir.File("log"));
  AddEntries();
  TTaskSpec absent = Spec;
  // A volume that is not there, so this entry can't be served while the first one can.
  absent.Destination = ":NoSuchVolume7:/backup";
  WriteTask(Dir.File("tasks/absent.buj"), absent);
  // The second entry watches the same source through a task of its own; the log therefore calls it
  // 02.
  Monitor.AddEntry(std::make_unique<TMonTask>(Dir.File("tasks/absent.buj"), Dir.File("src")));
  Start();
  Dir.Write("src/a.txt", "a");
  Settle();
  Monitor.RequestBackup();
  Ticks(1);
  Monitor.WaitForCopies();

  const QByteArray bytes = ReadWholeFile(TDailyLog::FileNameFor(Dir.File("log"), QDate::currentDate()));
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.left(20).toStdString();
  // The file begins with the three bytes of the UTF-8 mark, which mid(3) skips so that the first
  // line can be matched from its start.
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
  ASSERT_GE(lines.size(), 3) << bytes.toStdString();
  // One file was written, but it waits in both entries, and the line counts 1 + 1 = 2.
  EXPECT_TRUE(QRegularExpression("^\\S.* \\S+  ==> 2 files need to be backed up$").match(lines[0]).hasMatch())
      << lines[0].toStdString();
  EXPECT_TRUE(QRegularExpression("^ \\*\\*\\* \\S.* - 02: Drive \"NoSuchVolume7\" not ready!$").match(lines[1]).hasMatch())
      << lines[1].toStdString();
  EXPECT_EQ(lines[2], "   => 01: " + Dir.File("src/a.txt") + " => " + Dir.File("dst") + "/ (t.buj)");
  // The last line is ended with a line break too, so the split leaves an empty string at the end.
  EXPECT_EQ(lines.last(), "");
  EXPECT_TRUE(Observer.Lines.contains(lines[2]));
}

TEST_F(MonitorTest, ADestinationOnAnAbsentVolumeNamesTheMountPointItNeeds)
{
  // The folders set for testing hold beyond this test's own objects. The destructor resets them
  // even when an ASSERT returns early, so later tests don't see them.
  struct TMountFolders {
    explicit TMountFolders(const QString& folder) { SetMountFoldersForTesting({folder}); }
    ~TMountFolders() { SetMountFoldersForTesting({}); }
  } media(Dir.File("media"));
  Spec.Destination = Dir.File("media/nostick/backup");
  AddEntries();
  Start();
  Dir.Write("src/a.txt", "a");
  Settle();
  Monitor.RequestBackup();
  Ticks(1);
  // The destination is media/nostick/backup, and media is the folder where volumes are mounted.
  // The message therefore names media/nostick, the folder directly below it, and not the whole
  // destination.
  EXPECT_EQ(Observer.LinesWith("Drive \"" + Dir.File("media/nostick") + "\" not ready!").size(), 1)
      << Observer.Lines.join('\n').toStdString();
  EXPECT_EQ(First().FileList.Items(), QStringList{"a.txt"});
}

// The program ended without stopping (killed, a crash): the next start looks
// for the files changed since its saved list was complete, and compares
// those with their copies first; a stop in order leaves nothing to look for.
TEST_F(MonitorTest, AStartAfterAKillFindsTheChangesTheSavedListMissed)
{
  AddEntries(1);
  Start();
  // This copy of the entries stands for the settings left on disk by the killed program. It must
  // be taken before seen.txt is written, so that the name is missing from it.
  const std::vector<sentrel::TStoredEntry> saved = sentrel::StoredEntries(Monitor);  // saved at the start
  ASSERT_TRUE(saved.at(0).ListedUntil.isValid());
  Dir.Write("src/seen.txt", "seen, never saved");
  Settle();
  // Shows that the first monitor did know of the change, so the second one can't have it from the
  // saved entries.
  ASSERT_TRUE(First().FileList.Contains("seen.txt"));
  ASSERT_TRUE(LastChangeOlderThan(Dir.File("src/seen.txt"), 3));

  TRecordingObserver observer;
  TSentrelMonitor next(observer);
  next.SetOwnTimer(false);
  // The entries must be loaded before the start, which uses their ListedUntil to decide what to
  // look for.
  sentrel::LoadEntries(next, saved);
  next.SetInterval(-1);
  ASSERT_TRUE(next.StartMonitoring());
  // The list is complete once the watch is ready; an earlier check could miss the file.
  ASSERT_TRUE(ServeEventsUntil([&] { return next.Entry(0).DirWatch->Ready(); }, 60000));
  EXPECT_TRUE(next.Entry(0).FileList.Contains("seen.txt"));
  EXPECT_TRUE(next.Entry(0).CompareFirst.Contains("seen.txt"));
  EXPECT_GT(observer.Saves, 0) << "saved as monitoring starts";
  next.StopMonitoring();
  // An orderly stop leaves no time to search from, in contrast to the valid one saved at the start
  // above.
  EXPECT_FALSE(sentrel::StoredEntries(next).at(0).ListedUntil.isValid());
  next.WaitForCopies();
  EXPECT_TRUE(QFile::exists(Copy("seen.txt")));
}

TEST_F(MonitorTest, AMissingDestinationWarnsFromTheFourthPeriodicFailureAndAtOnceOnRequest)
{
  Spec.Destination = ":NoSuchVolume7:/backup";
  AddEntries();
  Start(5);
  Dir.Write("src/a.txt", "a");
  Settle();
  // With an interval of 5, 15 ticks are three failed backups. Each is logged, but none warns; the
  // next 5 ticks bring the fourth failure and with it the warning.
  Ticks(15);
  EXPECT_TRUE(Observer.Warnings.isEmpty());
  EXPECT_EQ(Observer.LinesWith("Drive \"NoSuchVolume7\" not ready!").size(), 3);
  Ticks(5);
  ASSERT_EQ(Observer.Warnings.size(), 1);
  EXPECT_EQ(Observer.Warnings[0].split("\r\n"),
            (QStringList{"Backup destination \":NoSuchVolume7:/backup/\" not available!",
                         "Monitored directory \"01: " + Dir.File("src") + "\"",
                         "This was the case with the last 4 backups.",
                         "Please check that the backup medium is connected correctly!"}));
  EXPECT_EQ(First().FileList.Items(), QStringList{"a.txt"});
  Monitor.RequestBackup();
  Ticks(1);
  ASSERT_EQ(Observer.Warnings.size(), 2);
  // On request the warning comes at once and has one line fewer than the periodic one with its
  // four.
  EXPECT_EQ(Observer.Warnings[1].split("\r\n").size(), 3);
}

TEST_F(MonitorTest, AnEntryWhoseCopyStillRunsKeepsItsNewFilesForTheNextBackupTime)
{
  AddEntries();
  Start();
  Dir.Write("src/a.txt", "a");
  Settle();
  // Without events served the copy thread waits on its first log line.
  Monitor.RunBackup(false);
  // Kept as a plain pointer for comparison: after the second RunBackup the entry must still hold
  // this very thread.
  const TBackupThread* running = First().BuThread.get();
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(First().PendingFiles(), QStringList{"a.txt"}) << "the thread's files count as waiting until done";
  // The name is put on the list by hand, because waiting for the watch to tell it would mean
  // serving events, and the copy thread would then go on.
  First().FileList.Add("b.txt");
  Dir.Write("src/b.txt", "b");
  Monitor.RunBackup(false);
  EXPECT_EQ(First().BuThread.get(), running);
  EXPECT_EQ(First().FileList.Items(), QStringList{"b.txt"});
  Monitor.WaitForCopies();
  // The thread works on the files it was started with. b.txt joined the list later and stays there
  // until the next run.
  EXPECT_FALSE(QFile::exists(Copy("b.txt")));
  Monitor.RunBackup(true);
  EXPECT_TRUE(QFile::exists(Copy("b.txt")));
  EXPECT_EQ(Observer.LinesWith("   => 01: ").size(), 2);
}

TEST_F(MonitorTest, FilesThatCouldNotBeCopiedWaitForTheNextBackupTime)
{
  // A plain file bears the name of the folder needed above the destination, so the folder can't be
  // made and the copy must fail.
  Dir.Write("blocked", "a file where the destination folder should be");
  Spec.Destination = Dir.File("blocked/dst");
  AddEntries();
  Start();
  Dir.Write("src/a.txt", "a");
  Settle();
  const int saves = Observer.Saves;
  Monitor.RunBackup(true);
  EXPECT_EQ(Observer.LinesWith("  *** ").size(), 1) << Observer.Lines.join('\n').toStdString();
  // The thread took the file off the list and must give it back after the failure; otherwise the
  // change would never be copied.
  EXPECT_EQ(First().FileList.Items(), QStringList{"a.txt"});
  EXPECT_GT(Observer.Saves, saves + 1) << "saved again once the thread gave the file back";
}

TEST_F(MonitorTest, WithoutAUsableEntryMonitoringDoesNotStart)
{
  // Layout 2 is one that CheckTaskFile refuses. As this is the sole entry, nothing remains to be
  // monitored.
  Spec.DestMode = 2;
  AddEntries();
  EXPECT_FALSE(Monitor.StartMonitoring());
  EXPECT_EQ(First().MonStatus, TMonTaskStatus::mtInvalid);
  EXPECT_EQ(Observer.Errors, QStringList{"Please specify at least one directory to be monitored!"});
  EXPECT_EQ(Observer.LinesWith("has invalid settings!").size(), 1);
  EXPECT_FALSE(Monitor.Monitoring());
}

TEST_F(MonitorTest, StoppingCopiesWhatWaits)
{
  AddEntries();
  Start();
  Ticks(1);
  // After a tick with nothing waiting the tray shows tbsWait, whereas a waiting file gives tbsRun.
  EXPECT_EQ(Observer.Tray.back(), TTaskBarStatus::tbsWait);
  Dir.Write("src/a.txt", "a");
  Settle();
  Monitor.StopMonitoring();
  // The stop returns while the copy may still run.
  EXPECT_EQ(First().DirWatch, nullptr);
  // The stop has already taken the watch away, but the last copy runs on its own and has to be
  // waited for.
  Monitor.WaitForCopies();
  EXPECT_TRUE(QFile::exists(Copy("a.txt")));
  EXPECT_EQ(Observer.Tray.back(), TTaskBarStatus::tbsOff);
  EXPECT_GT(Observer.Saves, 0);
}

TEST_F(MonitorTest, ChangesAWatchMissedAreLoggedShownAndStillWait)
{
  // The watch is held while the file is written, then throws away what
  // queued up meanwhile, as the system does when its queue runs over.
  std::atomic<bool> hold{false}, drop{false};
  // The hook has to be handed over before Start, which sets up the watches. Its result of true
  // makes a watch lose one read.
  Monitor.SetWatchSetup([&](TDirectoryWatch& watch) {
    watch.SetBeforeRead([&] {
      while (hold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return drop.exchange(false);
    });
  });
  AddEntries();
  Start();
  hold = true;
  Dir.Write("src/lost.txt", "l");
  // Set while the watch is still held; if hold were released first, the change could be told
  // normally and no overflow would occur.
  drop = true;
  hold = false;
  ASSERT_TRUE(ServeEventsUntil([&] { return !Observer.LinesWith("again").isEmpty(); }, 30000));
  Settle();
  EXPECT_EQ(Observer.Problems.size(), 1);
  EXPECT_TRUE(Observer.Problems[0].startsWith("01: Too many changes at once")) << Observer.Problems[0].toStdString();
  EXPECT_EQ(Observer.LinesWith(" *** ").size(), 1);
  // The lost change was found by the search after the overflow, so the file waits as if it had
  // been told.
  EXPECT_TRUE(First().FileList.Contains("lost.txt"));
}

TEST_F(MonitorTest, TheListRefusesMoreEntriesThanTheSettingsFileHolds)
{
  // The same task and source are added each time: the limit goes by the number of entries, and the
  // 26th is refused with a null result and one error.
  for (int i = 0; i < 25; ++i)
    ASSERT_NE(Monitor.AddEntry(std::make_unique<TMonTask>(TaskFile(), Dir.File("src"))), nullptr);
  EXPECT_EQ(Monitor.AddEntry(std::make_unique<TMonTask>(TaskFile(), Dir.File("src"))), nullptr);
  EXPECT_EQ(Monitor.Count(), 25);
  EXPECT_EQ(Observer.Errors, QStringList{"No more than 25 directories can be monitored!"});
}

TEST_F(MonitorTest, WaitingFilesAndSwitchedOffEntriesSurviveARestart)
{
  Spec.Sources = {Dir.File("src"), Dir.File("src2")};
  QDir().mkpath(Dir.File("src2"));
  AddEntries(2);
  Monitor.Entry(1).MonStatus = TMonTaskStatus::mtDisabled;
  Monitor.Entry(0).FileList.Add("sub/a.txt");
  Monitor.Entry(0).FileList.Add("b.txt");
  {
    sentrel::TSentrelConfig config;
    config.Entries = sentrel::StoredEntries(Monitor);
    TUnicodeIniFile ini(Dir.File("Sentrel.ini"), TIniOpen::ForWrite);
    sentrel::WriteSentrelConfig(ini, config);
    // The file is saved inside this block, before the second monitor reads it below.
    ini.Save();
  }
  TRecordingObserver observer;
  TSentrelMonitor restarted(observer);
  restarted.SetOwnTimer(false);
  const sentrel::TSentrelConfig read =
      sentrel::ReadSentrelConfig(TUnicodeIniFile(Dir.File("Sentrel.ini"), TIniOpen::ForRead), {});
  sentrel::LoadEntries(restarted, read.Entries);
  ASSERT_EQ(restarted.Count(), 2);
  // The names were added the other way round; the list keeps them sorted, and the restart keeps
  // that order.
  EXPECT_EQ(restarted.Entry(0).FileList.Items(), (QStringList{"b.txt", "sub/a.txt"}));
  EXPECT_EQ(restarted.Entry(0).RetainBak, 2);
  EXPECT_EQ(restarted.Entry(1).MonStatus, TMonTaskStatus::mtDisabled);
  EXPECT_EQ(restarted.Entry(1).Dir, Dir.File("src2"));
}

TEST(RemainingTimeText, CountsDownInHoursMinutesAndSeconds)
{
  // 3700 seconds are 3600 + 100, so one hour and one minute; the remaining 40 seconds are not
  // shown once there are hours. 600 gives no "0 s", and 75 is 60 + 15.
  EXPECT_EQ(RemainingTimeText(true, 3700), "1 h1 m");
  EXPECT_EQ(RemainingTimeText(true, 600), "10 m");
  EXPECT_EQ(RemainingTimeText(true, 75), "1 m 15 s");
  EXPECT_EQ(RemainingTimeText(true, 59), "59 s");
  // Without periodic backups the seconds given play no part in the text.
  EXPECT_EQ(RemainingTimeText(false, 59), "on demand");
}

}  // namespace
