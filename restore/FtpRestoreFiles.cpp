/*
 * Restores the selected entries of a transfer list from an FTP server, file by file, over one
 * connection. RestoreFiles walks the list, creates folders and passes files to RestoreOne, which
 * settles the password and calls Download; Report then turns the result into counts, log and
 * status. Links are put off until the files are done. The methods share the server folder last
 * entered, the cipher for the current password, the time replaced by the last download and a flag
 * that ends the run once the connection is lost for good.
 */
#include "restore/FtpRestoreFiles.h"

#include "backup/RunLog.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/PathBeneath.h"
#include "platform/SysErrors.h"
#include "restore/BackupScan.h"
#include "restore/OwnFiles.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreFiles.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreZip.h"
#include "restore/TnFileList.h"
#include "services/ftp/ExtFtpCopyUtils.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/AesLib.h"
#include "transfer/FileErrors.h"
#include "transfer/FileStreams.h"
#include "transfer/PackedFormats.h"

#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

const QString kIndent = QStringLiteral("      ");
// A finishing step after the data was complete: the time could not be set.
constexpr int kTimeNotSet = 0x20F;

// Below root and never through "..": the names come from a server.
bool ServerRelativeBelow(const QString& root, const QString& path, QString& rel)
{
  // A path equal to the root gives an empty rel; folders accept that, while Download refuses it
  // for a file.
  return RelativeBelow(root, path, rel) && !rel.split(u'/').contains(QStringLiteral(".."));
}

// The server folder of an absolute server path.
QString ServerDirOf(const QString& source)
{
  // A file directly under the server's root may give an empty folder part, which is no path to
  // change to.
  const QString dir = ExtractFtpPath(source);
  return dir.isEmpty() ? QStringLiteral("/") : dir;
}

bool IsRestored(int result)
{
  // Results of classes 2 and 3 still left a usable file: Report counts them as restored and as
  // warnings, not as errors.
  return result == 0 || TCopyResult::Class(result) == 2 || TCopyResult::Class(result) == 3;
}

}  // namespace

TFtpRestoreFiles::TFtpRestoreFiles(TRestoreContext& context, TExtFtp& ftp) : FContext(context), FFtp(ftp) {}

TFtpRestoreFiles::~TFtpRestoreFiles() = default;

void TFtpRestoreFiles::RestoreFiles(TFileTransferList& list, TRestoreCounts& counts)
{
  // The root is kept with the position because the walk's root changes with each ftRoot entry and
  // would be the last one by the time links are restored.
  struct TLink {
    int Index;
    QString Root;
  };
  std::vector<TLink> links;
  FTotal = 0;
  for (int i = 0; i < list.Count(); ++i)
    if (IsFileType(list.GetFileType(i)) && list.GetSelected(i))
      ++FTotal;
  // Where the client stands at the start is not known here, so the first file has to change
  // folder.
  FServerDir.clear();
  FContext.LogLine(TLogLevel::Verbose,
                   QStringLiteral("   => ") + SafeFormat(_("FTP root directory: \"%s\""), {FFtp.GetCurrentDir()}));
  QString root;
  // Each destination folder is searched for leftovers once in a run, however many entries lead to
  // it.
  QSet<QString> swept;
  for (int i = 0; i < list.Count() && !FContext.Stopped() && !FLost; ++i) {
    TFileTransferInfo& e = list.FileTransferInfo(i);
    switch (e.FType) {
    // Applies to all entries up to the next ftRoot, so the order of the list matters: paths are
    // checked against this folder.
    case TFileType::ftRoot: root = WithoutSlash(e.FDest); break;
    case TFileType::ftError:
      ++counts.Errors;
      FContext.LogError(TLogLevel::Short, list.Strings(i), QString());
      break;
    case TFileType::ftNote: FContext.LogLine(TLogLevel::Long, kIndent + list.Strings(i)); break;
    case TFileType::ftDir:
    case TFileType::ftEmpty: {
      // Folders marked empty are created only when the task asks for them.
      if (!e.IsSelected || (e.FType == TFileType::ftEmpty && !FContext.Task.EmptyDirs))
        break;
      QString rel;
      if (!ServerRelativeBelow(root, e.FDest, rel))
        break;
      TDirBeneath dir;
      int code = dir.Open(root, rel, true);
      // The folder is opened step by step below root. If root itself is missing it is created
      // first and the open is tried once more; any other failure, such as a link on the way, is
      // not retried.
      if ((code == SysErr::PathNotFound || code == SysErr::FileNotFound) && MakeDirs(root) == 0)
        code = dir.Open(root, rel, true);
      if (code != SysErr::Success) {
        ++counts.Errors;
        FContext.LogError(TLogLevel::Short,
                          code == LinkBeneathError()
                              ? SafeFormat(_("The destination \"%s\" leads through a symbolic link: nothing is written there"),
                                           {e.FDest})
                              : SafeFormat(_("Could not create directory: \"%s\""), {e.FDest}),
                          SysErrorMessage(code));
      } else if (!swept.contains(dir.Path())) {
        // What a killed restore left in the folder goes before it is written again.
        swept.insert(dir.Path());
        for (const QString& left : RemoveLeftoverTempFiles(dir.Path()))
          FContext.LogLine(TLogLevel::Verbose,
                           kIndent + SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {left}));
      }
      break;
    }
    case TFileType::ftLink:
      if (e.IsSelected)
        links.push_back({i, root});
      break;
    case TFileType::ftFile: {
      if (!e.IsSelected)
        break;
      // Asked before the file, so that none is tried on a dead connection, and again after it, so
      // that a loss during the transfer ends the loop at once when reconnecting fails.
      if (!CheckConnection())
        break;
      QString errText;
      const int result = RestoreOne(e, root, errText);
      Report(e, result, errText, counts);
      ShowCounts(counts);
      CheckConnection();
      break;
    }
    default: break;
    }
  }
  FDecryption.reset();
  // Links last: no file of the backup can be written through one of them.
  for (const TLink& link : links) {
    if (FContext.Stopped() || FLost)
      break;
    RestoreLink(list.FileTransferInfo(link.Index), link.Root, counts);
    ShowCounts(counts);
  }
  if (FLost) {
    FContext.Observer.SetStatus(2, _("FTP connection lost!"));
    FContext.LogError(TLogLevel::Short, _("FTP connection lost!"), FFtp.IndyError());
  }
}

bool TFtpRestoreFiles::CheckConnection()
{
  // Once a reconnect has failed it is not tried again, so the remaining entries do not each wait
  // for the server.
  if (FLost)
    return false;
  if (FFtp.Connected() || FFtp.ReConnect(FServerDir, true, false))
    return true;
  FLost = true;
  return false;
}

bool TFtpRestoreFiles::EnterServerDir(const QString& dir)
{
  // Files of one folder mostly follow each other, so the change is sent only when the folder
  // differs from the last one.
  if (dir == FServerDir)
    return true;
  // Cleared before the change: if that fails, the old name must not stay, or the next file of that
  // folder would be fetched without a change from wherever the client then stands.
  FServerDir.clear();
  if (!FFtp.ChangeToDir(dir))
    return false;
  FServerDir = dir;
  FContext.LogLine(TLogLevel::Verbose,
                   QStringLiteral("   => ") + SafeFormat(_("Current FTP directory: \"%s\""), {dir}));
  return true;
}

int TFtpRestoreFiles::RestoreOne(TFileTransferInfo& entry, const QString& root, QString& errText)
{
  TRestoreTask& t = FContext.Task;
  QString prompt = _("To restore encrypted file:\r\n%s\r\nrequires a password!");
  int err = 0;
  // Runs again only after a wrong password. The result is 0 for a restored file, 1 for a skipped
  // one, else a copy error. The entry itself may be changed, so that Report names the file as it
  // was written.
  for (bool retry = true; retry;) {
    errText.clear();
    // Without decryption the stored form is kept under its own ending: "a.txt" is written as
    // "a.txt.enc". Clearing Encrypted also keeps the password question below from being asked.
    if (t.NoDecrypt && entry.Encrypted && entry.FSource.endsWith(QStringLiteral(".enc"), Qt::CaseInsensitive)) {
      entry.Encrypted = false;
      entry.FDest += QStringLiteral(".enc");
    }
    // The password stays in the task, so one answer serves all later files. The default password
    // is used without asking.
    if (entry.Encrypted && t.CryptPwd.isEmpty()) {
      QString password;
      TJobAnswer answer = TJobAnswer::Ok;
      if (!t.DefPwd.isEmpty())
        password = t.DefPwd;
      else
        answer = FContext.AskPassword(SafeFormat(prompt, {ShortenPath(entry.FDest, 50)}), true, password);
      switch (answer) {
      case TJobAnswer::Ok: break;
      // Cancel stops the whole job and then leaves this file as skipped, so it is not counted as
      // an error.
      case TJobAnswer::Cancel: FContext.Control.RequestCancel(false); [[fallthrough]];
      case TJobAnswer::Skip: return 1;
      case TJobAnswer::Nobody:
        errText = _("No password was given for the encrypted file");
        return TCopyResult::OpDecrypt | TCopyResult::Err(TCopyResult::DecryptionFailed);
      }
      t.CryptPwd = password;
      if (password.isEmpty()) {
        // No password: the stored form itself is restored, still encrypted.
        entry.FDest += entry.ZipCompressed ? QStringLiteral(".zip")
                       : entry.Compressed  ? QStringLiteral(".gze")
                                           : QStringLiteral(".enc");
        // The ending is chosen from these flags, so they are cleared only afterwards. With all
        // three off, Download copies the stored bytes unchanged: an encrypted "a.txt" held in
        // packed form becomes "a.txt.gze".
        entry.Compressed = entry.ZipCompressed = entry.Encrypted = false;
      }
    }
    // The cipher is built again only when the password differs from the one it was made for, so a
    // run with one password prepares it once.
    if (entry.Encrypted && FDecryptionPwd != t.CryptPwd) {
      FDecryption = std::make_unique<TEncryption>(t.CryptPwd.toUtf8(), GetCryptMode(t.CryptPwd),
                                                  RestoreBufferSize(FContext.Settings));
      FDecryptionPwd = t.CryptPwd;
    }
    err = Download(entry, root, errText);
    retry = false;
    if (TCopyResult::Number(err) == TCopyResult::DecryptionFailed && entry.Encrypted) {
      // Emptied so that the next round, or the next file, obtains a password again instead of
      // repeating the wrong one.
      t.CryptPwd.clear();
      prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
      // With a default password there is no second try: it would be taken again without asking and
      // the loop would not end.
      retry = t.DefPwd.isEmpty() && !FContext.Stopped();
    }
  }
  return err;
}

int TFtpRestoreFiles::Download(TFileTransferInfo& entry, const QString& root, QString& errText)
{
  // Report reads this after each file, so a value left from the file before would log a replaced
  // time for the wrong one.
  FReplacedTime = 0;
  QString rel;
  if (!ServerRelativeBelow(root, entry.FDest, rel) || rel.isEmpty()) {
    errText = SafeFormat(_("The name \"%s\" stored in \"%s\" leads outside its folder: not restored"),
                         {entry.FDest, entry.FSource});
    return TCopyResult::Err(TCopyResult::CreateFile);
  }
  // "sub/a.txt" gives the folder "sub" and the name "a.txt". For "a.txt" slash is -1, so the name
  // starts at 0 and the folder is root itself.
  const qsizetype slash = rel.lastIndexOf(u'/');
  const QString name = rel.mid(slash + 1);
  TDirBeneath dir;
  int code = dir.Open(root, slash < 0 ? QString() : rel.left(slash), true);
  if ((code == SysErr::PathNotFound || code == SysErr::FileNotFound) && MakeDirs(root) == 0)
    code = dir.Open(root, slash < 0 ? QString() : rel.left(slash), true);
  if (code != SysErr::Success) {
    errText = code == LinkBeneathError()
                  ? SafeFormat(_("The destination \"%s\" leads through a symbolic link: nothing is written there"),
                               {entry.FDest})
                  : SafeFormat(_("Could not create directory: \"%s\""), {ExtractFileDir(entry.FDest)}) +
                        QStringLiteral(" - ") + SysErrorMessage(code);
    return TCopyResult::Err(TCopyResult::CreateFile);
  }
  if (FContext.Log && FContext.Log->CurrentLogMode() > 2) {
    FContext.LogLine(TLogLevel::Verbose, kIndent + _("Restoring") + u' ' + entry.FSource + _(" to ") + entry.FDest);
  }
  // Each file by its own folder's absolute path: a folder that cannot be
  // entered costs its own files only.
  if (!EnterServerDir(ServerDirOf(entry.FSource))) {
    errText = FFtp.IndyError();
    return TCopyResult::Err(TCopyResult::FileNotFound);
  }
  TFtpDownload download;
  download.Ftp = &FFtp;
  download.SourceName = ExtractLastPart(QStringLiteral("/"), entry.FSource);
  // The destination goes through the opened folder, not through the text of FDest, so the link
  // check made while opening also holds for the write.
  download.DestName = dir.PathOf(name);
  // Where a look-alike of a packed copy goes: under its own name.
  const QString storedName = download.SourceName;
  // The stored name comes from the server and has not passed the check of rel above, so it is used
  // only when it is a plain file name.
  if (IsSafeFileName(storedName))
    download.StoredDestName = dir.PathOf(storedName);
  download.FileSize = entry.FSize;
  download.Encryption = entry.Encrypted ? FDecryption.get() : nullptr;
  // An entry may carry both packing marks; zip then wins, so that at most one way of unpacking is
  // asked for.
  download.Compress = entry.Compressed && !entry.ZipCompressed;
  download.ZipCompress = entry.ZipCompressed;
  download.BufSize = FContext.Settings.CopySettings.FTPBufferSize;
  FContext.Observer.UpdatePrompt(TSourceSelection::ssFile, QString(), entry.FDest, entry.USize);
  TReadFtpThread worker(download);
  worker.SetOverwrite(true);
  worker.SetResetChangedMark(FContext.Task.ResetChanged);
  const TResult<void> done = RunContextWorker(FContext, worker);
  const int err = done.Code();
  errText = dir.Shown(done.Error());
  if (err != 0) {
    const QString detail = FFtp.IndyError();
    if (errText.isEmpty())
      errText = detail;
    return err;
  }
  QString restoredName = name;
  // The content was not what its ending promised and was saved under the stored name. The entry
  // follows, so that the time below is set on the right file and the report names it.
  if (worker.KeptAsStored()) {
    restoredName = storedName;
    entry.FDest = JoinPath(ExtractFileDir(entry.FDest), storedName);
    entry.FName = storedName;
    entry.Compressed = entry.ZipCompressed = entry.Encrypted = false;
  }
  // The time the backup kept: the stored header's, else the listing's;
  // one more than a day ahead becomes the time of the restore, as in
  // every restore.
  const qint64 unixTime = worker.ModTime() != 0 ? qint64(worker.ModTime())
                                                 : qint64(std::llround((entry.FTimeStamp - UnixDateDelta) * 86400.0));
  const FILETIME stored =
      worker.ModTime() != 0 ? UnixTimeToFileTime(worker.ModTime()) : DateTimeToFileTime(entry.FTimeStamp);
  // The original time is kept for the log line in Report; a value other than 0 also selects the
  // present time below.
  if (FutureTimeReplaced(stored))
    FReplacedTime = stored;
  struct timespec times[2];
  // The access time is left as it is. For the second entry UTIME_NOW makes the system ignore
  // tv_sec, so the future time set there has no effect.
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1].tv_sec = time_t(unixTime);
  times[1].tv_nsec = FReplacedTime != 0 ? UTIME_NOW : 0;
  // The name is resolved in the opened folder and a link is not followed, so the time cannot land
  // on a file elsewhere.
  if (::utimensat(dir.Handle(), NativePath(restoredName).constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    errText = SysErrorMessage(ErrnoToSysError(errno));
    return kTimeNotSet;
  }
  return 0;
}

void TFtpRestoreFiles::RestoreLink(const TFileTransferInfo& entry, const QString& root, TRestoreCounts& counts)
{
  // The descriptor comes into a private folder and is read from there.
  QTemporaryDir temp;
  const QString local = temp.filePath(QStringLiteral("link.tnlink"));
  // Stands when the temporary folder could not be made or the server folder could not be entered.
  int err = TCopyResult::Err(TCopyResult::FileNotFound);
  if (temp.isValid() && EnterServerDir(ServerDirOf(entry.FSource))) {
    TFtpDownload download;
    download.Ftp = &FFtp;
    download.SourceName = ExtractLastPart(QStringLiteral("/"), entry.FSource);
    download.DestName = local;
    download.FileSize = entry.FSize;
    TReadFtpThread worker(download);
    err = RunContextWorker(FContext, worker).Code();
  }
  if (err != 0) {
    ++counts.Count;
    ++counts.Errors;
    FContext.LogError(TLogLevel::Short, SafeFormat(_("File not found: \"%s\""), {RemoveFileExt(entry.FDest)}),
                      FFtp.IndyError());
    return;
  }
  bool descriptor = false;
  try {
    TGzFileInfo info;
    TFileStream content(local, fmOpenRead);
    descriptor = IsOwnFileContent(TOwnFile::LinkDescriptor, content, info);
  } catch (const Exception&) {
    // Unreadable here: the file is taken as the user's.
  }
  // A user's own file may have the ending of a link descriptor. It is then fetched a second time,
  // as an ordinary file at its full destination name, and counted by Report.
  if (!descriptor) {
    TFileTransferInfo file = entry;
    file.FType = TFileType::ftFile;
    QString errText;
    const int result = CheckConnection() ? Download(file, root, errText) : TCopyResult::Err(TCopyResult::FileNotFound);
    Report(file, result, errText, counts);
    return;
  }
  ++counts.Count;
  TRestoreFiles links(FContext, RestModes::SeparateFiles);
  // The link takes the entry's name without the descriptor's ending, and its target is read from
  // the local copy, so the work is the same as for a local backup.
  if (links.RestoreLink(local, RemoveFileExt(entry.FDest), root))
    ++counts.Restored;
  else
    ++counts.Errors;
}

void TFtpRestoreFiles::Report(const TFileTransferInfo& entry, int result, const QString& errText,
                              TRestoreCounts& counts)
{
  QString status;
  // A skipped file adds to Skipped but not to Count, so the progress in ShowCounts does not move
  // for it.
  if (result == 1) {
    ++counts.Skipped;
    status = _("was skipped");
    FContext.LogLine(TLogLevel::Long, kIndent + _("Skipped: ") + entry.FDest);
  } else if (TCopyResult::Number(result) == TCopyResult::Cancelled && result != 0) {
    // A cancelled file is neither counted nor logged, since the stop of the job is not an error of
    // this file.
    return;
  } else if (result == 0) {
    if (FReplacedTime != 0)
      FContext.LogLine(TLogLevel::Short, FutureTimeLine(entry.FDest, FReplacedTime));
    ++counts.Count;
    ++counts.Restored;
    status = _("was restored");
    FContext.LogLine(TLogLevel::Long, kIndent + _("Restored: ") + entry.FDest);
  } else {
    ++counts.Count;
    const bool warning = IsRestored(result);
    if (warning) {
      ++counts.Warnings;
      ++counts.Restored;
      status = _("was restored with a warning");
    } else {
      ++counts.Errors;
      status = _(" - Error on restore!");
    }
    // Errors are logged even at the short level; warnings use their own level.
    FContext.LogError(warning ? TLogLevel::LongOrWarning : TLogLevel::Short,
                      CopyErrorText(result & 0xFFF, QString(), QString()) + QStringLiteral(": ") + _("Restoring") +
                          u' ' + entry.FSource + _(" to ") + entry.FDest,
                      errText);
  }
  if (!FContext.Stopped())
    FContext.Observer.SetStatus(2, entry.FName + u' ' + status);
}

void TFtpRestoreFiles::ShowCounts(const TRestoreCounts& counts) const
{
  if (FContext.Stopped())
    return;
  FContext.Observer.SetStatus(1, RestoreCountsText(counts));
  // With no file selected the total is given as -1, and the percentage below as 100, which also
  // avoids dividing by zero.
  FContext.Observer.Progress(TJobProgress{TJobUnit::Files, counts.Count, FTotal > 0 ? FTotal : -1});
  TProgressValues values;
  // 3 of 8 files give 37.5, rounded to 38. The cap keeps the bar at 100 should Count exceed the
  // files counted at the start.
  values.TotalPercent = FTotal > 0 ? std::min(100, int(std::lround(100.0 * counts.Count / FTotal))) : 100;
  FContext.Observer.SetProgress(values);
}
