// Task file commands, the destination strip and the editor's state in the
// program settings file.
#include "backup/TaskEnums.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "tests/editor/BackupFormFixture.h"

#include "backup/BackupTaskFile.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QMenu>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// Builds the smallest task that can be saved: the defaults of the global TnSettings, one source
// and a destination. Settings that a test changes before the call therefore end up in the task.
TBackupTask TaskOf(const QString& source, const QString& dest)
{
  TBackupTask task;
  task.SetNewTaskDefaults(TnSettings);
  task.Destination = dest;
  TExtensionList e;
  e.VPath = e.SPath = source;
  task.Entries.Add(e);
  return task;
}

}  // namespace


TEST_F(BackupFormTest, ReadOnlyTaskFileIsSavedUnderAnotherName)
{
  TBackupTask task = TaskOf(Dir.File("src1"), Dir.File("dest"));
  const QString file = Dir.File("tasks/locked.buj");
  ASSERT_TRUE(WriteTaskFile(file, task, {}, DefaultTaskFileEnv()).Ok);
  ASSERT_TRUE(Form.OpenTask(file, false));
  // The file turns read-only after it was opened, so the form has to notice this when saving and
  // cannot rely on what it saw while loading.
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
  Control<QCheckBox>(&Form, "cbVerify")->click();
  // NextFile is the name the form receives when it asks for one. It must be set before the click,
  // which runs the whole save before it returns.
  NextFile = Dir.File("tasks/copy.buj");
  Control<QPushButton>(&Form, "sbSaveTask")->click();
  EXPECT_EQ(Boxes.Hints.value(0), "The loaded task file is read only, save task using another name!");
  // The copy is now the current task, so a further save would go there and not to the locked file.
  EXPECT_EQ(Form.ActTaskName(), NextFile);
  EXPECT_TRUE(QFileInfo::exists(NextFile));
}

TEST_F(BackupFormTest, SaveAsUnderTheSameNameSavesInPlace)
{
  TBackupTask task = TaskOf(Dir.File("src1"), Dir.File("dest"));
  // A count other than 1 shows which way the save went: under the same name it stays 7, under
  // other.buj it falls back to 1.
  task.BackupCount = 7;
  const QString file = Dir.File("tasks/same.buj");
  ASSERT_TRUE(WriteTaskFile(file, task, {}, DefaultTaskFileEnv()).Ok);
  ASSERT_TRUE(Form.OpenTask(file, false));
  Control<QCheckBox>(&Form, "cbVerify")->click();
  NextFile = file;
  Control<QPushButton>(&Form, "sbSaveTaskAs")->click();
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);
  EXPECT_EQ(Form.Task().BackupCount, 7);  // a new name would start at 1

  NextFile = Dir.File("tasks/other.buj");
  Control<QPushButton>(&Form, "sbSaveTaskAs")->click();
  EXPECT_EQ(Form.Task().BackupCount, 1);
  EXPECT_EQ(Form.ActTaskName(), NextFile);
}

TEST_F(BackupFormTest, ChecksBeforeSavingStopAtTheFirstFault)
{
  // No source at all.
  TypeDestination(Form, Dir.File("dest"));
  // The destination is already valid, so this hint can only come from the missing source. Each
  // step below mends the fault before it, so that the next check is reached.
  EXPECT_FALSE(Form.ValidateTask("?"));
  EXPECT_EQ(Boxes.Hints.last(), "You must select at least one directory for backup!");

  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  TypeDestination(Form, Dir.File("de|st"));
  EXPECT_FALSE(Form.ValidateTask("?"));
  EXPECT_EQ(Boxes.Hints.last(), "Illegal character in destination directory!");

  // The root of the sources' file system, with a method that makes no drive folder.
  TypeDestination(Form, "/");
  Control<QRadioButton>(&Form, "rbOrigin")->click();
  EXPECT_FALSE(Form.ValidateTask("?"));
  EXPECT_TRUE(Boxes.Hints.last().startsWith("Your destination is the root directory of the source drive!"));

  // Trailing blanks and separators are dropped before the task is written.
  TypeDestination(Form, Dir.File("dest ") + "/");
  EXPECT_TRUE(Form.ValidateTask("?"));
  // The typed text ends in "dest /". Dropping the slash uncovers the blank, which has to go as
  // well before "dest" is left.
  EXPECT_EQ(Form.Task().Destination, Dir.File("dest"));

  // An empty destination asks for one; No keeps the task unsaved.
  TypeDestination(Form, QString());
  // Answers are matched to message boxes by position. Padding the list to the number of boxes
  // already shown makes mrNo answer the next one: after three boxes it lands at index 3.
  Boxes.Answers.resize(Boxes.Hints.size());
  Boxes.Answers << TModalResult::mrNo;
  EXPECT_FALSE(Form.ValidateTask("?"));
  EXPECT_EQ(Boxes.Hints.last(), "Please select a destination directory for your backup!");
}

TEST_F(BackupFormTest, CancelledFtpSettingsLeaveTheFolderDestination)
{
  // Returning false stands for Cancel. The click has already moved the radio button by then, so
  // the form must put rbWin and its page back itself.
  Form.EditFtpParams = [](TFtpParams&) { return false; };
  Control<QRadioButton>(&Form, "rbFtp")->click();
  EXPECT_TRUE(Control<QRadioButton>(&Form, "rbWin")->isChecked());
  EXPECT_FALSE(Form.Task().BuFtp);
  EXPECT_EQ(Control<QStackedWidget>(&Form, "pcDest")->currentWidget(), Control<QWidget>(&Form, "tsWin"));

  TnSettings.CopySettings.BufferSize = 4096;
  TnSettings.CopySettings.FTPBufferSize = 64;
  // The task starts on the folder default, and the two defaults differ, so the value tells which
  // one was applied: 64 after the change to FTP, 4096 after the change back.
  Form.Task().TaskBufferSize = 4096;
  Form.EditFtpParams = [](TFtpParams& par) {
    par.Host = "ftp.example.org";
    par.Username = "anna";
    return true;
  };
  Control<QRadioButton>(&Form, "rbFtp")->click();
  EXPECT_TRUE(Form.Task().BuFtp);
  EXPECT_EQ(Control<QStackedWidget>(&Form, "pcDest")->currentWidget(), Control<QWidget>(&Form, "tsFtp"));
  EXPECT_TRUE(Control<QLineEdit>(&Form, "edtFtp")->text().contains("ftp.example.org"));
  EXPECT_EQ(Form.Task().TaskBufferSize, 64);  // the FTP default follows the destination
  EXPECT_FALSE(Control<QCheckBox>(&Form, "cbCreationTime")->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(&Form, "cbVerify")->isEnabled());

  Control<QRadioButton>(&Form, "rbWin")->click();
  EXPECT_FALSE(Form.Task().BuFtp);
  EXPECT_EQ(Form.Task().TaskBufferSize, 4096);
  // TnSettings is global, so the buffer sizes would carry over into later tests. A failed EXPECT
  // does not leave the function, so this line is still reached after one.
  TnSettings.CopySettings = {};
}

TEST_F(BackupFormTest, AnUnattendedFtpTaskWithoutItsStoredPasswordWarnsWhenSaved)
{
  const QString warning = "This task runs unattended, but its FTP password is not saved with it";
  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  bool remember = false;
  // The handler holds remember by reference, so setting the variable later changes what the next
  // visit to the FTP settings returns, without a new handler.
  Form.EditFtpParams = [&remember](TFtpParams& par) {
    par.Host = "ftp.example.org";
    par.Username = "anna";
    par.Password = "typed";
    par.RememberPassword = remember;
    return true;
  };
  Control<QRadioButton>(&Form, "rbFtp")->click();
  ASSERT_TRUE(Form.Task().BuFtp);
  QStringList asked;
  Form.RunsUnattended = [&asked](const QString& file) {
    asked << file;
    return true;
  };
  NextFile = Dir.File("tasks/ftp.buj");
  Control<QPushButton>(&Form, "sbSaveTaskAs")->click();
  ASSERT_EQ(Form.EditStatus(), TEditStatus::esSaved);
  // The question is asked once and with the name just chosen, which the task did not have before
  // this save.
  EXPECT_EQ(asked, QStringList{NextFile});
  ASSERT_FALSE(Boxes.Hints.isEmpty());
  EXPECT_TRUE(Boxes.Hints.last().startsWith(warning)) << Boxes.Hints.last().toStdString();
  // The run of this session has the password, the file has none.
  EXPECT_EQ(Form.Task().FtpPar.Password, "typed");
  // The file is read into a separate task because the form's own copy still holds the typed
  // password and would hide what was stored.
  TBackupTask reread;
  ASSERT_TRUE(ReadTaskFile(NextFile, reread, {}, DefaultTaskFileEnv()).Ok);
  EXPECT_TRUE(reread.FtpPar.Password.isEmpty());

  // Kept with the task, or a task no slot starts: no warning.
  const qsizetype hints = Boxes.Hints.size();
  remember = true;
  // Opens the FTP settings again, which runs the handler with remember now true. An unchanged
  // number of hints then proves that the save gave no warning.
  Control<QToolButton>(&Form, "btnFtp")->click();
  Control<QPushButton>(&Form, "sbSaveTask")->click();
  EXPECT_EQ(Boxes.Hints.size(), hints) << Boxes.Hints.last().toStdString();
  ASSERT_TRUE(ReadTaskFile(NextFile, reread, {}, DefaultTaskFileEnv()).Ok);
  EXPECT_EQ(reread.FtpPar.Password, "typed");
  // The password is left out of the file again, so only the answer false from RunsUnattended can
  // explain why no warning appears.
  remember = false;
  Control<QToolButton>(&Form, "btnFtp")->click();
  Form.RunsUnattended = [](const QString&) { return false; };
  Control<QPushButton>(&Form, "sbSaveTask")->click();
  EXPECT_EQ(Boxes.Hints.size(), hints);
}

TEST_F(BackupFormTest, ChosenFilesBecomeOneEntryWithTheirNames)
{
  Dir.Write("docs/a b.txt", "1");
  Dir.Write("docs/c.txt", "2");
  Dir.Write("docs/sub/d.txt", "3");
  Form.AddFileEntries({Dir.File("docs/a b.txt"), Dir.File("docs/c.txt")});
  ASSERT_EQ(Form.Task().Entries.Count(), 1);
  const TExtensionList& e = Form.Task().Entries[0];
  EXPECT_EQ(e.SubDirMode, TSubDirMode::sdmFiles);
  EXPECT_EQ(e.SPath, Dir.File("docs"));
  // The names are joined with "|", so the blank in "a b.txt" does not split it. The mask stays "*"
  // and the include filter alone picks the files.
  EXPECT_EQ(e.FFilter.Filter(), "a b.txt|c.txt");
  EXPECT_EQ(e.FFilter.Mode(), TFilterMode::fmInclude);
  EXPECT_EQ(e.DirMask, QStringList({"*"}));

  // Chosen files of a subfolder do not overlap an entry of chosen files.
  Form.AddFileEntries({Dir.File("docs/sub/d.txt")});
  EXPECT_EQ(Form.Task().Entries.Count(), 2);
  EXPECT_TRUE(Boxes.Hints.isEmpty());
}

TEST_F(BackupFormTest, SourceOnAnAbsentVolumeIsAddedUnavailable)
{
  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  ASSERT_EQ(Form.SelectedIndex(), 0);
  // The text between the colons names a volume by its label. No volume with this label is
  // expected, so the folder cannot be found, yet the entry is added and its index returned.
  const int index = Form.AddDirEntry(":NO-SUCH-LABEL-4711:/photos", TSubDirMode::sdmNormal);
  ASSERT_GE(index, 0);
  const TExtensionList& e = Form.Task().Entries[index];
  EXPECT_FALSE(e.IsAvailable);
  EXPECT_TRUE(e.Selected);
  EXPECT_FALSE(Control<QListWidget>(&Form, "SelectedDirBox")->item(index)->flags() & Qt::ItemIsEnabled);
  // Compared by path and not by index, so the check holds wherever the new entry lands in the
  // list.
  EXPECT_EQ(Form.Task().Entries[Form.SelectedIndex()].SPath, Dir.File("src1"));  // the selection stays
  EXPECT_TRUE(Control<QAction>(&Form, "pmiReplDir")->isEnabled());
}

TEST_F(BackupFormTest, VolumePlaceholderNeedsOneSourceVolume)
{
  // Stands in for the pop-up menu of placeholders, which would otherwise wait for a user. The text
  // it returns is what the button inserts.
  Form.ChoosePlaceholder = [](int, const QPoint&) { return QStringLiteral("%date%"); };
  TypeDestination(Form, Dir.File("dest/"));
  Control<QToolButton>(&Form, "PhDirBtn")->click();
  EXPECT_EQ(Form.Task().Destination, Dir.File("dest/%date%"));

  Form.ChoosePlaceholder = [](int, const QPoint&) { return QStringLiteral("%volume%"); };
  // The form has no source yet, so there is no single volume to take a name from. The request is
  // refused and the destination keeps its earlier placeholder.
  Control<QToolButton>(&Form, "PhDirBtn")->click();
  EXPECT_EQ(Boxes.Hints.last(),
            "Placeholder for volume name is only available for source directories on same drive!");
  EXPECT_EQ(Form.Task().Destination, Dir.File("dest/%date%"));
}

TEST_F(BackupFormTest, TheZipPlaceholderButtonInsertsAtTheCaretOfTheArchiveName)
{
  QPoint anchor;
  Form.ChoosePlaceholder = [&anchor](int, const QPoint& at) {
    anchor = at;
    return QStringLiteral("%date%");
  };
  Control<QRadioButton>(&Form, "rbZip")->click();
  // The archive name belongs to the single zip layout, so both radio buttons are clicked before
  // the placeholder button is expected to be enabled.
  Control<QRadioButton>(&Form, "rbOneZip")->click();
  ASSERT_TRUE(Control<QToolButton>(&Form, "btZipPh")->isEnabled());
  Control<QLineEdit>(&Form, "edZipName")->clear();
  // Key presses make the line edit emit textEdited as for a user; setText would emit only
  // textChanged.
  QTest::keyClicks(Control<QLineEdit>(&Form, "edZipName"), "home-.zip");
  // Position 5 lies just behind the hyphen of "home-.zip", so the insertion yields
  // "home-%date%.zip". Appending at the end would give a different name.
  Control<QLineEdit>(&Form, "edZipName")->setCursorPosition(5);
  Control<QToolButton>(&Form, "btZipPh")->click();
  auto* button = Control<QToolButton>(&Form, "btZipPh");
  EXPECT_EQ(anchor, button->mapToGlobal(QPoint(button->width(), button->height())));  // the picker opens at the button
  EXPECT_EQ(Form.Task().ZipName, "home-%date%.zip");
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);

  Control<QRadioButton>(&Form, "rbZipRoot")->click();  // one archive per root folder names itself
  EXPECT_FALSE(Control<QToolButton>(&Form, "btZipPh")->isEnabled());
}

TEST_F(BackupFormTest, ExportWritesTheMarkedEntriesOnly)
{
  Dir.Write("src3/e.txt", "e");
  for (const char* name : {"src1", "src2", "src3"})
    Form.AddDirEntry(Dir.File(name), TSubDirMode::sdmNormal);
  TypeDestination(Form, Dir.File("dest"));
  Form.ChooseEntries = [](const QStringList& entries) {
    EXPECT_EQ(entries.size(), 3);
    // Leaving out the middle entry shows that the export goes by these indexes; taking the first
    // two entries would give src2 instead of src3.
    return std::optional<QVector<int>>(QVector<int>{0, 2});
  };
  NextFile = Dir.File("tasks/export.buj");
  Form.ExportItemClick();
  TBackupTask exported;
  ASSERT_TRUE(ReadTaskFile(NextFile, exported, {}, DefaultTaskFileEnv()).Ok);
  ASSERT_EQ(exported.Entries.Count(), 2);
  EXPECT_EQ(exported.Entries[0].SPath, Dir.File("src1"));
  EXPECT_EQ(exported.Entries[1].SPath, Dir.File("src3"));
  EXPECT_EQ(exported.Destination, Dir.File("dest"));
  // The editor's own task is untouched by the export.
  EXPECT_TRUE(Form.ActTaskName().isEmpty());
  // Writing the export does not count as saving, so the editor still has unsaved changes.
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);

  // An optional that holds an empty list means the choice was confirmed with nothing marked, which
  // has to end in a hint.
  Form.ChooseEntries = [](const QStringList&) { return std::optional<QVector<int>>(QVector<int>{}); };
  Form.ExportItemClick();
  EXPECT_EQ(Boxes.Hints.last(), "No directories selected!");
}

TEST_F(BackupFormTest, SaveAsWithAFixedPasswordCanClearIt)
{
  Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal);
  TypeDestination(Form, Dir.File("dest"));
  Control<QCheckBox>(&Form, "cbEncrypt")->click();
  // The comma expression fills in the password and then returns true, as if the user had typed it
  // and pressed OK. It must be set before cbFixPwd is clicked, because that click asks for it.
  Form.AskNewPassword = [](const QString&, QString& pwd) { return pwd = "fixed-password", true; };
  Control<QCheckBox>(&Form, "cbFixPwd")->click();
  ASSERT_EQ(Form.Task().CryptPwd, "fixed-password");
  QString asked;
  // Answer 2 is the choice that clears the password, as the checks below show. The lambda also
  // records the question.
  Form.ChooseFixedPwdAction = [&](const QString&, const QString& question) { return asked = question, 2; };
  NextFile = Dir.File("tasks/cleared.buj");
  Control<QPushButton>(&Form, "sbSaveTaskAs")->click();
  EXPECT_TRUE(asked.startsWith("This task is using a fixed password for encryption!"));
  EXPECT_TRUE(Form.Task().CryptPwd.isEmpty());
  EXPECT_FALSE(Control<QCheckBox>(&Form, "cbFixPwd")->isChecked());
  TBackupTask saved;
  ASSERT_TRUE(ReadTaskFile(NextFile, saved, {}, DefaultTaskFileEnv()).Ok);
  // Only the fixed password is gone: the saved task still asks for encryption.
  EXPECT_TRUE(saved.Encrypt);
  EXPECT_FALSE(saved.FixPwd);
}

TEST_F(BackupFormTest, EditorStateRoundTripsThroughTheSettingsFile)
{
  TMemIniFile ini(Dir.File("Tarnwick.ini"));
  ini.WriteString("Backup", "LastDest", "/media/backup");
  ini.WriteString("Backup", "LastLog", "/var/log/x.log");
  ini.WriteString("BDestination", "History0", "/media/backup");
  ini.WriteString("BDestination", "History1", "/srv/old");
  ini.WriteString("RecentBuTasks", "History0", Dir.File("tasks/a.buj"));
  // A width of 10 must not be taken over; the form stays at least 990 wide.
  ini.WriteInteger("MainWindow", "Width", 10);  // below the design size
  Form.LoadFromIni(ini);
  EXPECT_EQ(Control<QComboBox>(&Form, "BuDest")->currentText(), "/media/backup");
  // LastDest equals History0, so the list has two items and not three.
  EXPECT_EQ(Control<QComboBox>(&Form, "BuDest")->count(), 2);
  EXPECT_GE(Form.width(), 990);
  // Filling the controls from the settings must not count as an edit, or a fresh form would look
  // changed.
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esNew);

  Control<QLineEdit>(&Form, "edFolder")->setText(Dir.File("no-such-folder"));
  TMemIniFile out(Dir.File("out.ini"));
  // A value put there beforehand shows that the key is skipped, and not overwritten with the
  // missing folder or an empty text.
  out.WriteString("Backup", "LastDir", "/kept");
  Form.SaveToIni(out);
  EXPECT_EQ(out.ReadString("Backup", "LastDir", ""), "/kept");  // not a folder: the old value stays
  EXPECT_EQ(out.ReadString("Backup", "LastDest", ""), "/media/backup");
  EXPECT_EQ(out.ReadString("Backup", "LastLog", ""), "/var/log/x.log");
  EXPECT_EQ(out.ReadString("BDestination", "History1", ""), "/srv/old");
  EXPECT_EQ(out.ReadString("RecentBuTasks", "History0", ""), Dir.File("tasks/a.buj"));
}

TEST_F(BackupFormTest, HelperMenuJumpsToPagesAndFollowsTheDestinationKind)
{
  auto action = [this](const char* name) { return Control<QMenu>(&Form, "pmHelper")->findChild<QAction*>(name); };
  ASSERT_NE(action("phiZipOrg"), nullptr);
  // One menu item has to do three things: open the settings page, switch the task to one archive
  // per subfolder and tick rbZip.
  action("phiZipOrg")->trigger();
  EXPECT_EQ(Control<QTabWidget>(&Form, "pcMain")->currentWidget(), Control<QWidget>(&Form, "tsSettings"));
  EXPECT_EQ(Form.Task().DestMode, DestModes::ZipPerSubDir);
  EXPECT_TRUE(Control<QRadioButton>(&Form, "rbZip")->isChecked());
  EXPECT_TRUE(action("phiSelDest")->isVisible());
  EXPECT_FALSE(action("phiFtpConn")->isVisible());

  // Needed before phiFtpSelect is triggered, since choosing FTP asks for the connection and a
  // refusal would leave the folder destination.
  Form.EditFtpParams = [](TFtpParams& par) {
    par.Host = "ftp.example.org";
    par.Username = "anna";
    return true;
  };
  action("phiFtpSelect")->trigger();
  // The menu was not opened in between, so its items must be switched as soon as the destination
  // changes.
  EXPECT_FALSE(action("phiSelDest")->isVisible());
  EXPECT_TRUE(action("phiFtpConn")->isVisible());
}

TEST_F(BackupFormTest, DroppedFolderAndFilesBecomeTwoEntries)
{
  Dir.Write("mail/x.eml", "x");
  Dir.Write("mail/y.eml", "y");
  // The folder becomes an entry of its own, while the two files share one because they lie in the
  // same folder: three paths, two entries.
  Form.DropFiles({Dir.File("src1"), Dir.File("mail/x.eml"), Dir.File("mail/y.eml")});
  ASSERT_EQ(Form.Task().Entries.Count(), 2) << Boxes.Hints.join("\n").toStdString();
  EXPECT_EQ(Form.Task().Entries[0].SPath, Dir.File("src1"));
  EXPECT_EQ(Form.Task().Entries[0].SubDirMode, TSubDirMode::sdmNormal);
  EXPECT_EQ(Form.Task().Entries[1].SPath, Dir.File("mail"));
  EXPECT_EQ(Form.Task().Entries[1].FFilter.Filter(), "x.eml|y.eml");
}

TEST_F(BackupFormTest, CaptionNamesTheTaskAndItsSynchronisation)
{
  EXPECT_EQ(Control<QLabel>(&Form, "laTaskName")->text(), "New backup task");
  Form.Task().ActTaskName = Dir.File("tasks/gone.buj");
  // The file does not exist, so InitTask fails, but the name is kept: the caption shows it without
  // folder and extension, the tooltip in full.
  EXPECT_FALSE(Form.InitTask());
  EXPECT_EQ(Control<QLabel>(&Form, "laTaskName")->text(), "New task: gone");
  EXPECT_EQ(Control<QLabel>(&Form, "laTaskName")->toolTip(), "New task: " + Dir.File("tasks/gone.buj"));

  TBackupTask task = TaskOf(Dir.File("src1"), Dir.File("dest"));
  task.SyncMode = 1;
  // The note is stored as one comma-separated text; the tooltip must split it into its two lines
  // again.
  task.TaskNote = ListToCommaText({"first line", "second line"});
  ASSERT_TRUE(WriteTaskFile(Dir.File("tasks/daily.buj"), task, {}, DefaultTaskFileEnv()).Ok);
  ASSERT_TRUE(Form.OpenTask(Dir.File("tasks/daily.buj"), false));
  // The "(S)" comes from SyncMode 1 set above; "daily" is again the file name without its
  // extension.
  EXPECT_EQ(Control<QLabel>(&Form, "laTaskName")->text(), "Backup task: daily (S)");
  EXPECT_TRUE(Control<QLabel>(&Form, "laTaskName")->toolTip().endsWith("\nfirst line\nsecond line"))
      << Control<QLabel>(&Form, "laTaskName")->toolTip().toStdString();
}
