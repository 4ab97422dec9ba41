// Each dialog of the task editor drawn offscreen in the light and the dark
// style, for a person to review (saved to $TN_SCREENSHOT_DIR).
#include "backup/SecurityCopies.h"
#include "editor/dialogs/AddProgramsDialog.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "editor/dialogs/FilterDialog.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/ListDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "editor/dialogs/SuffixDialogs.h"

#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "services/ftp/FtpUtils.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Opens the task editor's dialogs one after another through ShotWhileOpen, which gets the dialog
// class, a picture name, the style, an optional step on the open dialog and the call that opens
// it. The first test repeats the series for each entry of GalleryRuns, and its folder of two small
// files feeds the file dialogs. Arguments a dialog may edit are locals of each lambda, so no
// answer reaches the next dialog. The second test calls the wrappers with window messages off and
// checks their results and arguments. Both tests set that switch before their first call, since it
// outlives a test.
void EditorDialogShots(bool dark, const TTempDir& dir)
{
  ShotWhileOpen<TAccountDialog>("editor-account", dark, {}, [] {
    QString user = "backup", pwd = "secret";
    EditAccount("Network account", "Account for smb://nas/backup", user, pwd, true, true, 6);
  });
  ShotWhileOpen<TMemoDialog>("editor-memo", dark, {}, [] {
    QString text = "Daily backup,\"of the documents folder\",to the NAS";
    EditMemoCommaText(ScreenCenter, "Description", "Description of the task:", text);
  });
  ShotWhileOpen<TInputStringDialog>("editor-input-string", dark, {}, [] {
    QString text = "pictures";
    EditStringWithSuffix(ScreenCenter, "Type list", "Name of the type list:", ".but", text);
  });
  ShotWhileOpen<TTextEingabe>("editor-text", dark, {}, [] {
    // The dialog object is built here and run through its own Execute, where the neighbouring
    // shots call a free function that brings up the dialog.
    TTextEingabe d;
    QString a = "BACKUP", b = "/media/backup";
    TSwitchMode sw = TSwitchMode::tsOn;
    d.Execute(ScreenCenter, "Drive identification", "Volume label:", "Folder:", "Check the label", a, b, sw);
  });
  ShotWhileOpen<TCryptPwdDialog>("editor-crypt-password", dark, {}, [] {
    QByteArray pwd;
    InputCryptPassword("Encryption", "Without this password the backup cannot be restored!", pwd, 8);
  });
  ShotWhileOpen<TPhDirDialog>("editor-source-folder", dark, {}, [] {
    QString dir = "%home%/Documents";
    SelectSourceDirectory(QPoint(-1, -1), "Placeholders are expanded when the backup runs", dir);
  });
  ShotWhileOpen<TTimeCompareDialog>("editor-time-compare", dark, {}, [] {
    int mode = 2, diff = 2;
    bool dlst = true;
    EditFileCompare(QPoint(-1, -1), false, true, false, mode, diff, dlst);
  });
  // Rows count from 0, so the step on the open dialog selects the second row and the picture can
  // show a selected line.
  ShotWhileOpen<TSelectFromListDialog>("editor-select-from-list", dark,
                                       [](TSelectFromListDialog& d) { d.lbxList->setCurrentRow(1); }, [] {
                                         QStringList list{"zip", "7z", "rar", "gz", "jpg", "mp4"};
                                         QString text = "7z";
                                         SelectFromList(ScreenCenter, "Not compressed", "File types:",
                                                        "These types are copied without compression.", 54, 1,
                                                        TTextChange::tcLower, "zip,7z,rar", list, text);
                                       });
  ShotWhileOpen<TSelectListItemsDialog>("editor-select-items", dark, {}, [] {
    TStringList list;
    list.Add("default", 1);
    list.Add("work", 2);
    list.Add("old profile", 5);
    SelectListEntries(ScreenCenter, "Profiles", "Choose the profiles to back up", "Profiles:", list);
  });
  ShotWhileOpen<TShowStringListDialog>("editor-string-list", dark, {}, [] {
    ShowTextList(ScreenCenter, "Errors", "Errors of the last run:", "2 errors",
                 {"*** Cannot open \"/home/anna/locked.db\"", "*** Destination is full"});
  });
  // The name put into the test field fits the first of the two masks, *.txt, and the mode is
  // include, so the picture shows the test with a name that passes the filter.
  ShotWhileOpen<TFilterDialog>("editor-filter", dark, [](TFilterDialog& d) { d.edTestName->setText("notes.txt"); },
                               [] {
                                 TTextFilter f(true, true);
                                 f.SetFilter("*.txt|*.odt");
                                 f.SetMode(TFilterMode::fmInclude);
                                 EditFilter("Name filter", "Files to be backed up", true, true, f);
                               });
  ShotWhileOpen<TConfirmDelDirDialog>("editor-confirm-remove-dir", dark, {}, [] {
    ConfirmRemoveDirectory(QPoint(-1, -1), "/home/anna/Documents", "/media/backup/anna/Documents");
  });
  ShotWhileOpen<TConfirmDeleteDialog>("editor-confirm-source-delete", dark, {}, [] {
    int flags = 1;
    ConfirmSourceDelete("Delete source files", flags);
  });
  ShotWhileOpen<TConfirmCertDialog>("editor-confirm-certificate", dark, {}, [] {
    TCertificateInfo info;
    info.Version = 3;
    info.SerialNumber = 305419896;
    info.Server = "ftp.example.org";
    info.Issuer = "C = DE, O = Example CA, CN = Example Root";
    info.Fingerprint = "3f:a1:09:bc:44:d2:7e:18:90:aa:01:5c:e3:77:2b:c8:0d:41:f9:66:12:ab:cd:ef:01:23:45:67:89:ab:cd:ef";
    // Counted back from the clock, so the certificate has expired on whatever day the test runs. A
    // fixed future date would turn into an expired one by itself, but the date in the picture now
    // differs from day to day.
    info.ValidUntil = QDateTime::currentDateTime().addDays(-3);
    ConfirmServerCertificate(info);
  });
  ShotWhileOpen<TShowFilesDialog>("editor-show-files", dark, {}, [&dir] { ShowDirectoryFiles("", dir.Path()); });
  ShotWhileOpen<TSelectFilesDialog>("editor-select-files", dark, {}, [&dir] {
    TTextFilter f(true, true);
    // A mask without wildcards: of the two files in the folder, run.log and notes.txt, it names
    // just the first.
    f.SetFilter("run.log");
    f.SetMode(TFilterMode::fmInclude);
    SelectSingleFiles(dir.Path(), f);
  });
  ShotWhileOpen<TAddProgramsDialog>("editor-external-programs", dark, {}, [] {
    TExternalProg pre, post;
    pre.Command = "/usr/local/bin/mount-backup %dest%";
    // The two parts share no bit, so the or keeps both intact: 8192 + 60 = 8252.
    pre.Wait = 0x2000 | 60;
    // The inner quotes hold the program path together across its blank; the placeholder stands
    // outside them as an argument.
    post.Command = "\"/opt/my tools/notify\" %status%";
    post.ErrorLevel = 1 | 2;
    int encrypt = 0;
    EditTaskPrograms("/home/anna/Documents/Tarnwick", pre, post, encrypt);
  });
  ShotWhileOpen<TLogDialog>("editor-log-settings", dark, {}, [] {
    // Three separate bits joined into one value: 2 + 128 + 256 = 386.
    int mode = 2 | 0x80 | 0x100;
    QString name = "%taskname%.log";
    EditLogSettings(QPoint(-1, 0), TLogKind::lkBackup, mode, name);
  });
  ShotWhileOpen<TMailTestDialog>("editor-mail-test", dark, {}, [&dir] {
    ShowMailTest("The test mail was sent to anna@example.org.\nServer: mail.example.org:587 (STARTTLS)",
                 dir.Path() + "/TnSmtp.log", TMsgDlgType::mtInformation);
  });
  ShotWhileOpen<TSuffixDialog>("editor-backup-copies", dark, {}, [] {
    TSecSettings s;
    s.DirMode = TSecDirMode::sdSubDir;
    s.DirPrefix = "$Old";
    s.FileSuffix = "bak-#";
    s.MaxHist = 3;
    s.MinHist = 1;
    s.AgeInWeeks = 8;
    EditBackupCopySettings(TBakOptions::boDefault, true, s);
  });
  // The mode is sdNone although a folder prefix is set, while the backup copies above use
  // sdSubDir. The two pictures thus cover copies with and without a folder mode.
  ShotWhileOpen<TSyncSuffixDialog>("editor-sync-copies", dark, {}, [] {
    TSecSettings s;
    s.DirMode = TSecDirMode::sdNone;
    s.DirPrefix = "$Deleted";
    s.FileSuffix = "deleted";
    EditSyncCopySettings(false, true, s);
  });
}

}  // namespace

TEST(EditorDialogsLook, EveryDialogInLightAndDarkStyle)
{
  // The dark style is named once before the loop, because SelectDarkMode inside it is told just
  // yes or no.
  SetDarkStyle(SuiteDarkStyleName);
  // With window messages off the wrappers answer Cancel without opening anything, and there would
  // be no dialog to draw.
  UseWindowMessages(true);
  TTempDir dir;
  // The files must exist before the loop, since the dialogs that show files are pointed at this
  // folder in each pass.
  dir.Write("run.log", "Tarnwick - Backup\n");
  dir.Write("notes.txt", "notes\n");
  for (const TGalleryRun& run : GalleryRuns()) {
    // The object must have a name: it then lives to the end of the loop body and covers the whole
    // series, where a temporary would be gone after this line.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    EditorDialogShots(dark, dir);
  }
  // Style and message switch are put back to light and off, so tests that run later in the same
  // process do not start from the last gallery run.
  SelectDarkMode(false);
  UseWindowMessages(false);
}

// Unattended runs never wait on a dialog: every wrapper answers as Cancel
// at once and leaves its arguments.
TEST(EditorDialogsUnattended, EveryWrapperAnswersCancelWithoutShowing)
{
  UseWindowMessages(false);
  // Each argument starts with a value that can be recognised, so a wrapper that clears or fills it
  // shows in the comparisons at the end.
  QString user = "u", pwd = "p", text = "t", dir = "/d";
  QByteArray bytes = "b";
  int mode = 2, diff = 3, flags = 1, encrypt = 0, logMode = 1;
  bool dlst = true;
  QStringList list{"a"};
  TStringList items;
  items.Add("x", 1);
  TTextFilter filter(true, true);
  TSecSettings sec;
  TExternalProg pre, post;
  TCertificateInfo cert;
  EXPECT_FALSE(EditAccount("A", "", user, pwd, true, true, 0));
  EXPECT_FALSE(EditMemoText(ScreenCenter, "M", "", text));
  EXPECT_FALSE(EditString(ScreenCenter, "S", "", text));
  EXPECT_FALSE(InputText(ScreenCenter, "I", "", text));
  EXPECT_FALSE(InputCryptPassword("P", "", bytes, 0));
  EXPECT_FALSE(SelectSourceDirectory(ScreenCenter, "", dir));
  EXPECT_FALSE(EditFileCompare(ScreenCenter, false, true, false, mode, diff, dlst));
  EXPECT_FALSE(SelectFromList(ScreenCenter, "L", "", "", 54, 1, TTextChange::tcNone, "", list, text));
  EXPECT_FALSE(SelectListEntries(ScreenCenter, "L", "", "", items));
  EXPECT_FALSE(EditFilter("F", "", true, true, filter));
  // This wrapper returns the dialog result itself instead of a bool, so it is compared with
  // mrCancel.
  EXPECT_EQ(ConfirmRemoveDirectory(ScreenCenter, "/a", "/b"), TModalResult::mrCancel);
  EXPECT_FALSE(ConfirmSourceDelete("D", flags));
  EXPECT_FALSE(ConfirmServerCertificate(cert));
  EXPECT_FALSE(SelectSingleFiles("/", filter));
  EXPECT_FALSE(EditTaskPrograms("/", pre, post, encrypt));
  EXPECT_FALSE(EditLogSettings(ScreenCenter, TLogKind::lkBackup, logMode, text));
  EXPECT_FALSE(EditBackupCopySettings(TBakOptions::boDefault, true, sec));
  EXPECT_FALSE(EditSyncCopySettings(false, true, sec));
  // The values are compared after the last call. The variable text went through five wrappers by
  // then, so a mismatch there tells that one of them changed it, but not which.
  EXPECT_EQ(user, "u");
  EXPECT_EQ(pwd, "p");
  EXPECT_EQ(text, "t");
  EXPECT_EQ(dir, "/d");
  EXPECT_EQ(bytes, "b");
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(logMode, 1);
  EXPECT_EQ(list, QStringList({"a"}));
}
