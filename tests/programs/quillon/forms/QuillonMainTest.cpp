// The mail-profile window driven by its controls: task options into the
// backup task, a backup and a restore through the real main program, a
// desktop shortcut whose Exec line runs the backup, a scheduled task in the
// store, moving the mail data and the log button.
#include "foundation/ProgramState.h"
#include "programs/quillon/forms/QuillonMain.h"

#include "foundation/IniFileUtils.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "tests/programs/quillon/ProfileTree.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/support/EnvVar.h"
#include "ui/JobThread.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "transfer/Crypt.h"
#include "ui/InputTextDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QListWidget>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

// The main program started from here runs headless: it asks nothing and
// shows no status window, as when the window runs on a real display it
// would.
struct THeadlessChildren {
  // Children inherit these variables when they start, so create the object before the click or
  // call that starts one. This process keeps its own windows, as Qt chooses its platform when the
  // application object is made.
  TEnvVar Display{"DISPLAY", QByteArray()};
  TEnvVar Wayland{"WAYLAND_DISPLAY", QByteArray()};
  TEnvVar Qpa{"QT_QPA_PLATFORM", QByteArray()};
};

// Home, settings, tasks, backup and profiles lie below one temporary folder. A test puts its
// answers into the lists, opens a form, clicks its controls and then reads the files written and
// the questions recorded.
class QuillonMainTest : public ::testing::Test {
protected:
  QuillonMainTest()
      : Tree(Dir), FHome("HOME", QFile::encodeName(Dir.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray())
  {
    QDir().mkpath(Dir.File("home/.config/Tarnwick"));
    Setup.IniDir = Dir.File("home/.config/Tarnwick/");
    IniFolder = Setup.IniDir;  // as the program's start sets it
    Setup.IniName = Setup.IniDir + "Quillon.ini";
    Setup.UserPath = Dir.File("docs/");
    Setup.JobDir = Dir.File("tasks/");
    Setup.TnPath = TN_TARNWICK;
    Setup.TbApp = Tree.TbApp();
    Setup.Version = "6.0";
    // Tests that load a task file themselves pass this same key, as the password stored in it is
    // enciphered with it.
    Setup.Key = StoredPasswordKey(QString());
    QDir().mkpath(Dir.File("docs"));
    TQuillonSettings s;
    // With a backup folder set, the start has no reason to ask for one. The test of that question
    // overwrites this file first.
    s.BackupDirectory = Dir.File("backup");
    SaveQuillonSettings(Setup.IniName, s, "6.0", nullptr);
  }

  // Opens the window with its prompts replaced by scripted ones and waits until its start has
  // ended. Answers are taken from the front of the lists. When a list runs out, the answer is No,
  // no folder or -1, so an unexpected question is declined instead of blocking the test.
  std::unique_ptr<TMainForm> Open(TTaskScheduler* scheduler = nullptr, qint32 status = -1)
  {
    auto form = std::make_unique<TMainForm>(Setup, TQuillonOptions(), scheduler, status);
    form->Prompts.Error = [this](const QString& e) { Errors << e; };
    form->Prompts.Info = [this](const QString& i) { Infos << i; };
    form->Prompts.Confirm = [this](const QString& q) {
      Asked << q;
      return Confirms.isEmpty() ? false : Confirms.takeFirst();
    };
    form->Prompts.ChooseDirectory = [this](const QString&, const QString&) {
      return Folders.isEmpty() ? QString() : Folders.takeFirst();
    };
    form->Prompts.Select = [this](const QString&, const QString& text, const QStringList&, int, const QString&, bool&) {
      Asked << text;
      return Choices.isEmpty() ? -1 : Choices.takeFirst();
    };
    // An empty NextPassword plays the user cancelling the dialog.
    form->Prompts.NewPassword = [this](const QString&, QString& pwd) {
      pwd = NextPassword;
      return !pwd.isEmpty();
    };
    form->Prompts.EditShortcut = [](const QString&, const QString&, QString&, QString&, QString&) { return true; };
    form->Engine().ProfileInUse = [](const QString&) { return false; };
    form->DesktopDir = Dir.File("home/Desktop");
    // Shortcuts and scheduled tasks name this path as their command; without it they could not be
    // checked against the real program.
    form->ProgramPath = TN_QUILLON;
    // A second Open in the same test must not take the first one's result for its own.
    Started.reset();
    // The returned value says that the start goes on; how it ended comes through the callback,
    // possibly later.
    EXPECT_TRUE(form->Start([this](bool ok) { Started = ok; })) << Errors.join('\n').toStdString();
    // A lost profile's restore at the start runs on a thread of its own.
    EXPECT_TRUE(ServeEventsUntil([&] { return Started.has_value(); }, 120000));
    return form;
  }
  // Records where each question was answered: "run" on the GUI thread
  // while a run goes on, "idle" on the GUI thread without one.
  void RecordWhereAsked(TMainForm& form, QStringList& where)
  {
    const auto at = [&form, &where] {
      where << QString(!OnGuiThread() ? "thread" : form.Running() ? "run" : "idle");
    };
    // The old handler is copied first and the copy captured. Calling form.Prompts.Select from
    // inside its replacement would call the replacement again.
    const auto select = form.Prompts.Select;
    form.Prompts.Select = [at, select](const QString& t, const QString& x, const QStringList& b, int d,
                                       const QString& o, bool& opt) {
      at();
      return select(t, x, b, d, o, opt);
    };
    const auto choose = form.Prompts.ChooseDirectory;
    form.Prompts.ChooseDirectory = [at, choose](const QString& t, const QString& start) {
      at();
      return choose(t, start);
    };
    const auto confirm = form.Prompts.Confirm;
    form.Prompts.Confirm = [at, confirm](const QString& q) {
      at();
      return confirm(q);
    };
  }
  QString CopyOf(const QString& profile) const
  {
    // The backup holds a profile under its full source path, so a folder matches when its path
    // ends with that whole path. Hidden folders must be listed, because the path leads through
    // ".thunderbird". The result is a null string when nothing matches.
    QDirIterator it(Dir.File("backup"), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString d = it.next();
      if (d.endsWith(profile))
        return d;
    }
    return QString();
  }
  // Clicks near the top left corner, where a check box has its indicator. The default, the middle
  // of the widget, can miss a wide check box with a short text.
  static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, 6)); }
  // A backup or restore runs on a thread of its own: the window shows it
  // until its end.
  static void AfterRun(const TMainForm& form)
  {
    // Events must be served while waiting, because the run hands its questions to this thread. A
    // failed ASSERT leaves just this function, so after a timeout the test itself goes on.
    ASSERT_TRUE(ServeEventsUntil([&] { return !form.Running(); }, 120000));
  }

  // Members are built in the order of their declaration, and Tree and the environment variables
  // take paths from Dir. It has to stay first.
  TTempDir Dir;
  TProfileTree Tree;
  TQuillonSetup Setup;
  QStringList Errors, Infos, Asked, Folders;
  QList<bool> Confirms;
  QList<int> Choices;
  QString NextPassword;
  std::optional<bool> Started;  // the start's end: complete, or the program ends

private:
  TEnvVar FHome, FXdg;
};

TEST_F(QuillonMainTest, TheOptionsSetInTheWindowGoIntoTheTaskOfABackupThatRuns)
{
  auto form = Open();
  // The window shows a title for the profile, while file names, settings and command lines use its
  // name "default-release".
  EXPECT_EQ(form->leProfile->text(), "Default user");
  // A folder below the client's own one is shown shortened; one elsewhere is shown in full.
  EXPECT_EQ(form->leMailDir->text(), "<Thunderbird>/Profiles/abc.default-release");
  form->pcOptions->setCurrentWidget(form->tsOptions);
  Click(form->cbSync);
  EXPECT_TRUE(form->cbSyncRecycle->isEnabled());
  Click(form->cbSyncRecycle);
  form->pcOptions->setCurrentWidget(form->tsSettings);
  Click(form->rbLong);
  form->pcOptions->setCurrentWidget(form->TabSheet1);
  form->cbxStatus->setFocus();
  // One step down from index 1 to index 2.
  QTest::keyClick(form->cbxStatus, Qt::Key_Down);  // "Not visible"
  EXPECT_EQ(form->cbxStatus->currentIndex(), 2);
  // isVisibleTo asks whether the panel would show within the form, whatever the state of the form
  // itself.
  EXPECT_FALSE(form->paStat->isVisibleTo(form.get()));
  const THeadlessChildren headless;
  Click(form->bbBackup);
  // The window leaves the profile to the run meanwhile.
  EXPECT_TRUE(form->Running());
  EXPECT_FALSE(form->bbBackup->isEnabled());
  EXPECT_FALSE(form->pcOptions->isEnabled());
  AfterRun(*form);
  EXPECT_TRUE(form->bbBackup->isEnabled());
  EXPECT_TRUE(form->pcOptions->isEnabled());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  const TMemIniFile task(Dir.File("tasks/tb-default-release.buj"));
  // These three values trace back to the clicks: cbSync gives SyncMode 1, cbSyncRecycle gives
  // UseRecycler 1 and rbLong gives LogFile 2.
  EXPECT_EQ(task.ReadString("Global", "SyncMode", ""), "1");
  EXPECT_EQ(task.ReadString("Global", "UseRecycler", ""), "1");
  EXPECT_EQ(task.ReadString("Global", "LogFile", ""), "2");
  const QString copy = CopyOf(Tree.Default());
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(copy + "/Mail/Local Folders/Inbox.zip"));
  // The run's log, as the main program wrote it, goes to the viewer.
  QString shown;
  // The viewer is replaced by a handler that just keeps the file name, so no window opens and the
  // log can be read below.
  form->Prompts.ShowLog = [&shown](const QString& file, const QString&) { shown = file; };
  Click(form->bbShowLog);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_TRUE(shown.endsWith("/tb-default-release.log")) << shown.toStdString();
  EXPECT_TRUE(ReadWholeFile(shown).contains("tb-default-release")) << ReadWholeFile(shown).toStdString();
}

TEST_F(QuillonMainTest, EncryptionAsksForTheFixedPasswordAndACancelLeavesItOff)
{
  auto form = Open();
  form->gbEncrypt->setFocus();
  // Space toggles a checkable group box that has the focus.
  QTest::keyClick(form->gbEncrypt, Qt::Key_Space);
  EXPECT_TRUE(form->cbFixPwd->isEnabled());
  // NextPassword is still empty here, so the password prompt reports a cancel and the tick must be
  // taken back.
  Click(form->cbFixPwd);  // cancelled
  EXPECT_FALSE(form->cbFixPwd->isChecked());
  EXPECT_FALSE(form->btnCryptPassword->isEnabled());
  NextPassword = "long enough";
  Click(form->cbFixPwd);
  EXPECT_TRUE(form->cbFixPwd->isChecked());
  EXPECT_TRUE(form->btnCryptPassword->isEnabled());
  // Quitting writes the changed task file, which the lines below read back with the fixture's key.
  Click(form->bbQuit);
  TTaskOptions back;
  ASSERT_TRUE(LoadTaskSettings(Dir.File("tasks/tb-default-release.buj"), back, Setup.Key));
  EXPECT_TRUE(back.Encrypt);
  EXPECT_TRUE(back.FixPwd);
  EXPECT_EQ(back.CryptPwd, "long enough");
  // Opening the task again shows the password as set and asks for nothing.
  NextPassword.clear();
  // With NextPassword empty, a password question during this start would be cancelled and clear
  // the tick, which the checks below would notice.
  auto again = Open();
  again->Prompts.NewPassword = [](const QString&, QString&) {
    ADD_FAILURE() << "asked for a password";
    return false;
  };
  // Open has already filled the controls once. They are filled again now that the prompt reports a
  // failure, because setting a tick from the program must not act like a user's click.
  again->ShowOptions();
  EXPECT_TRUE(again->gbEncrypt->isChecked());
  EXPECT_TRUE(again->cbFixPwd->isChecked());
  EXPECT_TRUE(again->btnCryptPassword->isEnabled());
}

TEST_F(QuillonMainTest, TheMailReportIsSwitchedOnThroughItsSettingsAndACancelLeavesItOff)
{
  auto form = Open();
  bool accept = false;
  // The data is filled in even when the handler returns false, so the tick has to follow the
  // returned value and not the contents.
  form->Prompts.EditMail = [&accept](TMailData& data, TMailMode& mode) {
    data.SMTP = "mx.example.org";
    data.Recipients = "jo@example.org";
    mode = TMailMode::mmError;
    return accept;
  };
  form->pcOptions->setCurrentWidget(form->tsOptions);
  Click(form->cbMail);
  EXPECT_FALSE(form->cbMail->isChecked());
  accept = true;
  // The button opens the same settings, and accepting them sets the tick without a click on it.
  Click(form->MailBtn);
  EXPECT_TRUE(form->cbMail->isChecked());
  Click(form->bbQuit);
  const TMemIniFile task(Dir.File("tasks/tb-default-release.buj"));
  // The mode is stored as a number: mmError is 2 here, and mmAlways is 1 in the test that switches
  // profiles.
  EXPECT_EQ(task.ReadString("Global", "SendMail", ""), "2");
  TTaskOptions back;
  ASSERT_TRUE(LoadTaskSettings(Dir.File("tasks/tb-default-release.buj"), back, Setup.Key));
  EXPECT_EQ(back.MailMode, TMailMode::mmError);
  EXPECT_EQ(back.MailData.SMTP, "mx.example.org");
}

TEST_F(QuillonMainTest, WithoutABackupFolderTheStartAsksForOneAndACancelEndsIt)
{
  // Replaces the fixture's settings by the defaults, which name no backup folder.
  SaveQuillonSettings(Setup.IniName, TQuillonSettings(), "6.0", nullptr);
  // Built without Open, which expects a successful start and would install its own folder prompt.
  TMainForm cancelled(Setup, TQuillonOptions(), nullptr, -1);
  cancelled.Prompts.ChooseDirectory = [](const QString& title, const QString&) {
    EXPECT_EQ(title, "Select destination directory");
    return QString();
  };
  // Without a callback the returned value is the result: false when the user gives no folder.
  EXPECT_FALSE(cancelled.Start());
  TMainForm chosen(Setup, TQuillonOptions(), nullptr, -1);
  chosen.Prompts.ChooseDirectory = [this](const QString&, const QString&) { return Dir.File("picked"); };
  ASSERT_TRUE(chosen.Start());
  EXPECT_EQ(chosen.leBackupDir->text(), Dir.File("picked"));
}

TEST_F(QuillonMainTest, OnlyAChangedTaskIsWrittenOnQuit)
{
  auto form = Open();
  form->pcOptions->setCurrentWidget(form->tsOptions);
  // This click alone does not count as a change of the task, so quitting leaves no task file. The
  // click on cbSync further down does.
  Click(form->cbNoComp);
  Click(form->bbQuit);
  EXPECT_FALSE(QFileInfo::exists(Dir.File("tasks/tb-default-release.buj")));
  // The settings file keeps the window's values.
  EXPECT_EQ(LoadQuillonSettings(Setup.IniName).MailProfile, "default-release");
  auto again = Open();
  again->pcOptions->setCurrentWidget(again->tsOptions);
  Click(again->cbSync);
  Click(again->bbQuit);
  EXPECT_TRUE(QFileInfo::exists(Dir.File("tasks/tb-default-release.buj")));
}

TEST_F(QuillonMainTest, ARestoreFromTheWindowIntoAnotherFolderCanBecomeTheProfile)
{
  TN_REQUIRE_TOOL("rsync");
  auto form = Open();
  const THeadlessChildren headless;
  Click(form->bbBackup);
  AfterRun(*form);
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  QDir().mkpath(Dir.File("restored"));
  // The answers in the order they are used: button 0 for another folder, the folder itself, then
  // Yes to making it the profile.
  Choices = {0};
  Folders = {Dir.File("restored")};
  Confirms = {true};
  // The run's questions come to the GUI thread while the run waits for them.
  QStringList askedWhere;
  const auto where = [&] { askedWhere << QString(OnGuiThread() && form->Running() ? "gui" : "elsewhere"); };
  // The earlier handler is kept and called on, so the scripted answers still apply while the
  // thread is recorded.
  const auto select = form->Prompts.Select;
  form->Prompts.Select = [&, select](const QString& t, const QString& x, const QStringList& b, int d, const QString& o,
                                     bool& opt) {
    where();
    return select(t, x, b, d, o, opt);
  };
  const auto choose = form->Prompts.ChooseDirectory;
  form->Prompts.ChooseDirectory = [&, choose](const QString& t, const QString& start) {
    where();
    return choose(t, start);
  };
  Click(form->bbRestore);
  AfterRun(*form);
  // Two entries, for the choice and the folder. The Yes to adjusting the profile goes through
  // Confirm, which is not wrapped here.
  EXPECT_EQ(askedWhere, (QStringList{"gui", "gui"}));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_TRUE(Asked.contains("Adjust Thunderbird profile?"));
  EXPECT_EQ(TProfileTree::Differences(Tree.Default(), Dir.File("restored")), QByteArray());
  EXPECT_EQ(form->leMailDir->text(), Dir.File("restored"));
  TProfileList list;
  ASSERT_TRUE(ReadProfiles(Tree.TbApp(), list));
  // The change has to be in profiles.ini as well as in the field, or the client would go on using
  // the old folder.
  EXPECT_EQ(list.GetFullPath("default-release"), Dir.File("restored"));
}

// The disaster case: the only profile's folder is gone. The window offers
// its restore into the recorded folder; the restore runs on a thread of its
// own while the window shows, and its question comes to the window
// meanwhile. Continue: the profile is back and shown. Cancel: nothing is
// restored and the start ends the program.
TEST_F(QuillonMainTest, TheOnlyProfileWhoseFolderIsGoneIsOfferedForARestoreAtTheStart)
{
  TN_REQUIRE_TOOL("rsync");
  // The list is cut down to one profile, so the start has no other one to fall back on.
  Dir.Write("home/.thunderbird/profiles.ini", "[Profile0]\nName=default-release\nIsRelative=1\n"
                                              "Path=Profiles/abc.default-release\n\n[General]\nStartWithLastProfile=1\n");
  {
    const THeadlessChildren headless;
    const TToolResult backup = RunTool(TN_QUILLON, {"/force", "/taskdir:" + Setup.JobDir}, {}, 120000);
    ASSERT_EQ(backup.ExitCode, 0) << backup.Err.toStdString();
  }
  // The profile folder is about to be deleted, so a copy is kept to compare the restored one with.
  ASSERT_EQ(RunTool("rsync", {"-a", Tree.Default() + "/", Dir.File("original") + "/"}).ExitCode, 0);
  for (const bool cont : {false, true}) {
    SCOPED_TRACE(cont ? "Continue" : "Cancel");
    // Repeated in each pass. After Cancel the folder is still missing, and removing a missing
    // folder also counts as success.
    ASSERT_TRUE(QDir(Tree.Default()).removeRecursively());
    Asked.clear();
    Confirms = {true};
    Choices = {cont ? 1 : -1};  // Continue into the recorded folder, or the question cancelled
    // Open would wait for the end of the start, but this test looks at the window while the start
    // still goes on. The prompts are therefore set by hand.
    TMainForm form(Setup, TQuillonOptions(), nullptr, -1);
    form.Prompts.Confirm = [this](const QString& q) {
      Asked << q;
      return Confirms.isEmpty() ? false : Confirms.takeFirst();
    };
    form.Prompts.Select = [this](const QString&, const QString& text, const QStringList&, int, const QString&, bool&) {
      Asked << text;
      return Choices.isEmpty() ? -1 : Choices.takeFirst();
    };
    form.Prompts.Error = [this](const QString& e) { Errors << e; };
    form.Engine().ProfileInUse = [](const QString&) { return false; };
    QStringList where;
    // Called after the handlers above are set, as it wraps those.
    RecordWhereAsked(form, where);
    Started.reset();
    // True in both passes, Cancel included: at this point the restore has begun and its outcome is
    // not known. It arrives in Started.
    ASSERT_TRUE(form.Start([this](bool ok) { Started = ok; }));
    EXPECT_TRUE(form.Starting()) << "Start returned while the restore runs";
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.bbBackup->isEnabled()) << "the window's commands wait for the restore";
    ASSERT_TRUE(ServeEventsUntil([&] { return Started.has_value(); }, 120000));
    // The offer comes first and is answered Yes in both passes. The passes differ in the second
    // question, asked by the restore itself.
    EXPECT_EQ(Asked.value(0), "The folder of Thunderbird profile \"default-release\" is missing:\r\n\"" +
                                  Tree.Default() + "\"\r\nRestore it from the backup?");
    // The offer before the run, then the restore's question while it runs.
    EXPECT_EQ(where, (QStringList{"idle", "run"}));
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(*Started, cont);
    EXPECT_EQ(form.isVisible(), cont);
    if (cont) {
      EXPECT_EQ(TProfileTree::Differences(Dir.File("original"), Tree.Default()), QByteArray());
      EXPECT_EQ(form.leProfile->text(), "Default user");
      EXPECT_EQ(form.leMailDir->text(), "<Thunderbird>/Profiles/abc.default-release");
      EXPECT_TRUE(form.bbBackup->isEnabled());
    } else {
      // The profile's prefs.js stands for its data: after a Cancel nothing may have been put back.
      EXPECT_FALSE(QFileInfo::exists(Tree.Default() + "/prefs.js"));
    }
  }
}

TEST_F(QuillonMainTest, ARestoreThatFailsNeverBecomesTheProfile)
{
  // Stands in for the main program and ends with code 4, so the restore started below fails.
  Setup.TnPath = Dir.WriteScript("bin/tarnwick", "exit 4\n");
  auto form = Open();
  // An empty information file matches no profile, which leads to the question whether to select a
  // backup folder by hand.
  Dir.Write("backup/" + ProfileInfoName, "");
  // A prefs.js marks the folder as the client's data. It has no archive suffix, which is why
  // UnCompress is 0 in the task.
  Dir.Write("elsewhere/manual/prefs.js", "x");
  QDir().mkpath(Dir.File("restored"));
  // The first Yes is for choosing a backup folder by hand. The second is left over on purpose: if
  // the window did ask to adjust the profile, it would be accepted and the field below would
  // change.
  Confirms = {true, true};
  // First the folder to restore from, then the one to restore into.
  Folders = {Dir.File("elsewhere/manual"), Dir.File("restored")};
  Choices = {0};
  Click(form->bbRestore);
  AfterRun(*form);
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_EQ(Errors[0], "Error reported by Tarnwick: Errors during restore!");
  EXPECT_FALSE(Asked.contains("Adjust Thunderbird profile?"));
  EXPECT_EQ(form->leMailDir->text(), "<Thunderbird>/Profiles/abc.default-release");
  const TMemIniFile task(Dir.File("tasks/tb-default-release.rsj"));
  EXPECT_EQ(task.ReadString("Restore", "Source", ""), Dir.File("elsewhere/manual"));
  EXPECT_EQ(task.ReadString("Restore", "UnCompress", ""), "0");
}

TEST_F(QuillonMainTest, ADesktopShortcutIsAValidEntryWhoseExecBacksUpTheProfile)
{
  TN_REQUIRE_TOOL("desktop-file-validate");
  // A name from profiles.ini that a shell or a split at blanks would change.
  Dir.Write("home/.thunderbird/profiles.ini", Dir.Read("home/.thunderbird/profiles.ini")
                                                  .replace("Name=default-release", "Name=Jo's \"mail\" $HOME 100%"));
  auto form = Open();
  form->pcOptions->setCurrentWidget(form->TabSheet1);
  form->cbxStatus->setCurrentIndex(2);
  Click(form->bbBackupShortcut);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  // Double quotes in the profile's name become underscores in the file name; the apostrophe, the
  // dollar sign and the percent sign stay.
  const QString entry = Dir.File("home/Desktop/Backup tb-Jo's _mail_ $HOME 100%.desktop");
  ASSERT_TRUE(QFile::exists(entry));
  const TToolResult valid = RunTool("desktop-file-validate", {entry});
  EXPECT_EQ(valid.ExitCode, 0) << valid.Out.toStdString() << valid.Err.toStdString();
  // The icon is one of the desktop's theme, not the program file.
  EXPECT_EQ(TMemIniFile(entry).ReadString("Desktop Entry", "Icon", ""), "internet-mail");
  // The Exec line as a desktop splits it: program and arguments, no shell.
  const TToolResult exec = RunPython(R"PY(
import sys, re, configparser
c = configparser.RawConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
# The string escapes of a desktop entry, then the quoting of its Exec key.
value = re.sub(r'\\([sntr\\])', lambda m: {'s': ' ', 'n': '\n', 't': '\t', 'r': '\r'}.get(m.group(1), m.group(1)),
               c['Desktop Entry']['Exec'])
args, cur, quoted, i = [], None, False, 0
while i < len(value):
    ch = value[i]
    if quoted:
        if ch == '\\' and i + 1 < len(value) and value[i + 1] in '"`$\\':
            cur += value[i + 1]
            i += 1
        elif ch == '"':
            quoted = False
        else:
            cur += ch
    elif ch == ' ':
        if cur is not None:
            args.append(cur)
        cur = None
    elif ch == '"':
        quoted, cur = True, cur or ''
    else:
        cur = (cur or '') + ch
    i += 1
if cur is not None:
    args.append(cur)
print('\n'.join(a.replace('%%', '%') for a in args))
)PY",
                                     {entry});
  ASSERT_EQ(exec.ExitCode, 0) << exec.Err.toStdString();
  // The script prints one argument per line, so the split keeps the blanks inside the profile's
  // name.
  const QStringList words = QString::fromUtf8(exec.Out).trimmed().split(u'\n');
  // A failure must stop the test here, as the next lines index into the list.
  ASSERT_GE(words.size(), 3);
  EXPECT_EQ(words[0], TN_QUILLON);
  // The name arrives as one argument with its quotes, $HOME unexpanded and a single percent sign,
  // although the entry has to write that sign doubled.
  EXPECT_EQ(words[1], "Jo's \"mail\" $HOME 100%");
  EXPECT_TRUE(words.contains("/force"));
  const THeadlessChildren headless;
  // Runs the words themselves, without a shell. The task folder is added so that the task file
  // stays among the test's own.
  const TToolResult run = RunTool(words[0], words.mid(1) + QStringList{"/taskdir:" + Setup.JobDir}, {}, 120000);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_FALSE(CopyOf(Tree.Default()).isEmpty());
}

TEST_F(QuillonMainTest, AScheduledTaskMadeFromTheWindowIsInTheStoreAsAMailProfileJob)
{
  TSchedSandbox box;
  qint32 status = 0;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect(&status);
  auto form = Open(scheduler.get(), status);
  UseWindowMessages(true);
  // The task's name, proposed, then the wizard's pages.
  AnswerModal<TInputTextDialog>([](TInputTextDialog& d) {
    // The answer is arranged before the click below, because the click returns only after the
    // dialogs are closed. The wizard's answer is nested for the same reason: OK in this dialog is
    // what leads to the wizard.
    EXPECT_EQ(d.TextFeld->currentText(), "Quillon-default-release");
    AnswerModal<TTaskScheduleDialog>([](TTaskScheduleDialog& w) {
      // At most three clicks, fewer if the wizard closes earlier.
      for (int page = 0; page < 3 && w.isVisible(); ++page)
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
    });
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  Click(form->bbScheduledTask);
  UseWindowMessages(false);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  // A second connection, so the task is read from the store and not from what the window's
  // scheduler holds in memory.
  std::unique_ptr<TTaskScheduler> reader = box.Connect();
  const int i = reader->TaskFolder()->IndexOfTask("Quillon-default-release");
  // The index is used for access right below, so a missing task has to end the test.
  ASSERT_GE(i, 0);
  TScheduledTask* def = reader->TaskFolder()->Tasks(i)->Definition();
  EXPECT_EQ(def->UserData(), "Quillon-default-release");
  ASSERT_EQ(def->ActionCount(), 1);
  EXPECT_EQ(def->Actions(0)->Path(), TN_QUILLON);
  // The profile's name comes first as a plain word; the command line takes the first such word as
  // the profile. The wait of 5 and the normal status come from settings this test leaves
  // unchanged.
  EXPECT_EQ(def->Actions(0)->ArgumentList(),
            QStringList({"default-release", "/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"}));
  // The task file it runs exists already.
  EXPECT_TRUE(QFileInfo::exists(Dir.File("tasks/tb-default-release.buj")));
  // A second click offers the task found: Cancel does nothing.
  Choices = {};
  // With no choice left the prompt returns -1, a cancel. The question is still recorded in Asked.
  Click(form->bbScheduledTask);
  EXPECT_TRUE(Asked.last().contains("Status"));
}

TEST_F(QuillonMainTest, TheProfileButtonOffersBothProfilesAndSwitchesTasks)
{
  // The other profile's task mails its report.
  TTaskOptions work;
  work.MailMode = TMailMode::mmAlways;
  work.MailData.SMTP = "mx.example.org";
  work.MailData.Recipients = "jo@example.org";
  TTaskContext context;
  context.MailDir = Tree.Work();
  context.Key = Setup.Key;
  QDir().mkpath(Dir.File("tasks"));
  // The task of "work" exists before the window opens, so a ticked mail box after the switch can
  // come only from that file.
  ASSERT_TRUE(WriteBackupTask(Dir.File("tasks/tb-work.buj"), work, context, false, nullptr));
  auto form = Open();
  form->pcOptions->setCurrentWidget(form->tsOptions);
  EXPECT_FALSE(form->cbMail->isChecked());
  AnswerModal<TSelectProfileDialog>([](TSelectProfileDialog& d) {
    EXPECT_EQ(d.lbProfiles->count(), 2);
    // The profile in use is selected when the dialog opens.
    EXPECT_EQ(d.lbProfiles->currentItem()->text(), "Default user");
    d.lbProfiles->setCurrentRow(1);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  Click(form->bbProfile);
  EXPECT_EQ(form->leProfile->text(), "work");
  EXPECT_EQ(form->leMailDir->text(), Tree.Work());
  // The engine must change to the other task file too, or quitting would write the options of
  // "work" into the first profile's task.
  EXPECT_EQ(form->Engine().BuTaskName, Dir.File("tasks/tb-work.buj"));
  EXPECT_TRUE(form->cbMail->isChecked());
  Click(form->bbQuit);
  // Written back as 1, so the report mode survived being loaded, shown and saved.
  EXPECT_EQ(TMemIniFile(Dir.File("tasks/tb-work.buj")).ReadString("Global", "SendMail", ""), "1");
  TProfileList list;
  ASSERT_TRUE(ReadProfiles(Tree.TbApp(), list));
  QString unknown = "nobody";
  // A name that is not in the list selects the first row instead of none.
  form->SelectProfileDialog()->Prepare(list, unknown);
  EXPECT_EQ(form->SelectProfileDialog()->lbProfiles->currentRow(), 0);
}

TEST_F(QuillonMainTest, WithoutTheSchedulerTheButtonSaysWhyAndWritesNoTask)
{
  auto form = Open(nullptr, -1);
  Click(form->bbScheduledTask);
  ASSERT_EQ(Errors.size(), 1);
  // With a scheduler this button writes the task file; here it must stop before that.
  EXPECT_FALSE(QFileInfo::exists(Dir.File("tasks/tb-default-release.buj")));
}

// The move runs on a thread of its own: Move returns at once with the
// window's commands held, each question comes to the window while the move
// goes on, and the field follows when it ends. Declining or cancelling a
// question leaves the mail where it was.
TEST_F(QuillonMainTest, MovingTheMailDataFromTheWindowUpdatesTheField)
{
  TN_REQUIRE_TOOL("rsync");
  // Where holds one entry per expected question: a declined move asks once, the others also ask
  // for a folder.
  struct TCase {
    const char* Name;
    QList<bool> Confirms;
    QStringList Folders;
    QStringList Where;
    bool Moved;
  };
  const QString before = "<Thunderbird>/Profiles/abc.default-release";
  // The move that succeeds has to be the last case, since it changes where the profile lies and
  // each pass expects the old place at its beginning.
  for (const TCase& c : {TCase{"declined", {false}, {}, {"run"}, false},
                         TCase{"folder choice cancelled", {true}, {QString()}, {"run", "run"}, false},
                         TCase{"moved", {true}, {Dir.File("docs/Mail")}, {"run", "run"}, true}}) {
    SCOPED_TRACE(c.Name);
    // A new window in each pass reads the profile list again, so the check below also shows that a
    // declined move left it unchanged.
    auto form = Open();
    ASSERT_EQ(form->leMailDir->text(), before);
    Confirms = c.Confirms;
    Folders = c.Folders;
    Errors.clear();
    QStringList where;
    RecordWhereAsked(*form, where);
    Click(form->bbMove);
    EXPECT_TRUE(form->Running()) << "Move returned while the move goes on";
    EXPECT_FALSE(form->bbMove->isEnabled());
    AfterRun(*form);
    EXPECT_EQ(where, c.Where);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_TRUE(form->bbMove->isEnabled());
    EXPECT_EQ(form->leMailDir->text(), c.Moved ? Dir.File("docs/Mail") : before);
    // The file must be in exactly one of the two places: a cancel copies nothing, and a finished
    // move leaves nothing behind.
    EXPECT_EQ(QFileInfo::exists(Dir.File("docs/Mail/prefs.js")), c.Moved);
    EXPECT_EQ(QFileInfo::exists(Tree.Default() + "/prefs.js"), !c.Moved);
  }
}

TEST_F(QuillonMainTest, TheLogButtonNamesTheMissingLog)
{
  auto form = Open();
  Click(form->bbShowLog);
  ASSERT_EQ(Errors.size(), 1);
  // No backup has run in this test, so there is no log. The message gives the full path that was
  // looked for.
  EXPECT_TRUE(Errors[0].startsWith("Log file not found: /")) << Errors[0].toStdString();
  EXPECT_TRUE(Errors[0].endsWith("tb-default-release.log"));
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// At logout the session sends SIGTERM: a message box of the start (here: no
// mail profile in an empty home) must not hold the program's end.
TEST(QuillonProgram, AnInterruptWhileTheStartShowsAMessageEndsTheProgram)
{
  TTempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.File("home")));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", dir.File("home"));
  // The offscreen platform lets the program open windows without a display, so it really reaches
  // the message box.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // If set, this variable would take the place of ".config" below the new home and lead to the
  // real user's settings.
  env.remove("XDG_CONFIG_HOME");
  QProcess quillon;
  quillon.setProcessEnvironment(env);
  quillon.start(TN_QUILLON, {});
  ASSERT_TRUE(quillon.waitForStarted());
  // Time for the start to reach its message box.
  EXPECT_FALSE(quillon.waitForFinished(2000));
  // Sends SIGTERM on Unix, as the session does.
  quillon.terminate();
  const bool ended = quillon.waitForFinished(15000);
  // A program that ignored the signal is killed so that it does not outlive the test; the failure
  // is still reported from the value kept before.
  if (!ended)
    quillon.kill();
  EXPECT_TRUE(ended) << quillon.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace quillon
