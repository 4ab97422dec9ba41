// The starter's dialogs drawn offscreen in the light and the dark style, at
// their default and least size, every text whole (saved to
// $TN_SCREENSHOT_DIR for review).
#include "programs/brisken/forms/AppDlg.h"
#include "programs/brisken/forms/BriskenMailDlg.h"
#include "programs/brisken/forms/ShortcutDlg.h"
#include "programs/brisken/forms/StarterMain.h"
#include "tests/support/TempDir.h"

#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace brisken {
namespace {

// Each run stands for one language and one style, and both are put in force before the dialog is
// built, so its captions and colours belong to that run.
TEST(BriskenLook, MailDialogInLightAndDarkAtDefaultAndMinimumSize)
{
  // Done once ahead of the loop; inside it SelectDarkMode alone switches between light and dark.
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    // Lives for one pass of the loop. The dialog is declared after it and so is destroyed first,
    // while the language is still in force.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TMailDialog dialog;
    TMailData data;
    data.SMTP = "smtp.example.org";
    data.Port = 587;
    data.Username = "backup-user";
    data.Password = "secret";
    data.Sender = "Nightly backup";
    data.ReplyTo = "admin@example.org";
    data.Recipients = "ops@example.org,oncall@example.org";
    data.Subject = "Brisken error report";
    data.SecureMode = TSecTransfer::stRequired;
    data.Enabled = true;
    // Registered before Execute, which returns only once the dialog has closed; the checks run
    // while it is open.
    AnswerModal<TMailDialog>([dark](TMailDialog& d) {
      CheckStyledWindow(d, "brisken-mail", dark);
      // The second check sees the tightest layout. It has a picture name of its own, so the two
      // sizes are kept apart.
      d.resize(d.minimumSizeHint());
      CheckStyledWindow(d, "brisken-mail-minimum", dark);
      d.reject();
    });
    dialog.Execute(_("Send mail on errors"), false, data);
  }
  // The last run may have been a dark one; tests that follow in this process start light again.
  SelectDarkMode(false);
}

TEST(BriskenLook, ApplicationDialogInLightAndDarkAtDefaultAndMinimumSize)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TAppDialog dialog;
    QString user = "backup", app;
    AnswerModal<TAppDialog>([dark](TAppDialog& d) {
      d.edFileMgr->setText("/usr/bin/nautilus");
      // A quoted path with a blank plus an argument, so the box is drawn with a text of the long
      // form.
      d.cbApp->setEditText("\"/opt/my tools/viewer\" --all");
      CheckStyledWindow(d, "brisken-applications", dark);
      d.resize(d.minimumSizeHint());
      CheckStyledWindow(d, "brisken-applications-minimum", dark);
      d.reject();
    });
    dialog.Execute(user, app);
  }
  SelectDarkMode(false);
}

TEST(BriskenLook, ShortcutDialogInLightAndDarkAtDefaultAndMinimumSize)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TShortcutDialog dialog;
    QString name = "Evening backups";
    // Presets a group, the log, shutdown and termination, so the dialog is drawn with controls set
    // and not just in its empty state.
    QStringList cmd{"Evening", "/force", "/logmode:1", "/end:shutdown", "/term"};
    AnswerModal<TShortcutDialog>([dark](TShortcutDialog& d) {
      CheckStyledWindow(d, "brisken-shortcut", dark);
      d.resize(d.minimumSizeHint());
      CheckStyledWindow(d, "brisken-shortcut-minimum", dark);
      d.reject();
    });
    dialog.Execute(_("Create Desktop shortcut"), _("Name of shortcut:"), true, {"Daily", "Evening", "Weekly"}, name, cmd,
                   QString(), "/home/anna/.config/Tarnwick/");
  }
  SelectDarkMode(false);
}

TEST(BriskenLook, MainWindowInLightAndDarkAtDefaultAndMinimumSize)
{
  TTempDir dir;
  TStarterSetup setup;
  // Both folders are the temporary one, which keeps the window away from the settings of whoever
  // runs the test.
  setup.Files = LocateSettings(QString(), dir.Path(), dir.Path());
  TBriskenSettings s;
  TTaskProperties g("Anna");
  // One ticked and one unticked task, so that both states of the box are drawn.
  g.AddTask("/home/anna/Documents/Tarnwick/documents.buj", true);
  g.AddTask("/home/anna/Documents/Tarnwick/photos.buj", false);
  g.User = "backup";
  s.Groups.push_back(g);
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    // The main window is not modal: it is shown and checked directly, without AnswerModal.
    TMainForm form(setup, s);
    form.show();
    CheckStyledWindow(form, "brisken-main", dark);
    form.resize(form.minimumSizeHint());
    CheckStyledWindow(form, "brisken-main-minimum", dark);
    form.hide();  // no settings written
  }
  SelectDarkMode(false);
}

}  // namespace
}  // namespace brisken
