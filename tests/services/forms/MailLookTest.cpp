// The mail dialog and the "Sending mail" status window drawn offscreen in
// the light and the dark style, for a person to review (saved to
// $TN_SCREENSHOT_DIR).

#include "services/mail/forms/MailDialog.h"
#include "services/mail/forms/MailStatus.h"

#include "tests/ui/UiTestSupport.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StatusWindow.h"
#include "ui/StyleUtils.h"
#include "services/mail/Mailer.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {


// The sample fills the dialog with values of differing shape: three recipients, two of them with a
// leading sign, a subject made of placeholders, and two attachments, the second in quotes because
// its name holds a space.
TMailData SampleSettings()
{
  TMailData d;
  d.SMTP = QStringLiteral("smtp.example.org");
  d.Port = 587;
  d.Username = QStringLiteral("backup-user");
  d.Password = QStringLiteral("secret");
  d.Sender = QStringLiteral("Nightly backup");
  d.ReplyTo = QStringLiteral("admin@example.org");
  d.Recipients = QStringLiteral("ops@example.org,#oncall@example.org,*holiday@example.org");
  d.Subject = QStringLiteral("%taskname%: %status%");
  d.SecureMode = TSecTransfer::stRequired;
  d.LogMode = TMailMode::mmError;
  d.ZipMode = TZipMode::zmYes;
  d.Attachments = QStringLiteral("/var/log/syslog,\"/home/anna/backup notes.txt\"");
  return d;
}

}  // namespace

TEST(MailLook, DialogAndStatusWindowInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  UseWindowMessages(true);  // the status window shows only then
  for (const TGalleryRun& run : GalleryRuns()) {
    // Lives for one pass of the loop, so both windows below are built and drawn while this run's
    // language is in place.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    {
      TMailDialog dialog;
      TmMailer mailer;
      TMailData data = SampleSettings();
      TMailMode mode = TMailMode::mmAlways;
      QImage shot;
      // Queued before Execute, which returns only after the dialog is closed: the timer fires once
      // the dialog's event loop runs, takes the picture while the dialog is open and rejects it.
      // Without the reject the test would hang.
      QTimer::singleShot(0, &dialog, [&] {
        shot = dialog.grab().toImage();
        dialog.reject();
      });
      dialog.Execute(mailer, QStringLiteral("Backup: nightly"), data, mode);
      CheckStyledShot(shot, "mail-dialog", dark);
    }
    {
      TStatusWindow window;
      TMailStatus status(window);
      // This window does not block its caller, so it can be filled and drawn straight from here,
      // with no timer.
      status.Show(QStringLiteral("Backup: nightly"), QStringLiteral("Sending mail"), true, false);
      status.SetProgress(40);
      CheckStyledShot(window.grab().toImage(), "mail-status", dark);
      status.Close();
    }
  }
  // Put back what the loop and the first lines changed, so that later tests in the same process do
  // not inherit the last run's style or open windows.
  SelectDarkMode(false);
  UseWindowMessages(false);
}
