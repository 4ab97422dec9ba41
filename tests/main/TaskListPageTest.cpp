// The backup page's list without widgets: sorting between comment lines,
// moving selected blocks, the stored section, the task summary and the
// argument lists of several tasks.
#include "backup/TaskDates.h"
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "main/TaskListPage.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// A leading "#" makes a comment entry and is cut off its text. Texts() puts it back, so whole
// lists can be compared as plain strings.
TTaskList Lines(const QStringList& texts)
{
  TTaskList list;
  for (const QString& t : texts)
    list.append(t.startsWith('#') ? TTaskListEntry{t.mid(1), true} : TTaskListEntry{t, false});
  return list;
}

QStringList Texts(const TTaskList& list)
{
  QStringList texts;
  for (const TTaskListEntry& e : list)
    texts << (e.Comment ? "#" + e.Text : e.Text);
  return texts;
}

TEST(TaskList, SortingKeepsCommentsInPlace)
{
  // The comments divide the list into three blocks, {b, A}, {z, c} and {y}, and each is sorted by
  // itself: c stays below #work although A and b stand above it.
  TTaskList list = Lines({"b", "A", "#work", "z", "c", "#home", "y"});
  SortTaskList(list);
  EXPECT_EQ(Texts(list), (QStringList{"A", "b", "#work", "c", "z", "#home", "y"}));
}

TEST(TaskList, ABlockAtTheEdgeStaysWhileTheOthersMove)
{
  TTaskList list = Lines({"a", "b", "c", "d", "e"});
  EXPECT_EQ(MoveTaskLines(list, {0, 1, 3}, true), (QVector<int>{0, 1, 2}));
  EXPECT_EQ(Texts(list), (QStringList{"a", "b", "d", "c", "e"}));
  // Moving down, e is last and stays at 4, while b changes places with d and goes from 1 to 2. The
  // unsorted selection {4, 1} shows that the result keeps the caller's order.
  EXPECT_EQ(MoveTaskLines(list, {4, 1}, false), (QVector<int>{4, 2}));
  EXPECT_EQ(Texts(list), (QStringList{"a", "d", "b", "c", "e"}));
}

TEST(TaskList, TheSectionKeepsCommentsAndDropsTasksThatAreGone)
{
  TProgramHome home;
  InitBuConsts();
  TTempDir dir;
  // TaskFolder is a global, and the bare name here.buj is listed as a task in this folder; the
  // test clears it at the end so that later tests do not inherit a temporary path.
  TaskFolder = dir.Path() + "/";
  dir.Write("here.buj", "[Global]\r\n");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(dir.File("t.ini"), false);
  SaveTaskList(ini, BackupListSection, Lines({"#==> Mine", "here.buj", "gone.buj", dir.File("here")}));
  EXPECT_EQ(ini.ReadString("MyBackup", "Task0", ""), "&==> Mine");
  // Saving counts all four lines, gone.buj included; the task without a file is left out only on
  // loading. The last entry stays although it is written without the .buj extension.
  EXPECT_EQ(ini.ReadString("MyBackup", "Count", ""), "4");
  EXPECT_EQ(Texts(LoadTaskList(ini, BackupListSection)), (QStringList{"#==> Mine", "here.buj", dir.File("here")}));

  TTaskList list = LoadTaskList(ini, BackupListSection);
  EXPECT_EQ(AddTaskToList(list, dir.File("here.buj")), 1) << "listed already";
  EXPECT_EQ(FindCurrentTask(list, dir.File("nothere.buj")), 1) << "the first task line, not the comment";
  TaskFolder.clear();
}

TEST(TaskList, TheSummaryShowsNoteDestinationAndSchedules)
{
  TProgramHome home;
  InitBuConsts();
  TTempDir dir;
  const QString task = dir.Write("zip.buj", "[Global]\r\nNote=#quoted#,second\r\nDestination=" + dir.Path().toUtf8() +
                                                "/dest\r\nDestMode=5\r\nZipName=Daily\r\nLogFile=1\r\nSendMail=1\r\n"
                                                "Compress=1\r\nEncrypt=1\r\nLastBackup=2026-12-16T18:30:05\r\n"
                                                "[User]\r\nUsername=anna\r\n");
  TAutoTaskList autoTasks;
  // Slots are indexed from 0 but shown from 1, so index 6 appears as "(7)" in the schedule text.
  autoTasks[6].SetTask(task);
  autoTasks[6].BuProcess = TAutoStart::asByRequest;
  const TTaskSummary s = ReadTaskSummary(task, autoTasks);
  ASSERT_TRUE(s.Shown);
  EXPECT_EQ(s.Description, (QStringList{"quoted", "second"})) << "\"#\" stands for a double quote";
  EXPECT_EQ(s.Destination, dir.Path() + "/dest/Daily.zip");
  EXPECT_EQ(s.DestTag, 1);
  EXPECT_EQ(s.ModeIcon, TModeIcon::EncryptCompress);
  EXPECT_TRUE(s.HasMail);
  EXPECT_TRUE(s.HasUser);
  EXPECT_FALSE(s.HasPrograms);
  EXPECT_EQ(s.Schedules, QStringList{"1: By request (7)"});
  // The stored ISO text as the user's locale writes a date and time.
  TDateTime last = 0;
  // The expected text is built from the parsed date with the program's own display function, so
  // the locale's date order need not be spelled out here.
  ASSERT_TRUE(TryParseTaskDateTime("2026-12-16T18:30:05", last));
  EXPECT_EQ(s.LastBackup, "Last backed up: " + DateTimeToDisplayStr(last));
  EXPECT_FALSE(s.LastBackup.contains("T18")) << s.LastBackup.toStdString();
  EXPECT_TRUE(s.LastBackup.contains("18:30")) << s.LastBackup.toStdString();
  EXPECT_FALSE(ReadTaskSummary(dir.File("missing.buj"), autoTasks).Shown);
}

// The rest of what the summary takes from the file as stored: the server's
// address (port and folder), the programs and security-copy marks, the log
// mode and the split size of the method.
TEST(TaskList, TheSummaryReadsTheServerTheMarksAndTheMethodAsStored)
{
  TProgramHome home;
  InitBuConsts();
  TTempDir dir;
  // Each row pairs a task text with the summary expected from it. Either PostWait or PreWait marks
  // programs, and either BakFiles or SyncFiles marks security copies. The second row has no Port
  // and no LogFile: its address shows no port and its log mode is 1. The size of 5000000000 does
  // not fit in 32 bits, hence the qint64.
  const struct {
    const char* Name;
    const char* Text;
    const char* Destination;
    bool Programs, Safety;
    int LogMode, DestMode;
    qint64 ZipSize;
  } cases[] = {
      {"ftp with port, folder and zip",
       "[Global]\r\nFtpBackup=1\r\nDestMode=4\r\nZipName=Büro\r\nZipSize=5000000000\r\nPostWait=1\r\n"
       "BakFiles=1\r\nLogFile=3\r\n[Ftp]\r\nHost=ftp.example\r\nPort=2121\r\nSubDir=sich/ung\r\n",
       "ftp://ftp.example:2121/sich/ung/Büro.zip", true, true, 3, 4, 5000000000},
      {"ftp on the usual port, no zip", "[Global]\r\nFtpBackup=1\r\nPreWait=2\r\nSyncFiles=1\r\n[Ftp]\r\nHost=h\r\n",
       "ftp://h/", true, true, 1, 0, 0},
      {"a folder, nothing marked", "[Global]\r\nDestination=/srv/ziel\r\nLogFile=0\r\n", "/srv/ziel", false, false, 0,
       0, 0},
  };
  const TAutoTaskList autoTasks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTaskSummary s = ReadTaskSummary(dir.Write("t.buj", QByteArray(c.Text)), autoTasks);
    ASSERT_TRUE(s.Shown);
    EXPECT_EQ(s.Destination, QString::fromUtf8(c.Destination));
    EXPECT_EQ(s.HasPrograms, c.Programs);
    EXPECT_EQ(s.HasSafety, c.Safety);
    EXPECT_EQ(s.LogMode, c.LogMode);
    EXPECT_EQ(s.Method, "Method: " + GetDestModeText(c.DestMode, c.ZipSize));
  }
}

TEST(TaskList, SeveralTasksStartWithOneArgumentPerFile)
{
  // The "--" ends the options, so the paths after it are taken as files although they begin with
  // "/" as options do. The flag chooses the prompt: false gives /prompt:wait, true gives
  // /prompt:delay. TaskStartOptions returns the options alone, without "--" or files.
  EXPECT_EQ(SequenceArguments("/c/t.ini", false, {"/a b.buj", "/c.buj"}),
            (QStringList{"/force", "/noaction", "/prompt:wait", "/ini:/c/t.ini", "/hide", "/showprogress", "--",
                         "/a b.buj", "/c.buj"}));
  EXPECT_EQ(TaskStartOptions("/c/t.ini", true),
            (QStringList{"/force", "/noaction", "/prompt:delay", "/ini:/c/t.ini", "/hide", "/showprogress"}));
}

}  // namespace
