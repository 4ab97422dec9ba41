/*
 * Carries out one restore task from its first checks to the report mail. RunRestore checks the
 * location, a scan fills the list in TState, Decide settles whether to go on, and then the
 * destination is made, the files are restored and, if asked for, surplus files are deleted.
 * FinalStatus turns the counts into status text and exit code. The steps pass their results on
 * through TState, so their order matters: the file system, targets and scan must be set before the
 * later steps read them.
 */
#include "restore/RestoreRun.h"

#include "backup/ReportMail.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileSystems.h"
#include "foundation/MsgTypes.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "restore/BackupScan.h"
#include "restore/FtpRestoreFiles.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreFiles.h"
#include "restore/RestoreSync.h"
#include "restore/RestoreTask.h"
#include "restore/TnFileList.h"
#include "restore/ToolJobs.h"
#include "services/ftp/FtpUtils.h"
#include "services/mail/Mailer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

// A file system that could not be determined counts as one without such metadata: links are then
// not asked of the scan, and CheckOptions tells the user.
bool KeepsUnixMetadata(TFileSystem fs)
{
  return fs != TFileSystem::fsFat && fs != TFileSystem::fsExtFat && fs != TFileSystem::fsNotAvail;
}

namespace {

constexpr int kShortDest = 80;
constexpr int kShortSync = 40;
constexpr int kColorDone = 0xA07000;

// A folder the restore writes to, with the backup folder it comes from.
struct TTarget {
  QString BackupDir;
  QString DestDir;
};

QString DeletedCountText(int count)
{
  return FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), count, true);
}

// "to source directory (...)": where a restore to the drives of origin writes.
QString OriginDestText(const QString& dests)
{
  return _("to source directory") + QStringLiteral(" (") + ShortenPath(dests, kShortDest) + u')';
}

// The lines of what the scan could not read; each is an error of the run.
int ListedErrors(const TFileTransferList& list)
{
  int n = 0;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetFileType(i) == TFileType::ftError)
      ++n;
  return n;
}

// Closes the network connection of the location on every way out.
struct TNetConnectionGuard {
  // CloseNetConnection runs on early returns and exceptions as well, whether or not a connection
  // was made.
  ~TNetConnectionGuard() { CloseNetConnection(); }
};

}  // namespace

// A value outside the known modes is shown as "overwrite all files".
QString OverwriteText(int overwrite)
{
  switch (overwrite) {
    case OverwriteModes::WhenOlder: return _("overwrite older files");
    case OverwriteModes::None: return _("overwrite no files");
    default: return _("overwrite all files");
  }
}

QString RestoreLayoutText(int restMode)
{
  switch (restMode) {
    case RestModes::ZipPerDirectory: return _("Zip archives per directory");
    case RestModes::SingleZip: return _("Zip archive(s)");
    default: return _("Separate files");
  }
}

// What one run works with from the scan to the report mail.
struct TRestoreRun::TState : TToolRunState {
  // Context is filled by position, so the values must stay in the order of TRestoreContext's
  // fields. It is built from the run's own task, log, observer and control, so the state must not
  // outlive the run.
  TState(TRestoreRun& run, bool interactive, bool quiet)
      : TToolRunState(run.FLog, run.FObs, run.FSettings, run.FTask.MailMode, interactive, quiet),
        Context{run.FTask, run.FSettings, run.FObs, run.FControl, &run.FLog, {}, 0, run.Caption}
  {
  }

  TRestoreContext Context;
  TFileTransferList List;
  // Is given Context and List when it is made. Being declared after them, it is destroyed before
  // them.
  std::unique_ptr<TBackupScan> Scan;
  QString BackupPath;  // with "/"
  QString ZipName;     // layouts 1 and 2
  QString DestText;    // of the log and the progress window
  // One pair for each destination the scan was pointed at; Synchronize later goes through the same
  // pairs.
  std::vector<TTarget> Targets;
  // Above 0 it is the number of targets: 1 for a fixed destination, one for each drive folder in a
  // restore to several drives.
  int Found = 0;       // L: 0 nowhere to restore to, -1 the archive is missing
  TFileSystem Fs = TFileSystem::fsNotAvail;
  // Why nothing will be restored, as shown to the user and logged; empty when the user agreed.
  QString Decision;
  QString Header;
  // Errors is set to -1 when the destination could not be emptied. That is a mark and not a count,
  // and RestoreAndSync and FinalStatus test for it.
  TRestoreCounts Counts;
  QString FtpTop;        // the backup's absolute server path (FTP)
  bool FtpLost = false;  // the connection went during the restore
};

TRestoreRun::TRestoreRun(TRestoreTask& task, TRunLog& log, TRunObserver& observer, TRunControl& control,
                         const TTnSettings& settings)
    : TToolRun(log, observer, control, settings), FTask(task)
{
}

TRestoreRun::~TRestoreRun() = default;

void TRestoreRun::Info(const TState& s, const QString& text) const
{
  if (s.Interactive)
    FObs.Choose({TMsgDialogType::mdtInformation, text, TMsgDlgBtn::mbOK});
}

TBuResult TRestoreRun::RunRestore(bool interactive, bool quiet, int wtDel, TErrorSide& errorSide)
{
  // The run's workers wait on its pause.
  const TRunHoldScope hold(FControl.Hold());
  // The results are reset first, so a second run of the same object does not report the numbers of
  // the one before.
  errorSide = TErrorSide::None;
  FExitCode = 0;
  FRestored = 0;
  FDeleted = 0;
  FHeaderWritten = false;
  if (!FTask.Origin && !FTask.Dest.isEmpty())
    FTask.SetDest(FTask.Dest);
  // A server holds separate files only: zip layouts are not offered for it.
  if (FTask.RsFtp)
    FTask.RestMode = RestModes::SeparateFiles;
  // The location is tested first, so when both sides are missing the caller hears about the
  // location.
  if (FTask.RsFtp ? Ftp == nullptr : FTask.Source.isEmpty())
    errorSide = TErrorSide::Location;
  else if (!FTask.Origin && FTask.Dest.isEmpty())
    errorSide = TErrorSide::Destination;
  // Declared before the state, hence destroyed after it: scan and list are gone before the
  // location is disconnected.
  TNetConnectionGuard connection;
  TState s(*this, interactive, quiet);
  if (SetPrompts)
    SetPrompts(s.Context.Prompts);
  if (errorSide == TErrorSide::None && FTask.RsFtp) {
    s.FtpTop = Ftp->GetCurrentDir();
    if (s.FtpTop.isEmpty())
      errorSide = TErrorSide::Location;
    s.BackupPath = IncludeTrailingSlash(s.FtpTop);
  } else if (errorSide == TErrorSide::None) {
    QString location = ExcludeTrailingPathDelimiter(FTask.Source);
    const bool connected = ConnectPathAsUser(_("Restore files"), FTask.UserAccount.Username,
                                             FTask.UserAccount.Password, location, quiet);
    if (FTask.RestMode == RestModes::SeparateFiles) {
      s.BackupPath = AddPathDelimiter(location);
    } else {
      // The zip layouts name an archive, which is split here: "/bak/set.zip" gives the folder
      // "/bak/" and the name "set.zip".
      s.BackupPath = AddPathDelimiter(ExtractFileDir(location));
      s.ZipName = ExtractFileName(location);
    }
    // The zip layouts name their (top) archive: without it nothing is there.
    const bool exists = FTask.RestMode == RestModes::SeparateFiles ? QFileInfo(s.BackupPath).isDir()
                                                                   : QFileInfo(location).isFile();
    if (!connected || !exists)
      errorSide = TErrorSide::Location;
  }
  // Ends before anything is logged or mailed. FHeaderWritten is still false, and errorSide is what
  // tells the caller the cause.
  if (errorSide != TErrorSide::None)
    return TBuResult::brError;

  s.Start(GetAgeSelection(FTask.AgeMode, FTask.TimeCount, FTask.Date), wtDel);
  FStatusText.clear();
  if (!quiet) {
    TProgressStart start;
    start.Task = FTask.RestMode == RestModes::SingleZip ? _("Scanning zip archive") : _("Scanning directories");
    start.Wait = WaitNever;
    start.Control = &FControl;
    FObs.ShowProgress(start);
    FObs.SetContinuous(true);
  }
  s.Scan = std::make_unique<TBackupScan>(s.Context, s.List, s.Age);
  ScanBackup(s);
  // The file system is known only once a target was found, so without one there is nothing to
  // compare the options with.
  if (s.Found > 0)
    CheckOptions(s);
  if (!quiet) {
    FObs.SetContinuous(false);
    FObs.CloseProgress();
  }
  // A cancel during the scan ends the run before the question and the header, so no report is
  // sent; exit code 5 marks it.
  if (FControl.CancelRequested()) {
    FExitCode = 5;
    FStatusText = _("Canceled by user");
    return TBuResult::brError;
  }

  const bool ok = Decide(s);
  // Written whatever was decided, so a run that restores nothing still leaves its heading and
  // selection in the log.
  WriteHeader(s);
  if (ok) {
    if (MakeDestination(s))
      RestoreAndSync(s);
  } else if (s.Found == 0) {
    // Nowhere to restore to is a failure, not an empty success.
    s.Report.ResultLine = TLogMarker::Error + s.Decision;
    s.Report.Line(s.Report.ResultLine);
    FStatusText = s.Decision;
    FExitCode = 3;
  } else {
    s.Report.Line(TLogMarker::Section + s.Decision);
    // Unattended, the console says why nothing happened.
    if (!s.Decision.isEmpty())
      FObs.LogLine(TLogMarker::Section + s.Decision, TLogLevel::Short);
    FStatusText = _("OK");
    s.Report.MailError = false;
    s.StatusResult = TStatusResult::NoAction;
  }
  s.Report.Send(FTask.MailData, FTask.RJobName, _("Restore on "), FStatusText, s.Interactive);
  // Codes 2 and 3 stand for a destination that could not be made, nowhere to restore to, or an FTP
  // connection that failed or was lost. These are errors whatever StatusResult holds; some of them
  // end before a status was shown at all.
  if (FExitCode == 2 || FExitCode == 3)
    return TBuResult::brError;
  return ModalResultToBuResult(s.StatusResult);
}

void TRestoreRun::ScanBackup(TState& s)
{
  TBackupScan& scan = *s.Scan;
  if (FTask.Origin) {
    ScanToOrigin(s);
    return;
  }
  const QString dest = ExcludeTrailingPathDelimiter(FTask.Dest);
  // The destination may not exist yet, as MakeDestination runs after the scan, so an existing
  // folder on its path is asked instead.
  s.Fs = GetFileSystem(GetExistingDir(dest, QStringLiteral("/")));
  s.Found = 1;
  s.DestText = _("to: ") + ShortenPath(FTask.Dest, kShortDest);
  s.Targets.push_back({s.BackupPath, dest});
  switch (FTask.RestMode) {
    case RestModes::ZipPerDirectory:
      if (scan.CheckZipPassword(ExcludeTrailingPathDelimiter(s.BackupPath), s.ZipName) == TZipCheck::NotFound) {
        s.Found = -1;
      } else {
        scan.ScanZipFolders(ExcludeTrailingPathDelimiter(s.BackupPath), s.ZipName, dest);
        // Needs the complete list: which version of a file is the newest shows only after all
        // folders' archives were read.
        SelectNewestVersions(s.List);
      }
      break;
    case RestModes::SingleZip: scan.ScanZipArchive(ExcludeTrailingPathDelimiter(s.BackupPath), s.ZipName, dest); break;
    default:
      if (FTask.RsFtp)
        scan.ScanFtpDir(*Ftp, s.FtpTop, dest, FTask.Junctions && KeepsUnixMetadata(s.Fs));
      else
        scan.ScanBackupDir(ExcludeTrailingPathDelimiter(s.BackupPath), dest,
                           FTask.Junctions && KeepsUnixMetadata(s.Fs));
      break;
  }
}

// Finds the destinations from drive folder names, either within the backup path itself or directly
// below it. The first case wins and ends the search. When neither applies, Found stays 0, which
// Decide turns into a failure.
void TRestoreRun::ScanToOrigin(TState& s)
{
  TBackupScan& scan = *s.Scan;
  const QString mask = DriveFolderMaskOf(FTask.DriveIdent);
  // First case: the backup path runs through a drive folder; what follows
  // it goes below that drive's mount point.
  const QStringList parts = ExcludeTrailingPathDelimiter(s.BackupPath).split(u'/');
  for (int i = 0; i < parts.size(); ++i) {
    const QString drive = DriveOfFolderName(GetMaskedDriveLetter(parts[i], mask));
    if (drive.isEmpty())
      continue;
    // The parts after the drive folder are put below the drive. If "X" stands for "/mnt/data",
    // then "/bak/X/docs/" gives "/mnt/data/docs".
    const QString dest = ExcludeTrailingPathDelimiter(JoinPath(drive, parts.mid(i + 1).join(u'/')));
    // Added before the scan, so that it heads the entries the scan appends for this destination.
    s.List.AddItem(QStringLiteral("=> ") + dest, TFileType::ftTarget, dest, dest, 0, 0);
    s.Found = 1;
    s.Fs = GetFileSystem(GetExistingDir(dest, QStringLiteral("/")));
    s.DestText = OriginDestText(dest);
    s.Targets.push_back({s.BackupPath, dest});
    if (FTask.RestMode == RestModes::ZipPerDirectory) {
      if (scan.CheckZipPassword(ExcludeTrailingPathDelimiter(s.BackupPath), s.ZipName) == TZipCheck::NotFound) {
        s.Found = -1;
      } else {
        scan.ScanZipFolders(ExcludeTrailingPathDelimiter(s.BackupPath), s.ZipName, dest);
        SelectNewestVersions(s.List);
      }
    } else if (FTask.RestMode == RestModes::SeparateFiles && FTask.RsFtp) {
      scan.ScanFtpDir(*Ftp, s.FtpTop, dest, FTask.Junctions && KeepsUnixMetadata(s.Fs));
    } else if (FTask.RestMode == RestModes::SeparateFiles) {
      scan.ScanBackupDir(ExcludeTrailingPathDelimiter(s.BackupPath), dest,
                         FTask.Junctions && KeepsUnixMetadata(s.Fs));
    } else {
      // A single archive is not scanned in this case. The negative value makes Decide end an
      // interactive run with an error message.
      s.Found = -1;
    }
    return;
  }
  // An archive layout whose path names no drive folder gives no hint of its origin, so Found stays
  // 0.
  if (FTask.RestMode != RestModes::SeparateFiles)
    return;
  if (FTask.RsFtp) {
    ScanFtpDriveFolders(s);
    return;
  }
  // Second case: the backup path holds the drive folders.
  QStringList dests;
  const QStringList names = QDir(s.BackupPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // Each folder whose name fits the mask gets its own heading, file system check, target and scan,
  // all in one list. Folders of other names are left out of the restore.
  ForEachDriveFolder(names, mask, [&](const QString& name, const QString& dest) {
    dests << dest;
    s.List.AddItem(QStringLiteral("=> ") + dest, TFileType::ftTarget, dest, dest, 0, 0);
    s.Fs = GetFileSystem(dest);
    s.Targets.push_back({JoinPath(s.BackupPath, name), dest});
    scan.ScanBackupDir(JoinPath(s.BackupPath, name), dest, FTask.Junctions && KeepsUnixMetadata(s.Fs));
    ++s.Found;
  });
  s.DestText = OriginDestText(dests.join(QStringLiteral(", ")));
}

void TRestoreRun::ScanFtpDriveFolders(TState& s)
{
  // Each drive folder is read by its own absolute server path, so every
  // one of them restores, not only the one listed last.
  const QString mask = DriveFolderMaskOf(FTask.DriveIdent);
  QStringList names;
  // A server folder that cannot be listed ends like one without drive folders: Found stays 0 and
  // the run fails.
  if (!ListFtpFolders(*Ftp, s.FtpTop, names))
    return;
  QStringList dests;
  ForEachDriveFolder(names, mask, [&](const QString& name, const QString& dest) {
    const QString folder = JoinFtpPath(s.FtpTop, name);
    dests << dest;
    // Here the heading carries the server folder as its source, while the local scans put the
    // destination in both places.
    s.List.AddItem(QStringLiteral("=> ") + dest, TFileType::ftTarget, folder, dest, 0, 0);
    s.Fs = GetFileSystem(GetExistingDir(dest, QStringLiteral("/")));
    s.Targets.push_back({folder, dest});
    s.Scan->ScanFtpDir(*Ftp, folder, dest, FTask.Junctions && KeepsUnixMetadata(s.Fs));
    ++s.Found;
  });
  s.DestText = OriginDestText(dests.join(QStringLiteral(", ")));
}

// Tells which chosen options the destination cannot keep. It changes none of them, and the run
// goes on after the messages. Unattended, they reach only the log.
void TRestoreRun::CheckOptions(TState& s) const
{
  if (KeepsUnixMetadata(s.Fs))
    return;
  const QString where = _("destination");
  QStringList texts;
  if (FTask.CopyPerms)
    texts << _("The file system at the %s does not support file permissions!");
  if (FTask.CopySummary)
    texts << _("The file system at the %s does not support document summaries!");
  if (FTask.Xattrs)
    texts << _("The file system at the %s does not support alternate data streams!");
  if (FTask.Junctions)
    texts << _("The file system at the %s does not support creating of symbolic links!");
  for (const QString& text : texts) {
    const QString message = SafeFormat(text, {where});
    Info(s, message);
    FLog.WriteToLog(TLogLevel::Long, TLogMarker::Error + message);
  }
}

// Returns whether the run goes on. The order of the tests matters: no destination comes first,
// then the unattended run, which asks nothing, and then the questions and messages of an
// interactive one.
bool TRestoreRun::Decide(TState& s)
{
  const int selected = s.Scan->Selected();
  const QString noneFound = _("No matching files for Restore found!");
  if (s.Found == 0) {
    // The caller tells it as the failure it is.
    s.Decision = _("No information found to which source the files are to be restored!");
    return false;
  }
  // What could not be read goes to the restore, which reports it: a
  // damaged backup is never "nothing to restore".
  const bool unreadable = ListedErrors(s.List) > 0;
  if (!s.Interactive) {
    // The scan's selection stands: the versions it left out stay out.
    s.Decision = selected == 0 && !unreadable ? noneFound : QString();
    // A synchronising run goes on with nothing selected, because files may still have to be
    // deleted at the destination.
    return FTask.SyncMode || selected > 0 || unreadable;
  }
  if (s.Found < 0) {
    s.Decision = _(" - Error on restore!");
    Info(s, s.Decision);
    return false;
  }
  if (selected > 0) {
    bool ok = true;
    if (Confirm) {
      TConfirmRequest request;
      request.Mode = FTask.RestMode == RestModes::SingleZip ? TConfMode::cmRestoreZip : TConfMode::cmRestore;
      request.Context = FTask.RsFtp ? TContextMode::cmNone : TContextMode::cmAll;
      request.TaskName = FTask.LoadedTask ? ExtractFileName(FTask.RJobName) : QString();
      request.Source = FTask.RsFtp                               ? FtpDirToUrl(FTask.FtpPar, s.FtpTop)
                       : FTask.RestMode == RestModes::SingleZip ? s.BackupPath + s.ZipName
                                                                : s.BackupPath;
      request.Dest = s.DestText;
      request.Age = SafeFormat(_("Mode: %s"), {OverwriteText(FTask.Overwrite)});
      request.Types = SafeFormat(_("Age: %s"), {s.Age.Text});
      request.Filter = SafeFormat(_("Filter: %s"), {FilterDescription(FTask.RFilter)});
      // The task's own password goes before the default one.
      request.CryptPwd = FTask.CryptPwd.isEmpty() ? FTask.DefPwd : FTask.CryptPwd;
      request.KeyMode = s.Context.KeyMode;
      request.ShowEmpty = FTask.EmptyDirs;
      request.Count = selected;
      // Makes the copies the user wants to view while the list is open. The callback holds
      // references to it and to the state, so it must not be called once Confirm has returned.
      TRestoreFiles viewer(s.Context, FTask.RestMode);
      if (!FTask.RsFtp)
        request.MakeViewCopy = [&viewer, &s](int index, const QString& dir) {
          return viewer.RestoreCopy(s.List, index, dir);
        };
      ok = Confirm(request, s.List);
    }
    s.Decision = ok ? QString() : _("Canceled by user");
    return ok;
  }
  // Nothing can be restored, but going on lets the restore report each unreadable item as an
  // error.
  if (unreadable) {
    s.Decision.clear();
    return true;
  }
  s.Decision = noneFound;
  // Explains an empty selection by the overwrite rule. With 3 files skipped under "overwrite older
  // files", the added line says "3 files are up to date!".
  if (const int skipped = s.Scan->Skipped(); skipped > 0)
    s.Decision += QStringLiteral("\r\n") + (skipped == 1 ? _("1 file is ") : SafeFormat(_("%u files are "), {skipped})) +
                  (FTask.Overwrite == OverwriteModes::WhenOlder ? _("up to date!") : _("already existing!"));
  Info(s, s.Decision);
  return FTask.SyncMode;
}

void TRestoreRun::WriteHeader(TState& s)
{
  FHeaderWritten = true;
  s.Header = FTask.LoadedTask && !FTask.RJobName.isEmpty()
                 ? _("Restore task") + QStringLiteral(": ") + ExtractFileName(FTask.RJobName)
                 : _("Restoring");
  s.Report.Begin(s.Header, _("Restore files from backup"));
  WriteToolTaskWarnings(FLog, FObs, TaskWarnings);
  FLog.WriteToLog(TLogLevel::Short, QStringLiteral("  ") + _("Restore from") + u' ' + RestoreLayoutText(FTask.RestMode));
  if (FTask.RsFtp && FTask.FtpPar.SecureMode > 0)
    FLog.WriteToLog(TLogLevel::Long, TLogMarker::Detail + _("Using secure connection (TLS)"));
  // ZipName is empty for separate files, so the line then shows just the folder.
  const QString from = QStringLiteral("  ") + _("From: ") +
                       (FTask.RsFtp ? FtpDirToUrl(FTask.FtpPar, s.FtpTop) : s.BackupPath + s.ZipName) + u' ' +
                       s.DestText;
  s.Report.Line(from);
  s.Report.SelectionLine(s.Age.Text, FTask.RFilter);
}

bool TRestoreRun::MakeDestination(TState& s)
{
  // Drives of origin are not made here; only a destination the task names is.
  if (FTask.Origin || ForceDirectories(ExcludeTrailingPathDelimiter(FTask.Dest)))
    return true;
  // This failure skips RestoreAndSync and with it FinalStatus, so status text, result line and
  // exit code must all be set here.
  FExitCode = 2;
  const QString dest = ExcludeTrailingPathDelimiter(FTask.Dest);
  if (s.Interactive)
    FObs.Choose({TMsgDialogType::mdtError, SafeFormat(_("Could not create directory:\r\n\"%s\""), {dest}),
              TMsgDlgBtn::mbOK});
  FStatusText = SafeFormat(_("Could not create directory: \"%s\""), {dest});
  s.Report.ResultLine = TLogMarker::Error + FStatusText;
  FLog.WriteToLog(TLogLevel::Short, s.Report.ResultLine);
  FObs.LogLine(s.Report.ResultLine, TLogLevel::Short);
  return false;
}

// Brings the connection back and returns to the backup's top folder. When the task asks for TLS, a
// connection that came back without it is refused, and the run ends with code 3 before any
// destination file is touched.
bool TRestoreRun::ReconnectFtp(TState& s)
{
  // The user may have taken long over the list: the server may have closed
  // the connection meanwhile. It comes back as it was asked for, or not at all.
  if (Ftp->ReConnect(s.FtpTop, true, false) && Ftp->ChangeToDir(s.FtpTop) &&
      (FTask.FtpPar.SecureMode <= 0 || Ftp->UsesTls()))
    return true;
  FExitCode = 3;
  FStatusText = _("Connection to FTP server failed");
  s.Report.ResultLine = TLogMarker::Error + FStatusText;
  FLog.WriteToLog(TLogLevel::Short, s.Report.ResultLine);
  FObs.LogLine(s.Report.ResultLine, TLogLevel::Short);
  return false;
}

void TRestoreRun::RestoreAndSync(TState& s)
{
  // Comes before the destination is emptied: a server that is gone must not cost the user the
  // files already there.
  if (FTask.RsFtp && !ReconnectFtp(s))
    return;
  ShowRunProgress(s, s.Header, _("Destination"), FTask.Origin ? _("to source directory") : FTask.Dest);
  try {
    if (FTask.ClearDest && !FTask.Origin) {
      const QString dest = ExcludeTrailingPathDelimiter(FTask.Dest);
      if (DeleteDirTree(dest, false)) {
        FLog.WriteToLog(TLogLevel::Long,
                        QStringLiteral("      ") + SafeFormat(_("Contents of directory was deleted: \"%s\""), {dest}));
      } else {
        // Marks the failed clearing. The value is not 0, so neither the restore nor the
        // synchronisation below starts, and FinalStatus shows the text set here.
        s.Counts.Errors = -1;
        FStatusText = SafeFormat(_("Error deleting directory: \"%s\""), {dest});
        FLog.WriteErrorToLog(TLogGroup::Restore, FStatusText);
      }
    }
    // Listed errors alone are enough to start the restore, since that is where they are counted
    // and reported.
    const bool listed = s.Counts.Errors == 0 && (s.Scan->Selected() > 0 || ListedErrors(s.List) > 0);
    if (listed && FTask.RsFtp) {
      TFtpRestoreFiles restore(s.Context, *Ftp);
      restore.RestoreFiles(s.List, s.Counts);
      s.FtpLost = restore.ConnectionLost();
    } else if (listed) {
      TRestoreFiles restore(s.Context, FTask.RestMode);
      restore.RestoreFiles(s.List, s.Counts);
    }
    TProgressValues cleared;
    // Stops at 99 because synchronising may follow; FinalStatus sets 100 when all went well.
    cleared.TotalPercent = 99;
    FObs.SetProgress(cleared);
    FControl.HoldAtStep();
    // Deleting is tied to a restore without errors and without a cancel. After a partial restore,
    // files at the destination could be the last copies of what failed.
    if (FTask.RestMode == RestModes::SeparateFiles && FTask.SyncMode && !FTask.RsFtp && s.Counts.Errors == 0 &&
        !FControl.CancelRequested())
      Synchronize(s);
    FinalStatus(s);
  } catch (const std::exception& e) {
    Unexpected(s.Report, e);
  }
}

void TRestoreRun::Synchronize(TState& s)
{
  // Count is 0 when nothing had to be restored; the synchronisation still runs and the log says
  // why no files precede it.
  if (s.Counts.Count == 0)
    FLog.WriteToLog(TLogLevel::Short, TLogMarker::Step + _("No matching files for Restore found!"));
  for (const TTarget& target : s.Targets) {
    if (FControl.CancelRequested())
      return;
    SynchronizeTarget(s, target.BackupDir, target.DestDir);
  }
}

void TRestoreRun::SynchronizeTarget(TState& s, const QString& backupDir, const QString& destDir)
{
  FLog.WriteToLog(TLogLevel::Short, TLogMarker::Step + _("Synchronize") + QStringLiteral(": ") + destDir);
  // The list is reused for the files to delete. The restored entries are no longer needed: the
  // final numbers come from Counts and the scan, and Mapped belongs to the scan as well.
  s.List.Clear();
  FObs.UpdatePrompt(TSourceSelection::ssDir, _("Scanning directories for synchronizing"), QString(), 0);
  FObs.SetContinuous(true);
  const auto stopped = [this] { return FControl.CancelRequested(); };
  // What the backup holds is what its scan mapped to the destination:
  // nothing this run restored (or found up to date) is deleted.
  const TSyncScan scan{FTask.RFilter, stopped, [this](const QString& path) { FObs.SetPrompt(path); },
                       &s.Scan->Mapped()};
  const int found = ScanForSync(scan, backupDir, destDir, QString(), s.List);
  // An unattended run, or one without a Confirm callback, deletes what was found without asking.
  bool confirmed = found > 0;
  if (found > 0 && s.Interactive && Confirm) {
    TConfirmRequest request;
    request.Mode = TConfMode::cmCleanupFiles;
    request.Context = TContextMode::cmView;
    request.TaskName = FTask.LoadedTask ? ExtractFileName(FTask.RJobName) : QString();
    request.Source = destDir;
    request.Dest = SafeFormat(_("will be synchronized with \"%s\""), {ShortenPath(backupDir, kShortSync)});
    request.Filter = SafeFormat(_("Filter: %s"), {FilterDescription(FTask.RFilter)});
    request.Count = found;
    confirmed = Confirm(request, s.List);
  }
  if (confirmed) {
    FObs.UpdatePrompt(TSourceSelection::ssFile, _("Deleting files"), QString(), 0);
    const QString root = AddPathDelimiter(destDir);
    for (int i = 0; i < s.List.Count(); ++i) {
      FControl.HoldWhilePaused();
      // Tested before each file, so a cancel leaves the remaining files in place while those
      // already deleted stay counted.
      if (FControl.CancelRequested())
        break;
      const TFileTransferInfo& entry = s.List.FileTransferInfo(i);
      // The list can hold other entries than files, and the user may have deselected some; both
      // are passed over.
      if (entry.FType != TFileType::ftFile || !entry.IsSelected)
        continue;
      // Shown relative to the destination: below "/data/", the file "/data/a/b.txt" appears as
      // "a/b.txt".
      const QString shown = entry.FDest.startsWith(root) ? entry.FDest.mid(root.size()) : entry.FDest;
      FObs.UpdatePrompt(TSourceSelection::ssFile, _("is being deleted"), shown, 0);
      if (const int code = DeleteFileClearing(entry.FDest, true); code == 0) {
        ++FDeleted;
        FLog.WriteToLog(TLogLevel::Long, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {shown}));
      } else {
        // Adds to the restore's own errors, so a failed deletion makes the whole run end with an
        // error status.
        ++s.Counts.Errors;
        FLog.WriteErrorToLog(TLogGroup::Restore, SafeFormat(_("Error deleting file: \"%s\""), {shown}), code);
      }
    }
  }
  if (!FTask.EmptyDirs && s.List.Count() > 0)
    DeleteEmptyDirs(destDir, QString(), [this] { return FControl.CancelRequested(); });
  FObs.SetContinuous(false);
}

// The tests run from the gravest outcome down: lost connection, destination not emptied, no errors
// or warnings, warnings alone, errors. The first that fits sets status text and exit code, so a
// lost connection is reported as such even when errors were counted too.
void TRestoreRun::FinalStatus(TState& s)
{
  // A paused run does not end: it holds here until resumed or cancelled.
  FControl.HoldAtStep();
  TRunStatusView view;
  view.Notice = _("Restore finished");
  view.Wait = s.Wait;
  view.SelectedAction = SelectedAction;
  const int errors = s.Counts.Errors;
  const int warnings = s.Counts.Warnings;
  const int restored = s.Counts.Restored;
  const int deleted = FTask.SyncMode ? FDeleted : 0;
  // Every status line gives the real numbers: restored, failed, skipped
  // (also by the overwrite rule); the deletions of a synchronisation follow
  // on a line of their own.
  const QString counts = RestoreCountsText(s.Counts, s.Scan->Skipped());
  view.Status2 = deleted > 0 ? DeletedCountText(deleted) : QString();
  view.Color = StatusColorError;
  if (s.FtpLost) {
    view.Mode = TResultStatus::psError;
    view.Status1 = _("FTP connection lost!") + QStringLiteral(" - ") + counts;
    FStatusText = _("FTP connection lost!");
    FExitCode = 3;
  } else if (errors < 0) {
    view.Mode = TResultStatus::psError;
    // The text from RestoreAndSync must be taken for the window before the next line replaces it
    // with the general one.
    view.Status1 = FStatusText;
    FStatusText = _(" - Error on restore!");
    FExitCode = 4;
  } else if (errors == 0 && warnings == 0) {
    // A cancel is reported only for a run without errors or warnings. If 2 files had failed before
    // the cancel, the status names 2 errors and the code is 4, not 5.
    if (FControl.CancelRequested()) {
      view.Mode = TResultStatus::psCancel;
      view.Status1 = _("Canceled by user") + QStringLiteral(" - ") + counts;
      FStatusText = _("Canceled by user");
      FExitCode = 5;
    } else {
      TProgressValues done;
      done.TotalPercent = 100;
      FObs.SetProgress(done);
      view.Mode = TResultStatus::psOK;
      view.Status1 = counts;
      view.Color = kColorDone;
      FStatusText = _("OK");
      // Cleared on full success only in this method; warnings, errors and a cancel leave it as it
      // was.
      s.Report.MailError = false;
    }
  } else if (errors == 0) {
    view.Mode = TResultStatus::psError;
    view.Status1 = SafeFormat(_("%u warning(s) during restore"), {warnings}) + QStringLiteral(" - ") + counts;
    FStatusText = SafeFormat(_("%u warning(s) during restore"), {warnings});
    FExitCode = 4;
  } else {
    view.Mode = TResultStatus::psError;
    view.Status1 = counts;
    FStatusText = SafeFormat(_("%u error(s) during restore"), {errors});
    FExitCode = 4;
  }
  FRestored = restored;
  view.Count = restored;
  // The report is closed before the status is shown, so the log is complete when ShowLogWhenAsked
  // opens it at the user's wish.
  s.Report.End(FStatusText, RestoreCountsText(s.Counts, s.Scan->Skipped(), deleted));
  s.StatusResult = FObs.ShowStatus(view);
  s.Report.ShowLogWhenAsked(s.StatusResult);
}
