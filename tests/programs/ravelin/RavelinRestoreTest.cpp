// The restore runs of ravelin on backups that `tarnwick /force` made, each
// form of stored file, checked with rsync against the source; and the
// rules of a run: overwrite, passwords, security copies, empty folders,
// names from headers.
#include "RavelinTestFiles.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "programs/ravelin/RavelinRestore.h"
#include "programs/ravelin/RavelinZipList.h"
#include "restore/TnFileList.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "foundation/PathUtils.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/main/ToolTaskSupport.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/RawNames.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace ravelin;

namespace {

// Holds characters outside ASCII and Latin-1, stored as UTF-8 bytes. It has to be turned into a
// QString with fromUtf8(); another conversion would make a different password.
constexpr char kPassword[] = "Pässwort – 秘密";

// Answers as a user would; records what the run asked and showed.
class TScriptedUser : public TRavelinObserver {
public:
  QStringList Passwords;  // answers in turn; "<cancel>", "<skip>"; none left: cancel
  bool ConfirmAnswer = true;
  QStringList Prompts, Errors, Confirms;
  QString Info;
  QStringList Details;
  int FinishedCount = 0;

  // Errors are recorded and acknowledged; each other type counts as a question and gets
  // ConfirmAnswer. The returned Ok only says that an answer was given, the answer itself is in
  // button.
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    if (question.Type == TMsgDialogType::mdtError) {
      Errors << question.Text;
      button = TModalResult::mrOk;
    } else {
      Confirms << question.Text;
      button = ConfirmAnswer ? TModalResult::mrYes : TModalResult::mrNo;
    }
    return TJobAnswer::Ok;
  }
  // Each call uses up one answer. An empty string is no special word: it goes through as an empty
  // password with Ok, which is how a test answers without a password.
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& pwd) override
  {
    Prompts << question.Prompt;
    if (Passwords.isEmpty())
      return TJobAnswer::Cancel;
    const QString next = Passwords.takeFirst();
    if (next == "<cancel>")
      return TJobAnswer::Cancel;
    if (next == "<skip>")
      return TJobAnswer::Skip;
    pwd = next;
    return TJobAnswer::Ok;
  }
  bool Unattended() const override { return false; }
  // The upper bound is checked only when the total is zero or more; a negative total has nothing
  // to compare with.
  void ItemProgress(const TJobProgress& progress) override
  {
    EXPECT_GE(progress.Done, 0);
    if (progress.Total >= 0)
      EXPECT_LE(progress.Done, progress.Total);
  }
  // Info and Details hold the last run only, while Prompts, Errors and Confirms grow over all runs
  // made with the same user.
  void Finished(const QString& info, const QStringList& errors) override
  {
    ++FinishedCount;
    Info = info;
    Details = errors;
  }
  void Idle() override
  {
    if (OnIdle)
      OnIdle();
  }
  // Lets a test step in while a run is under way, for example to stop it in the middle of a file.
  std::function<void()> OnIdle;
};

void SetTime(const QString& path, const QDateTime& time)
{
  // ReadWrite opens the file without emptying it; WriteOnly would cut the contents whose time is
  // to be set. The ASSERTs end only this helper, not the test that calls it.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// The folders below dir whose mode is not the one mkdir gives (0777 less
// the umask): archives keep no folder modes.
QStringList FoldersNotOfTheMkdirMode(const QString& dir)
{
  // The umask can be read only by setting it, so the second call puts the old one back at once.
  // With 022 the expected mode is 0777 less 022, which is 0755.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  QStringList odd;
  for (QDirIterator it(dir, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString path = it.next();
    struct stat st {};
    // A folder that cannot be examined counts as odd too. Entries name the folder relative to dir
    // with its mode in octal, such as "sub 700", so a failed comparison with an empty list shows
    // what differs.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 07777) != (0777 & ~mask))
      odd << path.mid(dir.size() + 1) + QString(" %1").arg(st.st_mode & 07777, 0, 8);
  }
  return odd;
}

// One way of storing a backup together with what the tests expect of it. The three switches go
// into the task, while Ext is the ending that the stored copies must then carry.
struct TMethod {
  const char* Name;
  bool Compress;
  bool ZipCompress;
  bool Encrypt;
  const char* Ext;  // of the stored copies
  // Has a default, so the methods that store single files can leave it out; the archive methods
  // name theirs.
  int DestMode = DestModes::SeparateDrives;
};

// Makes gtest print the name of a method in its messages instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TMethod& m)
{
  return os << m.Name;
}

// A source tree backed up by the main program with one method.
class RavelinBackup : public testing::TestWithParam<TMethod> {
protected:
  void SetUp() override
  {
    // The settings are global to the process. Each test starts from fresh ones, and TearDown()
    // puts back the copy taken here.
    FSettings = TnSettings;
    TnSettings = TTnSettings();
    // Noise from a generator with a fixed start value, so each run packs the same bytes. The top
    // byte is used because the low bits of such a generator repeat after a short period; the
    // unsigned product wraps by design.
    QByteArray random(200000, '\0');
    quint32 x = 7;
    for (char& c : random)
      c = char((x = x * 1664525u + 1013904223u) >> 24);
    // Four files: a short text, an empty one, one in a folder with a name outside ASCII, and a
    // large binary two levels down. The count of four comes back in the tests below.
    Put(Src() + "/a.txt", "alpha\n");
    Put(Src() + "/empty.txt", "");
    Put(Src() + "/Ägypten – Reise/bericht.txt", "Nil\n");
    Put(Src() + "/sub/deep/c.bin", random);
    Backup(GetParam());
  }
  void TearDown() override { TnSettings = FSettings; }

  QString Src() const { return Box.Path("src"); }

  // SetUp() calls this once, and a test that changes the source afterwards calls it again. The
  // backup is made by the main program in a child process from a task file, so the restore is
  // tested against what that program really writes.
  void Backup(const TMethod& m)
  {
    TBackupTask t = BackupTaskOf(Src());
    t.Destination = Box.Path("dest");
    t.DestMode = m.DestMode;
    t.ZipName = "Daily";
    SetStoredForm(t, m.Compress, m.ZipCompress, m.Encrypt ? QString::fromUtf8(kPassword) : QString());
    const QString task = Box.Path("backup.buj");
    ASSERT_TRUE(WriteTaskFile(task, t, {}, DefaultTaskFileEnv()).Ok);
    const TProgramRun run = Box.Run({"/force", task});
    // An ASSERT in a helper leaves the helper alone. The test body goes on unless it checks for
    // itself, as with the stored a.txt in the first test.
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  }

  // The folder of the backup that holds the source's files.
  QString Stored() const
  {
    // The source's path is rebuilt below the destination, with folders in between that the test
    // does not know beforehand. So the folder is searched by its ending, and the first hit is
    // taken. ADD_FAILURE is used because ASSERT needs a function without a return value.
    for (QDirIterator it(Box.Path("dest"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();) {
      const QString dir = it.next();
      if (dir.endsWith("/src"))
        return dir;
    }
    ADD_FAILURE() << "no backup of the source";
    return QString();
  }

  TProgramSandbox Box;
  TTnSettings FSettings;
};

// Restores the whole tree, compares it with the source and reads the log. A second run over the
// result then shows that equally old files are left alone.
TEST_P(RavelinBackup, WholeDirectoryComesBackAsTheSource)
{
  const TMethod& m = GetParam();
  const QString stored = Stored();
  ASSERT_TRUE(QFileInfo::exists(stored + "/a.txt" + m.Ext)) << "the backup stores " << m.Ext;
  TScriptedUser user;
  // Just one answer is scripted. A second question would find the list empty and be answered with
  // Cancel, so the run could not restore all four files.
  if (m.Encrypt)
    user.Passwords << QString::fromUtf8(kPassword);
  const QString log = Box.Path("Ravelin.log");
  TRavelinRestore restore(user, "Restore", log);
  TRavelinOptions o = UnpackAll();
  const QString target = Box.Path("restored");
  const TRavelinResult r = restore.RestoreDirectory(stored, target, o);
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.Errors, 0) << user.Details.join('\n').toStdString();
  EXPECT_EQ(r.Restored, 4);
  EXPECT_EQ(user.Prompts.size(), m.Encrypt ? 1 : 0) << "one password serves the run";
  // The target does not exist yet, which accounts for the one question. Where a test makes the
  // folder beforehand, no question is expected.
  EXPECT_EQ(user.Confirms.size(), 1) << "the missing destination is made when the user agrees";
  EXPECT_EQ(RsyncChanges(Src(), target, true), QByteArray());
  EXPECT_EQ(user.Info, "4 of 4 files restored");

  // Empty lines are dropped, so the first two entries are the program line and the start line, and
  // the last is the summary.
  const QStringList lines = QString::fromUtf8(Get(log)).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("Ravelin - 64-bit (")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("  ==> Start: ")) << lines[1].toStdString();
  // The target path is escaped because it goes into a regular expression, and the anchors make the
  // whole line count. The log names the chosen target for each file, also for those that go into
  // folders below it.
  EXPECT_EQ(lines.filter(QRegularExpression("^Restore: .* to " + QRegularExpression::escape(target) + "/$")).size(), 4);
  EXPECT_TRUE(lines.contains("Restore: " + stored + "/Ägypten – Reise/bericht.txt" + m.Ext + " to " + target + "/"))
      << "UTF-8 names in the log";
  EXPECT_EQ(lines.last(), "4 of 4 files restored (No errors)");

  // Again with "Only older": the restored files are as new as their copies.
  TScriptedUser again;
  o.Overwrite = TOverwrite::Older;
  // The second run writes to the same log. The first one met no existing files in its new target,
  // so the four notes counted below belong to the second.
  TRavelinRestore second(again, "Restore", log);
  const TRavelinResult r2 = second.RestoreDirectory(stored, target, o);
  EXPECT_EQ(r2.Restored, 0);
  EXPECT_EQ(again.Confirms.size(), 1) << "the destination is not empty";
  EXPECT_EQ(QString::fromUtf8(Get(log)).count("   => An existing file was not overwritten"), 4);
}

// The selection is given in stored names, such as "a.txt.gz", and the files must come back without
// the added ending. The empty file is included because packing and encrypting treat zero bytes as
// a case of their own.
TEST_P(RavelinBackup, SelectedFilesComeBackUnderTheirNames)
{
  const TMethod& m = GetParam();
  const QString stored = Stored();
  TScriptedUser user;
  if (m.Encrypt)
    user.Passwords << QString::fromUtf8(kPassword);
  TRavelinRestore restore(user, "Restore", QString());
  const QString target = Box.Path("picked");
  // Made beforehand, so the run has nothing to ask about the destination and Confirms stays empty.
  QDir().mkpath(target);
  const QString name = QString("a.txt") + m.Ext;
  const TRavelinResult r = restore.RestoreSelectedFiles(stored, {name, "empty.txt" + QString(m.Ext)}, target, UnpackAll());
  EXPECT_EQ(r.Restored, 2) << user.Errors.join('\n').toStdString() << user.Details.join('\n').toStdString();
  EXPECT_EQ(Get(target + "/a.txt"), "alpha\n");
  EXPECT_EQ(Get(target + "/empty.txt"), "");
  EXPECT_TRUE(user.Confirms.isEmpty());
}

// Folders come back with the modes of their sources; a time more than a
// day ahead becomes the time of the restore, and the log names it.
TEST_P(RavelinBackup, FolderModesAndTimesAheadComeBackAsTheRestoreDoes)
{
  const TMethod& m = GetParam();
  Put(Src() + "/sub/far.txt", "in 2100\n");
  // The first second of the year 2100 in UTC, the date that the log line is expected to name.
  SetTime(Src() + "/sub/far.txt", QDateTime::fromSecsSinceEpoch(4102444800));
  ASSERT_EQ(RunTool("chmod", {"0700", Src() + "/sub/deep"}).ExitCode, 0);
  ASSERT_EQ(RunTool("chmod", {"0750", Src() + "/sub"}).ExitCode, 0);
  // SetUp() has already made a backup of the unchanged source. The new file, its time and the
  // folder modes get into the backup only through this second one.
  Backup(m);
  TScriptedUser user;
  if (m.Encrypt)
    user.Passwords << QString::fromUtf8(kPassword);
  const QString log = Box.Path("Ravelin.log");
  TRavelinRestore restore(user, "Restore", log);
  const QString target = Box.Path("restored");
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const TRavelinResult r = restore.RestoreDirectory(Stored(), target, UnpackAll());
  EXPECT_EQ(r.Errors, 0) << user.Details.join('\n').toStdString();
  // The four files of the source tree and far.txt.
  EXPECT_EQ(r.Restored, 5);
  for (const char* dir : {"sub", "sub/deep"})
    EXPECT_EQ(QFileInfo(target + "/" + dir).permissions(), QFileInfo(Src() + "/" + dir).permissions()) << dir;
  const qint64 far = QFileInfo(target + "/sub/far.txt").lastModified().toSecsSinceEpoch();
  // Both clocks are read in whole seconds, so one second is allowed on either side of the run.
  EXPECT_GE(far, before - 1);
  EXPECT_LE(far, QDateTime::currentSecsSinceEpoch() + 1);
  const QString text = QString::fromUtf8(Get(log));
  // Just one file lies ahead, so the note must appear once, and the next check ties it to the
  // restored path, not to the stored copy.
  EXPECT_EQ(text.count("lay more than a day ahead (1 Jan 2100"), 1) << text.toStdString();
  EXPECT_TRUE(text.contains(target + "/sub/far.txt\" lay more than")) << text.toStdString();
}

// The same tests run for each stored form: unchanged, gzip, gzip with encryption, encryption
// alone, and one zip per file. An empty Ext means the copies keep the names of the source.
INSTANTIATE_TEST_SUITE_P(Methods, RavelinBackup,
                         testing::Values(TMethod{"plain", false, false, false, ""},
                                         TMethod{"gz", true, false, false, ".gz"},
                                         TMethod{"gze", true, false, true, ".gze"},
                                         TMethod{"enc", false, false, true, ".enc"},
                                         TMethod{"zip", false, true, false, ".zip"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An encrypted backup and a file that is already in the destination.
class RavelinPasswords : public RavelinBackup {};

TEST_P(RavelinPasswords, AWrongPasswordIsSaidAndLeavesTheExistingFile)
{
  const TMethod& m = GetParam();
  const QString stored = Stored();
  const QString target = Box.Path("restored");
  Put(target + "/a.txt", "mine, not to be lost\n");
  TScriptedUser user;
  // The first question gets a wrong password, so there must be a second one with a different text;
  // cancelling that one ends the attempt without a restored file.
  user.Passwords << "wrong" << "<cancel>";
  TRavelinRestore restore(user, "Restore", Box.Path("Ravelin.log"));
  const TRavelinResult r = restore.RestoreSelectedFiles(stored, {QString("a.txt") + m.Ext}, target, UnpackAll());
  ASSERT_EQ(user.Prompts.size(), 2);
  EXPECT_TRUE(user.Prompts[0].startsWith("To restore encrypted file:")) << user.Prompts[0].toStdString();
  EXPECT_TRUE(user.Prompts[1].startsWith("The password entered for")) << user.Prompts[1].toStdString();
  EXPECT_TRUE(user.Prompts[1].contains("is invalid! Please try again!"));
  EXPECT_EQ(r.Restored, 0);
  EXPECT_EQ(Get(target + "/a.txt"), "mine, not to be lost\n");
  // Hidden entries are listed as well, so a leftover temporary file with a leading dot would be
  // noticed.
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.txt"})
      << "no temporary file stays";

  // The right one after a wrong one restores it.
  TScriptedUser second;
  // The same file and target with a corrected second answer. Now the existing file is replaced,
  // which shows that it was the password and not the overwrite rule that kept it before.
  second.Passwords << "wrong" << QString::fromUtf8(kPassword);
  TRavelinRestore again(second, "Restore", QString());
  EXPECT_EQ(again.RestoreSelectedFiles(stored, {QString("a.txt") + m.Ext}, target, UnpackAll()).Restored, 1);
  EXPECT_EQ(Get(target + "/a.txt"), "alpha\n");
}

TEST_P(RavelinPasswords, NoPasswordKeepsTheEncryptedFormOrRefusesAGze)
{
  const TMethod& m = GetParam();
  const QString stored = Stored();
  const QString target = Box.Path("restored");
  TScriptedUser user;
  // The empty string reaches the run as an answer with Ok. This is a different case from
  // cancelling, which the test above covers.
  user.Passwords << "";
  user.ConfirmAnswer = true;
  TRavelinRestore restore(user, "Restore", Box.Path("Ravelin.log"));
  const QString name = QString("a.txt") + m.Ext;
  const TRavelinResult r = restore.RestoreSelectedFiles(stored, {name}, target, UnpackAll());
  // The two stored forms differ here. A .gze is refused with an error and nothing is written. An
  // .enc file comes back still encrypted, under its stored name with the ending, and must match
  // the stored copy byte for byte.
  if (QString(m.Ext) == ".gze") {
    EXPECT_EQ(r.Restored, 0);
    // With a single selected file the error goes through Ask(), so it is found in Errors and not
    // only in the details at the end.
    ASSERT_EQ(user.Errors.size(), 1) << "one selected file: its error at once";
    EXPECT_TRUE(user.Errors[0].contains("without it")) << user.Errors[0].toStdString();
    EXPECT_EQ(user.Info, "0 of 1 files restored");
    EXPECT_TRUE(QDir(target).isEmpty());
    EXPECT_TRUE(Get(Box.Path("Ravelin.log")).contains("\n  *** "));
  } else {
    EXPECT_EQ(r.Restored, 1);
    EXPECT_EQ(Get(target + "/a.txt.enc"), Get(stored + "/" + name)) << "the stored form, unchanged";
  }
}

// The tests sit in a class derived from the backup fixture, so they can have their own set of
// methods: the two that encrypt file by file.
INSTANTIATE_TEST_SUITE_P(Encrypted, RavelinPasswords,
                         testing::Values(TMethod{"gze", true, false, true, ".gze"},
                                         TMethod{"enc", false, false, true, ".enc"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// One zip archive of the whole backup: read as folders on the directory page.
class RavelinArchive : public RavelinBackup {
protected:
  // The archive and the folder in it that holds the source's files.
  void Locate(QString& archive, QString& inner) const
  {
    // The archive is read with Python to learn its inner folder without relying on the code under
    // test. The first name ending in "/a.txt" loses its last five characters, so "x/src/a.txt"
    // gives "x/src/". The result keeps its closing slash, and the callers build paths on that.
    archive = Box.Path("dest/Daily.zip");
    const TToolResult r = RunPython("import sys, zipfile\n"
                                    "print(next(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if n.endswith('/a.txt')))",
                                    {archive});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    inner = QString::fromUtf8(r.Out).trimmed().chopped(int(strlen("a.txt")));
  }
};

TEST_P(RavelinArchive, WholeDirectoryInsideTheArchive)
{
  QString archive, inner;
  Locate(archive, inner);
  TScriptedUser user;
  // A wrong answer before the right one: the run has to ask again and then restore everything,
  // which makes two prompts in the encrypted case.
  if (GetParam().Encrypt)
    user.Passwords << "wrong" << QString::fromUtf8(kPassword);
  const QString target = Box.Path("restored");
  TRavelinRestore restore(user, "Restore", Box.Path("Ravelin.log"));
  // The path leads through the archive as if it were a folder, archive first and then the folder
  // inside it.
  const TRavelinResult r = restore.RestoreDirectory(archive + "/" + inner, target, UnpackAll());
  EXPECT_EQ(r.Errors, 0) << user.Details.join('\n').toStdString();
  EXPECT_EQ(r.Restored, 4);
  // The folders inside the archive are rebuilt below the target, so the comparison starts at
  // target plus inner and not at the target itself.
  EXPECT_EQ(RsyncChanges(Src(), target + "/" + inner, true), QByteArray());
  EXPECT_EQ(FoldersNotOfTheMkdirMode(target), QStringList());
  EXPECT_EQ(user.Prompts.size(), GetParam().Encrypt ? 2 : 0);
  if (GetParam().Encrypt)
    EXPECT_TRUE(user.Prompts[1].contains("is invalid!"));
  const QString log = QString::fromUtf8(Get(Box.Path("Ravelin.log")));
  EXPECT_TRUE(log.contains("\nRestore files from zip archive: " + archive + "\n"));
  EXPECT_TRUE(log.contains("\n  ->  Restore: " + inner + "a.txt to " + target + "/\n"));

  // Selected files of a folder in the archive; a name it does not hold is an error.
  TScriptedUser picker;
  // Set for both methods; with the plain archive no question comes and the answer stays unused.
  picker.Passwords << QString::fromUtf8(kPassword);
  TRavelinRestore second(picker, "Restore", QString());
  const QString picked = Box.Path("picked");
  const TRavelinResult p = second.RestoreSelectedFiles(archive + "/" + inner, {"a.txt", "missing.txt"}, picked, UnpackAll());
  EXPECT_EQ(p.Restored, 1);
  EXPECT_EQ(p.Errors, 1);
  EXPECT_EQ(Get(picked + "/" + inner + "a.txt"), "alpha\n");
  EXPECT_EQ(FoldersNotOfTheMkdirMode(picked), QStringList());
  // Each failed file gives two lines, the file and then the reason, so one error makes two entries
  // and the reason is at index 1.
  ASSERT_EQ(picker.Details.size(), 2);
  EXPECT_TRUE(picker.Details[1].contains("File not found")) << picker.Details[1].toStdString();
}

TEST_P(RavelinArchive, TheZipPageLoadsAndRestoresTheArchive)
{
  QString archive, inner;
  Locate(archive, inner);
  TScriptedUser user;
  if (GetParam().Encrypt)
    user.Passwords << QString::fromUtf8(kPassword);
  // Both are filled by LoadZipArchive() and handed on to RestoreFromZip(). The password entered
  // while loading serves the restore too, so one prompt is expected for both steps.
  QString pwd;
  TFileTransferList list;
  // The archive is named by a pattern, and the one match in dest is loaded.
  const TZipLoadResult loaded = LoadZipArchive(user, "Restore", Box.Path("dest/*.zip"), false, pwd, list);
  ASSERT_TRUE(loaded.Loaded);
  EXPECT_EQ(loaded.Files, 4);
  // The list starts with the root, then the archive's name, then the first folder, so the rows for
  // files come after these.
  EXPECT_EQ(list.GetFileType(0), TFileType::ftRoot);
  EXPECT_EQ(list.GetFileType(1), TFileType::ftZipName);
  EXPECT_EQ(list.GetFileType(2), TFileType::ftDir);
  TRavelinRestore restore(user, "Restore", QString());
  const QString target = Box.Path("restored");
  const TRavelinResult r = restore.RestoreFromZip(list, target, UnpackAll(), pwd);
  EXPECT_EQ(r.Restored, 4);
  EXPECT_EQ(r.Errors, 0) << user.Details.join('\n').toStdString();
  EXPECT_EQ(user.Prompts.size(), GetParam().Encrypt ? 1 : 0);
  EXPECT_EQ(user.Info, "4 files copied");
  EXPECT_EQ(RsyncChanges(Src(), target + "/" + inner, true), QByteArray());
  EXPECT_EQ(FoldersNotOfTheMkdirMode(target), QStringList());
}

// Ext stays empty because the files have no stored copies of their own: the whole backup is a
// single archive, once plain and once with a password.
INSTANTIATE_TEST_SUITE_P(Zip, RavelinArchive,
                         testing::Values(TMethod{"zip", true, false, false, "", DestModes::OneZip},
                                         TMethod{"aes", true, false, true, "", DestModes::OneZip}),
                         [](const auto& info) { return std::string(info.param.Name); });

// One archive of the same name in every folder of the backup.
class RavelinArchivePerFolder : public RavelinBackup {};

TEST_P(RavelinArchivePerFolder, TheZipPageRestoresTheTreeOfArchives)
{
  QString top;
  // Each folder has an archive of the same name, so the one with the shortest path is the topmost:
  // "src/Daily.zip" is shorter than "src/sub/deep/Daily.zip". next() must be called in each round,
  // or the loop would not move on.
  for (QDirIterator it(Box.Path("dest"), {"Daily.zip"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    if (const QString path = it.next(); top.isEmpty() || path.size() < top.size())
      top = path;
  ASSERT_FALSE(top.isEmpty());
  TScriptedUser user;
  if (GetParam().Encrypt)
    user.Passwords << QString::fromUtf8(kPassword);
  QString pwd;
  TFileTransferList list;
  const QString src = Src();
  // The archive of the source folder is the root of the tree.
  const QString root = ExtractFilePath(top);
  ASSERT_TRUE(QFileInfo::exists(root + "sub/deep/Daily.zip")) << root.toStdString();
  // With true the archives in the folders below are loaded as well. The count of four proves it,
  // as the files are spread over several folders.
  const TZipLoadResult loaded = LoadZipArchive(user, "Restore", root + "Daily.zip", true, pwd, list);
  ASSERT_TRUE(loaded.Loaded);
  EXPECT_EQ(loaded.Files, 4) << "the empty file too";
  TRavelinRestore restore(user, "Restore", QString());
  const QString target = Box.Path("restored");
  const TRavelinResult r = restore.RestoreFromZip(list, target, UnpackAll(), pwd);
  EXPECT_EQ(r.Restored, 4) << user.Details.join('\n').toStdString();
  // The tree begins at the folder of the top archive, so the files land directly in the target,
  // without the inner path that the single archive needs.
  EXPECT_EQ(RsyncChanges(src, target, true), QByteArray());
  EXPECT_EQ(FoldersNotOfTheMkdirMode(target), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Zip, RavelinArchivePerFolder,
                         testing::Values(TMethod{"per_folder", true, false, false, "", DestModes::ZipPerSubDir},
                                         TMethod{"per_folder_aes", true, false, true, "", DestModes::ZipPerSubDir}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RavelinRestore, TheZipPageReadsArchivesOfOtherTools)
{
  TTempDir dir;
  Put(dir.File("src/a.txt"), "alpha\n");
  Put(dir.File("src/empty.txt"), "");
  Put(dir.File("src/sub/b.bin"), QByteArray(70000, 'b'));
  // Each tool packs the source folder from inside it.
  const auto pack = [&](const QString& command, const QString& archive) {
    // The paths are passed as arguments of the shell script and quoted there, so blanks in them do
    // no harm; the extra "sh" fills $0. The command text itself is pasted in, which is why the
    // caller puts the path of 7-Zip in quotes.
    return RunTool("sh", {"-c", "cd \"$1\" && " + command + " \"$2\" .", "sh", dir.File("src"), dir.File(archive)});
  };
  const TToolResult zipped = pack("zip -qr", "zip.zip");
  ASSERT_EQ(zipped.ExitCode, 0) << zipped.Err.toStdString();
  const QString sevenZip = FindSevenZip();
  QStringList archives{"zip.zip"};
  // 7-Zip is optional. Without it the test still covers the archive made by zip.
  if (!sevenZip.isEmpty()) {
    const TToolResult r = pack("\"" + sevenZip + "\" a -tzip -bd", "7z.zip");
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    archives << "7z.zip";
    const TToolResult aes = pack("\"" + sevenZip + "\" a -tzip -bd -mem=AES256 -pTool-Secret", "7z-aes.zip");
    ASSERT_EQ(aes.ExitCode, 0) << aes.Err.toStdString();
    archives << "7z-aes.zip";
  }
  for (const QString& archive : archives) {
    TScriptedUser user;
    // The name of the archive decides whether a password is scripted, and further down whether a
    // prompt is expected.
    if (archive.contains("aes"))
      user.Passwords << "Tool-Secret";
    QString pwd;
    TFileTransferList list;
    ASSERT_TRUE(LoadZipArchive(user, "Restore", dir.File(archive), false, pwd, list).Loaded);
    TRavelinRestore restore(user, "Restore", QString());
    const QString target = dir.File("out-" + archive);
    const TRavelinResult r = restore.RestoreFromZip(list, target, UnpackAll(), pwd);
    EXPECT_EQ(r.Restored, 3) << archive.toStdString() << user.Details.join('\n').toStdString();
    EXPECT_EQ(RsyncChanges(dir.File("src"), target, true), QByteArray()) << archive.toStdString();
    EXPECT_EQ(user.Prompts.size(), archive.contains("aes") ? 1 : 0) << archive.toStdString();
  }
}

TEST(RavelinRestore, ArchiveEntriesNeverLeadOutsideAndEmptyFilesComeBack)
{
  TTempDir dir;
  QDir().mkpath(dir.File("out"));
  // Five entries with different fates: a normal file, an empty file, an empty folder, a name that
  // climbs out of the target, and a file beside the chosen folder.
  const TToolResult made = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('docs/a.txt', 'alpha\n')
    z.writestr('docs/empty.txt', '')
    z.writestr('docs/sub/', '')
    z.writestr('docs/../../evil.txt', 'outside\n')
    z.writestr('other/b.txt', 'not below docs\n')
)", {dir.File("set.zip")});
  ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
  TScriptedUser user;
  TRavelinOptions o = UnpackAll();
  // Needed for docs/sub, which holds no files and is expected to exist afterwards.
  o.EmptyDirs = true;
  TRavelinRestore restore(user, "Restore", QString());
  const TRavelinResult r = restore.RestoreDirectory(dir.File("set.zip/docs"), dir.File("out"), o);
  // a.txt and empty.txt come back and the climbing name is the one error. The file in other/
  // counts as neither, since it does not lie below the chosen folder.
  EXPECT_EQ(r.Restored, 2);
  EXPECT_EQ(r.Errors, 1);
  EXPECT_EQ(Get(dir.File("out/docs/a.txt")), "alpha\n");
  EXPECT_TRUE(QFileInfo(dir.File("out/docs/empty.txt")).isFile());
  EXPECT_EQ(QFileInfo(dir.File("out/docs/empty.txt")).size(), 0);
  EXPECT_TRUE(QFileInfo(dir.File("out/docs/sub")).isDir());
  // From out/docs, two steps up lead to the folder that holds out, so this is where
  // "docs/../../evil.txt" would have landed.
  EXPECT_FALSE(QFileInfo::exists(dir.File("evil.txt")));
  EXPECT_FALSE(QFileInfo::exists(dir.File("out/other")));
  ASSERT_EQ(user.Details.size(), 2);
  EXPECT_EQ(user.Details[0], "Error restoring file: " + dir.File("set.zip") + ":docs/../../evil.txt");
}

// Three dated backups of a source that changed in between.
TEST(RavelinSchedule, EachDayGivesTheTreeOfThatDay)
{
  const TTnSettings saved = TnSettings;
  TnSettings = TTnSettings();
  TProgramSandbox box;
  const QString src = box.Path("src");
  // Files get noon of their day in May 2024, so the times depend on the script below and not on
  // when the test runs.
  const auto at = [](int day) { return QDateTime(QDate(2024, 5, day), QTime(12, 0)); };
  const auto put = [&](const QString& rel, const QByteArray& data, int day) {
    Put(src + "/" + rel, data);
    SetTime(src + "/" + rel, at(day));
  };
  // One row per day, each entry a path and the new contents. Day 2 changes a.txt and adds
  // docs/c.txt, day 3 changes docs/b.txt and adds new/d.txt, so each day has a tree of its own.
  const QStringList steps[] = {{"a.txt=one", "docs/b.txt=bee"},
                               {"a.txt=two, longer", "docs/c.txt=sea"},
                               {"docs/b.txt=bee again", "new/d.txt=dee"}};
  for (int day = 1; day <= 3; ++day) {
    for (const QString& step : steps[day - 1])
      put(step.section('=', 0, 0), step.section('=', 1).toUtf8(), day);
    // The tree of the day, for the comparison.
    ASSERT_EQ(RunTool("cp", {"-a", src, box.Path("day" + QString::number(day))}).ExitCode, 0);
    TBackupTask t = BackupTaskOf(src);
    t.Destination = box.Path("dest/Bu" + QString::number(day));
    // Days 1 and 3 are stored packed and day 2 plain, so a tree put together from several sets has
    // to mix both forms.
    t.Compress = day != 2;  // gzip copies, and plain ones in between
    const QString task = box.Path("backup.buj");
    ASSERT_TRUE(WriteTaskFile(task, t, {}, DefaultTaskFileEnv()).Ok);
    const TProgramRun run = box.Run({"/force", task});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  }
  TnSettings = saved;
  // Where the source lies below a drive folder of a set.
  QString below;
  // The search gives a path like ".../Bu1/DrvX/tmp/src". The first cut leaves "DrvX/tmp/src" and
  // the one after the loop "tmp/src", the part that the restore rebuilds below its target.
  for (QDirIterator it(box.Path("dest/Bu1"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
       it.hasNext();)
    if (const QString dir = it.next(); dir.endsWith("/src"))
      below = dir.mid(dir.indexOf("/Drv") + 1);
  ASSERT_FALSE(below.isEmpty());
  below = below.mid(below.indexOf('/') + 1);  // without the drive folder

  for (int day = 1; day <= 3; ++day) {
    TScriptedUser user;
    TRavelinRestore restore(user, "Restore", box.Path("Ravelin.log"));
    const QString target = box.Path("restored" + QString::number(day));
    // The conversion gives days with the time as a fraction. Noon adds a half, and floor() takes
    // it off to leave the number of the day.
    const int dayNumber = int(std::floor(DateTimeFromQt(at(day))));
    const TRavelinResult r = restore.RestoreFromSchedule(box.Path("dest"), "Bu*", "Drv*", dayNumber, target, UnpackAll());
    EXPECT_EQ(r.Errors, 0) << user.Details.join('\n').toStdString();
    EXPECT_EQ(RsyncChanges(box.Path("day" + QString::number(day)), target + "/" + below, true), QByteArray())
        << "day " << day;
    ASSERT_FALSE(user.Confirms.isEmpty());
    // Only the last question is checked, as the missing destination may have been asked about
    // before it.
    EXPECT_TRUE(user.Confirms.last().startsWith("Restore files\r\n")) << user.Confirms.last().toStdString();
    EXPECT_TRUE(user.Info.startsWith(QString("%1 of %1 files restored (").arg(r.Restored))) << user.Info.toStdString();
  }

  // Before the first day nothing is found.
  TScriptedUser early;
  TRavelinRestore restore(early, "Restore", QString());
  // One day before the first backup: the run does not start, and the reason is given as an error.
  EXPECT_FALSE(restore.RestoreFromSchedule(box.Path("dest"), "Bu*", "Drv*", int(std::floor(DateTimeFromQt(at(1)))) - 1,
                                           box.Path("never"), UnpackAll())
                   .Started);
  EXPECT_EQ(early.Errors, QStringList{"No matching files for Restore found!"});
}

// ---------------------------------------------------------------- rules

struct TOverwriteCase {
  const char* Name;
  TOverwrite Mode;
  // Added to the time of the existing file to get the time of the backup copy; a negative value
  // makes the backup the older one.
  int Delta;       // seconds the backup is newer than the existing file
  bool DstIgnore;
  bool Exists;
  bool Restored;
};

class RavelinOverwrite : public testing::TestWithParam<TOverwriteCase> {};

// Asks the rule directly, without a restore run. Only the existing file is real; the backup is
// just a time passed to the call.
TEST_P(RavelinOverwrite, FollowsTheRule)
{
  const TOverwriteCase& c = GetParam();
  TTempDir dir;
  const QString dest = dir.File("file.txt");
  const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);
  if (c.Exists) {
    Put(dest, "old");
    SetTime(dest, base);
  }
  TRavelinOptions o;
  o.Overwrite = c.Mode;
  // Two seconds are tolerated: 2 seconds newer still counts as equal, 3 seconds newer is restored.
  o.DeltaTime = 2;
  o.DstIgnore = c.DstIgnore;
  EXPECT_EQ(TRavelinRestore::CanOverwrite(o, dest, base.toSecsSinceEpoch() + c.Delta), c.Restored);
}

// With DstIgnore a difference of one hour counts as none: 3600 is not restored, and 3603 is,
// because 3 seconds beyond the hour exceed the tolerance of 2. Without it 3600 is simply newer. A
// missing file is restored in the older and never modes alike, whatever the times.
INSTANTIATE_TEST_SUITE_P(Table, RavelinOverwrite,
                         testing::Values(TOverwriteCase{"older_2s", TOverwrite::Older, 2, false, true, false},
                                         TOverwriteCase{"older_3s", TOverwrite::Older, 3, false, true, true},
                                         TOverwriteCase{"older_older", TOverwrite::Older, -100, false, true, false},
                                         TOverwriteCase{"dst_3600", TOverwrite::Older, 3600, true, true, false},
                                         TOverwriteCase{"dst_3603", TOverwrite::Older, 3603, true, true, true},
                                         TOverwriteCase{"nodst_3600", TOverwrite::Older, 3600, false, true, true},
                                         TOverwriteCase{"older_missing", TOverwrite::Older, -100, false, false, true},
                                         TOverwriteCase{"never_missing", TOverwrite::None, 0, false, false, true},
                                         TOverwriteCase{"never_existing", TOverwrite::None, 100, false, true, false},
                                         TOverwriteCase{"always", TOverwrite::All, -100, false, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RavelinRestore, WriteProtectedFilesAreReplacedOnlyWhenAllowed)
{
  TTempDir dir;
  Put(dir.File("backup/f.txt"), "new");
  Put(dir.File("out/f.txt"), "old");
  // Takes the write right from the existing file, so that ReadProtected alone decides between the
  // two runs; the overwrite rule already allows everything.
  QFile::setPermissions(dir.File("out/f.txt"), QFile::ReadOwner);
  TRavelinOptions o;
  o.Overwrite = TOverwrite::All;
  o.ReadProtected = false;
  TScriptedUser user;
  TRavelinRestore restore(user, "Restore", QString());
  EXPECT_EQ(restore.RestoreSelectedFiles(dir.File("backup"), {"f.txt"}, dir.File("out"), o).Restored, 0);
  EXPECT_EQ(Get(dir.File("out/f.txt")), "old");
  EXPECT_EQ(user.Errors.size(), 1);
  // Same user, same restore object, one option changed: the object can be used for several runs,
  // and the refusal before left the file replaceable.
  o.ReadProtected = true;
  EXPECT_EQ(restore.RestoreSelectedFiles(dir.File("backup"), {"f.txt"}, dir.File("out"), o).Restored, 1);
  EXPECT_EQ(Get(dir.File("out/f.txt")), "new");
}

TEST(RavelinRestore, SecurityCopiesUpToADay)
{
  TTempDir dir;
  const QString b = dir.File("backup");
  // The limit is 10 March 2024. The files below are placed around it, from five days before to two
  // days after.
  const QDateTime day = QDateTime(QDate(2024, 3, 10), QTime(12, 0));
  const auto put = [&](const QString& name, const QByteArray& data, const QDateTime& time) {
    Put(b + "/" + name, data);
    SetTime(b + "/" + name, time);
  };
  put("doc.txt", "changed after the day", day.addDays(2));
  put("doc.txt.bak-1", "older version", day.addDays(-3));
  put("doc.txt.bak-2", "newest version up to the day", day.addDays(-1));
  put("plain.txt", "kept", day.addDays(-5));
  put("late.txt", "after the day, no copy", day.addDays(1));

  struct {
    int Mode;
    QStringList Files;
    QByteArray Doc;
  } cases[] = {
      {0, {"doc.txt", "doc.txt.bak-1", "doc.txt.bak-2", "late.txt", "plain.txt"}, "changed after the day"},
      {1, {"doc.txt", "late.txt", "plain.txt"}, "changed after the day"},
      {2, {"doc.txt", "plain.txt"}, "newest version up to the day"},
  };
  // Mode 0 takes all five files as they are. Mode 1 leaves out the two .bak copies. Mode 2 goes by
  // the date: doc.txt is two days too new, so the copy from the day before the limit wins over the
  // one from three days before and comes back as doc.txt. late.txt has no copy and is left out.
  for (const auto& c : cases) {
    TRavelinOptions o;
    o.Overwrite = TOverwrite::All;
    o.BakMode = c.Mode;
    o.BakDate = int(std::floor(DateTimeFromQt(day)));
    TScriptedUser user;
    TRavelinRestore restore(user, "Restore", QString());
    const QString out = dir.File("out" + QString::number(c.Mode));
    // Made beforehand, so no question about a missing destination comes up.
    QDir().mkpath(out);
    restore.RestoreDirectory(b, out, o);
    // entryList() sorts by name by default, so the expected lists above are in that order too.
    QStringList files = QDir(out).entryList(QDir::Files);
    EXPECT_EQ(files, c.Files) << "mode " << c.Mode;
    EXPECT_EQ(Get(out + "/doc.txt"), c.Doc) << "mode " << c.Mode;
  }
}

TEST(RavelinRestore, FoldersLeftEmptyGoButNeverTheDestinationOrTheUsersOwn)
{
  TTempDir dir;
  Put(dir.File("backup/a/b/x.log"), "filtered out");
  Put(dir.File("backup/c/y.log"), "filtered out");
  // An empty folder that was there before the run. It must survive, although the empty folders of
  // the backup are not kept.
  QDir().mkpath(dir.File("out/mine"));
  TRavelinOptions o;
  // The filter lets only *.txt through and the backup holds only .log files, so no file is
  // restored and the folders would come back empty.
  o.Filter.SetMode(TFilterMode::fmInclude);
  o.Filter.SetFilter("*.txt");
  TScriptedUser user;
  TRavelinRestore restore(user, "Restore", QString());
  const TRavelinResult r = restore.RestoreDirectory(dir.File("backup"), dir.File("out"), o);
  EXPECT_EQ(r.Processed, 0);
  EXPECT_TRUE(QFileInfo(dir.File("out")).isDir()) << "the destination stays";
  EXPECT_EQ(QDir(dir.File("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"mine"});

  // The same filter with empty folders wanted: a/b and c now appear, although still no file
  // passes.
  o.EmptyDirs = true;
  restore.RestoreDirectory(dir.File("backup"), dir.File("out"), o);
  EXPECT_TRUE(QFileInfo(dir.File("out/a/b")).isDir());
  EXPECT_TRUE(QFileInfo(dir.File("out/c")).isDir());
}

TEST(RavelinRestore, NamesFromHeadersNeverLeadOutside)
{
  TTempDir dir;
  // A stored name that leads up or holds a folder is refused, with the
  // name said; the copy never comes back in its packed form.
  Put(dir.File("backup/evil.txt.gz"), PackGz("outside\n", "../evil.txt", 1700000000));
  Put(dir.File("backup/nested.txt.gz"), PackGz("nested\n", "sub/inner.txt", 1700000000));
  Put(dir.File("backup/good.txt.gz"), PackGz("inside\n", "good.txt", 1700000000));
  QDir().mkpath(dir.File("out"));
  TScriptedUser user;
  TRavelinRestore restore(user, "Restore", QString());
  const TRavelinResult r = restore.RestoreSelectedFiles(
      dir.File("backup"), {"evil.txt.gz", "good.txt.gz", "nested.txt.gz"}, dir.File("out"), UnpackAll());
  // The file between the two refused ones is still restored, so an error does not end the run.
  EXPECT_EQ(r.Restored, 1);
  EXPECT_EQ(r.Errors, 2);
  EXPECT_FALSE(QFileInfo::exists(dir.File("evil.txt")));
  EXPECT_EQ(QDir(dir.File("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"good.txt"}));
  EXPECT_EQ(Get(dir.File("out/good.txt")), "inside\n");
  // Two lines for each of the two refused files: the stored copy first, then the reason with the
  // name from the header.
  ASSERT_EQ(user.Details.size(), 4);
  EXPECT_EQ(user.Details[0], "Error restoring file: " + dir.File("backup/evil.txt.gz"));
  EXPECT_TRUE(user.Details[1].contains("../evil.txt")) << user.Details[1].toStdString();
  EXPECT_EQ(user.Details[2], "Error restoring file: " + dir.File("backup/nested.txt.gz"));
  EXPECT_TRUE(user.Details[3].contains("sub/inner.txt")) << user.Details[3].toStdString();
  EXPECT_EQ(user.Info, "1 files copied - 2 errors");
}

// One way of spoiling a stored copy.
struct TDamage {
  const char* Name;
  // Changes the bytes in place, so it must be given a copy and not the packed original, which the
  // other rounds still need.
  std::function<void(QByteArray&)> Apply;
};

TEST(RavelinRestore, ADamagedCopyIsAnErrorAndLeavesTheFileThere)
{
  // Noise of the same kind as in the backup fixture, with another start value. It packs badly, so
  // half of the copy's length lies within the file data and not in a header.
  QByteArray data(60000, '\0');
  quint32 x = 11;
  for (char& c : data)
    c = char((x = x * 1664525u + 1013904223u) >> 24);
  const QByteArray gz = PackGz(data, "keep.bin", 1700000000);
  const QByteArray zip = PackZip(data, "keep.bin", 0x5A210000, true);
  // The first two bytes tell zip from gzip, as the fields lie elsewhere in each. An exclusive or
  // with a value other than zero always changes the byte. Gzip ends in 8 bytes of CRC and size,
  // and a zip end record without a comment is 22 bytes long, hence the offsets from the end.
  const std::vector<TDamage> damages = {
      {"truncated", [](QByteArray& b) { b.truncate(b.size() / 2); }},
      {"emptied", [](QByteArray& b) { b.clear(); }},
      // The size stored in the gzip header; the zip copy's CRC in its local header.
      {"header", [](QByteArray& b) { b[b.startsWith("PK") ? 14 : 16] ^= 0x5A; }},
      {"data", [](QByteArray& b) { b[b.size() / 2] ^= 0x5A; }},
      // The gzip CRC; the signature of the zip end record.
      {"trailer", [](QByteArray& b) { b[b.size() - (b.startsWith("PK") ? 22 : 8)] ^= 0x5A; }},
  };
  // Two ways of restoring, two formats and five kinds of damage make 20 rounds. Each has its own
  // folder, and the trace names the round when a check fails.
  for (const bool wholeDir : {false, true})
    for (const auto& [ext, packed] : {std::pair{".gz", gz}, std::pair{".zip", zip}})
      for (const TDamage& damage : damages) {
        SCOPED_TRACE(std::string(wholeDir ? "whole directory, " : "selected, ") + ext + ", " + damage.Name);
        TTempDir dir;
        // A copy for this round only; packed is used again for the next damage.
        QByteArray spoiled = packed;
        damage.Apply(spoiled);
        Put(dir.File("backup/keep.bin") + ext, spoiled);
        // An intact copy next to the spoiled one. It must be the one file restored, which shows
        // that the run goes on after the error.
        Put(dir.File("backup/good.txt.gz"), PackGz("good\n", "good.txt", 1700000000));
        Put(dir.File("out/keep.bin"), "the user's own\n");
        TScriptedUser user;
        TRavelinRestore restore(user, "Restore", QString());
        const TRavelinResult r =
            wholeDir ? restore.RestoreDirectory(dir.File("backup"), dir.File("out"), UnpackAll())
                     : restore.RestoreSelectedFiles(dir.File("backup"), {QString("keep.bin") + ext, "good.txt.gz"},
                                                    dir.File("out"), UnpackAll());
        EXPECT_EQ(r.Restored, 1);
        EXPECT_EQ(r.Errors, 1);
        // Just the two expected names, hidden entries included: neither a partly unpacked file nor
        // the packed copy may stay behind.
        EXPECT_EQ(QDir(dir.File("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"good.txt", "keep.bin"}));
        EXPECT_EQ(Get(dir.File("out/keep.bin")), "the user's own\n");
        EXPECT_EQ(user.Details.size(), 2);
        EXPECT_EQ(user.Details.value(0), "Error restoring file: " + dir.File("backup/keep.bin") + ext);
      }
}

TEST(RavelinRestore, StopDuringAFileKeepsWhatWasThereAndSavesTheLog)
{
  TTempDir dir;
  // 48 MiB, so that copying takes long enough for Idle() to be called while the file is still
  // being written. One byte in each 4096 is set to the block's number, cut to 8 bits, so that most
  // of the blocks are not just zeros.
  QByteArray big(48 << 20, '\0');
  for (int i = 0; i < big.size(); i += 4096)
    big[i] = char(i >> 12);
  Put(dir.File("backup/big.bin"), big);
  Put(dir.File("backup/later.txt"), "never reached");
  Put(dir.File("out/big.bin"), "the old one");
  TScriptedUser user;
  TRavelinOptions o;
  o.Overwrite = TOverwrite::All;
  TRavelinRestore restore(user, "Restore", dir.File("Ravelin.log"));
  // Runs from inside the restore, through Idle(). Restoring() must be true at this point and false
  // again once the call has returned.
  user.OnIdle = [&] {
    EXPECT_TRUE(restore.Restoring());
    restore.Stop();
  };
  const TRavelinResult r = restore.RestoreSelectedFiles(dir.File("backup"), {"big.bin", "later.txt"}, dir.File("out"), o);
  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(r.Restored, 0);
  EXPECT_FALSE(restore.Restoring());
  EXPECT_EQ(Get(dir.File("out/big.bin")), "the old one");
  // The unfinished copy is gone and the old file is still there under its name.
  EXPECT_EQ(QDir(dir.File("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"big.bin"});
  const QString log = QString::fromUtf8(Get(dir.File("Ravelin.log")));
  // The total is 1 although two files were selected: later.txt was never begun, so it is not
  // counted. A stop is not an error either, and the log is complete to its last line.
  EXPECT_TRUE(log.endsWith("0 of 1 files restored (No errors)\n")) << log.toStdString();
}

TEST(RavelinRestore, MissingFoldersAndEmptySelectionsAreSaid)
{
  TTempDir dir;
  QDir().mkpath(dir.File("backup"));
  QDir().mkpath(dir.File("out"));
  TScriptedUser user;
  TRavelinRestore restore(user, "Restore", QString());
  // A missing source folder is reported before anything is started. Both ways of restoring give
  // the same text, so it appears twice in the list below, followed by the empty selection.
  EXPECT_FALSE(restore.RestoreDirectory(dir.File("gone"), dir.File("out"), {}).Started);
  EXPECT_FALSE(restore.RestoreSelectedFiles(dir.File("gone"), {"a"}, dir.File("out"), {}).Started);
  restore.RestoreSelectedFiles(dir.File("backup"), {}, dir.File("out"), {});
  EXPECT_EQ(user.Errors, (QStringList{"Directory \"" + dir.File("gone") + "\" not found!",
                                      "Directory \"" + dir.File("gone") + "\" not found!", "No files selected!"}));
  // A selected file that is gone is said as such.
  EXPECT_EQ(restore.RestoreSelectedFiles(dir.File("backup"), {"gone.txt"}, dir.File("out"), {}).Restored, 0);
  EXPECT_TRUE(user.Errors.last().startsWith("Error - File not found")) << user.Errors.last().toStdString();
  // From here the user answers No. The run must neither start nor create the folder it asked
  // about.
  user.ConfirmAnswer = false;
  EXPECT_FALSE(restore.RestoreDirectory(dir.File("backup"), dir.File("new"), {}).Started);
  EXPECT_FALSE(QFileInfo::exists(dir.File("new"))) << "No leaves the destination unmade";
  EXPECT_EQ(user.Confirms.last(), "Destination directory not found - create?");
}

}  // namespace
