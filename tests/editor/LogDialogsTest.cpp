/*
 * Tests the log settings dialog, its rules for log file names, and the window that reports a mail
 * test. The settings travel as one mode word, with the level in the low bits and single bits for
 * further options, together with a log name. Opening the dialog spreads both over the controls,
 * and OK puts them together again, clearing bits that no longer apply. A name that climbs out of
 * its folder is refused and leaves the dialog open.
 */
#include "editor/dialogs/LogDialogs.h"

#include "foundation/InitProg.h"
#include "foundation/MsgTypes.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LogDialogsTest : public TWindowedTest {};

}  // namespace

TEST(LogDialogRules, NamesPrefixesAndOfferedOptions)
{
  EXPECT_EQ(LogNamePrefix(TLogKind::lkVerify), "V-");
  EXPECT_EQ(LogNamePrefix(TLogKind::lkFtpBackup), "");
  // ".log" is added when it is missing, whatever the case of an existing one. A path below the log
  // folder is shortened to its relative part, while other paths and placeholders stay whole.
  EXPECT_EQ(StoredLogName("%dest%/logs/run", "/home/me/.config/Tarnwick/"), "%dest%/logs/run.log");
  EXPECT_EQ(StoredLogName("backup.LOG", "/logs/"), "backup.LOG");
  EXPECT_EQ(StoredLogName("/logs/sub/task", "/logs/"), "sub/task.log");
  EXPECT_EQ(StoredLogName("/elsewhere/task.log", "/logs/"), "/elsewhere/task.log");
  // The folder is shown just for names that are relative to it. The placeholder is recognised in
  // upper case too.
  EXPECT_EQ(ShownLogFolder("%DEST%/x.log", "/logs/"), "");
  EXPECT_EQ(ShownLogFolder("/abs/x.log", "/logs/"), "");
  EXPECT_EQ(ShownLogFolder("x.log", "/logs/"), "/logs/");
  // Refused are steps to a parent folder, also in the middle of a path, an empty name, a name
  // ending in a slash and one with a line break. Two dots inside a name, as in "a..b.log", are
  // allowed.
  for (const char* bad : {"../x.log", "logs/../../x.log", "", "dir/", "a\nb.log"})
    EXPECT_FALSE(IsSafeLogName(bad)) << bad;
  for (const char* good : {"%taskname%.log", "%dest%/logs/run.log", "/var/log/tn/x.log", "a..b.log"})
    EXPECT_TRUE(IsSafeLogName(good)) << good;
  // The warnings box by kind and level.
  EXPECT_FALSE(WarningOffered(TLogKind::lkCleanup, 1));
  // The highest level that still offers warnings depends on the kind: 2 for a backup, but 1 for an
  // FTP backup.
  EXPECT_FALSE(WarningOffered(TLogKind::lkBackup, 3));
  EXPECT_TRUE(WarningOffered(TLogKind::lkFtpBackup, 1));
  EXPECT_FALSE(WarningOffered(TLogKind::lkFtpBackup, 2));
  EXPECT_TRUE(WarningOffered(TLogKind::lkBackup, 2));
}

TEST_F(LogDialogsTest, ControlsToModeWordAndName)
{
  struct TCase {
    TLogKind Kind;
    int Mode;
    QString Name;
    std::function<void(TLogDialog&)> Answer;
    int ModeOut;
    QString NameOut;
  };
  // In the mode word 1 to 3 is the level, 4 the warnings, 0x40 printing and 0x100 deleting the old
  // log. For example 1 | 4 with level 3 chosen gives plain 3, because the warnings bit goes when
  // its box is hidden. 0x80 has no control used here and must come through unchanged.
  const TCase cases[] = {
      // bit 8 without a name: the default log, bit 8 cleared
      {TLogKind::lkBackup, 2 | 0x100 | 0x80, "", [](TLogDialog& d) { EXPECT_FALSE(d.cbDelLog->isChecked()); },
       2 | 0x80, ""},
      // verbose hides and clears the warnings bit
      {TLogKind::lkBackup, 1 | 4, "", [](TLogDialog& d) {
         d.rbLevel[3]->click();
         EXPECT_FALSE(d.cbWarning->isVisible());
       },
       3, ""},
      {TLogKind::lkVerify, 2, "", [](TLogDialog& d) {
         // Choosing a log of its own fills in a suggested name, with the prefix for the kind in
         // front.
         d.rbTaskLog->click();
         EXPECT_EQ(d.edLogname->text(), "V-%taskname%.log");
         d.cbDelLog->setChecked(true);
         d.cbPrint->setChecked(true);
       },
       2 | 0x40 | 0x100, "V-%taskname%.log"},
      {TLogKind::lkBackup, 1, "%dest%/logs/run", [](TLogDialog& d) { EXPECT_TRUE(d.rbTaskLog->isChecked()); }, 1,
       "%dest%/logs/run.log"},
  };
  for (const TCase& c : cases) {
    AnswerModal<TLogDialog>([&c](TLogDialog& d) {
      c.Answer(d);
      d.OKBtn->click();
    });
    int mode = c.Mode;
    QString name = c.Name;
    EXPECT_TRUE(EditLogSettings(QPoint(-1, 0), c.Kind, mode, name));
    EXPECT_EQ(mode, c.ModeOut);
    EXPECT_EQ(name, c.NameOut);
  }
}

TEST_F(LogDialogsTest, ModeOnlyNeverTouchesTheNameAndCleanupHasNoWarnings)
{
  AnswerModal<TLogDialog>([](TLogDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Settings for Cleanup log");
    EXPECT_FALSE(d.gbLogFile->isVisible());
    EXPECT_FALSE(d.cbWarning->isVisible());
    d.OKBtn->click();
  });
  int mode = 1 | 0x100;
  EXPECT_TRUE(EditLogMode(QPoint(-1, 0), TLogKind::lkCleanup, mode));
  // There is no log name in this call, so 0x100 has nothing to apply to and is cleared.
  EXPECT_EQ(mode, 1);
}

TEST_F(LogDialogsTest, LogNameClimbingOutIsRefused)
{
  QString message;
  AnswerModal<TLogDialog>([&message](TLogDialog& d) {
    d.rbTaskLog->click();
    d.edLogname->setText("../../.bashrc");
    CatchMessage(message);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    // The refusal keeps the dialog open, and cancelling it must leave the name empty.
    d.CancelBtn->click();
  });
  int mode = 1;
  QString name;
  EXPECT_FALSE(EditLogSettings(QPoint(-1, 0), TLogKind::lkBackup, mode, name));
  EXPECT_EQ(message, "Invalid log file name!");
  EXPECT_TRUE(name.isEmpty());
}

TEST_F(LogDialogsTest, MailTestShowsTheReportAndDeletesTheLogOnYes)
{
  TTempDir dir;
  const QString log = dir.Path() + "/TnSmtp.log";
  {
    // The inner block closes the file before the dialog is asked to delete it, so its content is
    // written and no handle stays open.
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("220 ready\r\n");
  }
  AnswerModal<TMailTestDialog>([](TMailTestDialog& d) {
    EXPECT_EQ(d.stInfo->text(), "Mail sent to a@example.org");
    EXPECT_FALSE(d.imgIcon->isVisible());  // mtCustom: no icon
    EXPECT_GT(d.stInfo->width(), 50);
    // Queued before btbDelLog is clicked, because that click asks for confirmation.
    AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) {
      EXPECT_TRUE(box.stInfo->text().startsWith("Delete log file"));
      QTest::keyClick(box.stInfo, Qt::Key_Return);  // Yes is the default
    });
    d.btbDelLog->click();
    d.OKBtn->click();
  });
  EXPECT_TRUE(ShowMailTest("Mail sent to a@example.org", log, TMsgDlgType::mtCustom));
  EXPECT_FALSE(QFile::exists(log));
}

TEST_F(LogDialogsTest, MailDialogTestResultGoesToTheMailTestWindow)
{
  AnswerModal<TMailTestDialog>([](TMailTestDialog& d) {
    EXPECT_EQ(d.stInfo->text(), "Connection refused");
    EXPECT_TRUE(d.imgIcon->isVisible());  // the error icon
    d.OKBtn->click();
  });
  const TMailDialogPrompts prompts = EditorMailDialogPrompts();
  // Stops the test here if the callback is not set, since the next step calls it.
  ASSERT_TRUE(prompts.ShowTestResult);
  // The false reports a failed test, which the window must show with the error icon.
  prompts.ShowTestResult(false, "Connection refused");
}
