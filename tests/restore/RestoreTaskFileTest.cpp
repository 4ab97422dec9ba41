// The restore task file as Python's configparser reads it, written again
// byte for byte, the legacy and damaged forms read by hand-made files, and
// a failed write that keeps the task changed.
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "restore/RestoreTaskFile.h"

#include "RestoreTestSupport.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/Crypt.h"

#include "foundation/DriveUtils.h"
#include "foundation/InputLimits.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Each option keeps Python from hiding a difference: interpolation=None lets values such as
// "restore-%date%.log" through with their percent signs, optionxform=str keeps the case of the
// keys, and strict=True raises on a section or key that occurs twice. The "utf-16" codec takes the
// byte order from the mark at the start, and newline='' leaves the line ends as they are, without
// which the check for bare line feeds would find nothing to check. A failed assert or parse ends
// Python with a non-zero exit code.
const char* DumpScript = R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None, strict=True)
p.optionxform = str
with open(sys.argv[1], encoding='utf-16', newline='') as f:
    text = f.read()
assert '\n' not in text.replace('\r\n', ''), 'bare line feed'
p.read_string(text)
print(json.dumps({'sections': p.sections(),
                  'items': [[s, k, v] for s in ('Unicode', 'Restore', 'User') for k, v in p.items(s)],
                  'ftp': p.get('Ftp', 'Host'), 'mail': p.get('Mail', 'SMTP')}))
)";

// One expected entry, compared by position with what the script dumps. An entry marked Secret
// can't be compared as stored, so the test deciphers the file's text first and compares the clear
// text.
struct TKey {
  const char* Section;
  const char* Key;
  QString Value;
  bool Secret = false;  // the clear text of an enciphered value
};

// Every key of the file's sections "Unicode", "Restore" and "User", in order.
QVector<TKey> ExpectedKeys(const TRestoreTask& t)
{
  const auto b = [](bool v) { return QString(v ? "1" : "0"); };
  const auto n = [](int v) { return QString::number(v); };
  // Literals stand where the stored form differs from the field or is fixed by FullRestoreTask.
  // "UnCompress" joins two switches as bits, 1 for GzUnPack and 2 for ZipUnpack, so false and true
  // give "2". The order is part of the expectation, so a new key has to go in at the place where
  // the writer puts it.
  return {
      {"Unicode", "Encoding", "UTF-16LE"},
      {"Unicode", "Program", "Tarnwick"},
      {"Unicode", "Version", "6.3.0"},
      {"Restore", "Source", t.Source},
      {"Restore", "DestDir", t.Dest},
      {"Restore", "Origin", b(t.Origin)},
      {"Restore", "Overwrite", n(t.Overwrite)},
      {"Restore", "Mode", n(t.AgeMode)},
      {"Restore", "TimeCount", n(t.TimeCount)},
      {"Restore", "Date", "2023-12-24"},
      {"Restore", "RestoreMode", n(t.RestMode)},
      {"Restore", "LogName", t.TaskLogName},
      {"Restore", "LogFile", n(t.ProtMode)},
      {"Restore", "CreationTime", b(t.CreationTime)},
      {"Restore", "CopyPermissions", b(t.CopyPerms)},
      {"Restore", "AllowJunctions", b(t.Junctions)},
      {"Restore", "CopySummary", b(t.CopySummary)},
      {"Restore", "CopyAltStreams", b(t.Xattrs)},
      {"Restore", "EmptyDirs", b(t.EmptyDirs)},
      {"Restore", "ArchBit", b(t.ResetChanged)},
      {"Restore", "SyncMode", b(t.SyncMode)},
      {"Restore", "UnCompress", "2"},
      {"Restore", "NoDecrypt", b(t.NoDecrypt)},
      {"Restore", "Password", t.DefPwd, true},
      {"Restore", "SecurityCopies", b(t.SecurityCopies)},
      // True where the copies are not taken: backup folders and sync files.
      {"Restore", "BakDirs", "1"},
      {"Restore", "BakFiles", "0"},
      {"Restore", "BakPrefix", t.BakSec.DirPrefix},
      {"Restore", "BakSuffix", t.BakSec.FileSuffix},
      {"Restore", "SyncDirs", "0"},
      {"Restore", "SyncFiles", "1"},
      {"Restore", "SyncPrefix", t.SyncSec.DirPrefix},
      {"Restore", "SyncSuffix", t.SyncSec.FileSuffix},
      {"Restore", "Regular", "1"},
      {"Restore", "FilterMode", "2"},
      {"Restore", "Filter", "\\.tmp$"},
      {"Restore", "DriveId", t.DriveIdent},
      {"Restore", "Timespan", n(t.DeltaTime)},
      {"Restore", "IgnoreDst", b(t.DstIgnore)},
      {"Restore", "FtpBackup", b(t.RsFtp)},
      {"Restore", "SendMail", n(int(t.MailMode))},
      {"User", "Username", t.UserAccount.Username},
      {"User", "Password", t.UserAccount.Password, true},
  };
}

// A mistake shared by WriteRestoreTask and ReadRestoreTask would cancel out in the round trip of
// the next test. Here a foreign parser reads the file, so such a mistake shows.
TEST(RestoreTaskFile, ConfigParserReadsEveryKeyWithTheModelsValues)
{
  TTempDir dir;
  TRestoreTask task = FullRestoreTask();
  const QString file = dir.File("full.rsj");
  ASSERT_TRUE(WriteRestoreTask(file, task, TestEnv()).Ok);

  const QByteArray bytes = dir.Read("full.rsj");
  // FF FE is the byte order mark of little-endian UTF-16.
  ASSERT_TRUE(bytes.startsWith("\xff\xfe"));
  // A line end is the four bytes 0D 00 0A 00. The length has to be given, because a QByteArray
  // made from the literal alone would end at the first zero byte.
  EXPECT_TRUE(bytes.contains(QByteArray("\r\0\n\0", 4)));
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther;
  // The file holds enciphered passwords, so neither the group nor others may read or write it. The
  // owner's rights are masked out and not judged.
  EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions());

  const TToolResult r = RunPython(QString::fromLatin1(DumpScript), {file});
  // A stop here also covers the script's own assert. Python's message from the error stream is
  // then the only hint at the cause.
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QJsonObject dump = QJsonDocument::fromJson(r.Out).object();
  // The sections have to come in this order, and "Proxy" is expected although FullRestoreTask sets
  // no proxy value.
  EXPECT_EQ(dump["sections"].toVariant().toStringList(),
            QStringList({"Unicode", "Restore", "Ftp", "Proxy", "Mail", "User"}));
  EXPECT_EQ(dump["ftp"].toString(), "ftp.example.org");
  EXPECT_EQ(dump["mail"].toString(), "smtp.example.org");
  const QJsonArray items = dump["items"].toArray();
  const QVector<TKey> expected = ExpectedKeys(task);
  // The loop below indexes the items by the expected position, so a key too many or too few has to
  // stop the test before it.
  ASSERT_EQ(items.size(), expected.size());
  // Passwords open only with the key they were enciphered with, here the one that belongs to the
  // built-in key setting.
  const QByteArray key = StoredPasswordKey(BuiltInKeySetting());
  for (int i = 0; i < expected.size(); ++i) {
    const QJsonArray item = items[i].toArray();
    const TKey& x = expected[i];
    // Section and key go into every message of the loop, as "User.Password" for example. The key
    // alone would not do, since "Password" occurs in two of the sections.
    const std::string where = std::string(x.Section) + "." + x.Key;
    EXPECT_EQ(item[0].toString(), x.Section) << where;
    EXPECT_EQ(item[1].toString(), x.Key) << where;
    if (x.Secret) {
      QString clear;
      EXPECT_TRUE(TryDecryptPasswordText(key, item[2].toString(), &clear)) << where;
      EXPECT_EQ(clear, x.Value) << where;
    } else {
      EXPECT_EQ(item[2].toString(), x.Value) << where;
    }
  }
}

// Comparing bytes also covers the sections that the checks on single fields leave out, such as
// "Ftp" and "Mail". The enciphered passwords are part of the comparison, so their stored text has
// to come out the same on each write.
TEST(RestoreTaskFile, WriteReadWriteGivesTheSameBytes)
{
  TTempDir dir;
  TRestoreTask task = FullRestoreTask();
  ASSERT_TRUE(WriteRestoreTask(dir.File("a.rsj"), task, TestEnv()).Ok);
  // FullRestoreTask hands the task over as esChanged and without a name. A successful write has to
  // set both, which is why it takes the task by a reference it can change.
  EXPECT_EQ(task.EditStatus, TEditStatus::esSaved);
  EXPECT_EQ(task.RJobName, dir.File("a.rsj"));

  TRestoreTask read(SharedTestSettings());
  const TTaskFileResult r = ReadRestoreTask(dir.File("a.rsj"), read, TestEnv());
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  // Whatever the writer stores, the reader has to accept without complaint. A warning here would
  // mean that a value was replaced on the way in.
  EXPECT_TRUE(r.Warnings.isEmpty()) << r.Warnings.join('\n').toStdString();
  EXPECT_EQ(read.DefPwd, task.DefPwd);
  EXPECT_EQ(read.UserAccount.Password, task.UserAccount.Password);
  EXPECT_EQ(read.RFilter.Filter(), "\\.tmp$");
  EXPECT_EQ(read.EditStatus, TEditStatus::esSaved);
  ASSERT_TRUE(WriteRestoreTask(dir.File("b.rsj"), read, TestEnv()).Ok);
  EXPECT_EQ(dir.Read("b.rsj"), dir.Read("a.rsj"));
  // Written over itself the file keeps its form too.
  ASSERT_TRUE(WriteRestoreTask(dir.File("a.rsj"), read, TestEnv()).Ok);
  // b.rsj still holds the bytes compared with the first write, so it can serve as the reference
  // after a.rsj has been replaced.
  EXPECT_EQ(dir.Read("a.rsj"), dir.Read("b.rsj"));
}

// The file already there holds three kinds of section: "Global", which has to go, "Notes", which
// the writer doesn't know and has to leave alone, and "Restore", which is filled anew. Keys left
// over from the old "Restore", such as "Old", must not survive beside the new ones.
TEST(RestoreTaskFile, KeepsOtherSectionsAndDropsGlobal)
{
  TTempDir dir;
  dir.Write("t.rsj", Utf16File("[Global]\nDestination=/x\n[Notes]\nWho=anna\n[Restore]\nOld=1\n"));
  TRestoreTask task = FullRestoreTask();
  ASSERT_TRUE(WriteRestoreTask(dir.File("t.rsj"), task, TestEnv()).Ok);
  // The two bytes skipped are the byte order mark.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.Read("t.rsj").constData() + 2));
  EXPECT_FALSE(text.contains("[Global]"));
  EXPECT_TRUE(text.contains("[Notes]\r\nWho=anna\r\n"));
  EXPECT_FALSE(text.contains("Old=1"));
}

// ------------------------------------------------------ hand-made files

struct TLegacyCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // and underscores, as googletest demands.
  const char* Name;
  const char* Text;  // the file's lines, "\n" as line end
  // Runs after a read that succeeded, with the task as the read left it and the result for the
  // cases that look at warnings.
  std::function<void(const TRestoreTask&, const TTaskFileResult&)> Check;
};

// Holds no state of its own: each case gets a fresh folder and task in the test's body.
class LegacyRestoreFile : public testing::TestWithParam<TLegacyCase> {};

// The task starts with a remembered source and a password. Without them a check could not tell a
// value that the read cleared from one that was never there.
TEST_P(LegacyRestoreFile, ReadsIntoTheTasksFields)
{
  TTempDir dir;
  dir.Write("legacy.rsj", Utf16File(QString::fromUtf8(GetParam().Text)));
  TRestoreTask task(SharedTestSettings());
  task.SetSource("/remembered/first");
  task.DefPwd = "held before";
  const TTaskFileResult r = ReadRestoreTask(dir.File("legacy.rsj"), task, TestEnv());
  // The cases cover files that are odd but readable, so a read that fails ends the test before
  // Check looks at fields nobody filled.
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  GetParam().Check(task, r);
}

// The whole part of a TDateTime is the day and the fraction the time, so 45284.75, six in the
// evening, becomes 45284. The reader has to give the bare day as well, or the comparison fails.
TDateTime Today()
{
  return std::floor(NowDateTime());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyRestoreFile,
    testing::Values(
        TLegacyCase{"SourceDirStandsForSource", "[Restore]\nSourceDir=/old/backup\nDestDir=/old/target\n",
                    [](const TRestoreTask& t, auto&) {
                      EXPECT_EQ(t.Source, "/old/backup");
                      EXPECT_EQ(t.Dest, "/old/target");
                      // A source from the file goes to the front of the history, and the entry
                      // remembered before moves back one place.
                      EXPECT_EQ(t.SourceHistory, QStringList({"/old/backup", "/remembered/first"}));
                    }},
        TLegacyCase{"EmptySourceShowsTheNewestHistoryEntry", "[Restore]\nSource=\nDestDir=/ignored\n",
                    [](const TRestoreTask& t, auto&) {
                      // An empty "Source" doesn't empty the field. The newest entry of the history
                      // takes its place, and being there already it isn't entered twice.
                      EXPECT_EQ(t.Source, "/remembered/first");
                      EXPECT_EQ(t.SourceHistory, QStringList({"/remembered/first"}));
                      // With no source in the file the destination beside it isn't taken either,
                      // although "DestDir" has a value.
                      EXPECT_TRUE(t.Dest.isEmpty());
                    }},
        TLegacyCase{"GermanShortDate", "[Restore]\nDate=24.12.2023\n",
                    [](const TRestoreTask& t, auto& r) {
                      // Dots mean day first and slashes month first, so this text and the
                      // "12/24/2023" of the next case give the same day.
                      EXPECT_EQ(t.Date, DateOf(2023, 12, 24));
                      EXPECT_TRUE(r.Warnings.isEmpty());
                    }},
        TLegacyCase{"AmericanShortDate", "[Restore]\nDate=12/24/2023\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_EQ(t.Date, DateOf(2023, 12, 24)); }},
        TLegacyCase{"DateAfterTodayIsToday", "[Restore]\nDate=2999-01-01\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_EQ(t.Date, Today()); }},
        TLegacyCase{"UnreadableDateIsTodayWithAWarning", "[Restore]\nDate=soon\n",
                    [](const TRestoreTask& t, auto& r) {
                      EXPECT_EQ(t.Date, Today());
                      // The next line takes the first entry, so the count has to hold before it. A
                      // date after today, in the case before, is replaced by today just the same.
                      ASSERT_EQ(r.Warnings.size(), 1);
                      EXPECT_TRUE(r.Warnings[0].contains("[Restore], key Date")) << r.Warnings[0].toStdString();
                    }},
        TLegacyCase{"ZipLayoutOfAFolderReadsAsSeparateFiles", "[Restore]\nSource=/backup/dir\nRestoreMode=1\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_EQ(t.RestMode, RestModes::SeparateFiles); }},
        TLegacyCase{"ZipLayoutOfAnArchive", "[Restore]\nSource=/backup/all.zip\nRestoreMode=1\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_EQ(t.RestMode, RestModes::ZipPerDirectory); }},
        TLegacyCase{"TimespanBelowOneIsTwo", "[Restore]\nTimespan=-4\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_EQ(t.DeltaTime, 2); }},
        TLegacyCase{"MailWithoutServerIsNoMail", "[Restore]\nSendMail=1\n[Mail]\nRecipients=a@b.c\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_EQ(t.MailMode, TMailMode::mmNone); }},
        TLegacyCase{"MailWithServerAndRecipient", "[Restore]\nSendMail=1\n[Mail]\nSMTP=smtp.x\nRecipients=a@b.c\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_EQ(t.MailMode, TMailMode::mmAlways); }},
        TLegacyCase{"NoPasswordKeyClearsThePasswordHeldBefore", "[Restore]\nSource=/b\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_TRUE(t.DefPwd.isEmpty()); }},
        TLegacyCase{"DefaultsOfMissingKeys", "[Restore]\nSource=/b\n",
                    [](const TRestoreTask& t, auto& r) {
                      // Absent keys are no damage: each field gets its default and no warning is
                      // raised, as the last check of this case shows.
                      EXPECT_EQ(t.Overwrite, OverwriteModes::None);
                      EXPECT_TRUE(t.CreationTime);
                      // Together the two switches correspond to a stored "UnCompress" of 1, with
                      // only the first bit set.
                      EXPECT_TRUE(t.GzUnPack);
                      EXPECT_FALSE(t.ZipUnpack);
                      EXPECT_EQ(t.TimeCount, MinTimeCount);
                      // A missing "BakDirs" or "BakFiles" counts as true, and true means left out,
                      // so the selection stays empty. The same goes for the sync keys.
                      EXPECT_TRUE(t.BakSec.Selection.IsEmpty());
                      EXPECT_TRUE(t.SyncSec.Selection.IsEmpty());
                      // Prefix and suffix come from the tests' preferences when the file names
                      // none.
                      EXPECT_EQ(t.BakSec.DirPrefix, "$Bak");
                      EXPECT_EQ(t.SyncSec.FileSuffix, "del");
                      EXPECT_EQ(t.RFilter.Mode(), TFilterMode::fmOff);
                      EXPECT_FALSE(t.RFilter.Regular());
                      EXPECT_EQ(t.DriveIdent, GetDriveFolderMask());
                      EXPECT_TRUE(r.Warnings.isEmpty());
                    }},
        TLegacyCase{"BakDirsFalseIncludesTheFolders", "[Restore]\nBakDirs=0\nBakFiles=1\nSyncDirs=1\nSyncFiles=0\n",
                    [](const TRestoreTask& t, auto&) {
                      // The keys are read the other way round: BakDirs=0 puts the folders into the
                      // selection, and BakFiles=1 keeps the files out of it. The sync keys carry
                      // the opposite digits, so a mix-up of the two groups would show.
                      EXPECT_EQ(t.BakSec.Selection, TSecSelections({TSecSelection::ssDirs}));
                      EXPECT_EQ(t.SyncSec.Selection, TSecSelections({TSecSelection::ssFiles}));
                      // The file has no key for the folder mode, so reading gives sdNone.
                      EXPECT_EQ(t.BakSec.DirMode, TSecDirMode::sdNone);
                    }},
        TLegacyCase{"UnpackBits", "[Restore]\nUnCompress=3\n",
                    [](const TRestoreTask& t, auto&) { EXPECT_TRUE(t.GzUnPack && t.ZipUnpack); }},
        TLegacyCase{"AgeModeOutOfRangeWarns", "[Restore]\nMode=42\nOverwrite=abc\n",
                    [](const TRestoreTask& t, auto& r) {
                      EXPECT_EQ(t.AgeMode, 0);
                      EXPECT_EQ(t.Overwrite, OverwriteModes::None);
                      ASSERT_EQ(r.Warnings.size(), 2);
                      // Warnings come in the order in which the reader asks for the keys, not in
                      // that of the file, where "Mode" stands first. A reader that asks in another
                      // order would swap the two entries.
                      EXPECT_TRUE(r.Warnings[0].contains("legacy.rsj\", section [Restore], key Overwrite"))
                          << r.Warnings[0].toStdString();
                      EXPECT_TRUE(r.Warnings[1].contains("key Mode")) << r.Warnings[1].toStdString();
                    }},
        TLegacyCase{"InvalidExpressionLetsEveryNamePass", "[Restore]\nRegular=1\nFilterMode=1\nFilter=([\n",
                    [](const TRestoreTask& t, auto& r) {
                      // "([" can't be compiled as an expression. The filter then holds no file
                      // back, and the one warning tells the user that it has no effect.
                      EXPECT_TRUE(t.RFilter.MatchesFilter(QStringLiteral("anything.txt")));
                      EXPECT_EQ(r.Warnings.size(), 1);
                    }},
        TLegacyCase{"AccountPasswordOnlyWithAName", "[User]\nUsername=\nPassword=0123\n",
                    [](const TRestoreTask& t, auto& r) {
                      // Without a user name the password isn't looked at. The text "0123"
                      // therefore raises no warning about an unreadable password.
                      EXPECT_TRUE(t.UserAccount.Password.isEmpty());
                      EXPECT_TRUE(r.Warnings.isEmpty());
                    }}),
    [](const testing::TestParamInfo<TLegacyCase>& info) { return std::string(info.param.Name); });

// A file that isn't there is no error: Ok is true, and Missing is what tells a caller that the
// values are defaults. The task counts as loaded all the same.
TEST(RestoreTaskFile, MissingFileReadsAsDefaults)
{
  TTempDir dir;
  TRestoreTask task(SharedTestSettings());
  const TTaskFileResult r = ReadRestoreTask(dir.File("none.rsj"), task, TestEnv());
  EXPECT_TRUE(r.Ok);
  EXPECT_TRUE(r.Missing);
  EXPECT_EQ(task.Overwrite, OverwriteModes::None);
  EXPECT_TRUE(task.LoadedTask);
}

// "Source=/b" is valid and stands before the damaged key, yet the task keeps its old source. The
// reader therefore has to get through the whole file before it changes the first field.
TEST(RestoreTaskFile, DamagedFileNamesFileSectionAndKeyAndLeavesTheTask)
{
  TTempDir dir;
  // One character over the limit is the shortest value that has to be refused.
  const QString tooLong(TInputLimits::MaxTaskValueChars + 1, u'x');
  dir.Write("damaged.rsj", Utf16File("[Restore]\nSource=/b\nDestDir=" + tooLong + "\n"));
  TRestoreTask task = FullRestoreTask();
  const QString source = task.Source;
  const TTaskFileResult r = ReadRestoreTask(dir.File("damaged.rsj"), task, TestEnv());
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.Error.contains("damaged.rsj")) << r.Error.toStdString();
  EXPECT_TRUE(r.Error.contains("[Restore], key DestDir")) << r.Error.toStdString();
  EXPECT_EQ(task.Source, source);
  // FullRestoreTask set this status, and a failed read may neither mark the task as saved nor give
  // it the name of the damaged file.
  EXPECT_EQ(task.EditStatus, TEditStatus::esChanged);
  EXPECT_TRUE(task.RJobName.isEmpty());
}

// "file" is a plain file, so no file can be created below it, whatever rights the user running the
// tests has.
TEST(RestoreTaskFile, FailedWriteKeepsTheTaskChanged)
{
  TTempDir dir;
  dir.Write("file", "not a folder");
  TRestoreTask task = FullRestoreTask();
  const TTaskFileResult r = WriteRestoreTask(dir.File("file/t.rsj"), task, TestEnv());
  EXPECT_FALSE(r.Ok);
  // Only the start of the message is fixed. What follows is the cause, whose wording can differ
  // between systems.
  EXPECT_TRUE(r.Error.startsWith("Error saving task \"" + dir.File("file/t.rsj") + "\"!")) << r.Error.toStdString();
  // Name, status and the mark for a loaded task may change only once the file is written.
  // Otherwise unsaved changes would pass for saved ones.
  EXPECT_EQ(task.EditStatus, TEditStatus::esChanged);
  EXPECT_TRUE(task.RJobName.isEmpty());
  EXPECT_FALSE(task.LoadedTask);
}

// Reading a task file into a dialog's task has to put the dialog's own options aside first, and
// RestoreOptions brings them back. The values set before the read differ from those in the file,
// so each check can tell whose value it sees.
TEST(RestoreTaskFile, ClosingAfterALoadedTaskGivesTheDialogsOptionsBack)
{
  TTempDir dir;
  TRestoreTask loaded = FullRestoreTask();
  ASSERT_TRUE(WriteRestoreTask(dir.File("t.rsj"), loaded, TestEnv()).Ok);

  TRestoreTask dialog(SharedTestSettings());
  dialog.SetSource("/mine");
  dialog.Overwrite = OverwriteModes::WhenOlder;
  dialog.GzUnPack = true;
  ASSERT_TRUE(ReadRestoreTask(dir.File("t.rsj"), dialog, TestEnv()).Ok);
  EXPECT_EQ(dialog.Source, loaded.Source);
  // Taken from the file. It shows that the load did replace the options, without which the checks
  // after RestoreOptions would prove nothing.
  EXPECT_TRUE(dialog.CopyPerms);
  dialog.RestoreOptions();
  EXPECT_EQ(dialog.Source, "/mine");
  EXPECT_EQ(dialog.Overwrite, OverwriteModes::WhenOlder);
  EXPECT_TRUE(dialog.GzUnPack);
  // From here on the fields are ones the dialog never set. They go back to their start values, so
  // that no filter, password or mail setting of the loaded task stays behind in the dialog.
  EXPECT_EQ(dialog.RFilter.Mode(), TFilterMode::fmOff);
  EXPECT_FALSE(dialog.CopyPerms);
  EXPECT_TRUE(dialog.DefPwd.isEmpty());
  EXPECT_EQ(dialog.MailMode, TMailMode::mmNone);
  EXPECT_FALSE(dialog.LoadedTask);
}

// ------------------------------------------------------- settings file

TEST(RestoreSettings, SavedStateReadsBackWithTheStartValuesOfEveryDialog)
{
  TTempDir dir;
  // "Window" belongs to another part of the program. Saving the restore settings has to leave it
  // in place, which is checked on the text at the end.
  dir.Write("Tarnwick.ini", Utf16File("[Window]\nLeft=10\n"));
  TRestoreTask saved = FullRestoreTask();
  // SaveRestoreSettings takes the path from the task, so it has to be set before the call.
  saved.FIniName = dir.File("Tarnwick.ini");
  // With the name before the loop and the one after it, more destinations go in than the history
  // may keep, so saving and loading have to cut it.
  for (int i = 0; i < 60; ++i)
    saved.SetDest(QStringLiteral("/dest/%1").arg(i));
  // This name was already set by FullRestoreTask. Set again it becomes the current destination,
  // however many others came in between.
  saved.SetDest("/home/anna/restored here");
  ASSERT_TRUE(SaveRestoreSettings(saved).Ok);

  TRestoreTask task(SharedTestSettings());
  LoadRestoreSettings(task, dir.File("Tarnwick.ini"), QString(), TestEnv());
  EXPECT_EQ(task.FIniName, dir.File("Tarnwick.ini"));
  EXPECT_EQ(task.Source, saved.Source);
  EXPECT_EQ(task.LastSource, saved.Source);
  EXPECT_EQ(task.SourceHistory, saved.SourceHistory);
  EXPECT_EQ(task.Dest, "/home/anna/restored here");
  EXPECT_EQ(task.DestHistory.size(), RestoreHistoryCount);
  EXPECT_EQ(task.Date, saved.Date);
  EXPECT_EQ(task.RestMode, RestModes::SingleZip);
  EXPECT_EQ(task.TimeCount, 12);
  EXPECT_TRUE(task.ZipUnpack);
  EXPECT_FALSE(task.GzUnPack);
  EXPECT_EQ(task.BakSec.Selection, saved.BakSec.Selection);
  EXPECT_EQ(task.SyncSec.FileSuffix, "+del");
  EXPECT_EQ(task.RFilter.Filter(), "\\.tmp$");
  EXPECT_EQ(task.DeltaTime, 5);
  // Written, but every dialog starts with these.
  EXPECT_EQ(task.Overwrite, OverwriteModes::WhenOlder);
  // Saved as 7 and read back as 0. In the same way the drive mask goes from "Disk?" to "Drv?", and
  // the three switches below from true to false.
  EXPECT_EQ(task.AgeMode, 0);
  EXPECT_EQ(task.DriveIdent, "Drv?");
  EXPECT_FALSE(task.CopyPerms || task.ResetChanged || task.SyncMode);

  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.Read("Tarnwick.ini").constData() + 2));
  EXPECT_TRUE(text.contains("[Window]\r\nLeft=10\r\n"));
  // The date is stored as year, month and day, not in one of the short forms that the reader also
  // accepts from old files.
  EXPECT_TRUE(text.contains("Date=2023-12-24\r\n"));
  // The keys count from History0, so a list of fifty entries ends at History49.
  EXPECT_FALSE(text.contains("History50="));
}

// The list read is "/a", empty, "/a", "/b". Without the empty and the repeated entry "/a", "/b"
// are left, and "Source=/b" then moves "/b" to the front instead of adding it again.
TEST(RestoreSettings, HistoriesSkipEmptyAndRepeatedEntries)
{
  TTempDir dir;
  dir.Write("s.ini", Utf16File("[RSource]\nHistory0=/a\nHistory1=\nHistory2=/a\nHistory3=/b\n[Restore]\nSource=/b\n"));
  TRestoreTask task(SharedTestSettings());
  LoadRestoreSettings(task, dir.File("s.ini"), QString(), TestEnv());
  EXPECT_EQ(task.SourceHistory, QStringList({"/b", "/a"}));
  EXPECT_EQ(task.Source, "/b");
}

TEST(RestoreSettings, FallbackFileServesWhenTheUsersFileIsMissing)
{
  TTempDir dir;
  dir.Write("prog.ini", Utf16File("[Restore]\nTimeCount=33\n"));
  TRestoreTask task(SharedTestSettings());
  LoadRestoreSettings(task, dir.File("user.ini"), dir.File("prog.ini"), TestEnv());
  EXPECT_EQ(task.TimeCount, 33);
  // Values come from the fallback, but the name stays that of the user's file. The next save
  // therefore creates the user's own file and leaves the shared one alone.
  EXPECT_EQ(task.FIniName, dir.File("user.ini"));
}

TEST(RestoreSettings, FailedWriteSaysWhy)
{
  TTempDir dir;
  dir.Write("file", "x");
  TRestoreTask task(SharedTestSettings());
  // The folder in this path is a plain file, so the save can't create anything there.
  task.FIniName = dir.File("file/Tarnwick.ini");
  const TTaskFileResult r = SaveRestoreSettings(task);
  EXPECT_FALSE(r.Ok);
  EXPECT_FALSE(r.Error.isEmpty());
}

}  // namespace
