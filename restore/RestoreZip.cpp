/*
 * Opens a backup archive and reads its directory, asking for another password as long as
 * decryption fails. Zip errors and the program's other exceptions end up as a code and two texts
 * in TOpenedZip, so a caller tests Zip instead of catching them. The password lives in the task's
 * CryptPwd, which carries a working one on to the next archive.
 */
#include "restore/RestoreZip.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Preferences.h"
#include "foundation/Translation.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreTask.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipRead.h"

namespace {

constexpr int kMinBuffer = 65536;
constexpr int kDefaultBuffer = 262144;

// The error with the archive on its line; the detail after it, on a line
// of its own where breakText is a line break.
QString FailureText(int code, const QString& archive, const QString& detail, const QString& breakText)
{
  // Only the low twelve bits choose the text: 0x12005 is looked up as 5. The caller's Code keeps
  // all bits.
  QString text = CopyErrorText(code & 0xFFF, QString(), QString()) + QStringLiteral(": ") + archive;
  if (!detail.isEmpty())
    text += (breakText.isEmpty() ? QStringLiteral(" - ") : breakText) + detail;
  return text;
}

}  // namespace

int RestoreBufferSize(const TTnSettings& settings)
{
  // Sizes below 64 KiB count as unset: 32768 gives 262144, while 65536 is used as it is.
  return settings.CopySettings.BufferSize >= kMinBuffer ? settings.CopySettings.BufferSize : kDefaultBuffer;
}

TOpenedZip ReadZipArchive(TRestoreContext& context, const QString& archive, const QString& zipName)
{
  TOpenedZip result;
  TRestoreTask& task = context.Task;
  try {
    result.Zip = std::make_unique<TZipRead>(archive, task.CryptPwd.toUtf8(), context.KeyMode,
                                            RestoreBufferSize(context.Settings));
    // The callback holds a reference to context, so the returned reader must not outlive it.
    result.Zip->SetOnReadDirStatus([&context](int, const QString& text) { context.Observer.SetStatus(2, text); });
    result.Zip->SetCopyPermissions(task.CopyPerms);
    for (;;) {
      try {
        result.Zip->ReadDirectory();
        return result;
      } catch (const EZipError& e) {
        // Only a failed decryption is worth another question; other errors go to the outer
        // handler.
        if (TCopyResult::Number(e.ErrorCode()) != TCopyResult::DecryptionFailed)
          throw;
        // Cleared before asking, so that a user who gives up does not leave the wrong password for
        // the next archive.
        task.CryptPwd.clear();
        QString password;
        const QString prompt =
            SafeFormat(_("The password entered for\r\n%s\r\nis invalid! Please try again!"), {zipName});
        // Giving up rethrows the decryption error, which the outer handler then reports as the
        // failure.
        if (context.AskPassword(prompt, false, password) != TJobAnswer::Ok)
          throw;
        task.CryptPwd = password;
        // The same reader gets the new key, and the loop reads the directory again.
        result.Zip->InitEncryption(password.toUtf8(), context.KeyMode);
      }
    }
  } catch (const EZipError& e) {
    result.Code = e.ErrorCode();
    result.Error = FailureText(result.Code, archive, e.SysErrorMsg(), QStringLiteral("\r\n"));
    result.Line = FailureText(result.Code, archive, e.SysErrorMsg(), QString());
  } catch (const Exception& e) {
    // These exceptions carry no copy result code, so one for a failed zip read is put together.
    result.Code = TCopyResult::OpZip | TCopyResult::ClassError | TCopyResult::ReadFile;
    result.Error = FailureText(result.Code, archive, e.Message(), QStringLiteral("\r\n"));
    result.Line = FailureText(result.Code, archive, e.Message(), QString());
  }
  // Drops a reader whose directory was not read, so a set Zip means the archive is ready to use.
  result.Zip.reset();
  return result;
}
