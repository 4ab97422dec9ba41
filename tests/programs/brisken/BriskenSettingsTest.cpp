// The starter's groups and its settings file Brisken.ini: every key
// written and read back, a hand-made file in the older forms, passwords,
// and where the files lie for "ini:".
#include "foundation/ProgramState.h"
#include "programs/brisken/BriskenSettings.h"

#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"
#include "transfer/Crypt.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace brisken {
namespace {

// Saving and loading use this same key throughout, so a password that comes back changed points to
// the enciphering and not to two keys that differ.
const QByteArray Key = StoredPasswordKey(QString());

// Googletest builds a new fixture object for each test, so each starts with its own temporary
// folder: settings lie in conf/, task files in tasks/. No test sees a file that another one wrote.
class BriskenSettingsTest : public ::testing::Test {
protected:
  // Writes a real task file and returns its path. The file has to exist, because loading drops a
  // task whose file is gone and the comparison of groups would then fail.
  QString Task(const QString& name) const { return Dir.Write("tasks/" + name, "[Global]\r\n"); }
  QString IniName() const { return Dir.File("conf/Brisken.ini"); }

  // The load gets empty defaults, not values taken from s. A field that the save left out
  // therefore can't come back looking right by way of the defaults.
  TBriskenSettings SavedAndRead(const TBriskenSettings& s) const
  {
    SaveBriskenSettings(IniName(), s, Key);
    return LoadBriskenSettings(IniName(), {}, Key);
  }
  // Looks at the file through the plain ini reader and not through LoadBriskenSettings: a wrong
  // key used alike by save and load would survive the round trip but shows here. The fallback text
  // tells a key that is absent from one stored with an empty value.
  QString Stored(const QString& section, const QString& key) const
  {
    return TMemIniFile(IniName()).ReadString(section, key, QStringLiteral("<missing>"));
  }

  TTempDir Dir;
};

// One field changed from its default: the key it lands in, its stored
// text, and that it reads back equal.
struct TKeyCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
  // but letters, digits or underscores.
  const char* Name;
  // Receives settings that already hold the group "Daily" with one checked task, so it may use
  // Groups[0] directly; task is the path of that existing file.
  std::function<void(TBriskenSettings&, const QString& task)> Change;
  const char* Section;
  const char* Key;
  const char* Stored;  // "%task%" for the task file's path
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class BriskenKeyTest : public BriskenSettingsTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(BriskenKeyTest, AFieldGoesToItsKeyAndComesBack)
{
  const TKeyCase& c = GetParam();
  const QString task = Task("daily.buj");
  // The starting settings hold one group with one task, which gives the Task00 rows a section to
  // land in. LastTask names that group, as a user's file would.
  TBriskenSettings s;
  s.Groups.emplace_back(QStringLiteral("Daily"));
  s.Groups[0].AddTask(task, true);
  s.LastTask = QStringLiteral("Daily");
  c.Change(s, task);
  const TBriskenSettings back = SavedAndRead(s);
  // The path differs from run to run, so the table holds "%task%" and the real path is put in
  // here: "#%task%" becomes "#" followed by the path of daily.buj.
  EXPECT_EQ(Stored(c.Section, c.Key), QString::fromUtf8(c.Stored).replace("%task%", task));
  // Stops the test when the number of groups differs, since the next line indexes the first group
  // and would read past the end of an empty list.
  ASSERT_EQ(back.Groups.size(), s.Groups.size());
  // Whole groups are compared and not just the changed field, so a value that also spills into a
  // neighbouring field is noticed.
  EXPECT_EQ(back.Groups[0], s.Groups[0]);
  EXPECT_EQ(back.Mail, s.Mail);
  EXPECT_EQ(back.LastTask, s.LastTask);
  EXPECT_EQ(back.LastDir, s.LastDir);
  EXPECT_EQ(back.Top, s.Top);
  EXPECT_EQ(back.Left, s.Left);
}

using S = TBriskenSettings&;
using T = const QString&;
// One row per case, with the text exactly as it stands in the file: booleans as 0 or 1, the
// transfer mode as a number, a recipient list with its quotes. The row "Count" adds the same path
// a second time and expects 2, so duplicates are kept. A new stored field needs a row here, and a
// comparison in the test above if it lies outside Groups and Mail.
const TKeyCase KeyCases[] = {
    {"Top", [](S s, T) { s.Top = 120; }, "Config", "Top", "120"},
    {"Left", [](S s, T) { s.Left = 64; }, "Config", "Left", "64"},
    {"Height", [](S s, T) { s.Height = 480; }, "Config", "Height", "480"},
    {"Width", [](S s, T) { s.Width = 700; }, "Config", "Width", "700"},
    {"LastTask", [](S s, T) { s.LastTask = "Daily"; }, "Config", "LastTask", "Daily"},
    {"LastDir", [](S s, T) { s.LastDir = "/home/me/tasks/"; }, "Config", "LastDir", "/home/me/tasks/"},
    {"TaskCount", [](S s, T) { s.Groups.emplace_back("Weekly"); }, "Config", "TaskCount", "2"},
    {"Smtp", [](S s, T) { s.Mail.SMTP = "mail.example.org"; }, "Mail", "SMTP", "mail.example.org"},
    {"Port", [](S s, T) { s.Mail.Port = 587; }, "Mail", "Port", "587"},
    {"MailUser", [](S s, T) { s.Mail.Username = "jo"; }, "Mail", "Username", "jo"},
    {"Sender", [](S s, T) { s.Mail.Sender = "Backup box"; }, "Mail", "Sender", "Backup box"},
    {"ReplyTo", [](S s, T) { s.Mail.ReplyTo = "jo@example.org"; }, "Mail", "ReplyTo", "jo@example.org"},
    {"Recipients", [](S s, T) { s.Mail.Recipients = "a@example.org,\"b c@example.org\""; }, "Mail", "Recipients",
     "a@example.org,\"b c@example.org\""},
    {"Subject", [](S s, T) { s.Mail.Subject = "Backups failed"; }, "Mail", "Subject", "Backups failed"},
    {"UseTlsImplicit", [](S s, T) { s.Mail.SecureMode = TSecTransfer::stImplicit; }, "Mail", "UseTLS", "3"},
    {"UseTlsRequired", [](S s, T) { s.Mail.SecureMode = TSecTransfer::stRequired; }, "Mail", "UseTLS", "2"},
    {"Enabled",
     [](S s, T) {
       // Server and recipient are set along with the switch, because mail without recipients is
       // read back as switched off and the comparison of Mail would then fail.
       s.Mail.SMTP = "mx";
       s.Mail.Recipients = "a@b";
       s.Mail.Enabled = true;
     },
     "Mail", "Enabled", "1"},
    {"Description", [](S s, T) { s.Groups[0].Desc = "Nightly run"; }, "Task00", "Description", "Nightly run"},
    {"LogDirectory", [](S s, T) { s.Groups[0].AltLogDir = "/var/log/tn"; }, "Task00", "LogDirectory", "/var/log/tn"},
    {"Username", [](S s, T) { s.Groups[0].User = "backup"; }, "Task00", "Username", "backup"},
    {"PasswordPrompt", [](S s, T) { s.Groups[0].PwdPrompt = false; }, "Task00", "PasswordPrompt", "0"},
    {"NoSplash", [](S s, T) { s.Groups[0].NoSplash = true; }, "Task00", "NoSplash", "1"},
    {"PlaySound", [](S s, T) { s.Groups[0].PlaySound = false; }, "Task00", "PlaySound", "0"},
    {"Parallel", [](S s, T) { s.Groups[0].ParProc = true; }, "Task00", "Parallel", "1"},
    {"RunAs", [](S s, T) { s.Groups[0].RunAs = true; }, "Task00", "RunAs", "1"},
    {"StartDelay", [](S s, T) { s.Groups[0].StartDelay = 30; }, "Task00", "StartDelay", "30"},
    {"WaitTime", [](S s, T) { s.Groups[0].Delay = 12; }, "Task00", "WaitTime", "12"},
    {"StatusWindow", [](S s, T) { s.Groups[0].Status = 3; }, "Task00", "StatusWindow", "3"},
    {"Count", [](S s, T task) { s.Groups[0].AddTask(task, true); }, "Task00", "Count", "2"},
    {"TaskFileChecked", [](S, T) {}, "Task00", "TaskFile00", "%task%"},
    {"TaskFileUnchecked",
     [](S s, T task) {
       // The group already has the checked task. Without clearing it the unchecked one would be
       // stored as TaskFile01 and TaskFile00 would still show the path without "#".
       s.Groups[0].ClearTasks();
       s.Groups[0].AddTask(task, false);
     },
     "Task00", "TaskFile00", "#%task%"},
    {"SecondGroup", [](S s, T) { s.Groups.emplace_back("Weekly"); }, "Task01", "Description", "Weekly"},
};

INSTANTIATE_TEST_SUITE_P(Keys, BriskenKeyTest, ::testing::ValuesIn(KeyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BriskenSettingsTest, TheFileIsUtf16WithItsProgramInfo)
{
  TBriskenSettings s;
  SaveBriskenSettings(IniName(), s, Key);
  const QByteArray bytes = ReadWholeFile(IniName());
  // Must hold before the text is decoded: the two bytes skipped below are this little-endian byte
  // order mark.
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  // The length is given in 16-bit units, so the bytes left after the mark are halved.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.contains("[Unicode]\r\nEncoding=UTF-16LE")) << text.toStdString();
  EXPECT_TRUE(text.contains("Program=Brisken"));
}

// A file as an older version or a user's editor leaves it: UTF-8 without a
// mark, LF ends, keys in other cases, a [Global] section, more group
// sections than the count, a "#" task, a task file that is gone, and mail
// switched on without recipients.
TEST_F(BriskenSettingsTest, AHandMadeFileInTheOlderFormsReadsIntoTheSameFields)
{
  // Both files are created because they must survive loading; the blank in the second name checks
  // that a path is not cut there.
  const QString daily = Task("daily.buj");
  const QString weekly = Task("weekly task.buj");
  // Task00 claims three files but leaves the middle one empty, so two tasks are expected.
  // TaskCount says 2 while four group sections follow, so the last two must not turn into groups.
  const QByteArray file = "[Global]\nOld=1\n"
                          "[config]\ntop=10\nleft=20\nlasttask=DAILY\ntaskcount=2\n"
                          "[mail]\nsmtp=mx.example.org\nport=465\nusetls=3\nenabled=1\nsender=Box\n"
                          "[Task00]\ndescription=Daily\nusername=backup\npasswordprompt=0\nplaysound=0\n"
                          "count=3\ntaskfile00=" + daily.toUtf8() + "\ntaskfile01=\ntaskfile02=#" + weekly.toUtf8() +
                          "\n"
                          "[Task01]\nwaittime=9\nstatuswindow=4\nparallel=1\nstartdelay=7\ncount=1\n"
                          "taskfile00=" + Dir.File("tasks/gone.buj").toUtf8() + "\n"
                          "[Task02]\ndescription=Beyond the count\n"
                          "[Task03]\ndescription=Also beyond\n";
  Dir.Write("conf/Brisken.ini", file);
  // The place (1, 2) loses against top and left in the file, while the subject, which the file
  // lacks, is taken from these defaults.
  const TBriskenSettings s = LoadBriskenSettings(IniName(), {QPoint(1, 2), true, "Default subject"}, Key);

  EXPECT_EQ(s.Top, 10);
  EXPECT_EQ(s.Left, 20);
  // True because the file itself names a place; the test without a file expects false although it
  // passes a place too.
  EXPECT_TRUE(s.Placed);
  EXPECT_EQ(s.LastTask, "DAILY");
  EXPECT_EQ(s.CurrentGroup(), 0);  // found without regard to case
  EXPECT_EQ(s.Mail.SMTP, "mx.example.org");
  EXPECT_EQ(s.Mail.Port, 465);
  EXPECT_EQ(s.Mail.SecureMode, TSecTransfer::stImplicit);
  EXPECT_EQ(s.Mail.Sender, "Box");
  EXPECT_EQ(s.Mail.Subject, "Default subject");
  EXPECT_FALSE(s.Mail.Enabled);  // no recipients
  ASSERT_EQ(s.Groups.size(), 2u);

  // The expected group is put together by hand from the file's keys. Comparing it whole also
  // proves that keys absent from the section leave their fields at the defaults.
  TTaskProperties daily0(QStringLiteral("Daily"));
  daily0.User = "backup";
  daily0.PwdPrompt = false;
  daily0.PlaySound = false;
  daily0.AddTask(daily, true);
  daily0.AddTask(weekly, false);
  EXPECT_EQ(s.Groups[0], daily0);

  TTaskProperties second(QStringLiteral("Task01"));  // no description: the section's name
  // The index is the group's position, which matches the number in its section name: 1 for Task01.
  second.Index = 1;
  second.Delay = 9;
  second.Status = 4;
  second.ParProc = true;
  second.StartDelay = 7;
  EXPECT_EQ(s.Groups[1], second);  // the missing task file is dropped

  // Saving over the same file shows what becomes of parts that are not in the settings: [Global]
  // goes, the sections beyond the count stay with their contents.
  SaveBriskenSettings(IniName(), s, Key);
  const TMemIniFile saved(IniName());
  EXPECT_FALSE(saved.SectionExists("Global"));
  // Tasks are numbered anew without the gap: the weekly task was read from TaskFile02 and, with
  // the empty entry dropped, is written as TaskFile01, still marked with "#".
  EXPECT_EQ(saved.ReadString("Task00", "TaskFile01", ""), "#" + weekly);
  EXPECT_EQ(saved.ReadString("Task02", "Description", ""), "Beyond the count");
  EXPECT_EQ(saved.ReadString("Task03", "Description", ""), "Also beyond");
  // The file said 1, but its one task was dropped on loading because its file is gone.
  EXPECT_EQ(saved.ReadString("Task01", "Count", ""), "0");
}

TEST_F(BriskenSettingsTest, AMissingFileGivesTheDefaults)
{
  QString error;
  // The folder doesn't exist either. That counts as a first start and not as a failure, so the
  // error text must stay empty.
  const TBriskenSettings s = LoadBriskenSettings(Dir.File("none/Brisken.ini"), {QPoint(5, 6), true, "Subj"}, Key, &error);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(s.Groups.empty());
  EXPECT_EQ(s.CurrentGroup(), -1);
  // QPoint takes x before y, so (5, 6) means Left 5 and Top 6.
  EXPECT_EQ(s.Top, 6);
  EXPECT_EQ(s.Left, 5);
  EXPECT_FALSE(s.Placed);  // the window keeps its own place
  EXPECT_EQ(s.Mail.Port, 25);
  EXPECT_EQ(s.Mail.Sender, "Brisken");
  EXPECT_EQ(s.Mail.Subject, "Subj");
}

TEST_F(BriskenSettingsTest, ANewGroupAndAResetGroupHaveTheDefaultsOfAReadOne)
{
  // Reset must put back what was changed here except the description and the index, which tell
  // which group it is. The comparison with a fresh group of the same name and index proves both
  // halves.
  TTaskProperties g("G");
  g.Index = 3;
  g.PlaySound = false;
  g.Status = 4;
  g.AddTask("/x.buj", true);
  g.Reset();
  EXPECT_EQ(g.Desc, "G");
  EXPECT_EQ(g.Index, 3);
  EXPECT_EQ(g.TaskCount(), 0);
  TTaskProperties fresh("G");
  fresh.Index = 3;
  EXPECT_EQ(g, fresh);
  // A section with nothing but the description reads as a new group.
  Dir.Write("conf/Brisken.ini", "[Config]\r\nTaskCount=1\r\n[Task00]\r\nDescription=G\r\n");
  const TBriskenSettings s = LoadBriskenSettings(IniName(), {}, Key);
  ASSERT_EQ(s.Groups.size(), 1u);
  // A copy, as the loaded settings are const. Its index is 0 from Task00 and is raised to 3, so
  // that the comparison is left with the defaults: those used for missing keys must equal those of
  // a new group.
  TTaskProperties read = s.Groups[0];
  read.Index = 3;
  EXPECT_EQ(read, fresh);
}

TEST_F(BriskenSettingsTest, PasswordsAreStoredEncipheredAndOnlyForTheOwner)
{
  // Both passwords hold letters outside ASCII and a blank, so a conversion that loses characters
  // on the way to the stored form would show in the comparison.
  TBriskenSettings s;
  s.Mail.Password = QStringLiteral("mäil pass");
  s.Groups.emplace_back("G");
  s.Groups[0].Pwd = QStringLiteral("grüße 1234");
  const TBriskenSettings back = SavedAndRead(s);
  EXPECT_EQ(back.Mail.Password, s.Mail.Password);
  EXPECT_EQ(back.Groups[0].Pwd, s.Groups[0].Pwd);
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(ReadWholeFile(IniName()).constData()));
  EXPECT_FALSE(text.contains("mäil")) << text.toStdString();
  EXPECT_FALSE(text.contains("grüße"));
  // In Qt's permission flags the mask 0x0077 covers the bits of the group and of others, so nobody
  // but the owner may read, write or run the file.
  EXPECT_EQ(QFileInfo(IniName()).permissions() & 0x0077, 0);
}

TEST_F(BriskenSettingsTest, APasswordTooLongIsRefusedNotCutAndTheFileStays)
{
  TBriskenSettings s;
  s.Groups.emplace_back("G");
  // A valid save comes first, so that there is a file whose bytes can be compared after the
  // refused ones.
  SaveBriskenSettings(IniName(), s, Key);
  const QByteArray before = ReadWholeFile(IniName());
  EXPECT_TRUE(PasswordFits(QString(MaxPasswordBytes(), u'x')));
  // The limit counts bytes, not characters: this text has exactly MaxPasswordBytes() characters,
  // but "ä" takes more than one byte and pushes it over. The line before shows that the limit
  // itself still fits.
  EXPECT_FALSE(PasswordFits(QString(MaxPasswordBytes() - 1, u'x') + QStringLiteral("ä")));
  s.Groups[0].Pwd = QString(MaxPasswordBytes() + 1, u'x');
  EXPECT_THROW(SaveBriskenSettings(IniName(), s, Key), ESettingsError);
  // Cleared so that the second refusal can come from the mail password alone.
  s.Groups[0].Pwd.clear();
  s.Mail.Password = QString(MaxPasswordBytes() + 1, u'y');
  EXPECT_THROW(SaveBriskenSettings(IniName(), s, Key), ESettingsError);
  // Byte for byte the same: a refused save must not leave a half-written file or one without its
  // earlier settings.
  EXPECT_EQ(ReadWholeFile(IniName()), before);
}

// The valid modes run from 0 to 4. A value on either side, here 7 and -1, gets the word of mode 1,
// so a number edited by hand still yields a usable option.
TEST(BriskenStatusOption, EachModeHasItsWordAndAnyOtherIsDelay)
{
  EXPECT_EQ(StatusOption(0), "quiet");
  EXPECT_EQ(StatusOption(1), "delay");
  EXPECT_EQ(StatusOption(2), "wait");
  EXPECT_EQ(StatusOption(3), "error");
  EXPECT_EQ(StatusOption(4), "silent");
  EXPECT_EQ(StatusOption(7), "delay");
  EXPECT_EQ(StatusOption(-1), "delay");
}

struct TLocateCase {
  const char* Name;
  const char* Option;
  const char* IniName;
  // The folder that the option itself named, with a slash at the end; empty when the option is
  // empty or a relative name.
  const char* IniPath;
  const char* Folder;
  const char* LogName;
};

class BriskenLocateTest : public ::testing::TestWithParam<TLocateCase> {};

TEST_P(BriskenLocateTest, TheIniOptionNamesTheFileAndMaybeTheFolder)
{
  const TLocateCase& c = GetParam();
  // The second argument is the folder in which a relative name is looked for, the third the folder
  // used when the option names none.
  const TSettingsFiles f = LocateSettings(QString::fromUtf8(c.Option), "/home/me/.config/Tarnwick/", "/srv/conf");
  EXPECT_EQ(f.IniName, c.IniName);
  EXPECT_EQ(f.IniPath, c.IniPath);
  EXPECT_EQ(f.Folder, c.Folder);
  // The main program's file goes by Folder and not by where the starter's own file lies. With the
  // option "my" the starter reads my.ini in the user's folder, while tarnwick.ini is still taken
  // from /srv/conf/.
  EXPECT_EQ(f.MainIniName, QString::fromUtf8(c.Folder) + "tarnwick.ini");
  EXPECT_EQ(f.LogName, c.LogName);
}

// An absolute path counts as a folder if it ends with a slash, even with a dot in its name, or if
// it has no extension; otherwise it is the file. A relative name is a file and gets ".ini" when it
// has no extension. In each row the log lies beside the settings file.
INSTANTIATE_TEST_SUITE_P(
    Locate, BriskenLocateTest,
    ::testing::Values(
        TLocateCase{"None", "", "/srv/conf/Brisken.ini", "", "/srv/conf/", "/srv/conf/Brisken.log"},
        TLocateCase{"FolderWithoutExtension", "/data/conf", "/data/conf/Brisken.ini", "/data/conf/", "/data/conf/",
                    "/data/conf/Brisken.log"},
        TLocateCase{"FolderWithSlash", "/data/my.conf/", "/data/my.conf/Brisken.ini", "/data/my.conf/",
                    "/data/my.conf/", "/data/my.conf/Brisken.log"},
        TLocateCase{"AbsoluteFile", "/data/conf/other.ini", "/data/conf/other.ini", "/data/conf/", "/data/conf/",
                    "/data/conf/Brisken.log"},
        TLocateCase{"RelativeName", "my", "/home/me/.config/Tarnwick/my.ini", "", "/srv/conf/",
                    "/home/me/.config/Tarnwick/Brisken.log"},
        TLocateCase{"RelativeWithExtension", "my.cfg", "/home/me/.config/Tarnwick/my.cfg", "", "/srv/conf/",
                    "/home/me/.config/Tarnwick/Brisken.log"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace brisken
