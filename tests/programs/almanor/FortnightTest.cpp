// A fortnight of a weekly schedule run through the real main program: each
// simulated day changes the source, the planner runs the day's step into
// its folder, and the folders of any day (its cycle's full backup and the
// differential, or all incrementals since) give back the source as it was
// that day (checked with rsync); so also over a missed start day, its
// catch-up and the next start day. A step whose destination is gone leaves
// the rotation where it was, and the next day does that step.
#include "foundation/MsgTypes.h"
#include "programs/almanor/ScheduleRun.h"

#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <map>

#include <gtest/gtest.h>

namespace almanor {
namespace {

class TSilentObserver : public TScheduleObserver {
public:
  TJobAnswer Ask(const TJobQuestion& q, TModalResult& button) override
  {
    if (q.Type == TMsgDialogType::mdtError)
      Errors << q.Text;
    button = TModalResult::mrNo;
    return TJobAnswer::Ok;
  }
  void LogLine(const QString& line, int level) override
  {
    if (level & TJobLevel::Error)
      Errors << line;
  }
  QStringList Errors;
};

class FortnightTest : public ::testing::Test {
protected:
  FortnightTest()
      : FHome("HOME", QFile::encodeName(Dir.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray()),
        FDisplay("DISPLAY", QByteArray()), FWayland("WAYLAND_DISPLAY", QByteArray()),
        FQpa("QT_QPA_PLATFORM", QByteArray())
  {
    QDir().mkpath(Dir.File("home/.config/Tarnwick"));
    Dir.Write("src/notes/a.txt", "first version");
    Dir.Write("src/notes/sub dir/b.bin", QByteArray(70000, 'b'));
    const QString task = Dir.Write("tasks/notes.buj", "[Global]\nDestination=" + Dir.File("dest").toUtf8() +
                                                          "\nDirCount=1\n[Dir000]\nSource=" +
                                                          Dir.File("src/notes").toUtf8() + "\nEnabled=1\nBackupMode=1\n");
    QFile::setPermissions(task, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Env.TnPath = TN_TARNWICK;
    Env.IniName = Dir.File("home/.config/Tarnwick/Almanor.ini");
    Env.IsBatch = true;
    Env.Today = [this] { return Day; };
    Env.WriteEvent = [](int, quint32, const QStringList&) {};
  }

  void AddWeekly(bool diff, int cycles = 2)
  {
    TSchedTask s;
    s.SName = "Notes";
    s.Task = Dir.File("tasks/notes.buj");
    s.Cycles = cycles;
    s.Steps = 7;
    s.FirstDay = 1;
    s.Diff = diff;
    Settings.Schedules.push_back(s);
    SaveAlmanorSettings(Env.IniName, Settings);
  }
  TRunOutcome Run()
  {
    TSchedulePlanner planner(Settings, Env, Obs);
    return planner.RunSchedule(0, {"/hide", "/logmode:1"});
  }
  // What a user changes on day n: one file edited, one added.
  void ChangeSource(int n)
  {
    Dir.Write("src/notes/a.txt", "version of day " + QByteArray::number(n));
    Dir.Write(QString("src/notes/day %1.txt").arg(n), QByteArray(100 + n, char('a' + n)));
  }
  void Snapshot(int n)
  {
    QDir().mkpath(Dir.File("snap"));
    const TToolResult r = RunTool("cp", {"-a", Dir.File("src/notes"), Dir.File(QString("snap/%1").arg(n))});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  }
  // The copy of the source inside a backup folder.
  QString CopyIn(const QString& folder) const
  {
    const QString tail = Dir.File("src/notes");
    QDirIterator it(Dir.File("dest/" + folder), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString d = it.next();
      if (d.endsWith(tail))
        return d;
    }
    return QString();
  }
  // The folders laid over each other, in order, with rsync (every file
  // copied: a day's edits may fall into one second of the file times).
  QString Restore(const QStringList& folders, int n)
  {
    const QString target = Dir.File(QString("restored/%1").arg(n));
    QDir().mkpath(target);
    for (const QString& f : folders) {
      const QString copy = CopyIn(f);
      EXPECT_FALSE(copy.isEmpty()) << "no copy in " << f.toStdString();
      const TToolResult r = RunTool("rsync", {"-a", "--ignore-times", copy + "/", target + "/"});
      EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    }
    return target;
  }
  // rsync's list of files that differ by content or are missing.
  QByteArray Differences(const QString& a, const QString& b)
  {
    const TToolResult r = RunTool("rsync", {"-rcn", "--out-format=%n", a + "/", b + "/"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return r.Out;
  }

  TTempDir Dir;
  TAlmanorSettings Settings;
  TRunEnvironment Env;
  TSilentObserver Obs;
  QDate Day{2026, 12, 7};  // a Monday

private:
  TEnvVar FHome, FXdg, FDisplay, FWayland, FQpa;
};

struct TFortnightCase {
  const char* Name;
  bool Diff;
};

class FortnightRunTest : public FortnightTest, public ::testing::WithParamInterface<TFortnightCase> {};

TEST_P(FortnightRunTest, EachDayGetsItsStepAndItsFoldersGiveBackThatDay)
{
  TN_REQUIRE_TOOL("rsync");
  const bool diff = GetParam().Diff;
  AddWeekly(diff);
  static const char* const days[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  QStringList expected, made;
  for (int n = 0; n < 14; ++n) {
    Day = QDate(2026, 12, 7).addDays(n);
    const int cycle = n / 7 + 1;
    expected << QString("Bu%1%2%3").arg(days[n % 7]).arg(cycle).arg(n % 7 == 0 ? "F" : diff ? "D" : "I");
    if (n > 0)
      ChangeSource(n);
    ASSERT_EQ(Run(), TRunOutcome::Done) << "day " << n << ": " << Obs.Errors.join('\n').toStdString();
    made << expected.last();
    Snapshot(n);
    EXPECT_EQ(LoadAlmanorSettings(Env.IniName, {}, {}).Schedules[0].NextCyc, n == 13 ? 1 : n + 2);
  }
  QStringList folders = QDir(Dir.File("dest")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QStringList sortedExpected = expected;
  sortedExpected.sort();
  EXPECT_EQ(folders, sortedExpected);

  for (int n = 0; n < 14; ++n) {
    const int first = n / 7 * 7;
    QStringList set{expected[first]};
    if (n > first) {
      if (diff)
        set << expected[n];
      else
        set << expected.mid(first + 1, n - first);
    }
    const QString restored = Restore(set, n);
    EXPECT_EQ(Differences(Dir.File(QString("snap/%1").arg(n)), restored), QByteArray())
        << "day " << n << " from " << set.join(", ").toStdString();
  }
  // A differential holds all changes since the full backup, an incremental only the day's.
  const QString lastCopy = CopyIn(expected[13]);
  EXPECT_EQ(QFileInfo::exists(lastCopy + "/day 8.txt"), diff);
  EXPECT_TRUE(QFileInfo::exists(lastCopy + "/day 13.txt"));
  EXPECT_FALSE(QFileInfo::exists(lastCopy + "/sub dir/b.bin"));
}

// The second Monday is missed: Tuesday makes the cycle's full backup first;
// the third Monday begins the next cycle with its own full backup, so the
// days of the second week still give back what they held.
TEST_P(FortnightRunTest, AMissedStartDayIsCaughtUpAndTheNextStartDayBeginsANewCycle)
{
  TN_REQUIRE_TOOL("rsync");
  const bool diff = GetParam().Diff;
  AddWeekly(diff, 3);
  static const char* const days[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  const QString x = diff ? "D" : "I";
  QStringList made;
  std::map<int, QStringList> sets;  // run day: the folders that give it back, in order
  QStringList chain;
  for (int n = 0; n < 16; ++n) {
    Day = QDate(2026, 12, 7).addDays(n);
    if (n > 0)
      ChangeSource(n);
    if (n == 7)
      continue;  // the second Monday: no run
    const int cycle = n / 7 + 1;
    QStringList folders;
    if (n == 8)
      folders << "BuMo2F";  // the catch-up
    folders << QString("Bu%1%2%3").arg(days[n % 7]).arg(cycle).arg(n % 7 == 0 ? "F" : x);
    ASSERT_EQ(Run(), TRunOutcome::Done) << "day " << n << ": " << Obs.Errors.join('\n').toStdString();
    for (const QString& f : folders) {
      if (f.endsWith('F'))
        chain = {f};
      else if (diff)
        chain = {chain.first(), f};
      else
        chain << f;
    }
    made << folders;
    sets[n] = chain;
    Snapshot(n);
  }
  EXPECT_EQ(LoadAlmanorSettings(Env.IniName, {}, {}).Schedules[0].NextCyc, 17);
  QStringList folders = QDir(Dir.File("dest")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  made.sort();
  EXPECT_EQ(folders, made);
  for (const auto& [n, set] : sets) {
    const QString restored = Restore(set, n);
    EXPECT_EQ(Differences(Dir.File(QString("snap/%1").arg(n)), restored), QByteArray())
        << "day " << n << " from " << set.join(", ").toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FortnightRunTest,
                         ::testing::Values(TFortnightCase{"Differential", true}, TFortnightCase{"Incremental", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FortnightTest, AStepWhoseDestinationIsGoneIsRepeatedTheNextDay)
{
  AddWeekly(true);
  ASSERT_EQ(Run(), TRunOutcome::Done);  // Monday: BuMo1F
  const TSchedTask afterMonday = LoadAlmanorSettings(Env.IniName, {}, {}).Schedules[0];

  // The destination folder is gone, and a file stands in its place.
  ASSERT_TRUE(QDir(Dir.File("dest")).removeRecursively());
  Dir.Write("dest", "not a folder");
  Day = Day.addDays(1);
  ChangeSource(1);
  EXPECT_EQ(Run(), TRunOutcome::Failed);
  ASSERT_EQ(Obs.Errors.size(), 1);
  EXPECT_TRUE(Obs.Errors[0].contains("returned exit code")) << Obs.Errors[0].toStdString();
  EXPECT_EQ(LoadAlmanorSettings(Env.IniName, {}, {}).Schedules[0], afterMonday);
  EXPECT_EQ(Settings.Schedules[0].NextCyc, afterMonday.NextCyc);

  QFile::remove(Dir.File("dest"));
  Day = Day.addDays(1);
  EXPECT_EQ(Run(), TRunOutcome::Done);
  const TSchedTask now = LoadAlmanorSettings(Env.IniName, {}, {}).Schedules[0];
  EXPECT_EQ(now.NextCyc, afterMonday.NextCyc + 1);
  EXPECT_FALSE(CopyIn("BuWe1D").isEmpty());
}

}  // namespace
}  // namespace almanor
