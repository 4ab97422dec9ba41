/*
 * Tests how a program finds its settings folder, files and log folder, how it builds its titles,
 * how it opens help, and how a run marks itself with a lock file. Much of this rests on
 * process-wide state, such as the program identity, the stored IniPath, ProgInfo, the message
 * presenter and the lock file last named, so the order of calls inside a test matters. The folder
 * tests compare two separate ways of evaluating the same command line. The lock tests look at the
 * file from a second process as well, and one of them kills the process that holds the lock.
 */
#include "foundation/InitProg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/ValueStore.h"
#include "tests/support/GlobalState.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Each row of the location table is run under all these names: the folder and the configuration
// file must be the same for each, and only the .ini name differs.
const char* const Programs[] = {"tarnwick", "ravelin", "sentrel", "brisken", "almanor", "quillon", "gantry"};

// The configuration file that the translation start-up finds for a command
// line, with the settings folder that every program passes to it.
QString CfgFileOfTranslation(const QStringList& args)
{
  // GetStandardDirs fills all three, but only the settings folder is needed. GetIniPath then puts
  // a stored IniPath in its place if there is one.
  QString iniDir, docs, programs;
  GetStandardDirs(iniDir, docs, programs);
  // The default has to be set first: ReadLanguageOptions replaces it when an option asks for
  // another place, and without such an option it stays as the result.
  SetCfgFileName(GetIniPath(iniDir) + "Tarnwick.cfg");
  ReadLanguageOptions(args);
  return CfgFileName();
}

// One way of choosing the folder: the command line and whether an IniPath is stored, then the
// expected result. The text in what only labels failures.
struct TLocationCase {
  const char* what;
  QStringList args;
  bool storeIniPath;
  QString folder;   // relative to the temporary folder; "<config>", "<prog>"
  QString cfgName;
};

}  // namespace

TEST(SettingsLocation, EveryProgramFindsTheSameFolderForEachWayOfChoosingIt)
{
  TProgramHome home;
  const TEnvVar settings("TN_TEST_SETTINGS", QFile::encodeName(home.Path("env")));
  // Must end with a slash, as the rows append folder names directly to it.
  const QString t = home.Path("");
  // The rows fix the order of precedence: a folder or absolute file in /ini: comes first, then
  // /portable, then the stored IniPath, then the default. An .ini file alone supplies only its
  // folder, but together with /portable it also names the configuration file, so abs/my.ini gives
  // my.cfg. Options may be shortened, start with a dash and stand in either order.
  const TLocationCase cases[] = {
      {"default", {}, false, "<config>", "Tarnwick.cfg"},
      {"stored IniPath", {}, true, t + "stored/", "Tarnwick.cfg"},
      {"/ini: folder beats IniPath", {"/ini:" + t + "dir/"}, true, t + "dir/", "Tarnwick.cfg"},
      {"/ini: folder with variable", {"/ini:%TN_TEST_SETTINGS%/x/"}, false, t + "env/x/", "Tarnwick.cfg"},
      {"/ini: absolute file", {"/ini:" + t + "abs/my.ini"}, false, t + "abs/", "Tarnwick.cfg"},
      {"/portable", {"/portable"}, true, "<prog>", "Tarnwick.cfg"},
      {"abbreviated -PORT", {"-PORT"}, false, "<prog>", "Tarnwick.cfg"},
      {"/portable with absolute file", {"/portable", "/ini:" + t + "abs/my.ini"}, false, t + "abs/", "my.cfg"},
      {"/portable with bare file", {"/ini:my.ini", "/p"}, false, "<prog>", "my.cfg"},
      {"lone slash is no option", {"/", "-"}, false, "<config>", "Tarnwick.cfg"},
  };
  for (const TLocationCase& c : cases) {
    // Set anew for each row, since a stored path would otherwise carry over to the next one. It is
    // stored without a final slash, and the expected folder has one.
    SetIniPath(c.storeIniPath ? t + "stored" : QString());
    const QString folder = c.folder == "<config>" ? home.Config() : c.folder == "<prog>" ? home.Prog() : c.folder;
    for (const char* prog : Programs) {
      SetProgramIdentityForTesting(home.Prog(), prog);
      const TSettingsLocation loc = GetSettingsLocation(c.args, "Tarnwick.cfg");
      EXPECT_EQ(loc.IniFolder, folder) << c.what << " / " << prog;
      EXPECT_EQ(loc.CfgFileName, folder + c.cfgName) << c.what << " / " << prog;
      // The translation start-up reads the command line with its own code. If the two disagreed,
      // it would use another configuration file than the rest of the program.
      EXPECT_EQ(CfgFileOfTranslation(c.args), loc.CfgFileName) << c.what << " / " << prog;
      // Rows that name an .ini file are left out, because the expected name is built from the
      // program's name.
      if (!c.args.join(' ').contains(".ini")) {
        EXPECT_EQ(loc.IniName, folder + prog + ".ini") << c.what << " / " << prog;
      }
    }
  }
}

TEST(SettingsLocation, IniPathIsKeptInTheUsersRegistryFile)
{
  TProgramHome home;
  SetIniPath(home.Path("elsewhere"));
  EXPECT_EQ(ValueStoreFileName(TValueRoot::CurrentUser), home.Config() + "registry.ini");
  EXPECT_EQ(ReadIniString(home.Config() + "registry.ini", "Software\\Tarnwick6", "IniPath", ""), home.Path("elsewhere"));
  EXPECT_EQ(GetIniPath("def/"), home.Path("elsewhere/"));

  // A value of blanks only counts as empty, so the caller's default is returned unchanged.
  WriteIniString(home.Config() + "registry.ini", "Software\\Tarnwick6", "IniPath", "  ");
  EXPECT_EQ(GetIniPath("def/"), "def/");  // an empty value means the default
  // A null string removes the entry altogether instead of storing an empty one.
  SetIniPath(QString());
  EXPECT_FALSE(TMemIniFile(home.Config() + "registry.ini").ValueExists("Software\\Tarnwick6", "IniPath"));
  EXPECT_EQ(GetSettingsLocation({}, "").CfgFileName, home.Config() + "tarnwick.cfg");
}

TEST(SettingsFolders, UsableDirFallsBackWithoutCreatingTheDefault)
{
  TTempDir tmp;
  // With no folder wanted, the default is used and created.
  EXPECT_EQ(GetUsableDir("", tmp.File("def")), tmp.File("def"));
  EXPECT_TRUE(QFileInfo(tmp.File("def")).isDir());

  tmp.Write("file", "x");
  // A folder cannot be created below a plain file, so the default is returned, but this time it is
  // not created.
  EXPECT_EQ(GetUsableDir(tmp.File("file/sub"), tmp.File("other")), tmp.File("other"));
  EXPECT_FALSE(QFileInfo::exists(tmp.File("other")));
}

TEST(SettingsFolders, ProgramTempDirIsPrivateAndStable)
{
  const QString dir = GetProgramTempDir();
  EXPECT_EQ(GetProgramTempDir(), dir);
  EXPECT_TRUE(dir.endsWith('/'));
  // The group must not read the folder, and others must neither read nor write in it.
  EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST(SettingsFolders, PreviousVersionsFileIsCopiedOnlyWhenMissing)
{
  TTempDir tmp;
  tmp.Write("Tarnwick5/tarnwick.ini", "old");
  // The target folder does not exist yet. This call must not raise an error or keep the second one
  // from copying.
  CopyFromPreviousVersion(tmp.Path(), tmp.File("new/tarnwick.ini"));
  QDir().mkpath(tmp.File("new"));
  CopyFromPreviousVersion(tmp.Path(), tmp.File("new/tarnwick.ini"));
  EXPECT_EQ(tmp.Read("new/tarnwick.ini"), "old");
  // Once the new version has a file of its own, the old one must not overwrite it.
  tmp.Write("new/tarnwick.ini", "mine");
  CopyFromPreviousVersion(tmp.Path(), tmp.File("new/tarnwick.ini"));
  EXPECT_EQ(tmp.Read("new/tarnwick.ini"), "mine");
}

TEST(ProgramIdentity, VersionTextsAndCaptions)
{
  // The number says how many parts of the version to show. If there are fewer, as with 6.3 and
  // three parts, those present are shown and nothing is padded.
  EXPECT_EQ(FormatVersionText("6.3.1.0", 2), "Version 6.3");
  EXPECT_EQ(FormatVersionText("6.3.1.0", 4), "Version 6.3.1.0");
  EXPECT_EQ(FormatVersionText("6.3", 3), "Version 6.3");
  EXPECT_EQ(FormatVersionText("6.3.1", 1), "Version 6");

  QString title, date;
  // Fills the global ProgInfo, which the captions and titles below depend on. The date comes back
  // filled although the argument before the 2 is empty.
  InitProgramInfo("Tarnwick", "6.3.1.0", "", 2, title, date);
  EXPECT_EQ(title, "Tarnwick (Version 6.3)");
  EXPECT_EQ(ProgInfo.Comments, "Version 6.3");
  EXPECT_FALSE(date.isEmpty());
  // Only the file name of the path appears in the caption. Empty parts, as in the next check,
  // disappear together with their separators.
  EXPECT_EQ(MakeWindowCaption("Edit", "/home/u/Tasks/Task.buj"), "Tarnwick - Edit [Task.buj]");
  EXPECT_EQ(MakeWindowCaption("", ""), "Tarnwick");
  EXPECT_EQ(GetProgramTitle(3), "Tarnwick" + GetBitnessText() + " (Version 6.3.1)");
  EXPECT_EQ(GetProgramTitle(0), "Tarnwick" + GetBitnessText());
  // Clears the global again, so the version text below has nothing but its fallback to return.
  ProgInfo = TFileVersionInfo();
  EXPECT_EQ(GetVersionText(2, "0.0.0.0"), "0.0.0.0");  // no version anywhere
}

TEST(SettingsFolders, LogFolderFollowsThePreferencesThenTheSettingsFolder)
{
  const TSavedValue directories(TnSettings.Directories);
  const TSavedValue iniFolder(IniFolder, QString("/home/u/.config/Tarnwick/"));
  TnSettings.Directories.LogDir = "/var/log/tn";
  EXPECT_EQ(GetLogDir(), "/var/log/tn/");
  TnSettings.Directories.LogDir.clear();
  EXPECT_EQ(GetLogDir(), "/home/u/.config/Tarnwick/");
  IniFolder.clear();
  // With neither a log folder nor a settings folder set, the application data folder is the last
  // resort.
  EXPECT_EQ(GetLogDir(), GetAppDataDir());
  // A start's own log folder (logdir:) goes before them all.
  const TSavedValue command(CmdLogDir, QString("/srv/logs"));
  // Set again so that the folder from the command line has something to win against.
  TnSettings.Directories.LogDir = "/var/log/tn";
  EXPECT_EQ(GetLogDir(), "/srv/logs/");
}

// ------------------------------------------------------------------- help

namespace {

// Notes the text of each message box and leaves the answer to the base class, so a test can check
// what the user would have seen.
class TRecordingPresenter : public TUnattendedPresenter {
public:
  TModalResult ShowMessageBox(const QPoint& pos, const QString& hint, int delay, TMsgDialogType type,
                              TMsgDlgBtn def, TDefaultMonitor monitor) override
  {
    Shown.append(hint);
    return TUnattendedPresenter::ShowMessageBox(pos, hint, delay, type, def, monitor);
  }
  QStringList Shown;
};

}  // namespace

TEST(Help, TopicOpensInTheBrowserOrSaysHelpIsNotAvailable)
{
  TTempDir tmp;
  tmp.Write("data/tne-help/index.html", "<html></html>");
  tmp.Write("data/tne-help/options.html", "<html></html>");
  // A browser that records what it was asked to open.
  const QString browser = tmp.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened\"\n");
  QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The test's folder comes first so that its xdg-open is the one found. The system folders stay
  // in the path because the script calls dirname.
  TEnvVar path("PATH", QFile::encodeName(tmp.File("bin")) + ":/usr/bin:/bin");
  SetProgDataDirForTesting(tmp.File("data"));
  TRecordingPresenter presenter;
  SetMessagePresenter(&presenter);

  // The part from # on is no part of the file name: it has to be cut off to find the file and put
  // back for the browser. An empty topic opens index.html.
  ShowHelpTopic("options.html#filters");
  ShowHelpTopic("");
  ShowHelpTopic("missing.html");
  // Waits for two lines, at most 50 times 100 ms, or 5 seconds. The missing topic starts no
  // browser, so no third line is expected.
  for (int i = 0; i < 50 && tmp.Read("bin/opened").count('\n') < 2; ++i)
    QThread::msleep(100);  // the browser runs on its own
  QStringList opened = QString::fromUtf8(tmp.Read("bin/opened")).split('\n', Qt::SkipEmptyParts);
  opened.sort();  // the two browsers run side by side
  EXPECT_EQ(opened, QStringList({"file://" + tmp.File("data/tne-help/index.html"),
                                 "file://" + tmp.File("data/tne-help/options.html") + "#filters"}));
  EXPECT_EQ(presenter.Shown, QStringList{"Help is not available on this system!"});

  QFile::remove(browser);  // no browser at all
  ShowHelpTopic("");
  EXPECT_EQ(presenter.Shown.size(), 2);
  // The presenter is a local object; a pointer left registered would dangle once the test returns.
  SetMessagePresenter(nullptr);
  SetProgDataDirForTesting(QString());
}

// -------------------------------------------------------------- lock file

namespace {

// Python's view from another process: "held", "free" or "missing".
QString ProbeLock(const QString& file)
{
  // Asks for a shared lock on the first ten bytes without waiting, which an exclusive lock of
  // another process refuses. The probe's own lock ends with its process. Any other error prints
  // nothing to standard output, so the result matches none of the three words.
  const TToolResult r = RunPython(
      "import fcntl, os, sys\n"
      "try:\n"
      "    fd = os.open(sys.argv[1], os.O_RDONLY)\n"
      "except FileNotFoundError:\n"
      "    print('missing'); sys.exit(0)\n"
      "try:\n"
      "    fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 10, 0)\n"
      "    print('free')\n"
      "except OSError:\n"
      "    print('held')\n",
      {file});
  return QString::fromUtf8(r.Out).trimmed();
}

QByteArray Utf16Le(const QString& s)
{
  // Low byte first and without a byte order mark: the slash, U+002F, becomes 2F 00.
  QByteArray b;
  for (QChar c : s) {
    b.append(char(c.unicode() & 0xFF));
    b.append(char(c.unicode() >> 8));
  }
  return b;
}

}  // namespace

TEST(LockFile, RunHoldsItsTaskPathLockedUntilItDeletesTheFile)
{
  TTempDir tmp;
  const QString lock = tmp.File("Tarnwick.lock");
  const QString task = QString::fromUtf8("/srv/Tasks/Daily.buj");  // 20 characters
  ASSERT_TRUE(CreateLockFile(tmp.Path(), task));
  EXPECT_EQ(ReadWholeFile(lock), Utf16Le(task));
  // 20 characters of 2 bytes each: the file holds no mark and no final zero.
  EXPECT_EQ(ReadWholeFile(lock).size(), 40);
  // The reads above opened and closed the file in this same process. Classic POSIX record locks
  // would be dropped by that close, so the lock has to be of a kind that survives it.
  EXPECT_EQ(ProbeLock(lock), "held");
  EXPECT_TRUE(LockFileExists(tmp.Path()));

  QString text;
  TDateTime time = 0;
  EXPECT_FALSE(ReadLockFile(tmp.Path(), text, time));  // the live run's file is neither read nor deleted
  EXPECT_TRUE(text.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(lock));
  EXPECT_FALSE(CreateLockFile(tmp.Path(), "second"));  // one run at a time

  DeleteLockFile();
  EXPECT_EQ(ProbeLock(lock), "missing");
  EXPECT_FALSE(LockFileExists(tmp.Path()));
}

TEST(LockFile, ExistingFileIsLeftAsItIs)
{
  TTempDir tmp;
  // No process holds this file, yet its mere existence makes CreateLockFile refuse, so the trace
  // of an earlier run is not overwritten.
  tmp.Write("Tarnwick.lock", "earlier run");
  EXPECT_FALSE(CreateLockFile(tmp.Path(), "/x.buj"));
  EXPECT_EQ(tmp.Read("Tarnwick.lock"), "earlier run");
  DeleteLockFile();  // holds nothing, names nothing: touches nothing
  EXPECT_EQ(tmp.Read("Tarnwick.lock"), "earlier run");
}

TEST(LockFile, FolderOrLinkOfTheLockFilesNameIsNeitherReadNorRemoved)
{
  TTempDir tmp;
  tmp.Write("folder/Tarnwick.lock/inside", "kept");
  const QString target = tmp.Write("elsewhere.txt", "kept");
  ASSERT_TRUE(QDir().mkpath(tmp.File("link")));
  // Following this link would read or delete a file somewhere else.
  ASSERT_TRUE(QFile::link(target, tmp.File("link/Tarnwick.lock")));
  for (const char* dir : {"folder", "link"}) {
    QString text;
    TDateTime time = 0;
    EXPECT_FALSE(ReadLockFile(tmp.File(dir), text, time)) << dir;
    // Even after ReadLockFile was pointed at this folder, deleting must not touch something that
    // is no regular file.
    DeleteLockFile();
    // exists() follows the link, so this also fails if the link's target is gone.
    EXPECT_TRUE(QFileInfo::exists(tmp.File(QString(dir) + "/Tarnwick.lock"))) << dir;
  }
  EXPECT_EQ(tmp.Read("folder/Tarnwick.lock/inside"), "kept");
  EXPECT_EQ(tmp.Read("elsewhere.txt"), "kept");
}

TEST(LockFile, FailedWriteLeavesNoFileBehind)
{
  TTempDir tmp;
  // The file may grow to 1 byte only, so writing the task fails half way.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit tiny = old;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
  // without special rights.
  tiny.rlim_cur = 1;
  // By default this signal ends the process. When it is ignored, the write fails with an error
  // that the code can handle.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const bool created = CreateLockFile(tmp.Path(), "/srv/Tasks/Daily.buj");
  // The limit holds for the whole process, so it is lifted before any check can write output of
  // its own.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(created);
  EXPECT_FALSE(LockFileExists(tmp.Path()));
  ASSERT_TRUE(CreateLockFile(tmp.Path(), "/a.buj"));  // and nothing is held afterwards
  DeleteLockFile();
}

TEST(LockFile, RunInAnotherProcessIsNotDisturbedAndItsLeftoverIsReportedAfterItDied)
{
  TTempDir tmp;
  const QString lock = tmp.File("Tarnwick.lock");
  const QString task = "/home/user/Tasks/Nightly backup.buj";
  QProcess run;
  run.start(TN_LOCK_HOLDER, {tmp.Path(), task});
  ASSERT_TRUE(run.waitForStarted(10000));
  // The helper's line tells that the lock is taken. Probing right after the start could come too
  // early.
  ASSERT_TRUE(run.waitForReadyRead(10000));
  ASSERT_EQ(run.readAllStandardOutput().trimmed(), "locked");

  EXPECT_EQ(ProbeLock(lock), "held");
  QString text;
  TDateTime time = 0;
  EXPECT_FALSE(ReadLockFile(tmp.Path(), text, time));
  EXPECT_TRUE(QFileInfo::exists(lock));
  DeleteLockFile();  // names the live run's file now, but must not delete it
  EXPECT_TRUE(QFileInfo::exists(lock));
  EXPECT_EQ(ProbeLock(lock), "held");

  run.kill();  // the run is cut off; the file stays behind, unlocked
  // The system releases the lock when the process ends, so the probe has to wait for that end.
  ASSERT_TRUE(run.waitForFinished(10000));
  EXPECT_EQ(ProbeLock(lock), "free");

  // Has to be taken before ReadLockFile, which deletes the leftover once it has read it.
  const TDateTime written = DateTimeFromQt(QFileInfo(lock).lastModified().toUTC());
  ASSERT_TRUE(ReadLockFile(tmp.Path(), text, time));
  EXPECT_EQ(text, task);
  // Times are counted in days, so 0.002 / 86400 allows a difference of 2 milliseconds.
  EXPECT_NEAR(time, written, 0.002 / 86400);  // the file's last-write time in UTC
  EXPECT_FALSE(QFileInfo::exists(lock));
}
