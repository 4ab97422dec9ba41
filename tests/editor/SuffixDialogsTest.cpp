/*
 * Checks the rules for naming backup copies and the two dialogs that edit them. The plain rules
 * are called directly. A dialog test first tells AnswerModal what to do in the dialog, then calls
 * the edit function that opens it, and last compares the settings it passed in by reference. This
 * order is needed because the edit call returns only after the dialog has closed. Where a refusal
 * is expected, CatchMessage is set up before OK is clicked, and Cancel then ends the dialog.
 */
#include "backup/SecurityCopies.h"
#include "editor/dialogs/SuffixDialogs.h"

#include "backup/SecSuffix.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/NumberEdit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

class SuffixDialogsTest : public TWindowedTest {};

// DirPrefix is the same for every case, so a test can tell whether a dialog has left it alone.
TSecSettings Sec(TSecDirMode mode, const QString& suffix, int maxHist)
{
  TSecSettings s;
  s.DirMode = mode;
  s.DirPrefix = "$Old";
  s.FileSuffix = suffix;
  s.MaxHist = maxHist;
  s.MinHist = 1;
  return s;
}


}  // namespace

TEST(SuffixRules, StoredFormsAndNameComponents)
{
  // With MaxHist 3 the "-#" is the numbering mark and is cut off for the field; with MaxHist 1 the
  // same text is an ordinary suffix and stays whole.
  EXPECT_EQ(SuffixFieldOf(Sec(TSecDirMode::sdNone, "bak-#", 3)), "bak");
  EXPECT_EQ(SuffixFieldOf(Sec(TSecDirMode::sdNone, "bak-#", 1)), "bak-#");
  EXPECT_EQ(StoredFileSuffix("bak", 3), "bak-#");
  // The hyphen only joins the mark to a suffix, so an empty one gives plain "#". Numbering also
  // drops the leading dot of ".old", which stays when MaxHist is 1.
  EXPECT_EQ(StoredFileSuffix("", 3), "#");
  EXPECT_EQ(StoredFileSuffix(".old", 2), "old-#");
  EXPECT_EQ(StoredFileSuffix(".old", 1), ".old");
  EXPECT_TRUE(IsDatedSuffix("v%BDate%"));
  EXPECT_FALSE(IsDatedSuffix("bak"));
  // Two dots are refused only as the whole name or as a path step; inside a name, as in "a..b",
  // they are accepted.
  for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b", "x:y", "a\tb"})
    EXPECT_FALSE(IsSecNameComponent(bad)) << bad;
  for (const char* good : {"bak", ".old", "%bdate%", "+sync", "a..b"})
    EXPECT_TRUE(IsSecNameComponent(good)) << good;
  // An empty suffix replaces the file itself only where the copy stays beside it.
  EXPECT_FALSE(BackupSuffixProblem("", TSecDirMode::sdNone, 1).isEmpty());
  EXPECT_TRUE(BackupSuffixProblem("", TSecDirMode::sdSubDir, 1).isEmpty());
  EXPECT_TRUE(BackupSuffixProblem("", TSecDirMode::sdNone, 3).isEmpty());  // numbered
  EXPECT_FALSE(BackupSuffixProblem("../up", TSecDirMode::sdSubDir, 1).isEmpty());
  // A dated suffix cannot be combined with numbered copies, here MaxHist 3.
  EXPECT_FALSE(BackupSuffixProblem("%bdate%", TSecDirMode::sdNone, 3).isEmpty());
  TSecSettings s = Sec(TSecDirMode::sdRootDate, "", 1);
  // For FTP the dated root directory falls back to sdSubDir. In the second call, without FTP, the
  // false as last argument reduces sdRootDrive to sdRootDir.
  CorrectBackupCopySettings(s, TBakOptions::boFTP, true);
  EXPECT_EQ(s.DirMode, TSecDirMode::sdSubDir);
  s.DirMode = TSecDirMode::sdRootDrive;
  CorrectBackupCopySettings(s, TBakOptions::boDefault, false);
  EXPECT_EQ(s.DirMode, TSecDirMode::sdRootDir);
}

TEST_F(SuffixDialogsTest, BackupDialogControlsToSettings)
{
  // In fills the dialog, Answer acts on it just before OK, and the other fields are the settings
  // expected afterwards.
  struct TCase {
    TSecSettings In;
    std::function<void(TSuffixDialog&)> Answer;
    TSecDirMode Mode;
    QString Suffix;
    int MaxHist;
  };
  const TCase cases[] = {
      {Sec(TSecDirMode::sdNone, "bak-#", 3), [](TSuffixDialog& d) { EXPECT_EQ(d.edtSuffix->text(), "bak"); },
       TSecDirMode::sdNone, "bak-#", 3},
      {Sec(TSecDirMode::sdNone, "bak-#", 3), [](TSuffixDialog& d) { d.edtSuffix->clear(); }, TSecDirMode::sdNone, "#",
       3},
      {Sec(TSecDirMode::sdNone, ".old", 2), [](TSuffixDialog&) {}, TSecDirMode::sdNone, "old-#", 2},
      {Sec(TSecDirMode::sdSubDir, "bak", 1), [](TSuffixDialog& d) { d.edtSuffix->clear(); }, TSecDirMode::sdSubDir, "",
       1},
      {Sec(TSecDirMode::sdRootDir, "bak", 1), [](TSuffixDialog& d) {
         EXPECT_TRUE(d.rbRoot->isChecked());
         // The date turns sdRootDir into sdRootDate. The rename group disappears and the old "bak"
         // is stored as an empty suffix.
         d.cbUseBuDate->click();
         EXPECT_FALSE(d.gbRename->isVisible());
       },
       TSecDirMode::sdRootDate, "", 1},
      {Sec(TSecDirMode::sdNone, "bak", 1), [](TSuffixDialog& d) {
         d.edtSuffix->setText("%bdate%");
         // The count is locked as long as the typed suffix holds a date, and is free again with a
         // plain one.
         EXPECT_FALSE(d.seMaxHist->isEnabled());
         d.edtSuffix->setText("old");
         EXPECT_TRUE(d.seMaxHist->isEnabled());
       },
       TSecDirMode::sdNone, "old", 1},
  };
  for (const TCase& c : cases) {
    AnswerModal<TSuffixDialog>([&c](TSuffixDialog& d) {
      c.Answer(d);
      d.OKBtn->click();
    });
    TSecSettings s = c.In;
    EXPECT_TRUE(EditBackupCopySettings(TBakOptions::boDefault, true, s));
    EXPECT_EQ(s.DirMode, c.Mode);
    EXPECT_EQ(s.FileSuffix, c.Suffix);
    EXPECT_EQ(s.MaxHist, c.MaxHist);
    EXPECT_EQ(s.DirPrefix, "$Old");
  }
}

TEST_F(SuffixDialogsTest, BackupDialogRefusesUnsafeAndReplacingSuffixes)
{
  for (const char* typed : {"", "../x", "a/b", ".."}) {
    QString message;
    AnswerModal<TSuffixDialog>([&](TSuffixDialog& d) {
      d.edtSuffix->setText(typed);
      CatchMessage(message);
      d.OKBtn->click();
      // A refused OK must leave the dialog open, so Cancel is needed to let the edit call return.
      EXPECT_TRUE(d.isVisible()) << typed;
      d.CancelBtn->click();
    });
    TSecSettings s = Sec(TSecDirMode::sdNone, "bak", 1);
    EXPECT_FALSE(EditBackupCopySettings(TBakOptions::boDefault, true, s));
    EXPECT_EQ(message, "Invalid suffix for backup copies!") << typed;
    // The typed text must not reach the settings when the call returns false.
    EXPECT_EQ(s.FileSuffix, "bak");
  }
  // A prefix that climbs out of the destination.
  QString message;
  AnswerModal<TSuffixDialog>([&](TSuffixDialog& d) {
    d.edPrefix->setText("..");
    CatchMessage(message);
    d.OKBtn->click();
    d.CancelBtn->click();
  });
  TSecSettings s = Sec(TSecDirMode::sdSubDir, "bak", 1);
  EXPECT_FALSE(EditBackupCopySettings(TBakOptions::boDefault, true, s));
  EXPECT_EQ(message, "Invalid directory prefix for backup copies!");
}

TEST_F(SuffixDialogsTest, FtpCorrectionIsWrittenEvenOnCancel)
{
  AnswerModal<TSuffixDialog>([](TSuffixDialog& d) {
    EXPECT_FALSE(d.rbRoot->isVisible());
    EXPECT_FALSE(d.gbAge->isVisible());
    d.CancelBtn->click();
  });
  TSecSettings s = Sec(TSecDirMode::sdRootDate, "", 1);
  // False does not mean that the settings are untouched: the mode was corrected for FTP although
  // the dialog was cancelled.
  EXPECT_FALSE(EditBackupCopySettings(TBakOptions::boFTP, true, s));
  EXPECT_EQ(s.DirMode, TSecDirMode::sdSubDir);
}

TEST_F(SuffixDialogsTest, SyncDialogKeepsDriveSeparationAndRefusesSlashes)
{
  AnswerModal<TSyncSuffixDialog>([](TSyncSuffixDialog& d) {
    EXPECT_TRUE(d.rbRoot->isChecked());
    EXPECT_TRUE(d.cbSepDrives->isChecked());
    // The leading dots are stripped, so "deleted" is stored, while the date placeholder for
    // directories is kept as typed.
    d.edtSuffix->setText("..deleted");
    d.edDirSuffix->setText("%fdate%");
    d.OKBtn->click();
  });
  TSecSettings s = Sec(TSecDirMode::sdRootDrive, "del", 1);
  EXPECT_TRUE(EditSyncCopySettings(false, true, s));
  EXPECT_EQ(s.DirMode, TSecDirMode::sdRootDrive);
  EXPECT_EQ(s.FileSuffix, "deleted");
  EXPECT_EQ(s.DirSuffix, "%fdate%");
  EXPECT_EQ(s.DirPrefix, "$Old");

  QString message;
  AnswerModal<TSyncSuffixDialog>([&](TSyncSuffixDialog& d) {
    d.edDirSuffix->setText("x/../../y");
    CatchMessage(message);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    d.CancelBtn->click();
  });
  // The settings of the first round are used again, so "%fdate%" must survive the refused path.
  EXPECT_FALSE(EditSyncCopySettings(false, true, s));
  EXPECT_EQ(message, "Invalid suffix for synchronization copies!");
  EXPECT_EQ(s.DirSuffix, "%fdate%");
}
