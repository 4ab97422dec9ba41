// The counts the editor shows and saves: a task made by the wizard is
// counted before it is written, a task stored with unknown counts is counted
// when it is opened, and saving never rolls back what a run of the real
// program wrote into the task file while the editor had it open.
#include "backup/TaskEnums.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "tests/editor/BackupFormFixture.h"

#include "backup/BackupTaskFile.h"
#include "backup/TaskDates.h"
#include "editor/NewTaskWizard.h"
#include "editor/pages/TypesPage.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ProgUtils.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

class EditorCountsTest : public BackupFormTest {
protected:
  EditorCountsTest() { UseWindowMessages(true); }
  ~EditorCountsTest() override
  {
    UseWindowMessages(false);
    TnSettings.OtherSettings.UseWizard = false;
  }

  static void ChooseFolder(const QString& dir)
  {
    AnswerModal<TShellDirDialog>([dir](TShellDirDialog& d) {
      d.cbxSelectedDir->setEditText(dir);
      d.btbOK->click();
    });
  }

  // New, the wizard's five pages with one source folder, Done.
  void NewTaskWithTheWizard(const QString& source)
  {
    TnSettings.OtherSettings.UseWizard = true;
    QDir().mkpath(Dir.File("backup"));
    NextFile = Dir.File("tasks/wizard.buj");
    AnswerModal<TWizardDialog>([this, source](TWizardDialog& w) {
      // The empty destination opens the folder choice as the page shows.
      AnswerModal<TShellDirDialog>([this, source, &w](TShellDirDialog& d) {
        d.cbxSelectedDir->setEditText(Dir.File("backup"));
        d.btbOK->click();
        QTimer::singleShot(0, &w, [source, &w] {
          w.btNext->click();
          ChooseFolder(source);
          w.btAddDir->click();
          w.btNext->click();
          w.btNext->click();
          w.btDone->click();
        });
      });
      w.btStartWizard->click();
    });
    QTest::mouseClick(Control<QPushButton>(&Form, "NewTaskBtn"), Qt::LeftButton);
  }

  // Open, as the user opens a task file.
  static void OpenWithTheButton(TBackupForm& form, const QString& file)
  {
    form.ChooseTaskFile = [file](const QString&, const QString&, bool) { return file; };
    QTest::mouseClick(Control<QPushButton>(&form, "LoadTaskBtn"), Qt::LeftButton);
  }

  // The totals on the main page, under "Subdirectories" and beside "Files",
  // and whether the three "Update view" buttons can be pressed.
  static QStringList ShownCounts(TBackupForm& form)
  {
    auto* types = form.findChild<TTypesPage*>();
    QStringList shown{Control<QLabel>(&form, "lblSum")->text(), Control<QLabel>(&form, "lblDirTotal")->text(),
                      Control<QLabel>(&form, "lblFilesTotal")->text()};
    for (QPushButton* b : {Control<QPushButton>(&form, "btnUpdate"), Control<QPushButton>(&form, "btnFilesUpdate"),
                           types ? types->btnTypesUpdate : nullptr})
      shown << (b && b->isEnabled() ? "update on" : "update off");
    return shown;
  }

  // A click on a box's square: a box takes clicks on its square and text only.
  static void ClickBox(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

  static QStringList Expected(int files, qint64 bytes)
  {
    const QString text = FilesTotalingText(files, bytes);
    const QString update = files > AutoUpdateMaxFiles ? "update on" : "update off";
    return {text, text, text, update, update, update};
  }

  static QString Key(const QString& file, const char* section, const char* key)
  {
    const TUnicodeIniFile ini(file, TIniOpen::ForRead);
    return ini.ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("(none)"));
  }
};

}  // namespace

// A folder of a few files and one of more files than are counted on every
// change: the file holds the real counts, and the editor shows them, with
// "Update view" for the large one only, at once and after a restart.
TEST_F(EditorCountsTest, TheWizardsTaskStoresAndShowsRealCounts)
{
  struct TCase {
    const char* Folder;
    int Files;
  };
  for (const TCase& c : {TCase{"few", 3}, TCase{"many", AutoUpdateMaxFiles + 1}}) {
    SCOPED_TRACE(c.Folder);
    for (int i = 0; i < c.Files; ++i)
      Dir.Write(QString("%1/f%2.txt").arg(c.Folder).arg(i), "12345");
    const qint64 bytes = qint64(c.Files) * 5;
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    NewTaskWithTheWizard(Dir.File(c.Folder));
    // The wizard's task is counted on the editor's thread, then written.
    AfterCount();
    ASSERT_EQ(Form.ActTaskName(), Dir.File("tasks/wizard.buj"));
    EXPECT_EQ(Key(Form.ActTaskName(), "Dir000", "FileCount"), QString::number(c.Files));
    EXPECT_EQ(Key(Form.ActTaskName(), "Dir000", "ByteCountL"), QString::number(bytes));
    EXPECT_EQ(Key(Form.ActTaskName(), "Dir000", "ByteCountH"), "0");
    EXPECT_EQ(ShownCounts(Form), Expected(c.Files, bytes));
    EXPECT_EQ(Form.EditStatus(), TEditStatus::esNew);

    // A restart: the editor of a new program opens the file.
    TBackupForm again;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    OpenWithTheButton(again, Dir.File("tasks/wizard.buj"));
    AfterCount(again);
    const QStringList shown = ShownCounts(again);
    EXPECT_EQ(shown.mid(0, 3), Expected(c.Files, bytes).mid(0, 3));
    Form.hide();
    TnSettings.OtherSettings.UseWizard = false;
  }
}

// Counts that could not be made are stored as unknown, and the editor that
// opens such a file counts the entry.
TEST_F(EditorCountsTest, UnknownStoredCountsAreCountedWhenTheTaskIsOpened)
{
  QDir().mkpath(Dir.File("backup"));
  TWizardAnswers answers;
  answers.NewTaskName = Dir.File("tasks/uncounted.buj");
  answers.TargetDir = Dir.File("backup");
  answers.DirList = Dir.File("src1");
  TBackupTask made;
  ASSERT_TRUE(WriteWizardTask(answers, made).Ok());
  EXPECT_EQ(Key(answers.NewTaskName, "Dir000", "FileCount"), "-1");
  EXPECT_EQ(Key(answers.NewTaskName, "Dir000", "ByteCountL"), "-1");

  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  OpenWithTheButton(Form, answers.NewTaskName);
  // Open returns at once; the entry shows that it is being counted.
  EXPECT_EQ(Control<QLabel>(&Form, "lblDirTotal")->text(), "Counting…");
  AfterCount();
  // src1 holds "alpha" and sub/"beta".
  EXPECT_EQ(ShownCounts(Form), Expected(2, 9));
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);
}

// The task is open in the editor, the user changes a setting (and, in the
// second case, resets the version count); meanwhile the real program runs
// the task twice and counts one more file; then Save. The file keeps the
// runs' count, time and file counts, and what the user changed.
TEST_F(EditorCountsTest, SavingKeepsWhatRunsWroteWhileTheTaskWasOpen)
{
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "count reset" : "a setting changed");
    TProgramSandbox box;
    const QString source = box.MakeSource("src");
    TBackupTask model;
    model.SetNewTaskDefaults(TnSettings);
    model.Destination = box.Path("dst");
    model.DestMode = DestModes::FullPath;
    model.BackupCount = 4;
    model.ScanDirs = true;  // every run counts the entry
    TryParseTaskDateTime("2026-01-05T09:00:00", model.LastBackupTime);
    TExtensionList entry;
    entry.VPath = entry.SPath = source;
    entry.ICount = 1;
    entry.IBytes = 5;
    model.Entries.Add(entry);
    const QString task = box.Path("t.buj");
    ASSERT_TRUE(WriteTaskFile(task, model, {}, DefaultTaskFileEnv()).Ok);

    TBackupForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    OpenWithTheButton(form, task);
    ASSERT_EQ(form.Task().BackupCount, 4);
    Control<QTabWidget>(&form, "pcMain")->setCurrentWidget(Control<QWidget>(&form, "tsSettings"));
    ClickBox(Control<QCheckBox>(&form, "cbVerify"));
    ASSERT_TRUE(form.Task().Verify);
    if (reset) {
      AnswerModal<TShowMsgDialog>([](TShowMsgDialog& d) {
        for (QPushButton* b : {d.btLeft, d.btCenter, d.btClose})
          if (b->isVisible() && QString(b->text()).remove('&') == "Yes") {
            b->click();
            return;
          }
        ADD_FAILURE() << "no Yes in " << d.stInfo->text().toStdString();
        static_cast<QDialog&>(d).reject();
      });
      for (QAction* a : Control<QMenu>(&form, "pmMain")->actions())
        if (a->text() == "Reset count ...")
          a->trigger();
      ASSERT_EQ(form.Task().BackupCount, 1);
    }

    box.MakeSource("src/more");  // one more file: "data\n" again
    for (int run = 0; run < 2; ++run) {
      const TProgramRun r = box.Run({task, "/force"});
      ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    }
    ASSERT_EQ(Key(task, "Global", "BackupCount"), "6");
    const QString ranAt = Key(task, "Global", "LastBackup");
    ASSERT_NE(ranAt, "2026-01-05T09:00:00");
    ASSERT_EQ(Key(task, "Dir000", "FileCount"), "2");

    QTest::mouseClick(Control<QPushButton>(&form, "sbSaveTask"), Qt::LeftButton);
    EXPECT_EQ(form.EditStatus(), TEditStatus::esSaved);
    EXPECT_EQ(Key(task, "Global", "BackupCount"), reset ? "1" : "6");
    EXPECT_EQ(Key(task, "Global", "LastBackup"), ranAt);
    EXPECT_EQ(Key(task, "Global", "Verify"), "1");
    EXPECT_EQ(Key(task, "Dir000", "FileCount"), "2");
    EXPECT_EQ(Key(task, "Dir000", "ByteCountL"), "10");
    EXPECT_EQ(Control<QLabel>(&form, "LastBuTime")->text(), TaskDateTimeDisplayText(ranAt));
    EXPECT_EQ(Control<QLabel>(&form, "lblSum")->text(), FilesTotalingText(2, 10));

    // Saved again without another run: what the editor now holds.
    ClickBox(Control<QCheckBox>(&form, "cbVerify"));
    ASSERT_EQ(form.EditStatus(), TEditStatus::esChanged);
    QTest::mouseClick(Control<QPushButton>(&form, "sbSaveTask"), Qt::LeftButton);
    EXPECT_EQ(Key(task, "Global", "BackupCount"), reset ? "1" : "6");
    EXPECT_EQ(Key(task, "Global", "Verify"), "0");
  }
}
