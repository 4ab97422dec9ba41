// The cleanup task file as Python's configparser reads it and in its older
// forms, the names of dated security copies, the free-space selection, and
// runs on small backups: links that lead outside, folders judged by the
// date in their names, and files that go to the freedesktop trash.
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "restore/CleanupRun.h"
#include "restore/CleanupScan.h"
#include "restore/CleanupStart.h"
#include "restore/CleanupTask.h"
#include "restore/CleanupTaskFile.h"
#include "restore/TnFileList.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/restore/RestoreRunSupport.h"
#include "tests/restore/RestoreTestSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include "foundation/DriveUtils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;

namespace {

// An independent reader of the written file. Without interpolation=None a value such as bak%bdate%
// would be an error, without optionxform the keys would turn to lower case, and strict refuses a
// key that occurs twice.
const char* CleanupDump = R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None, strict=True)
p.optionxform = str
with open(sys.argv[1], encoding='utf-16', newline='') as f:
    p.read_string(f.read())
print(json.dumps(dict(p.items('Cleanup'))))
)";

// Returns the section's values as text, whatever their meaning. If Python fails, the object is
// empty, so the checks of single keys fail as well.
QJsonObject CleanupKeys(const QString& file)
{
  const TToolResult r = RunPython(CleanupDump, {file});
  // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns nothing.
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return QJsonDocument::fromJson(r.Out).object();
}

TDateTime Today()
{
  // The whole part of the value is the day, the fraction the time of day.
  return std::floor(NowDateTime());
}

// Sets the write time of path to the local noon of day.
void SetDay(const QString& path, const QDate& day)
{
  const QString stamp = QDateTime(day, QTime(12, 0)).toString("yyyy-MM-dd HH:mm");
  // With -h a link itself gets the time, not what it leads to.
  ASSERT_EQ(RunTool("touch", {"-h", "-d", stamp, path}).ExitCode, 0);
}

}  // namespace

// ------------------------------------------------------------- task file

TEST(CleanupTaskFile, WrittenFileReadsBackAndCarriesTheStoredMeanings)
{
  TTempDir tmp;
  TCleanupTask t(SharedTestSettings());
  t.SetDirectory(tmp.File("backup"));
  t.Subject = CleanSubjects::SecCopies;
  t.AgeMode = CleanAgeModes::Months;
  t.TimeCount = 9;
  t.Date = DateOf(2024, 2, 29);
  // Settings are given values unlike a fresh task's where possible, so that one lost on the way
  // shows when the file is read back.
  t.TypeMode = 2;
  t.TypeListText = "tmp, bak";
  t.Unpack = false;
  t.BakSec.Selection = {TSecSelection::ssFiles};
  // The percent signs have to pass through the file unchanged.
  t.BakSec.FileSuffix = "bak%bdate%";
  t.SyncSec.Selection = {TSecSelection::ssDirs};
  t.SecAge = {true, 2, 2};
  t.SyncMode = CleanSyncModes::Select;
  t.SetSyncDir("/home/anna/docs");
  t.DelVol = true;
  t.SetVolSize(5000000);
  t.Recycle = true;
  t.RetainEmptyDirs = true;
  t.UserAccount = {"anna", "share secret"};
  SetRestoreFilter(t.DFilter, TFilterMode::fmExclude, false, "*.part");
  const QString file = tmp.File("t.cuj");
  ASSERT_TRUE(WriteCleanupTask(file, t, TestEnv()).Ok);

  // The stored text is checked apart from the reader: if writer and reader shared a mistake, the
  // values would still come back right.
  const QJsonObject keys = CleanupKeys(file);
  EXPECT_EQ(keys["SecOptions"].toString(), "73730") << "65536 + 2 years (8192) + 2";
  EXPECT_EQ(keys["EmptyDirs"].toString(), "0") << "retained folders are not removed";
  EXPECT_EQ(keys["BakFiles"].toString(), "1") << "true means taken in a cleanup file";
  EXPECT_EQ(keys["BakDirs"].toString(), "0");
  EXPECT_EQ(keys["Date"].toString(), "2024-02-29");
  EXPECT_EQ(keys["SpaceSize"].toString(), "5000000");
  // The file is UTF-16. Dropping the zero bytes leaves plain ASCII letters in a row, so a password
  // written openly would be found.
  EXPECT_FALSE(QString::fromUtf8(ReadWholeFile(file).replace('\0', "")).contains("share secret"));
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << "a password: mode 0600";

  // A fresh task, so that no value can come from the one that was written.
  TCleanupTask back(SharedTestSettings());
  ASSERT_TRUE(ReadCleanupTask(file, back, TestEnv()).Ok);
  EXPECT_EQ(back.Directory, t.Directory);
  EXPECT_EQ(back.Subject, t.Subject);
  EXPECT_EQ(back.AgeMode, t.AgeMode);
  EXPECT_EQ(back.TimeCount, 9);
  EXPECT_EQ(back.Date, t.Date);
  EXPECT_EQ(back.TypeMode, 2);
  // The typed list "tmp, bak" comes back split, trimmed and in capitals.
  EXPECT_EQ(back.TypeList(), QStringList({"TMP", "BAK"}));
  EXPECT_FALSE(back.Unpack);
  EXPECT_TRUE(back.BakSec.Selection.Contains(TSecSelection::ssFiles));
  EXPECT_FALSE(back.BakSec.Selection.Contains(TSecSelection::ssDirs));
  EXPECT_TRUE(back.SyncSec.Selection.Contains(TSecSelection::ssDirs));
  EXPECT_EQ(back.SecAge.Value(), 73730);
  EXPECT_EQ(back.SyncMode, CleanSyncModes::Select);
  EXPECT_EQ(back.SyncDir, "/home/anna/docs");
  qint64 size = 0;
  // The order matters: VolSize fills size, which is compared only after that.
  EXPECT_TRUE(back.DelVol && back.VolSize(size) && size == 5000000);
  // RetainEmptyRoot was not set above and must not be switched on by its neighbour
  // RetainEmptyDirs.
  EXPECT_TRUE(back.Recycle && back.RetainEmptyDirs && !back.RetainEmptyRoot);
  EXPECT_EQ(back.UserAccount.Password, "share secret");
  EXPECT_EQ(back.DFilter.Mode(), TFilterMode::fmExclude);
  EXPECT_EQ(back.EditStatus, TEditStatus::esSaved);
  EXPECT_TRUE(back.LoadedTask);
}

// The lines of an older [Cleanup] section and the age mode and count they must turn into.
struct TOldForm {
  const char* Keys;
  int AgeMode;
  int Count;
};

class CleanupOlderFile : public testing::TestWithParam<TOldForm> {};

TEST_P(CleanupOlderFile, ReadsItsFixedAgeChoice)
{
  TTempDir tmp;
  // The section before [Cleanup] must not disturb the reading.
  const QString file = tmp.Write("old.cuj", Utf16File(QString("[Global]\nx=1\n[Cleanup]\n") + GetParam().Keys));
  TCleanupTask t(SharedTestSettings());
  ASSERT_TRUE(ReadCleanupTask(file, t, TestEnv()).Ok);
  EXPECT_EQ(t.AgeMode, GetParam().AgeMode);
  EXPECT_EQ(t.TimeCount, GetParam().Count);
  // Writing over the same file brings it to the present form: Mode and TimeCount then hold the
  // converted values, and the other section is gone.
  ASSERT_TRUE(WriteCleanupTask(file, t, TestEnv()).Ok);
  const QJsonObject keys = CleanupKeys(file);
  EXPECT_EQ(keys["Mode"].toString().toInt(), GetParam().AgeMode);
  EXPECT_EQ(keys["TimeCount"].toString().toInt(), GetParam().Count);
  const QByteArray bytes = ReadWholeFile(file);
  // The first two bytes are the byte order mark; the rest are two-byte characters, hence half the
  // length.
  EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2)
                   .contains("[Global]"));
}

// A missing TimeCount marks the older form. Mode=1 alone is a fixed choice and becomes mode 2 with
// count 1, while Mode=1 with TimeCount=10 is kept as it stands. Mode=2 alone becomes mode 2 with
// count 4. A TimeCount of 0 is raised to 1.
INSTANTIATE_TEST_SUITE_P(Forms, CleanupOlderFile,
                         testing::Values(TOldForm{"Mode=1\n", 2, 1}, TOldForm{"Mode=2\n", 2, 4},
                                         TOldForm{"Mode=3\n", 3, 6}, TOldForm{"Mode=4\nTimeCount=0\n", 4, 1},
                                         TOldForm{"Mode=6\n", 6, 1}, TOldForm{"Mode=1\nTimeCount=10\n", 1, 10}));

TEST(CleanupTaskFile, ADateAheadReadsAsTodayAndAnOldLocaleDateStillReads)
{
  TTempDir tmp;
  TCleanupTask t(SharedTestSettings());
  // A date later than today is pulled back to today, not refused.
  ASSERT_TRUE(ReadCleanupTask(tmp.Write("a.cuj", Utf16File("[Cleanup]\nMode=5\nTimeCount=1\nDate=2999-01-01\n")), t,
                              TestEnv())
                  .Ok);
  EXPECT_EQ(t.Date, Today());
  // Read into the same task, so the date of the second file must replace the one set by the first.
  ASSERT_TRUE(ReadCleanupTask(tmp.Write("b.cuj", Utf16File("[Cleanup]\nDate=2021-03-10\nSendMail=1\n")), t, TestEnv()).Ok);
  EXPECT_EQ(t.Date, DateOf(2021, 3, 10));
  EXPECT_EQ(t.MailMode, TMailMode::mmNone) << "no server, no recipients: no mail";
}

// ------------------------------------------------------------- selection

struct TDatedName {
  const char* Suffix;
  const char* Name;
  // True when the name carries a date before 1 February 2020.
  bool Expired;
};

class CleanupDatedCopy : public testing::TestWithParam<TDatedName> {};

TEST_P(CleanupDatedCopy, IsJudgedByTheDateAfterTheSuffix)
{
  TSecSettings bak, sync;
  bak.Selection = {TSecSelection::ssFiles};
  bak.FileSuffix = GetParam().Suffix;
  bak.GetBDateSeparator();
  // Midnight at the start of the limit day: a copy of that very day is not old yet.
  const qint64 limit = LocalDayStart(QDate(2020, 2, 1));
  EXPECT_EQ(IsOldSecCopyFile(GetParam().Name, limit, bak, sync), GetParam().Expired) << GetParam().Name;
  // The same name must not count once the form is no longer selected, so each row is judged both
  // ways.
  bak.Selection = {};
  EXPECT_FALSE(IsOldSecCopyFile(GetParam().Name, limit, bak, sync)) << "not selected";
}

// Only the date right after the suffix counts: "2019 report.bak-2020-02-10" is a copy from 2020,
// whatever the 2019 in front says. Letters right after the date or a month 13 mean that the name
// is no dated copy, so it does not count as old.
INSTANTIATE_TEST_SUITE_P(
    Names, CleanupDatedCopy,
    testing::Values(TDatedName{"%bdate%", "a.2020-01-31.txt", true}, TDatedName{"%bdate%", "a.2020-02-01.txt", false},
                    TDatedName{"%bdate%", "a.txt", false},
                    TDatedName{"bak-%bdate%", "2019 report.bak-2020-02-10.txt", false},
                    TDatedName{"bak-%bdate%", "2019 report.bak-2020-01-10.txt", true},
                    TDatedName{"%bdate%", "x.2020-01-31", true}, TDatedName{"%bdate%", "x.2020-01-31abc", false},
                    TDatedName{"%bdate%_%btime%", "x.2020-01-31_10-20-30.txt", true},
                    TDatedName{"%bdate%", "x.2020-13-31.txt", false}));

TEST(CleanupSelection, AgeTextsAndCalendarMonths)
{
  const QDate today(2021, 3, 31);
  EXPECT_EQ(CleanupAgeSelection(0, 5, today, today, false).Text, "All files");
  const TAgeSelection day = CleanupAgeSelection(1, 1, today, QDate(2021, 3, 10), false);
  // The day count starts from the second date, 10 March, and not from the first, which here only
  // serves modes that use a chosen date.
  EXPECT_EQ(day.Ref, LocalDayStart(QDate(2021, 3, 9)));
  EXPECT_TRUE(day.Text.startsWith("Only files older than 1 day")) << day.Text.toStdString();
  // One month back from 31 March is cut to the last day of February.
  EXPECT_EQ(CleanupAgeSelection(3, 1, today, today, false).Ref, LocalDayStart(QDate(2021, 2, 28)));
  // The last argument changes the wording from files to root directories.
  EXPECT_TRUE(CleanupAgeSelection(4, 2, today, today, true).Text.startsWith("Only root directories older than 2 years"));
  // Digits are replaced from position 5 on: "2019 " takes up positions 0 to 4 and keeps its
  // digits, the later 2020 becomes question marks.
  EXPECT_EQ(MaskDigits("2019 a.2020", 5), "2019 a.????");
}

TEST(CleanupSelection, FreeSpaceTakesTheOldestUntilTheTargetIsReached)
{
  struct TCase {
    qint64 Target;
    // Counts the entries that stay in the list, that is the files to be deleted, not the files
    // spared.
    int Kept;
  };
  // With 100 bytes free, a target of 125 needs the files of 10 and 20 bytes, which give 130. 160
  // needs all three, as they give exactly 160. 101 needs only the oldest. At 100 and at 0 the
  // target is already met and the list ends up empty.
  for (const TCase c : {TCase{125, 2}, TCase{160, 3}, TCase{101, 1}, TCase{100, 0}, TCase{0, 0}}) {
    TCleanupTask task(SharedTestSettings());
    TFileTransferList list;
    TCleanupScan scan(task, list, SharedTestSettings(), QDate::currentDate());
    // Listed newest first; 100 bytes are free now.
    const qint64 sizes[] = {30, 20, 10};
    for (int i = 0; i < 3; ++i) {
      TFileTransferItem item;
      item.Type = TFileType::ftFile;
      item.Source = QString("/b/f%1").arg(sizes[i]);
      // Each later entry is one day older, so the file of 10 bytes is the oldest.
      item.TimeStamp = 45000 - i;
      item.FSize = sizes[i];
      item.Selected = true;
      list.AddItem(item.Source, item);
    }
    // Takes the free space as a number, so the test does not depend on the real disk.
    scan.ApplyFreeSpace(c.Target, 100);
    QStringList kept;
    for (int i = 0; i < list.Count(); ++i)
      kept << list.FileTransferInfo(i).FSource;
    EXPECT_EQ(list.Count(), c.Kept) << "target " << c.Target << ": " << kept.join(' ').toStdString();
    if (c.Kept > 0) {
      EXPECT_TRUE(kept.contains("/b/f10")) << "the oldest goes first";
    }
  }
}

// ------------------------------------------------------------- runs

namespace {

// One cleanup run on the folder "backup" of a temporary folder.
struct TCleanupHarness {
  TCleanupHarness() : Task(SharedTestSettings())
  {
    // Points the folders that a run uses into the temporary one, so that a test does not touch the
    // user's own.
    SandboxRunFolders(Dir, LogSettings, Env);
    Task.SetDirectory(Dir.File("backup"));
    // Without an age limit every file is a candidate; tests that need one narrow this down.
    Task.AgeMode = CleanAgeModes::All;
    Task.ProtMode = 3;
    // Made up front, so that a test which writes no backup file does not end with a missing folder
    // instead.
    QDir().mkpath(Dir.File("backup"));
  }

  TBuResult Run()
  {
    TRunLog log(LogSettings);
    log.OpenLogFile(3, Dir.File("log/clean.log"), false);
    TRunControl control;
    // Log, control and run live only for this call, so the results are copied out before they go.
    TCleanupRun run(Task, log, Observer, control, SharedTestSettings());
    run.Confirm = Confirm;
    const TBuResult result = run.RunCleanup(Interactive, true, 0);
    ExitCode = run.ExitCode();
    Status = run.StatusText();
    Files = run.FilesDeleted();
    Dirs = run.DirsDeleted();
    // Closed before it is read back, or the last lines might still be missing from the file.
    log.CloseLogFile(false, ExitCode);
    LogText = QString::fromUtf8(Dir.Read("log/clean.log"));
    return result;
  }

  // Declared first and so destroyed last, after everything that works in it.
  TTempDir Dir;
  TRunLogSettings LogSettings;
  TRunEnvironment Env;
  TCleanupTask Task;
  TTestObserver Observer;
  bool Interactive = false;
  TConfirmList Confirm;
  QString Status;
  // Stays at -1 until a run has ended, a value no test expects.
  int ExitCode = -1;
  int Files = 0;
  int Dirs = 0;
  QString LogText;
};

}  // namespace

TEST(CleanupRun, LinksInTheBackupLeadToNoDeletionOutside)
{
  // Files and whole root folders are deleted in different ways, and neither may follow a link.
  for (const int subject : {CleanSubjects::Files, CleanSubjects::RootDirs}) {
    TCleanupHarness h;
    h.Task.Subject = subject;
    h.Dir.Write("outside/precious.txt", "keep me");
    h.Dir.Write("outside/sub/deep.txt", "keep me too");
    h.Dir.Write("backup/old/a.txt", "a");
    // Three places for a link: inside a folder, at the top leading to a folder, and at the top
    // leading to a file.
    ASSERT_TRUE(QFile::link(h.Dir.File("outside"), h.Dir.File("backup/old/linked")));
    ASSERT_TRUE(QFile::link(h.Dir.File("outside"), h.Dir.File("backup/top-link")));
    ASSERT_TRUE(QFile::link(h.Dir.File("outside/precious.txt"), h.Dir.File("backup/file-link.txt")));
    // The result is OK for both subjects; what could not be removed shows only in the exit code
    // below.
    EXPECT_EQ(h.Run(), TBuResult::brOK) << h.LogText.toStdString();
    EXPECT_EQ(h.Dir.Read("outside/precious.txt"), "keep me") << subject;
    EXPECT_EQ(h.Dir.Read("outside/sub/deep.txt"), "keep me too") << subject;
    EXPECT_FALSE(QFileInfo::exists(h.Dir.File("backup/old/a.txt"))) << subject;
    EXPECT_TRUE(QFileInfo(h.Dir.File("backup/old/linked")).isSymLink()) << "a link is never deleted";
    EXPECT_TRUE(QFileInfo(h.Dir.File("backup/top-link")).isSymLink());
    // The link stays, so the folder old that holds it cannot be removed either. For files this is
    // no error, for root folders it is, because the folder was the thing to delete.
    if (subject == CleanSubjects::RootDirs) {
      EXPECT_EQ(h.Dirs, 0) << "the folder with a link in it is not gone, so not counted";
      EXPECT_EQ(h.ExitCode, 4) << "and that is an error, not a success";
      EXPECT_THAT(h.LogText.toStdString(), HasSubstr("Directory is not empty: \"old\""));
    } else {
      EXPECT_EQ(h.ExitCode, 0) << h.LogText.toStdString();
    }
  }
}

namespace {

// The drive folder name the run maps back to path ("_" for "/").
QString DriveFolderOf(const QString& path)
{
  // The order counts. The percent sign goes first, or the escapes added after it would be escaped
  // again; the underscore goes before the slash, which itself becomes an underscore. For example
  // "/tmp/a_b" gives "Drv_tmp_a%5Fb".
  return "Drv" + QString(path).replace("%", "%25").replace("_", "%5F").replace("/", "_");
}

// The mount folders are set for the whole process, so the destructor takes them back even when a
// failed ASSERT leaves the test early.
struct TMountFolders {
  explicit TMountFolders(const QString& folder) { SetMountFoldersForTesting({folder}); }
  ~TMountFolders() { SetMountFoldersForTesting({}); }
};

}  // namespace

// Orphans judged against a folder that is not there would be every file:
// nothing is deleted, no list is offered, and the run ends with code 3.
TEST(CleanupRun, OrphansAgainstAFolderThatIsNotThereDeleteNothing)
{
  struct TCase {
    const char* Name;
    int Sync;
    QString Origin;  // relative to the test folder; "" none named
    // In the reason $O stands for the full path of the origin and $M for that of the volume.
    const char* Reason;
  } cases[] = {
      {"missing", CleanSyncModes::Select, "gone", "\"$O\" does not exist"},
      {"a file", CleanSyncModes::Select, "file.txt", "\"$O\" is not a folder"},
      {"unmounted", CleanSyncModes::Select, "media/stick/docs", "The volume \"$M\" is not mounted"},
      {"unreadable", CleanSyncModes::Select, "locked", "\"$O\" cannot be read (Permission denied)"},
      {"none named", CleanSyncModes::Select, "", "The task names none"},
      {"drive missing", CleanSyncModes::Origin, "gone", "\"$O\" does not exist"},
      {"drive unmounted", CleanSyncModes::Origin, "media/stick", "The volume \"$M\" is not mounted"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCleanupHarness h;
    // Permissions do not hold root back, so a locked folder could be read and the case would prove
    // nothing.
    if (QString(c.Name) == "unreadable" && ::geteuid() == 0) {
      std::cout << "root reads every folder: the unreadable case is left out\n";
      continue;
    }
    const TMountFolders mounts(h.Dir.File("media"));
    h.Dir.Write("file.txt", "x");
    // The folder exists and holds a file, but nothing is mounted there. Judged by existence alone
    // it would pass as the origin.
    h.Dir.Write("media/stick/docs/kept.txt", "on no volume");
    QDir().mkpath(h.Dir.File("locked"));
    ::chmod(QFile::encodeName(h.Dir.File("locked")).constData(), 0);
    const QString origin = c.Origin.isEmpty() ? QString() : h.Dir.File(c.Origin);
    h.Task.Subject = CleanSubjects::Files;
    h.Task.SyncMode = c.Sync;
    h.Task.DriveIdent = "Drv?";
    // The two modes name their origin differently: Select in the task, Origin in the name of the
    // drive folder inside the backup.
    if (c.Sync == CleanSyncModes::Select) {
      h.Task.SyncDir = origin;
      h.Dir.Write("backup/a.txt", "a");
      h.Dir.Write("backup/sub/b.txt", "b");
    } else {
      h.Dir.Write("backup/" + DriveFolderOf(origin) + "/a.txt", "a");
      // A second drive folder whose origin exists and is empty, so b.txt is a real orphan. It must
      // stay as well: one missing origin stops the whole run.
      h.Dir.Write("backup/" + DriveFolderOf(h.Dir.File("file-origin")) + "/b.txt", "b");
      QDir().mkpath(h.Dir.File("file-origin"));
    }
    const QStringList before = RelativeFilesBelow(h.Dir.File("backup"));
    // Someone at the window: the list would be offered, and must not be.
    h.Interactive = true;
    h.Observer.FUnattended = false;
    h.Observer.Answer = TModalResult::mrOk;
    int offered = 0;
    // Would agree to the deletion if asked, so a list offered by mistake shows both in the count
    // and in lost files.
    h.Confirm = [&offered](const TConfirmRequest&, TFileTransferList&) { return ++offered > 0; };
    EXPECT_EQ(h.Run(), TBuResult::brError);
    EXPECT_EQ(h.ExitCode, 3);
    // The run has to stop before the question, not because of its answer.
    EXPECT_EQ(offered, 0);
    const QString reason =
        QString(c.Reason).replace("$O", origin).replace("$M", h.Dir.File("media/stick"));
    EXPECT_EQ(h.Status, reason + ": the folder to compare with is not available");
    EXPECT_EQ(RelativeFilesBelow(h.Dir.File("backup")), before);
    ::chmod(QFile::encodeName(h.Dir.File("locked")).constData(), 0700);
  }
}

// Against a folder that is there, only the files it lacks go; the list is
// offered first.
TEST(CleanupRun, OrphansAgainstAFolderThatIsThereGoAfterTheList)
{
  // Once with the origin named in the task and once with it worked out from the drive folder's
  // name.
  for (const int sync : {CleanSyncModes::Select, CleanSyncModes::Origin}) {
    TCleanupHarness h;
    h.Dir.Write("origin/a.txt", "a");
    h.Task.Subject = CleanSubjects::Files;
    h.Task.SyncMode = sync;
    h.Task.SyncDir = h.Dir.File("origin");
    h.Task.DriveIdent = "Drv?";
    const QString in = sync == CleanSyncModes::Select ? "backup/" : "backup/" + DriveFolderOf(h.Dir.File("origin")) + "/";
    h.Dir.Write(in + "a.txt", "a");
    h.Dir.Write(in + "orphan.txt", "gone at its origin");
    h.Interactive = true;
    h.Observer.FUnattended = false;
    int offered = 0;
    // Counts the calls and agrees, so the deletion goes ahead.
    h.Confirm = [&offered](const TConfirmRequest&, TFileTransferList&) { return ++offered > 0; };
    EXPECT_EQ(h.Run(), TBuResult::brOK) << h.LogText.toStdString();
    EXPECT_EQ(h.ExitCode, 0);
    EXPECT_EQ(offered, 1);
    // mid(7) cuts off "backup/", since the listed names are relative to that folder.
    EXPECT_EQ(RelativeFilesBelow(h.Dir.File("backup")), QStringList{QString(in + "a.txt").mid(7)});
  }
}

// A backup folder that is a link: resolved once, worked below, kept.
TEST(CleanupRun, ABackupFolderThatIsALinkIsWorkedThroughOnceResolved)
{
  for (const int subject : {CleanSubjects::Files, CleanSubjects::RootDirs}) {
    TCleanupHarness h;
    h.Task.Subject = subject;
    h.Dir.Write("real/top/old.txt", "old");
    h.Dir.Write("real/loose.txt", "loose");
    h.Dir.Write("outside/precious.txt", "keep me");
    // A link at the top of the real folder, to show that resolving the backup folder's own link
    // does not allow others to be followed.
    ASSERT_TRUE(QFile::link(h.Dir.File("outside"), h.Dir.File("real/out")));
    ASSERT_TRUE(QFile::link(h.Dir.File("real"), h.Dir.File("current")));
    // Replaces the folder "backup" that the harness set.
    h.Task.SetDirectory(h.Dir.File("current"));
    EXPECT_EQ(h.Run(), TBuResult::brOK) << h.LogText.toStdString();
    EXPECT_EQ(h.ExitCode, 0) << h.LogText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(h.Dir.File("real/top"))) << subject;
    // A loose file at the top is no root folder, so it is deleted only when files are the subject.
    EXPECT_EQ(QFileInfo::exists(h.Dir.File("real/loose.txt")), subject == CleanSubjects::RootDirs);
    EXPECT_TRUE(QFileInfo(h.Dir.File("real")).isDir()) << "the folder the link leads to stays";
    EXPECT_EQ(QFileInfo(h.Dir.File("current")).symLinkTarget(), h.Dir.File("real"));
    EXPECT_EQ(h.Dir.Read("outside/precious.txt"), "keep me");
    // The temporary folder's own path may contain links, so the log is compared with the fully
    // resolved path.
    const QString real = QFileInfo(h.Dir.File("real")).canonicalFilePath();
    EXPECT_THAT(h.LogText.toStdString(),
                HasSubstr(("\"" + h.Dir.File("current") + "\" is a link to \"" + real + "\"").toStdString()));
    EXPECT_THAT(h.LogText.toStdString(), HasSubstr(("Directory: " + real + "/").toStdString()));
  }
}

TEST(CleanupRun, RootFoldersAreJudgedByTheDateInTheirNameOrTheirNewestFile)
{
  TCleanupHarness h;
  h.Task.Subject = CleanSubjects::RootDirs;
  h.Task.AgeMode = CleanAgeModes::Years;
  h.Task.TimeCount = 1;
  // Three years back is well beyond the limit of one year.
  const QDate longAgo = QDate::currentDate().addYears(-3);
  // The date in the name decides although the file was written just now.
  h.Dir.Write("backup/Backup 2019-05-01/a.txt", "named old, written now");
  h.Dir.Write("backup/stale/sub/b.txt", "old");
  h.Dir.Write("backup/touched/c.txt", "a new file in an old folder");
  SetDay(h.Dir.File("backup/stale/sub/b.txt"), longAgo);
  SetDay(h.Dir.File("backup/stale/sub"), longAgo);
  SetDay(h.Dir.File("backup/stale"), QDate::currentDate());  // a rename sets this; it does not count
  // The reverse of stale: an old folder with a file written just now, which has to keep it.
  SetDay(h.Dir.File("backup/touched"), longAgo);
  EXPECT_EQ(h.Run(), TBuResult::brOK) << h.LogText.toStdString();
  EXPECT_FALSE(QFileInfo::exists(h.Dir.File("backup/Backup 2019-05-01")));
  EXPECT_FALSE(QFileInfo::exists(h.Dir.File("backup/stale")));
  EXPECT_TRUE(QFileInfo::exists(h.Dir.File("backup/touched/c.txt")));
  // Only the two root folders count; stale/sub goes along without being counted. The two files are
  // a.txt and b.txt.
  EXPECT_EQ(h.Dirs, 2);
  EXPECT_EQ(h.Files, 2);
  EXPECT_THAT(h.LogText.toStdString(), HasSubstr("Status: OK (2 directories deleted - 2 files deleted)"));
}

TEST(CleanupRun, ToTheTrashTheFilesLandThereWithTheirTrashInfo)
{
  TCleanupHarness h;
  // Both variables point into the temporary folder, so the user's real trash is left alone. They
  // have to be set before the run and stay set until it ends.
  TEnvVar home("HOME", h.Dir.File("home").toLocal8Bit());
  TEnvVar data("XDG_DATA_HOME", h.Dir.File("home/.local/share").toLocal8Bit());
  h.Task.Recycle = true;
  h.Task.RetainEmptyRoot = true;
  const QString file = h.Dir.Write("backup/sub/old report.txt", "report");
  EXPECT_EQ(h.Run(), TBuResult::brOK) << h.LogText.toStdString();
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_FALSE(QFileInfo::exists(h.Dir.File("backup/sub"))) << "the folder it left empty goes";
  EXPECT_TRUE(QFileInfo::exists(h.Dir.File("backup"))) << "the root is retained";
  const QString trash = h.Dir.File("home/.local/share/Trash");
  EXPECT_EQ(ReadWholeFile(trash + "/files/old report.txt"), "report");
  // The path in a .trashinfo file is percent-encoded, so the space in the name has to be decoded
  // before comparing. Interpolation is off because of those percent signs.
  const TToolResult info = RunPython(
      "import configparser, sys, urllib.parse\n"
      "c = configparser.ConfigParser(interpolation=None)\nc.read(sys.argv[1])\n"
      "print(urllib.parse.unquote(c['Trash Info']['Path']))",
      {trash + "/info/old report.txt.trashinfo"});
  ASSERT_EQ(info.ExitCode, 0) << info.Err.toStdString();
  // The path to restore to is the full one the file had before.
  EXPECT_EQ(QString::fromUtf8(info.Out).trimmed(), file);
  EXPECT_THAT(h.LogText.toStdString(), HasSubstr("File was moved to the trash: \"sub/old report.txt\""));
}

TEST(CleanupRun, AnInvalidSizeEndsWithCodeSixAndAMissingFolderDeletesNothing)
{
  TCleanupHarness h;
  h.Dir.Write("backup/a.txt", "a");
  h.Task.DelVol = true;
  // Set as text, the way a user would type it, because SetVolSize takes only numbers.
  h.Task.VolSizeText = "lots";
  EXPECT_EQ(h.Run(), TBuResult::brError);
  EXPECT_EQ(h.ExitCode, 6);
  EXPECT_TRUE(QFileInfo::exists(h.Dir.File("backup/a.txt")));
  // Switched off again, or the second run would stop at the size and not get to the missing
  // folder.
  h.Task.DelVol = false;
  h.Task.SetDirectory(h.Dir.File("gone"));
  EXPECT_EQ(h.Run(), TBuResult::brError);
  EXPECT_TRUE(QFileInfo::exists(h.Dir.File("backup/a.txt")));
}

TEST(CleanupStart, AnUnattendedRunLogsAMissingFolderAndLeavesTheDialogsSettings)
{
  TTempDir tmp;
  TRunLogSettings logSettings;
  TRunEnvironment env;
  SandboxRunFolders(tmp, logSettings, env);
  // Stands for the settings open in the dialog. Its age, count and folder all differ from those in
  // the file, so any value that leaks in from the file shows.
  TCleanupTask dialog(SharedTestSettings());
  dialog.AgeMode = CleanAgeModes::Months;
  dialog.TimeCount = 7;
  dialog.SetDirectory(tmp.File("the dialog's folder"));
  const QString file =
      tmp.Write("t.cuj", Utf16File("[Cleanup]\nDirectory=" + tmp.File("missing") + "\nSubject=0\nMode=1\nTimeCount=2\n"));
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  TTestObserver observer;
  TCleanupJobHooks hooks;
  hooks.LogSettings = logSettings;
  // The hook hands over the dialog's task itself, which is why the checks at the end matter.
  hooks.Task = &dialog;
  // The run works with the settings of the file, whose folder does not exist.
  const TJobResult result = StartCleanupTask(file, 0, 0, TInteraction::iaQuiet, observer, hooks);
  EXPECT_EQ(result.Result, TBuResult::brError);
  EXPECT_EQ(result.ExitCode, 3);
  // A question would wait for someone who is not there.
  EXPECT_TRUE(observer.Questions.isEmpty()) << "an unattended run never asks";
  EXPECT_TRUE(observer.Lines.contains("  *** Could not find directory: \"" + tmp.File("missing") + "\""))
      << observer.Lines.join('\n').toStdString();
  EXPECT_EQ(dialog.AgeMode, CleanAgeModes::Months);
  EXPECT_EQ(dialog.TimeCount, 7);
  EXPECT_EQ(dialog.Directory, tmp.File("the dialog's folder"));
  // The dialog must not take on the name of the job that ran either.
  EXPECT_TRUE(dialog.CJobName.isEmpty());
}
