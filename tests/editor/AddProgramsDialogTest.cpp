/*
 * Checks how the dialog for the programs around a backup turns two TExternalProg records into
 * control states and back, and how typed commands reach the history in the settings file. The
 * first test calls the conversion functions directly; the others open the dialog and let a handler
 * queued by AnswerModal work its controls. That handler has to be queued before the call that
 * opens the dialog, and it ends with OK or Cancel so that the call returns. The settings path is
 * shared by the dialogs, so a test that sets it relies on TearDown to clear it.
 */
#include "editor/dialogs/AddProgramsDialog.h"
#include "editor/dialogs/DialogBase.h"

#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CheckCombo.h"
#include "ui/NumberEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

class AddProgramsDialogTest : public TWindowedTest {
protected:
  void TearDown() override
  {
    // The path outlives the test object, so without this a later test would load and store history
    // in this test's file.
    SetEditorDialogsIni(QString());
    TWindowedTest::TearDown();
  }
};

}  // namespace

TEST(AddProgramsRules, ProgramHistoryFormsAndWaitBits)
{
  // A quoted program ends at its closing quote, so the blank in "my tools" survives. An unquoted
  // one ends at the first blank.
  EXPECT_EQ(ProgramOfCommand("\"/opt/my tools/run\" -x %dest%"), "/opt/my tools/run");
  EXPECT_EQ(ProgramOfCommand("/usr/bin/rsync -a"), "/usr/bin/rsync");
  EXPECT_EQ(ProgramOfCommand("notify"), "notify");
  EXPECT_EQ(HistoryFormOfCommand("\"/opt/my tools/run\""), "/opt/my tools/run");
  // Quotes go only when they enclose the whole command. With -x behind them they still mark where
  // the program ends.
  EXPECT_EQ(HistoryFormOfCommand("\"/opt/my tools/run\" -x"), "\"/opt/my tools/run\" -x");
  // An entry with one full stop and a blank comes back quoted in either field.
  EXPECT_EQ(PreCommandFromHistory("C:\\Program Files\\Tool\\run.exe"), "\"C:\\Program Files\\Tool\\run.exe\"");
  EXPECT_EQ(PostCommandFromHistory("C:\\Program Files\\Tool\\run.exe"), "\"C:\\Program Files\\Tool\\run.exe\"");
  // A slash, or an extension holding a blank, keeps it unchanged.
  EXPECT_EQ(PreCommandFromHistory("C:\\Tools\\run.exe /x"), "C:\\Tools\\run.exe /x");
  EXPECT_EQ(PostCommandFromHistory("C:\\Tools\\run.exe /x"), "C:\\Tools\\run.exe /x");
  EXPECT_EQ(PreCommandFromHistory("/opt/my tools/run.sh"), "/opt/my tools/run.sh");
  // Here the two fields differ: the slash stops the first one, while the second goes by the
  // extension. "sh" holds no blank, so the path is quoted; "exe /x" above holds one and stays.
  EXPECT_EQ(PostCommandFromHistory("/opt/my tools/run.sh"), "\"/opt/my tools/run.sh\"");
  EXPECT_EQ(PostCommandFromHistory("my tools.sh"), "\"my tools.sh\"");

  struct TCase {
    int Wait;
    bool Enabled, Limited;
    int Seconds;
  };
  // Flags sit above the seconds in one number: 0xF000 | 3600 is 0xFE10, and the low 12 bits give
  // 3600 back. For 0 the choice offers 5 seconds, yet WaitOf must return 0, so that default is not
  // stored while the limit is off.
  for (const TCase& c : {TCase{0, false, false, 5}, TCase{0x2000 | 30, true, true, 30},
                         TCase{0xF000 | 3600, true, true, 3600}}) {
    const TWaitChoice w = WaitChoiceOf(c.Wait);
    EXPECT_EQ(w.Enabled, c.Enabled);
    EXPECT_EQ(w.Limited, c.Limited);
    EXPECT_EQ(w.Seconds, c.Seconds);
    EXPECT_EQ(WaitOf(w), c.Wait);
  }
}

TEST_F(AddProgramsDialogTest, ControlsToRecords)
{
  TExternalProg pre, post;
  InitExternalProg(pre, 1);
  InitExternalProg(post, 1);
  pre.Command = "/usr/local/bin/mount-backup";
  pre.Wait = 0x2000;
  AnswerModal<TAddProgramsDialog>([](TAddProgramsDialog& d) {
    EXPECT_TRUE(d.Pre.gb->Checked());
    EXPECT_TRUE(d.Pre.rbWp->isChecked());
    EXPECT_EQ(RangeValue(d.Pre.reTm), 5);  // time-out 0 keeps the default
    EXPECT_TRUE(d.cbCancel->isChecked());   // post ErrorLevel 1
    EXPECT_TRUE(d.cbEncrypt->isVisible());
    d.Pre.rbWt->setChecked(true);
    d.Pre.reTm->SetValue(120);
    d.Pre.cbAdmin->setChecked(true);
    d.reErrorLevel->SetValue(4);
    d.Post.gb->SetChecked(true);
    d.Post.edCommand->setText("\"/opt/my tools/notify\" %status%");
    d.Post.cbIgnore->setChecked(true);
    d.cbError->setChecked(true);
    d.cbPostErrorLevel->setChecked(true);
    d.cbEncrypt->setChecked(true);
    d.OKBtn->click();
  });
  int encrypt = 0;
  EXPECT_TRUE(EditTaskPrograms("/home/me/Tasks", pre, post, encrypt));
  EXPECT_EQ(pre.Command, "/usr/local/bin/mount-backup");
  // The 120 seconds join the 0x2000 that was already set. A limited wait needs no 0x8000, as the
  // 30 second case above shows; that bit comes with cbAdmin.
  EXPECT_EQ(pre.Wait, 0x2000 | 0x8000 | 120);
  EXPECT_EQ(pre.ErrorLevel, 4);
  EXPECT_EQ(post.Command, "\"/opt/my tools/notify\" %status%");
  // The console bit is masked out, so this check holds whichever way it is set.
  EXPECT_EQ(post.Wait & ~TExternalProg::ConsoleWindow, 0x2000 | 0x4000);
  // The 1 was there from the start and cbCancel was left ticked; cbError and cbPostErrorLevel add
  // 2 and 8.
  EXPECT_EQ(post.ErrorLevel, 1 | 2 | 8);
  EXPECT_EQ(encrypt, 1);
}

TEST_F(AddProgramsDialogTest, EmptyCommandSwitchesOffAndHiddenEncryptStaysUntouched)
{
  TExternalProg pre, post;
  pre.Command = "/bin/true";
  pre.Wait = 0x2000 | 10;
  AnswerModal<TAddProgramsDialog>([](TAddProgramsDialog& d) {
    EXPECT_FALSE(d.cbEncrypt->isVisible());
    d.Pre.edCommand->clear();
    d.OKBtn->click();
  });
  TAddProgramsDialog dlg;
  EXPECT_TRUE(dlg.Execute("/tmp", pre, post));
  EXPECT_EQ(pre.Wait & TExternalProg::Enabled, 0);
  // Only the switch is lost: the 10 seconds stay in the record although the command is empty.
  EXPECT_EQ(pre.Wait & TExternalProg::TimeoutMask, 10);

  int encrypt = -1;
  AnswerModal<TAddProgramsDialog>([](TAddProgramsDialog& d) { d.OKBtn->click(); });
  EXPECT_TRUE(EditTaskPrograms("/tmp", pre, post, encrypt));
  EXPECT_EQ(encrypt, -1);

  const TExternalProg before = pre;
  AnswerModal<TAddProgramsDialog>([](TAddProgramsDialog& d) {
    d.Pre.edCommand->setText("changed");
    d.CancelBtn->click();
  });
  EXPECT_FALSE(EditTaskPrograms("/tmp", pre, post, encrypt));
  EXPECT_EQ(pre, before);
}

TEST_F(AddProgramsDialogTest, HistoryKeepsQuotesAndHashesAndReadsTheOldForm)
{
  TTempDir dir;
  const QString ini = dir.Path() + "/Tarnwick.ini";
  {
    // As earlier versions wrote it: every double quote stored as "#".
    TMemIniFile old(ini);
    old.WriteString(PostCommandsSection, "History0", "#/opt/old tool/x# -v");
    // TMemIniFile keeps changes in memory until this call; without it the load by path below would
    // find no entry.
    old.UpdateFile();
  }
  SetEditorDialogsIni(ini);
  EXPECT_EQ(LoadCommandHistory(ini, PostCommandsSection), QStringList({"\"/opt/old tool/x\" -v"}));

  TExternalProg pre, post;
  AnswerModal<TAddProgramsDialog>([](TAddProgramsDialog& d) {
    EXPECT_EQ(d.Post.edCmdList->count(), 1);
    // This "#" is part of a name and must not come back as a quote, although the old entry in the
    // same file uses it for one.
    d.Pre.edCommand->setText("\"/opt/my tools/backup#2\"");
    d.Post.edCommand->setText("/usr/bin/logger \"run #%status%\"");
    d.OKBtn->click();
  });
  int encrypt = -1;
  EXPECT_TRUE(EditTaskPrograms("/tmp", pre, post, encrypt));
  EXPECT_EQ(pre.Command, "\"/opt/my tools/backup#2\"");

  TMemIniFile file(ini);
  // The one quoted path without its quotes; "#" and quotes stored as typed.
  EXPECT_EQ(file.ReadString(PreCommandsSection, "History0", ""), "/opt/my tools/backup#2");
  EXPECT_EQ(file.ReadString(PostCommandsSection, "History0", ""), "/usr/bin/logger \"run #%status%\"");
  // The new command goes in front, and the old entry still reads correctly after the list was
  // written again.
  EXPECT_EQ(LoadCommandHistory(ini, PostCommandsSection),
            QStringList({"/usr/bin/logger \"run #%status%\"", "\"/opt/old tool/x\" -v"}));
  EXPECT_EQ(LoadCommandHistory(ini, PreCommandsSection), QStringList({"/opt/my tools/backup#2"}));
}
