// The task editor driven as a user would, offscreen: what it saves is what
// the task model writes, the run accepts it, and it opens again as it was.
#include "backup/JobResult.h"
#include "backup/TaskEnums.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "tests/editor/BackupFormFixture.h"

#include "backup/BackupStart.h"
#include "backup/BackupTaskFile.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunOptions.h"
#include "backup/SelectionScan.h"
#include "backup/TaskOverwritePassword.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>


// Drives the task editor through its own controls and compares the result with the task model, the
// file on disk and the messages shown. Form holds the task being edited, Boxes answers questions
// from a prepared list and records their texts in Hints, and NextFile is the path a "save as"
// takes. Answers and dialog hooks must be set before the click that needs them, because the
// question is asked during that click. Many tests save first to reach esSaved, so that a later
// change of the edit status can be told apart.
TEST_F(BackupFormTest, SavedTaskIsWhatTheModelWritesAndTheRunAcceptsIt)
{
  // AddDirEntry returns the index of the new entry, or -1 when the folder was not added.
  ASSERT_EQ(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  ASSERT_EQ(Form.AddDirEntry(Dir.File("src2"), TSubDirMode::sdmNormal), 1);
  // What the count finds becomes part of the entries, so saving before it is finished would make
  // the file differ from the model's.
  AfterCount();
  TypeDestination(Form, Dir.File("dest"));
  Control<QRadioButton>(&Form, "rbOrigin")->click();
  ChooseMode(Form, 1);  // "Full (new)"
  Control<QCheckBox>(&Form, "cbVerify")->click();
  Control<QCheckBox>(&Form, "cbCompress")->click();
  ASSERT_EQ(Form.EditStatus(), TEditStatus::esChanged);

  NextFile = Dir.File("tasks/edited.buj");
  Boxes.Answers = {TModalResult::mrYes};  // "This will delete the destination directory before backup!"
  Control<QPushButton>(&Form, "sbSaveTaskAs")->click();
  ASSERT_EQ(Form.EditStatus(), TEditStatus::esSaved) << Boxes.Hints.join("\n").toStdString();
  ASSERT_EQ(Boxes.Hints.size(), 1);
  EXPECT_TRUE(Boxes.Hints[0].contains("\"Full\", \"Differential\" or \"Incremental\""));

  // The same settings made on the model alone.
  TBackupTask model;
  model.SetNewTaskDefaults(TnSettings);
  model.DriveId = "Drv?";
  // Copied from the form, since this test sets no period itself and a different value would break
  // the comparison of the files.
  model.NewPeriod = Form.Task().NewPeriod;
  for (const char* name : {"src1", "src2"}) {
    TExtensionList e(model.NewPeriod, TSubDirMode::sdmNormal);
    e.VPath = e.SPath = Dir.File(name);
    e.IsAvailable = true;
    model.Entries.Add(e);
  }
  // The editor counted each folder when it was added: what a count finds.
  for (int i = 0; i < 2; ++i) {
    TScanSetup setup;
    // The scan is given the current day, so that the model's entries are counted against the same
    // date as the editor's.
    setup.Selection.Heute = TodayFromClock();
    ASSERT_TRUE(TSelectionScan(setup).ScanDirEntry(model.Entries[i]));
  }
  model.Destination = Dir.File("dest");
  model.DestMode = DestModes::FullPath;
  // The editor had no click of its own for ClearDest and ResetChanged. They have to follow from
  // the chosen mode or the defaults of a new task.
  model.ClearDest = true;
  model.ResetChanged = true;
  model.Verify = true;
  model.Compress = true;
  ASSERT_TRUE(WriteTaskFile(Dir.File("tasks/model.buj"), model, {}, DefaultTaskFileEnv()).Ok);
  // Compares the complete contents, so a setting that the editor writes differently, adds or
  // leaves out fails here even if no control shows it.
  EXPECT_EQ(Dir.Read("tasks/edited.buj"), Dir.Read("tasks/model.buj"));

  // The run takes the saved file as it is.
  TJobContext context;
  TRunLogSettings log;
  // Logs, temporary files and locks all go below the test's own folder, so the run leaves the
  // user's files alone.
  log.LogDir = Dir.File("log/");
  log.DefaultLogFile = Dir.File("log/Tarnwick.log");
  log.TempDir = Dir.File("tmp/");
  log.ProgramName = "Tarnwick";
  log.Portable = true;
  QDir().mkpath(log.TempDir);
  context.LogSettings = log;
  TRunEnvironment env;
  QDir().mkpath(Dir.File("cfg"));
  env.LockDir = Dir.File("cfg/");
  env.TaskFolder = Dir.File("tasks/");
  context.Environment = env;
  TBackupRunOptions options;
  // Nobody is there to answer, so the run must get by without questions.
  options.Interaction = TInteraction::iaQuiet;
  options.Unattended = true;
  THeadlessObserver observer(nullptr);
  const TJobResult result = DoBackupJob(0, Dir.File("tasks/edited.buj"), options, observer, context);
  EXPECT_EQ(result.ExitCode, TRunExit::Success);
  QStringList copied;
  // The time stamp file comes from the run and not from the sources, so it is left out.
  // QDirIterator promises no order, hence the sort before comparing.
  for (QDirIterator it(Dir.File("dest"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    if (const QString name = QFileInfo(it.next()).fileName(); name != "$TimeStamp.tnu")
      copied << name;
  copied.sort();
  EXPECT_EQ(copied, QStringList({"a.txt.gz", "b.txt.gz", "c.txt.gz"}));

  // Opened again, every control shows what it showed when the task was saved.
  const auto saved = ControlStates(Form);
  // A second form is used so that nothing can survive from the first one except through the file.
  TBackupForm reopened;
  ASSERT_TRUE(reopened.OpenTask(Dir.File("tasks/edited.buj"), false));
  EXPECT_EQ(reopened.EditStatus(), TEditStatus::esSaved);
  EXPECT_EQ(ControlStates(reopened), saved);
}

TEST_F(BackupFormTest, SourceOverlappingTheDestinationIsRefused)
{
  Dir.Write("data/backup/inner/x.txt", "x");
  TypeDestination(Form, Dir.File("data/backup"));
  const QString message = "Overlapping of source and destination directories is not allowed!";

  // Both directions are tried: "data" contains the destination "data/backup", and
  // "data/backup/inner" lies within it.
  EXPECT_EQ(Form.AddDirEntry(Dir.File("data"), TSubDirMode::sdmNormal), -1);
  EXPECT_EQ(Form.AddDirEntry(Dir.File("data/backup/inner"), TSubDirMode::sdmNormal), -1);
  EXPECT_EQ(Boxes.Hints, QStringList({message, message}));
  EXPECT_EQ(Form.Task().Entries.Count(), 0);

  // Made elsewhere and typed in afterwards, the check before saving refuses it.
  TypeDestination(Form, QString());
  ASSERT_EQ(Form.AddDirEntry(Dir.File("data"), TSubDirMode::sdmNormal), 0);
  TypeDestination(Form, Dir.File("data/backup"));
  EXPECT_FALSE(Form.ValidateTask("?"));
  EXPECT_EQ(Boxes.Hints.last(), message);
}

TEST_F(BackupFormTest, OverlappingEntriesAskAndNoKeepsTheList)
{
  Dir.Write("data/work/w.txt", "w");
  ASSERT_EQ(Form.AddDirEntry(Dir.File("data"), TSubDirMode::sdmNormal), 0);
  // Used in order: No for the first attempt, Yes for the second. After No the call returns -1 and
  // the list keeps its one entry; after Yes the folder becomes index 1.
  Boxes.Answers = {TModalResult::mrNo, TModalResult::mrYes};
  EXPECT_EQ(Form.AddDirEntry(Dir.File("data/work"), TSubDirMode::sdmNormal), -1);
  ASSERT_EQ(Boxes.Hints.size(), 1);
  // The message counts entries from 1, so index 0 is called "existing entry 1".
  EXPECT_EQ(Boxes.Hints[0], QString("Overlapping directories:\r\n%1\r\noverlaps existing entry 1:\r\n%2\r\n=> Add "
                                    "directory anyway?")
                                .arg(Dir.File("data/work"), Dir.File("data")));
  EXPECT_EQ(Form.Task().Entries.Count(), 1);
  EXPECT_EQ(Form.AddDirEntry(Dir.File("data/work"), TSubDirMode::sdmNormal), 1);
  EXPECT_EQ(Form.Task().Entries.Count(), 2);
}

TEST_F(BackupFormTest, MissingSourceShowsAsUnavailable)
{
  TBackupTask task;
  task.SetNewTaskDefaults(TnSettings);
  task.Destination = Dir.File("dest");
  for (const QString& path : {Dir.File("src1"), Dir.File("gone")}) {
    TExtensionList e;
    e.VPath = e.SPath = path;
    // Both entries are marked available, the missing one too, so the state seen after opening must
    // come from a look at the disk.
    e.IsAvailable = true;
    task.Entries.Add(e);
  }
  ASSERT_TRUE(WriteTaskFile(Dir.File("tasks/t.buj"), task, {}, DefaultTaskFileEnv()).Ok);

  ASSERT_TRUE(Form.OpenTask(Dir.File("tasks/t.buj"), false));
  ASSERT_EQ(Control<QListWidget>(&Form, "SelectedDirBox")->count(), 2);
  EXPECT_TRUE(Control<QListWidget>(&Form, "SelectedDirBox")->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_FALSE(Control<QListWidget>(&Form, "SelectedDirBox")->item(1)->flags() & Qt::ItemIsEnabled);
  // A missing folder is greyed out but stays checked: it is still part of the task and is not
  // dropped from the selection.
  EXPECT_EQ(Control<QListWidget>(&Form, "SelectedDirBox")->item(1)->checkState(), Qt::Checked);
  EXPECT_FALSE(Form.Task().Entries[1].IsAvailable);
  EXPECT_TRUE(Control<QAction>(&Form, "pmiReplDir")->isEnabled());
  EXPECT_EQ(Form.SelectedIndex(), 0);
  // Availability is a finding and not an edit. It must not make a freshly opened task count as
  // changed, here or after the second check below.
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);

  // The folder comes back: checked again, the entry is available.
  Dir.Write("gone/g.txt", "g");
  Form.CheckDirAvailability();
  EXPECT_TRUE(Control<QListWidget>(&Form, "SelectedDirBox")->item(1)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);
}

TEST_F(BackupFormTest, FailedReplacementKeepsTheEntryWithItsTypes)
{
  ASSERT_EQ(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  AfterCount();
  TExtensionList& entry = Form.Task().Entries[0];
  entry.InclMode = TIncludeMode::buInclude;
  entry.Include.SetNames({"TXT", "DOC"});
  // A copy and not a reference, because the entry itself is what the replacement could alter.
  const TExtensionList before = entry;

  // The path is checked before the entry is touched, so a failure leaves the folder, the type list
  // and the mode as they were.
  EXPECT_FALSE(Form.ReplaceDirEntry(0, Dir.File("nowhere")));
  EXPECT_EQ(Boxes.Hints.last(), QString("Directory \"%1\" not found!").arg(Dir.File("nowhere")));
  EXPECT_EQ(Form.Task().Entries[0].SPath, before.SPath);
  EXPECT_EQ(Form.Task().Entries[0].Include.Names(), QStringList({"TXT", "DOC"}));
  EXPECT_EQ(Form.Task().Entries[0].InclMode, TIncludeMode::buInclude);

  // The new folder is counted afresh: its own types, none of the old choice.
  EXPECT_TRUE(Form.ReplaceDirEntry(0, Dir.File("src2")));
  AfterCount();
  EXPECT_EQ(Form.Task().Entries[0].SPath, Dir.File("src2"));
  EXPECT_EQ(Form.Task().Entries[0].InclMode, TIncludeMode::buExclude);
  EXPECT_EQ(Form.Task().Entries[0].Include.Names(), QStringList({"TXT"}));
  EXPECT_EQ(Form.Task().Entries[0].ICount, 1);
}

TEST_F(BackupFormTest, OrderAndSortKeepTheSelectedEntry)
{
  Dir.Write("b/x", "x");
  Dir.Write("a/x", "x");
  Dir.Write("c/x", "x");
  for (const char* name : {"b", "a", "c"})
    Form.AddDirEntry(Dir.File(name), TSubDirMode::sdmNormal);
  // Reads the order from the task and not from the list box, since the task is what gets saved.
  auto order = [this] {
    QStringList names;
    for (int i = 0; i < Form.Task().Entries.Count(); ++i)
      names << QFileInfo(Form.Task().Entries[i].SPath).fileName();
    return names;
  };
  ASSERT_EQ(order(), QStringList({"b", "a", "c"}));
  // Index 2 is "c". Sorting b, a, c gives a, b, c, where "c" is still at 2; moving it up swaps it
  // with "b", and the selection follows to 1.
  Form.SelectEntry(2);
  Control<QToolButton>(&Form, "SortBtn")->click();
  EXPECT_EQ(order(), QStringList({"a", "b", "c"}));
  EXPECT_EQ(Form.SelectedIndex(), 2);
  EXPECT_TRUE(Form.Task().SortDirs);
  Control<QToolButton>(&Form, "UpBtn")->click();
  EXPECT_EQ(order(), QStringList({"a", "c", "b"}));
  EXPECT_EQ(Form.SelectedIndex(), 1);
  // A manual move breaks the alphabetical order, so the sort setting is switched off with it.
  EXPECT_FALSE(Form.Task().SortDirs);

  // The first entry cannot move up: nothing changes.
  Form.SelectEntry(0);
  Control<QToolButton>(&Form, "UpBtn")->click();
  EXPECT_EQ(order(), QStringList({"a", "c", "b"}));
}

TEST_F(BackupFormTest, CancelledMailDialogKeepsTheEditStatus)
{
  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  TypeDestination(Form, Dir.File("dest"));
  NextFile = Dir.File("tasks/m.buj");
  // Saved first, because an unsaved task would already count as changed and the cancelled dialog
  // could not be seen to leave the status alone.
  Control<QPushButton>(&Form, "sbSaveTaskAs")->click();
  ASSERT_EQ(Form.EditStatus(), TEditStatus::esSaved);

  bool asked = false;
  // The comma expression notes the call and then returns false, which stands for Cancel.
  Form.EditMailSettings = [&](TMailData&, TMailMode&) { return asked = true, false; };
  Control<QTabWidget>(&Form, "pcMain")->setCurrentWidget(Control<QWidget>(&Form, "tsOptions"));
  Control<QCheckBox>(&Form, "cbMail")->click();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(Control<QCheckBox>(&Form, "cbMail")->isChecked());
  EXPECT_EQ(Form.Task().MailMode, TMailMode::mmNone);
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);

  // This dialog is accepted: it fills data and mode through the references and returns true. Only
  // now do the settings reach the task and mark it as changed.
  Form.EditMailSettings = [](TMailData& data, TMailMode& mode) {
    data.SMTP = "smtp.example.org";
    mode = TMailMode::mmError;
    return true;
  };
  Control<QCheckBox>(&Form, "cbMail")->click();
  EXPECT_EQ(Form.Task().MailMode, TMailMode::mmError);
  EXPECT_EQ(Form.Task().MailData.SMTP, "smtp.example.org");
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
}

TEST_F(BackupFormTest, FixedPasswordIsNeverOnWithoutAPassword)
{
  Control<QCheckBox>(&Form, "cbEncrypt")->click();
  ASSERT_TRUE(Form.Task().Encrypt);
  ASSERT_TRUE(Control<QCheckBox>(&Form, "cbFixPwd")->isEnabled());
  // Returning false cancels the question, so the box has to spring back and the task must keep
  // neither the flag nor a password.
  Form.AskNewPassword = [](const QString&, QString&) { return false; };
  Control<QCheckBox>(&Form, "cbFixPwd")->click();
  EXPECT_FALSE(Control<QCheckBox>(&Form, "cbFixPwd")->isChecked());
  EXPECT_FALSE(Form.Task().FixPwd);
  EXPECT_TRUE(Form.Task().CryptPwd.isEmpty());

  Form.AskNewPassword = [](const QString&, QString& pwd) { return pwd = "s3cret-enough", true; };
  Control<QCheckBox>(&Form, "cbFixPwd")->click();
  EXPECT_TRUE(Form.Task().FixPwd);
  EXPECT_EQ(Form.Task().CryptPwd, "s3cret-enough");
  EXPECT_TRUE(Control<QToolButton>(&Form, "btnCryptPassword")->isEnabled());

  // Switching encryption off asks, and "No" keeps it with its password.
  Boxes.Answers = {TModalResult::mrNo};
  // The click has already cleared the box when the question is answered, so after No the editor
  // must check it again to match the task.
  Control<QCheckBox>(&Form, "cbEncrypt")->click();
  EXPECT_TRUE(Form.Task().Encrypt);
  EXPECT_TRUE(Control<QCheckBox>(&Form, "cbEncrypt")->isChecked());
  EXPECT_EQ(Form.Task().CryptPwd, "s3cret-enough");
}

TEST_F(BackupFormTest, OverwritePasswordGuardsTheFileAndIsStoredAsAHash)
{
  TBackupTask task;
  task.SetNewTaskDefaults(TnSettings);
  task.Destination = Dir.File("dest");
  TExtensionList e;
  e.VPath = e.SPath = Dir.File("src1");
  task.Entries.Add(e);
  task.TaskPwd = "guard";  // as an older file keeps it
  const QString file = Dir.File("tasks/guarded.buj");
  ASSERT_TRUE(WriteTaskFile(file, task, {}, DefaultTaskFileEnv()).Ok);
  // The exact bytes are kept, to prove that a refused save does not write at all.
  const QByteArray original = ReadWholeFile(file);

  ASSERT_TRUE(Form.OpenTask(file, false));
  // Gives the save something to write; Verify is also what shows later that the accepted save
  // reached the file.
  Control<QCheckBox>(&Form, "cbVerify")->click();
  Form.AskPassword = [](const QString&, const QString&, QString& pwd) { return pwd = "wrong", true; };
  Control<QPushButton>(&Form, "sbSaveTask")->click();
  EXPECT_EQ(Boxes.Hints.last(), "Unauthorized attempt to overwrite the taskfile!");
  EXPECT_EQ(ReadWholeFile(file), original);

  Form.AskPassword = [](const QString&, const QString&, QString& pwd) { return pwd = "guard", true; };
  Control<QPushButton>(&Form, "sbSaveTask")->click();
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);
  TBackupTask reread;
  ASSERT_TRUE(ReadTaskFile(file, reread, {}, DefaultTaskFileEnv()).Ok);
  EXPECT_TRUE(reread.Verify);
  // The file was written with the plain password, and the accepted save replaces it with a hash
  // that still matches "guard". The password therefore goes on working after the change of form.
  EXPECT_TRUE(IsOverwritePasswordHash(reread.TaskPwd));
  EXPECT_TRUE(OverwritePasswordMatches(reread.TaskPwd, "guard"));
}

TEST_F(BackupFormTest, AccountPasswordIsSavedOnlyWhenTheUserSaysSo)
{
  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  TypeDestination(Form, Dir.File("dest"));
  Form.AskAccount = [](const QString&, const QString&, QString& user, QString& pwd) {
    user = "anna";
    pwd = "share-pw";
    return true;
  };
  Boxes.Answers = {TModalResult::mrNo};  // not kept with the task
  Control<QToolButton>(&Form, "btnAccount")->click();
  NextFile = Dir.File("tasks/account.buj");
  Control<QPushButton>(&Form, "sbSaveTaskAs")->click();
  ASSERT_EQ(Form.EditStatus(), TEditStatus::esSaved);
  EXPECT_EQ(Form.Task().UserAccount.Password, "share-pw");  // in use until the editor closes
  TBackupTask reread;
  // The file is read into a separate task, since the form's own task still holds the password and
  // would not show what was stored.
  ASSERT_TRUE(ReadTaskFile(NextFile, reread, {}, DefaultTaskFileEnv()).Ok);
  EXPECT_EQ(reread.UserAccount.Username, "anna");
  EXPECT_TRUE(reread.UserAccount.Password.isEmpty());
}

TEST_F(BackupFormTest, ModeAndMethodKeepTheDependentControlsConsistent)
{
  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  ChooseMode(Form, 2);  // "Differential"
  // Differential fixes both change options: UseChanged is on and locked, and ResetChanged is off.
  // Mode 0 releases them again.
  EXPECT_TRUE(Control<QCheckBox>(&Form, "UseChangedCB")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(&Form, "ResetChangedCB")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(&Form, "UseChangedCB")->isEnabled());
  // The form is not shown in this test, so isVisible() would be false in any case. isVisibleTo
  // tells whether the button would appear together with the form.
  EXPECT_FALSE(Control<QPushButton>(&Form, "DstBtn")->isVisibleTo(&Form));
  ChooseMode(Form, 0);
  EXPECT_TRUE(Control<QCheckBox>(&Form, "UseChangedCB")->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>(&Form, "ResetChangedCB")->isEnabled());

  Control<QRadioButton>(&Form, "rbZip")->click();
  Control<QRadioButton>(&Form, "rbOneZip")->click();
  EXPECT_EQ(Form.Task().DestMode, DestModes::OneZip);
  // A single zip file allows only one mode: the box jumps to index 1 and is locked, and the
  // differential and sync choices are out of reach.
  EXPECT_EQ(Control<QComboBox>(&Form, "BuModeCB")->currentIndex(), 1);
  EXPECT_FALSE(Control<QComboBox>(&Form, "BuModeCB")->isEnabled());
  EXPECT_EQ(Form.Task().SyncMode, 0);

  // The root-directory layout shows a fixed name and gives the typed one back.
  Control<QLineEdit>(&Form, "edZipName")->setText("Mine-%date%");
  // setText does not emit textEdited, which Qt sends for user input only. Emitting it makes the
  // editor take the name as typed, so that it can be restored after the fixed one.
  emit Control<QLineEdit>(&Form, "edZipName")->textEdited("Mine-%date%");
  Control<QRadioButton>(&Form, "rbZipRoot")->click();
  EXPECT_FALSE(Control<QLineEdit>(&Form, "edZipName")->isEnabled());
  EXPECT_TRUE(Control<QLineEdit>(&Form, "edZipName")->text().startsWith("<root directory>"));
  Control<QRadioButton>(&Form, "rbZipOrg")->click();
  EXPECT_EQ(Control<QLineEdit>(&Form, "edZipName")->text(), "Mine-%date%");

  // Back to separate files: the layout chosen there before.
  Control<QRadioButton>(&Form, "rbSingle")->click();
  // No layout for separate files was picked in this test, so the one the form started with has to
  // return.
  EXPECT_EQ(Form.Task().DestMode, DestModes::SeparateDrives);
}

TEST_F(BackupFormTest, ZipSegmentSizes)
{
  // Binary and decimal units are told apart: 64 KiB is 64 * 1024 = 65536, 2 GiB is 2 * 1024^3 =
  // 2147483648 and 2 GB is 2 * 10^9. The 2 GiB value is one more than a signed 32-bit integer
  // holds, so the field needs a wider type.
  Form.SetZipSizeText("64 KiB");
  EXPECT_EQ(Form.Task().MaxZipSize, 65536);
  Form.SetZipSizeText("2 GiB");
  EXPECT_EQ(Form.Task().MaxZipSize, 2147483648);
  Form.SetZipSizeText("2 GB");
  EXPECT_EQ(Form.Task().MaxZipSize, 2000000000);
  Form.SetZipSizeText("64000");
  // A refused text does not leave the previous 2 GB in force: the size goes to 0 and the box to
  // its first choice.
  EXPECT_EQ(Form.Task().MaxZipSize, 0);
  EXPECT_EQ(Boxes.Hints.last(), "Invalid size value!");
  EXPECT_EQ(Control<QComboBox>(&Form, "cbZipSize")->currentIndex(), 0);
}

TEST_F(BackupFormTest, KeyLengthOfAutomaticFollowsThePassword)
{
  // With the automatic setting the boundary lies between 15 and 16 characters: 15 gives mode 1, 16
  // gives mode 3. Choosing rbEnc128 gives mode 1 for the same 16 characters, so the length no
  // longer decides.
  EXPECT_EQ(Form.GetCryptKeyMode(QString(15, 'x')), 1);
  EXPECT_EQ(Form.GetCryptKeyMode(QString(16, 'x')), 3);
  Control<QRadioButton>(&Form, "rbEnc128")->click();
  EXPECT_EQ(Form.GetCryptKeyMode(QString(16, 'x')), 1);
}

TEST_F(BackupFormTest, ClosingAChangedTaskAsksAndCancelKeepsItOpen)
{
  Form.show();
  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  Boxes.Answers = {TModalResult::mrCancel};
  // close() returns false when the window refuses to close, which is what Cancel has to bring
  // about.
  EXPECT_FALSE(Form.close());
  EXPECT_TRUE(Form.isVisible());
  EXPECT_EQ(Boxes.Hints.last(), "Save new backup task?");
  // The Cancel already used stays in front, because answers are picked by the number of questions
  // asked so far. The second close therefore gets No, which discards the changes and closes.
  Boxes.Answers = {TModalResult::mrCancel, TModalResult::mrNo};
  EXPECT_TRUE(Form.close());
}

TEST_F(BackupFormTest, ImportAppendsTheOtherTasksEntries)
{
  TBackupTask other;
  other.SetNewTaskDefaults(TnSettings);
  // Differs from the form's destination on purpose, so the check below shows that importing takes
  // over the entries and leaves the destination alone.
  other.Destination = "/elsewhere";
  TExtensionList e;
  e.VPath = e.SPath = Dir.File("src2");
  other.Entries.Add(e);
  ASSERT_TRUE(WriteTaskFile(Dir.File("tasks/other.buj"), other, {}, DefaultTaskFileEnv()).Ok);
  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  TypeDestination(Form, Dir.File("dest"));
  Form.ImportTask(Dir.File("tasks/other.buj"));
  ASSERT_EQ(Form.Task().Entries.Count(), 2);
  EXPECT_EQ(Form.Task().Entries[1].SPath, Dir.File("src2"));
  EXPECT_EQ(Form.Task().Destination, Dir.File("dest"));
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
}
