// The program almanor as a scheduled task or a user starts it without a
// display: a schedule's step through the real main program with the
// position stored, the day's second run, an unknown schedule, no schedule
// at all, and "ini:" naming the settings file.
#include "programs/almanor/AlmanorSettings.h"

#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace almanor {
namespace {

// Runs the built program in a home folder of its own, with one task that backs up a single small
// file. The tests differ in the settings file they store and the arguments they pass.
class AlmanorProgramTest : public ::testing::Test {
protected:
  AlmanorProgramTest()
      : FHome("HOME", QFile::encodeName(Dir.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray()),
        FDisplay("DISPLAY", QByteArray()), FWayland("WAYLAND_DISPLAY", QByteArray()),
        FQpa("QT_QPA_PLATFORM", QByteArray())
  {
    QDir().mkpath(Config());
    Dir.Write("src/docs/a.txt", "alpha");
    const QString task = Dir.Write("tasks/docs.buj", "[Global]\nDestination=" + Dir.File("dest").toUtf8() +
                                                         "\nDirCount=1\n[Dir000]\nSource=" +
                                                         Dir.File("src/docs").toUtf8() + "\nEnabled=1\nBackupMode=1\n");
    QFile::setPermissions(task, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  QString Config() const { return Dir.File("home/.config/Tarnwick/"); }
  // Stores one schedule of 2 cycles with 3 steps. FirstDay 0 makes it a numbered rotation, so the
  // folders do not depend on the weekday of the test run: step 1 is Bu01F and step 2 is Bu02D.
  void SaveRota(const QString& file)
  {
    TAlmanorSettings s;
    TSchedTask t;
    t.SName = "Rota";
    t.Task = Dir.File("tasks/docs.buj");
    t.Cycles = 2;
    t.Steps = 3;
    t.FirstDay = 0;
    s.Schedules.push_back(t);
    SaveAlmanorSettings(file, s);
  }
  TToolResult Almanor(const QStringList& args) { return RunTool(TN_ALMANOR, args, {}, 120000); }
  // The search goes through subfolders because the copy lies somewhere below the backup folder. A
  // missing folder yields no entry and so gives false.
  bool BackedUpIn(const QString& folder) const
  {
    QDirIterator it(Dir.File("dest/" + folder), {"a.txt"}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() && ReadWholeFile(it.next()) == "alpha";
  }

  // Must stay above the TEnvVar members: members are built in the order of their declaration, and
  // FHome's initial value calls Dir.File.
  TTempDir Dir;

private:
  TEnvVar FHome, FXdg, FDisplay, FWayland, FQpa;
};

TEST_F(AlmanorProgramTest, AScheduleRunsItsStepAndTheDaysSecondRunDoesNothing)
{
  SaveRota(Config() + "Almanor.ini");
  // The stored name is "Rota"; a schedule is found whatever the case of its letters.
  const TToolResult r = Almanor({"rota"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_TRUE(BackedUpIn("Bu01F"));
  const TSchedTask s = LoadAlmanorSettings(Config() + "Almanor.ini", {}, {}).Schedules.at(0);
  EXPECT_EQ(s.NextCyc, 2);
  EXPECT_EQ(s.LastDay, DayNumber(QDate::currentDate()));

  const TToolResult again = Almanor({"Rota", "/interactive"});  // nobody to ask: done for today
  EXPECT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  // The whole schedule is compared, so the second run may change neither its position nor its day.
  EXPECT_EQ(LoadAlmanorSettings(Config() + "Almanor.ini", {}, {}).Schedules.at(0), s);
  EXPECT_FALSE(QFileInfo::exists(Dir.File("dest/Bu02D")));
}

TEST_F(AlmanorProgramTest, AnUnknownScheduleEndsWithAnError)
{
  SaveRota(Config() + "Almanor.ini");
  const TToolResult r = Almanor({"Nightly"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Err.contains("Schedule \"Nightly\" not found!")) << r.Err.toStdString();
  // The main program would have created the destination; its absence shows that no backup was
  // started.
  EXPECT_FALSE(QFileInfo::exists(Dir.File("dest")));
}

TEST_F(AlmanorProgramTest, WithoutAScheduleAndADisplayItSaysHowToRunOne)
{
  const TToolResult r = Almanor({});
  // A start that lacks a schedule ends with 2, which a caller can tell from the 1 of an unknown or
  // failed one.
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(r.Err.contains("almanor <schedule>")) << r.Err.toStdString();
}

TEST_F(AlmanorProgramTest, TheIniOptionNamesTheSettingsFile)
{
  SaveRota(Dir.File("elsewhere/plan.ini"));
  // The path is given without its extension, and the program must add ".ini" to find the file
  // stored above.
  const TToolResult r = Almanor({"/i:" + Dir.File("elsewhere/plan"), "Rota"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_TRUE(BackedUpIn("Bu01F"));
  EXPECT_EQ(LoadAlmanorSettings(Dir.File("elsewhere/plan.ini"), {}, {}).Schedules.at(0).NextCyc, 2);
  // Neither reading nor storing the position may fall back to the usual settings file.
  EXPECT_FALSE(QFileInfo::exists(Config() + "Almanor.ini"));
}

}  // namespace
}  // namespace almanor
