// The backup page's list without widgets: sorting between comment lines,
// moving selected blocks, the stored section, the task summary and the
// argument lists of several tasks.
#include "backup/TaskDates.h"
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "main/TaskListPage.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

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
  TTaskList list = Lines({"b", "A", "#work", "z", "c", "#home", "y"});
  SortTaskList(list);
  EXPECT_EQ(Texts(list), (QStringList{"A", "b", "#work", "c", "z", "#home", "y"}));
}

TEST(TaskList, ABlockAtTheEdgeStaysWhileTheOthersMove)
{
  TTaskList list = Lines({"a", "b", "c", "d", "e"});
  EXPECT_EQ(MoveTaskLines(list, {0, 1, 3}, true), (QVector<int>{0, 1, 2}));
  EXPECT_EQ(Texts(list), (QStringList{"a", "b", "d", "c", "e"}));
  EXPECT_EQ(MoveTaskLines(list, {4, 1}, false), (QVector<int>{4, 2}));
  EXPECT_EQ(Texts(list), (QStringList{"a", "d", "b", "c", "e"}));
}

TEST(TaskList, TheSectionKeepsCommentsAndDropsTasksThatAreGone)
{
  TProgramHome home;
  InitBuConsts();
  TTempDir dir;
  TaskFolder = dir.Path() + "/";
  dir.Write("here.buj", "[Global]\r\n");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(dir.File("t.ini"), false);
  SaveTaskList(ini, BackupListSection, Lines({"#==> Mine", "here.buj", "gone.buj", dir.File("here")}));
  EXPECT_EQ(ini.ReadString("MyBackup", "Task0", ""), "&==> Mine");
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
  ASSERT_TRUE(TryParseTaskDateTime("2026-12-16T18:30:05", last));
  EXPECT_EQ(s.LastBackup, "Last backed up: " + DateTimeToDisplayStr(last));
  EXPECT_FALSE(s.LastBackup.contains("T18")) << s.LastBackup.toStdString();
  EXPECT_TRUE(s.LastBackup.contains("18:30")) << s.LastBackup.toStdString();
  EXPECT_FALSE(ReadTaskSummary(dir.File("missing.buj"), autoTasks).Shown);
}

TEST(TaskList, SeveralTasksStartWithOneArgumentPerFile)
{
  EXPECT_EQ(SequenceArguments("/c/t.ini", false, {"/a b.buj", "/c.buj"}),
            (QStringList{"/force", "/noaction", "/prompt:wait", "/ini:/c/t.ini", "/hide", "/showprogress", "--",
                         "/a b.buj", "/c.buj"}));
  EXPECT_EQ(TaskStartOptions("/c/t.ini", true),
            (QStringList{"/force", "/noaction", "/prompt:delay", "/ini:/c/t.ini", "/hide", "/showprogress"}));
}

}  // namespace
