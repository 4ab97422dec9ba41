/*
 * Carries out one cleanup task, on a local folder or an FTP server, from checking its settings to
 * the final status. RunCleanup validates the task, settles the folder to work in and scans it into
 * a list; Decide then settles which entries are selected, WriteHeader opens the log and the report
 * mail, and Delete works through the selected entries. These steps share one TState that lives as
 * long as the call, while the counters, exit code, failure and status text are members and outlast
 * it. The order matters: the scan fills the list that Decide reads, and the log and mail opened by
 * WriteHeader must be there before Delete writes to them. Pause and cancel are asked for before
 * each entry.
 */
#include "restore/CleanupRun.h"

#include "backup/ReportMail.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MsgTypes.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/Volumes.h"
#include "restore/CleanupDelete.h"
#include "restore/CleanupScan.h"
#include "restore/CleanupTask.h"
#include "restore/TnFileList.h"
#include "restore/ToolJobs.h"
#include "services/ftp/FtpUtils.h"
#include "services/mail/Mailer.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kShortSync = 40;
constexpr int kColorDone = 0xA07000;
const QString kIndent = QStringLiteral("      ");

QString FileCountText(int count)
{
  return FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), count, true);
}

QString DirCountText(int count)
{
  return FormatCountText(_("No directory deleted"), _("1 directory deleted"), _("%u directories deleted"), count,
                         true);
}

QString ErrorCountText(int count)
{
  return FormatCountText(QString(), _("1 error"), _("%u errors"), count, true);
}

QString FilesText(int count)
{
  return FormatCountText(_("No files"), _("1 file"), _("%u files"), count, true);
}

qint64 StatvfsFree(const QString& dir)
{
  TVolumeStat st;
  return StatVolume(dir, &st) == 0 ? st.FreeBytes : 0;
}

// Closes the connection on every way out of RunCleanup after its declaration, the early returns
// included.
struct TNetConnectionGuard {
  ~TNetConnectionGuard() { CloseNetConnection(); }
};

}  // namespace

QString CleanupModeText(int subject)
{
  switch (subject) {
  case CleanSubjects::RootDirs: return _("Delete root directories");
  case CleanSubjects::SecCopies: return _("Delete security backups");
  default: return _("Delete files");
  }
}

// Everything one run needs between its steps. It is created anew in each RunCleanup, so nothing of
// an earlier run's list, mail or confirmation carries over.
struct TCleanupRun::TState {
  bool Interactive = false;
  bool Quiet = false;
  int Wait = 0;
  QString Dir;  // with "/"
  QString LinkedFrom;  // the task's folder, when it is a link to Dir
  bool DelVol = false;
  qint64 VolSize = 0;
  // Declared before Scan, which is constructed with this list: members are destroyed in reverse
  // order, so the scan goes first.
  TFileTransferList List;
  std::unique_ptr<TCleanupScan> Scan;
  bool SyncFound = true;
  QString SyncText;
  QString Header;
  bool Confirmed = false;
  TDateTime StartTime = 0;
  QString Summary;
  int StatusResult = TStatusResult::NoAction;
  // Tells whether StatusResult holds an answer from the status view or still its initial value.
  bool StatusShown = false;
  // Starts as true and is cleared only where a run ends well or has nothing to delete, so an
  // exception or a lost connection reaches the mail as an error without further steps.
  bool MailError = true;
  // Must stay above Mail, which is made with this mailer and therefore has to be destroyed before
  // it.
  std::unique_ptr<TmMailer> Mailer;
  std::unique_ptr<TReportMail> Mail;
};

TCleanupRun::TCleanupRun(TCleanupTask& task, TRunLog& log, TRunObserver& observer, TRunControl& control,
                         const TTnSettings& settings)
    : FTask(task), FLog(log), FObs(observer), FControl(control), FSettings(settings)
{
  // The default way to measure free space. The same function serves the scan's selection and the
  // check before each deletion, so both go by one measure.
  FreeSpace = StatvfsFree;
}

TBuResult TCleanupRun::RunCleanup(bool interactive, bool quiet, int wtDel)
{
  // The run's workers wait on its pause.
  const TRunHoldScope hold(FControl.Hold());
  // The members are reset so that the object can run again. Later steps set 3 for a missing origin
  // or a failed FTP reconnection, 4 for errors while deleting, 5 for a cancelled run and 6 for an
  // unusable free-space target. The checks for a missing folder or connection leave 0 and are told
  // apart by FFailure.
  FExitCode = 0;
  FFailure = TCleanupFailure::None;
  FFiles = FDirs = FErrors = 0;
  FHeaderWritten = false;
  FStatusText.clear();
  TState s;
  s.Interactive = interactive;
  s.Quiet = quiet;
  if (FTask.CuFtp && !Ftp) {
    FFailure = TCleanupFailure::Missing;
    return TBuResult::brError;
  }
  if (FTask.Directory.isEmpty() && !FTask.CuFtp) {
    FFailure = TCleanupFailure::NoDirectory;
    return TBuResult::brError;
  }
  // The free-space target applies to deleting by age only; with a synchronisation, or when whole
  // root directories go, the setting is ignored and VolSize is not even parsed.
  s.DelVol = FTask.DelVol && FTask.SyncMode == CleanSyncModes::Off && FTask.Subject != CleanSubjects::RootDirs;
  // A server's free space cannot be seen: without the target the run would
  // delete every file the age selects, far more than the task asked for.
  if (s.DelVol && FTask.CuFtp) {
    if (interactive)
      FObs.Choose({TMsgDialogType::mdtError, _("A free-space target cannot be used on an FTP server!"), TMsgDlgBtn::mbOK});
    FExitCode = 6;
    FFailure = TCleanupFailure::InvalidSize;
    return TBuResult::brError;
  }
  if (s.DelVol && !FTask.VolSize(s.VolSize)) {
    if (interactive)
      FObs.Choose({TMsgDialogType::mdtError, _("Invalid size value!"), TMsgDlgBtn::mbOK});
    FExitCode = 6;
    FFailure = TCleanupFailure::InvalidSize;
    return TBuResult::brError;
  }
  // Declared before the connection is made, so that a folder that turns out to be missing still
  // leads to the connection being closed.
  TNetConnectionGuard connection;
  QString dir = ExcludeTrailingPathDelimiter(FTask.Directory);
  if (FTask.CuFtp) {
    // On a server the run starts from the directory the connection currently stands in, not from
    // the task's Directory.
    dir = Ftp->GetCurrentDir();
    if (dir.isEmpty()) {
      FFailure = TCleanupFailure::Missing;
      return TBuResult::brError;
    }
    s.Dir = IncludeTrailingSlash(dir);
  } else {
    // Comes before the test for the folder, which may be reachable only once the connection
    // stands.
    const bool connected =
        ConnectPathAsUser(_("Delete files"), FTask.UserAccount.Username, FTask.UserAccount.Password, dir, quiet);
    if (!connected || !QFileInfo(dir).isDir()) {
      FFailure = TCleanupFailure::Missing;
      return TBuResult::brError;
    }
    // Resolved once: the scan and every deletion below work from the
    // folder the link leads to, and follow no link there.
    if (QFileInfo(dir).isSymLink()) {
      // Kept for two later uses: the log header names the link and its target, and DeleteFiles
      // leaves the root in place when it was reached through a link.
      s.LinkedFrom = dir;
      dir = QFileInfo(dir).canonicalFilePath();
      // canonicalFilePath gives an empty string when the target does not exist.
      if (dir.isEmpty()) {
        FFailure = TCleanupFailure::Missing;
        return TBuResult::brError;
      }
    }
    s.Dir = AddPathDelimiter(dir);
  }
  // The sign carries the quiet mode to the progress and status views, and quiet wins over
  // interactive. With wtDel 10 a quiet run passes -10, an interactive one 0 and any other 10.
  s.Wait = quiet ? -wtDel : interactive ? 0 : wtDel;

  if (!quiet) {
    TProgressStart start;
    start.Task = _("Scanning directories");
    start.Wait = WaitNever;
    start.Control = &FControl;
    FObs.ShowProgress(start);
    FObs.SetContinuous(true);
  }
  TCleanupScanHooks hooks;
  // Blocks while the run is paused and only then asks for a cancel, so that one given during the
  // pause is seen at once.
  hooks.Stopped = [this] {
    FControl.HoldWhilePaused();
    return FControl.CancelRequested();
  };
  hooks.ShowDir = [this](const QString& text) {
    FObs.SetPrompt(text);
    FObs.Idle();
  };
  hooks.ShowFound = [this](const QString& text) { FObs.SetStatus(2, text); };
  s.Scan = std::make_unique<TCleanupScan>(FTask, s.List, FSettings, Today, hooks);
  s.Scan->SetFtp(FTask.CuFtp ? Ftp : nullptr);
  s.SyncFound = s.Scan->ScanRoots(FTask.CuFtp ? dir : s.Dir);
  if (!quiet) {
    FObs.SetContinuous(false);
    FObs.CloseProgress();
  }
  // A cancelled scan has listed only part of the folder, so nothing is decided on it. No log
  // header has been written at this point, which FHeaderWritten tells the caller.
  if (FControl.CancelRequested()) {
    FExitCode = 5;
    FFailure = TCleanupFailure::Cancelled;
    FStatusText = _("Canceled by user");
    return TBuResult::brError;
  }
  // Against a folder that is not there every file would count as orphaned.
  if (!s.Scan->OriginProblem().isEmpty()) {
    FExitCode = 3;
    FFailure = TCleanupFailure::NoOrigin;
    FStatusText = s.Scan->OriginProblem();
    return TBuResult::brError;
  }
  // Has to come before Decide, which counts the list and shows it to the user.
  if (s.DelVol)
    s.Scan->ApplyFreeSpace(s.VolSize, FreeSpace(dir));
  if (FTask.SyncMode == CleanSyncModes::Origin)
    s.SyncText = _("will be synchronized with source directory");
  else if (FTask.SyncMode == CleanSyncModes::Select)
    s.SyncText = SafeFormat(_("will be synchronized with \"%s\""), {ShortenPath(FTask.SyncDir, kShortSync)});

  // The user decides before the header is written. WriteHeader takes the start time, so the time
  // spent reading the confirmation counts neither in the log nor in the elapsed time.
  s.Confirmed = Decide(s);
  WriteHeader(s);
  if (s.Confirmed) {
    Delete(s);
  } else {
    FLog.WriteToLog(TLogLevel::Short, TLogMarker::Section + FStatusText);
    // Unattended, the console says why nothing was deleted.
    FObs.LogLine(TLogMarker::Section + FStatusText, TLogLevel::Short);
    if (s.Mail)
      s.Mail->AddToMail(FTask.MailMode, TLogMarker::Section + FStatusText);
    // The reason is already in the log and the mail. To the caller and in the mail's status, a run
    // that found nothing or was declined ends as OK.
    FStatusText = _("OK");
    s.MailError = false;
  }
  if (s.Mail)
    s.Mail->SendMail(FTask.MailMode, FTask.MailData, s.StartTime, NowDateTime(), FTask.CJobName, _("Cleanup on "),
                     s.Summary, QStringLiteral("  ") + _("Status: ") + FStatusText, s.MailError, s.Interactive);
  else
    FLog.CloseTempCopy();
  return s.StatusShown ? ModalResultToBuResult(s.StatusResult) : TBuResult::brOK;
}

// True when the selected entries of the list are to be deleted. On false FStatusText holds the
// reason, which RunCleanup writes to the log.
bool TCleanupRun::Decide(TState& s)
{
  const bool dirs = FTask.Subject == CleanSubjects::RootDirs;
  const int count = s.Scan->Count();
  const QString none = dirs ? _("No matching directories found!") : _("No matching files for Cleanup found!");
  // Sets the reason, shows it when someone is there to read it, and returns false so that a caller
  // can end with it in one statement.
  const auto info = [&](const QString& text) {
    FStatusText = text;
    if (s.Interactive)
      FObs.Choose({TMsgDialogType::mdtInformation, text, TMsgDlgBtn::mbOK});
    return false;
  };
  // Asked before the count, so that a missing counterpart is named as the cause instead of a plain
  // lack of matching files.
  if (!s.SyncFound)
    return info(_("No info found for synchronizing with origin!"));
  if (count == 0)
    return info(none);
  // Without a confirmation the whole result of the scan is taken. The deleting methods skip
  // unselected entries, so without this loop an unattended run would depend on the selection the
  // scan left.
  if (!s.Interactive || !Confirm) {
    for (int i = 0; i < s.List.Count(); ++i)
      if (IsFileType(s.List.GetFileType(i)) || (dirs && s.List.GetFileType(i) == TFileType::ftDir))
        s.List.SetSelected(i, true);
    return true;
  }
  TConfirmRequest request;
  request.Mode = dirs ? TConfMode::cmCleanUpDirs : TConfMode::cmCleanupFiles;
  request.Context = dirs || FTask.CuFtp ? TContextMode::cmNone : TContextMode::cmView;
  request.TaskName = ExtractFileName(FTask.CJobName);
  request.Source = FTask.CuFtp ? FtpDirToUrl(FTask.FtpPar, s.Dir) : FTask.Directory;
  request.Dest = s.SyncText;
  request.Age = dirs ? _("Directories only") : SafeFormat(_("Mode: %s"), {s.Scan->TypeText()});
  request.Types = SafeFormat(_("Age: %s"), {s.Scan->Age().Text});
  request.Filter = SafeFormat(_("Filter: %s"), {FilterDescription(FTask.DFilter)});
  request.Count = count;
  const bool ok = Confirm(request, s.List);
  // Set before the answer is looked at: when ok is false it is the reason, and when ok is true the
  // deletion replaces it with its own final text.
  FStatusText = _("Canceled by user");
  return ok;
}

// Opens the log and, if the task wants one, the report mail. It runs for a declined or empty
// cleanup too, so that such a run also leaves its trace.
void TCleanupRun::WriteHeader(TState& s)
{
  s.StartTime = NowDateTime();
  FHeaderWritten = true;
  s.Header = FTask.LoadedTask && !FTask.CJobName.isEmpty()
                 ? _("Cleanup task") + QStringLiteral(": ") + ExtractFileName(FTask.CJobName)
                 : _("Cleanup");
  FLog.BeginLog(s.StartTime, s.Header);
  WriteToolTaskWarnings(FLog, FObs, TaskWarnings);
  // Built once because the mail and the log both carry it; for a server it shows the URL instead
  // of a path.
  const QString dirLine = QStringLiteral("  ") + _("Directory") + QStringLiteral(": ") +
                         (FTask.CuFtp ? FtpDirToUrl(FTask.FtpPar, s.Dir) : s.Dir);
  if (FTask.MailMode != TMailMode::mmNone) {
    // The mail object is created here at the latest possible point before its first line; every
    // later use tests s.Mail, which stays null in the mode without mail.
    s.Mailer = MakeProgramMailer();
    s.Mail = MakeRunReportMail(*s.Mailer, FLog, FSettings, FObs);
    s.Mail->InitMail(FTask.MailMode, s.StartTime, _("Clean up backup directory"), s.Header);
    s.Mail->AddToMail(FTask.MailMode, dirLine);
  }
  if (FTask.CuFtp && FTask.FtpPar.SecureMode > 0)
    FLog.WriteToLog(TLogLevel::Long, TLogMarker::Detail + _("Using secure connection (TLS)"));
  FLog.WriteToLog(TLogLevel::Short, QStringLiteral("  ") + SafeFormat(_("Mode: %s"), {CleanupModeText(FTask.Subject)}));
  QString selection = QStringLiteral("  ") + _("Selection: ") + s.Scan->Age().Text;
  if (FTask.DFilter.Mode() != TFilterMode::fmOff)
    selection += QStringLiteral(" [") + FilterDescription(FTask.DFilter) + u']';
  if (s.Scan->TypeMode() != 0)
    selection += u' ' + s.Scan->TypeText();
  FLog.WriteToLog(TLogLevel::Short, selection);
  FLog.WriteToLog(TLogLevel::Short, dirLine);
  if (!s.LinkedFrom.isEmpty())
    FLog.WriteToLog(TLogLevel::Short, QStringLiteral("    ") + SafeFormat(_("\"%s\" is a link to \"%s\""),
                                                                          {s.LinkedFrom, ExcludeTrailingPathDelimiter(s.Dir)}));
  if (!s.SyncText.isEmpty())
    FLog.WriteToLog(TLogLevel::Short, QStringLiteral("    ") + s.SyncText);
}

// Shows the progress and hands over to one of four methods, by subject and by place. Each of them
// adds to the counters, from which FinalStatus then makes the result.
void TCleanupRun::Delete(TState& s)
{
  TProgressStart start;
  start.Task = s.Header;
  start.Description = _("Directory");
  start.Destination = FTask.CuFtp ? FtpDirToUrl(FTask.FtpPar, s.Dir) : s.Dir;
  start.Options = {TProgressOption::poAction};
  start.SelectedAction = SelectedAction;
  start.Wait = s.Wait;
  start.Control = &FControl;
  FObs.ShowProgress(start);
  try {
    // A failed reconnection has already closed the progress and written its own end lines and
    // summary, so FinalStatus is bypassed.
    if (FTask.CuFtp && !ReconnectFtp(s))
      return;
    if (FTask.Subject == CleanSubjects::RootDirs)
      FTask.CuFtp ? DeleteFtpDirs(s) : DeleteDirs(s);
    else
      FTask.CuFtp ? DeleteFtpFiles(s) : DeleteFiles(s);
    FinalStatus(s);
  } catch (const std::exception& e) {
    // What was deleted before the exception stays counted, and the summary below names that
    // number.
    FObs.CloseProgress();
    FStatusText = _("Unexpected error");
    const QString line =
        TLogMarker::Error + _("Unexpected error") + QStringLiteral(" (") + QString::fromUtf8(e.what()) + u')';
    FLog.WriteToLog(TLogLevel::Short, line);
    // The report still ends as every run does: the summary, and the mail with it.
    FLog.WriteErrorSummary();
    s.Summary = QStringLiteral("  ") + _("Status: ") + FStatusText + QStringLiteral(" (") + FileCountText(FFiles) + u')';
    FLog.WriteToLog(TLogLevel::Short, s.Summary);
    if (s.Mail)
      s.Mail->AddToMail(FTask.MailMode, line);
    FExitCode = 4;
  }
}

// Three things must hold: the connection is back, it stands in the backup's directory, and it uses
// TLS if the task asks for it. On failure the closing lines are written here, with 0 files, as no
// deletion has started.
bool TCleanupRun::ReconnectFtp(TState& s)
{
  // The list may have waited long for the user: the connection comes back
  // into the backup's directory, as secure as asked, or nothing is deleted.
  const QString dir = ExcludeTrailingSlash(s.Dir).isEmpty() ? QStringLiteral("/") : ExcludeTrailingSlash(s.Dir);
  if (Ftp->ReConnect(dir, true, false) && Ftp->ChangeToDir(dir) && (FTask.FtpPar.SecureMode <= 0 || Ftp->UsesTls()))
    return true;
  FObs.CloseProgress();
  FStatusText = _("Connection to FTP server failed");
  FExitCode = 3;
  FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Cleanup, FStatusText);
  FLog.WriteErrorSummary();
  const QString end = TLogMarker::Section + _("End") + QStringLiteral(": ") + TimeStampToStr(NowDateTime());
  if (s.Mail)
    s.Mail->AddToMail(FTask.MailMode, end);
  FLog.WriteToLog(TLogLevel::Short, end);
  s.Summary = QStringLiteral("  ") + _("Status: ") + FStatusText + QStringLiteral(" (") + FileCountText(0) + u')';
  FLog.WriteToLog(TLogLevel::Short, s.Summary);
  return false;
}

// Deletes the selected files by name from within their folder, then the empty directories unless
// the task keeps them.
void TCleanupRun::DeleteFtpFiles(TState& s)
{
  // Ends in a slash, so the prefix test below cannot take a neighbour for a part of the backup:
  // "/bak/" does not match "/bakery/x".
  const QString base = s.Dir;
  QString current;
  for (int i = 0; i < s.List.Count(); ++i) {
    FControl.HoldWhilePaused();
    if (FControl.CancelRequested())
      break;
    const TFileTransferInfo& entry = s.List.FileTransferInfo(i);
    if (entry.FType != TFileType::ftFile || !entry.IsSelected)
      continue;
    // By its absolute path, and only below the backup's directory.
    if (!entry.FSource.startsWith(base) || entry.FSource.mid(base.size()).split(u'/').contains(QStringLiteral("..")))
      continue;
    const QString rel = entry.FSource.mid(base.size());
    const QString folder = ExtractFtpPath(entry.FSource);
    const QString name = ExtractLastPart(QStringLiteral("/"), entry.FSource);
    FObs.UpdatePrompt(TSourceSelection::ssFile, _("is being deleted"), rel, 0);
    // Entries of one folder that follow each other need only one change of directory.
    if (folder != current) {
      // Cleared before the attempt: if it fails, the next entry of this folder tries again instead
      // of taking the folder as entered. Each such entry counts as an error of its own.
      current.clear();
      if (!Ftp->ChangeToDir(folder)) {
        // A folder that cannot be entered: nothing is deleted in its place.
        ++FErrors;
        FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Cleanup,
                             _("Error changing to subdirectory on FTP server: ") + folder, Ftp->IndyError(), QString());
        continue;
      }
      current = folder;
      FLog.WriteToLog(TLogLevel::Verbose,
                      QStringLiteral("   => ") + SafeFormat(_("Current FTP directory: \"%s\""), {folder}));
    }
    const QString shown = FLog.CurrentLogMode() == 3 ? name : rel;
    if (Ftp->DeleteFile(name, true)) {
      ++FFiles;
      FLog.WriteToLog(TLogLevel::Long, kIndent + SafeFormat(_("File was deleted: \"%s\""), {shown}));
    } else {
      ++FErrors;
      FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Cleanup, SafeFormat(_("Error deleting file: \"%s\""), {shown}), Ftp->IndyError(), QString());
    }
    ShowDone(s, i, SafeFormat(_("%u files deleted"), {FFiles}));
  }
  // Left out after a cancel, so that a stopped run makes no further changes.
  if (!FTask.RetainEmptyDirs && !FControl.CancelRequested()) {
    FLog.WriteToLog(TLogLevel::Long, TLogMarker::Detail + _("Delete empty directories"));
    int dirs = 0;
    const QString top = ExcludeTrailingSlash(base).isEmpty() ? QStringLiteral("/") : ExcludeTrailingSlash(base);
    // With top "/srv/bak" the connection goes to "/srv" and passes "bak" with true, so that it may
    // be removed as well. For "/" or a root to be kept, the work starts inside top with false, and
    // only what lies below it can go.
    const QString parent = ExtractFtpPath(top);
    // From its parent, so that the backup's directory itself goes too when
    // the task lets it and it is empty.
    if (top == QStringLiteral("/") || FTask.RetainEmptyRoot) {
      if (Ftp->ChangeToDir(top))
        Ftp->DeleteEmptyDirs(QString(), false, dirs, [this] { return FControl.CancelRequested(); });
    } else if (Ftp->ChangeToDir(parent.isEmpty() ? QStringLiteral("/") : parent)) {
      Ftp->DeleteEmptyDirs(ExtractLastPart(QStringLiteral("/"), top), true, dirs,
                           [this] { return FControl.CancelRequested(); });
    }
    FLog.WriteToLog(TLogLevel::Verbose, kIndent + DirCountText(dirs));
  }
}

// Deletes selected directories with their contents. An entry counts in FDirs only if the whole
// tree went; otherwise it adds one error, however much of it was deleted.
void TCleanupRun::DeleteFtpDirs(TState& s)
{
  const QString base = s.Dir;
  const QString top = ExcludeTrailingSlash(base).isEmpty() ? QStringLiteral("/") : ExcludeTrailingSlash(base);
  for (int i = 0; i < s.List.Count(); ++i) {
    FControl.HoldWhilePaused();
    if (FControl.CancelRequested())
      break;
    const TFileTransferInfo& entry = s.List.FileTransferInfo(i);
    if (entry.FType != TFileType::ftDir || !entry.IsSelected || !entry.FSource.startsWith(base))
      continue;
    const QString rel = entry.FSource.mid(base.size());
    // Only a direct child of the base passes: "job1" does, while an empty rel (the base itself),
    // "job1/old" and ".." are passed over.
    if (rel.isEmpty() || rel.contains(u'/') || rel == QStringLiteral(".."))
      continue;
    FObs.UpdatePrompt(TSourceSelection::ssDir, _("is being deleted"), rel, 0);
    FLog.WriteToLog(TLogLevel::Verbose, TLogMarker::Detail + _("Subdirectory") + QStringLiteral(": ") + rel);
    int files = 0;
    // The tree right below the backup's directory only (DeleteTree checks
    // where the server really led).
    const bool done = Ftp->ChangeToDir(top) && Ftp->DeleteTree(rel, !FTask.RetainEmptyRoot, files);
    // Added before the result is looked at, since a tree that failed midway may have lost files
    // already.
    FFiles += files;
    if (done) {
      ++FDirs;
      FLog.WriteToLog(TLogLevel::Long, kIndent + SafeFormat(_("Directory was deleted: \"%s\""), {rel}) +
                                           QStringLiteral(" (") + FilesText(files) + u')');
    } else {
      ++FErrors;
      FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Cleanup,
                           SafeFormat(_("Error deleting directory: \"%s\""), {rel}), Ftp->IndyError(), QString());
    }
    ShowDone(s, i, SafeFormat(_("%u directories deleted"), {FDirs}));
  }
}

// index is the entry's position in the whole list, unselected entries included, so the percentage
// measures the way through the list and not the number deleted: position 50 of 200 shows 25.
void TCleanupRun::ShowDone(TState& s, int index, const QString& status)
{
  FObs.SetStatus(1, status);
  FObs.Progress(TJobProgress{TJobUnit::Items, index, s.List.Count() > 0 ? s.List.Count() : -1});
  TProgressValues values;
  values.TotalPercent = s.List.Count() > 0 ? int(100LL * index / s.List.Count()) : 0;
  // The difference of two TDateTime values is in days; a day has 86400000 ms, so 0.001 days become
  // 86400 ms.
  values.ElapsedMs = qint64((NowDateTime() - s.StartTime) * 86400000.0);
  FObs.SetProgress(values);
  FObs.Idle();
}

// Deletes the selected files of a local folder through TCleanupDeleter, oldest first when a
// free-space target is set and otherwise in list order, and then clears away empty folders.
void TCleanupRun::DeleteFiles(TState& s)
{
  const TCleanupDeleter deleter(s.Dir, FLog, [this] {
    FControl.HoldWhilePaused();
    return FControl.CancelRequested();
  });
  // Holds positions in the list rather than entries. The list itself keeps its order, so a
  // position stays valid for reading the entry and for the progress.
  std::vector<int> order;
  for (int i = 0; i < s.List.Count(); ++i)
    if (s.List.GetFileType(i) == TFileType::ftFile && s.List.GetSelected(i))
      order.push_back(i);
  // Towards a free-space target the oldest go first, and only until it is reached.
  if (s.DelVol)
    std::stable_sort(order.begin(), order.end(), [&s](int a, int b) {
      // The sort is stable, so files of the same time go in the order of the list.
      return s.List.FileTransferInfo(a).FTimeStamp < s.List.FileTransferInfo(b).FTimeStamp;
    });
  const QString dir = ExcludeTrailingPathDelimiter(s.Dir);
  for (const int i : order) {
    FControl.HoldWhilePaused();
    if (FControl.CancelRequested())
      break;
    // Measured anew before each file, the first one included: if the space is already there
    // nothing is deleted, and once it is reached the remaining selected files stay.
    if (s.DelVol && FreeSpace(dir) >= s.VolSize) {
      FLog.WriteToLog(TLogLevel::Long, TLogMarker::Detail + SafeFormat(_("At least %s are free now"),
                                                                       {FileSizeToStr(s.VolSize, true)}));
      break;
    }
    const TFileTransferInfo& entry = s.List.FileTransferInfo(i);
    // Filled by Relative and used for the display and the log only; DeleteFile gets the full path
    // and does its own check.
    QString rel;
    if (!deleter.Relative(entry.FSource, rel))
      continue;  // never outside the backup folder
    FObs.UpdatePrompt(TSourceSelection::ssFile, _("is being deleted"), rel, 0);
    const int code = deleter.DeleteFile(entry.FSource, FTask.Recycle);
    if (code == 0) {
      ++FFiles;
      const QString text = FTask.Recycle ? _("File was moved to the trash: \"%s\"") : _("File was deleted: \"%s\"");
      FLog.WriteToLog(TLogLevel::Long, kIndent + SafeFormat(text, {rel}));
    } else {
      ++FErrors;
      FLog.WriteErrorToLog(TLogGroup::Cleanup, SafeFormat(_("Error deleting file: \"%s\""), {rel}), code);
    }
    ShowDone(s, i, SafeFormat(_("%u files deleted"), {FFiles}));
  }
  // Folders that could not be removed are added to FErrors, so they can turn a run whose files all
  // went into one with errors.
  if (!FTask.RetainEmptyDirs && !FControl.CancelRequested()) {
    FLog.WriteToLog(TLogLevel::Long, TLogMarker::Detail + _("Delete empty directories"));
    // The folder a link leads to stays, so that the link keeps leading somewhere.
    deleter.RemoveEmptyDirs(!FTask.RetainEmptyRoot && s.LinkedFrom.isEmpty(), FErrors);
  }
}

// Deletes the selected folders one by one with a TCleanupDeleter, which also asks for pause and
// cancel inside each tree, so that a large folder can be interrupted midway.
void TCleanupRun::DeleteDirs(TState& s)
{
  const TCleanupDeleter deleter(s.Dir, FLog, [this] {
    FControl.HoldWhilePaused();
    return FControl.CancelRequested();
  });
  for (int i = 0; i < s.List.Count(); ++i) {
    FControl.HoldWhilePaused();
    if (FControl.CancelRequested())
      break;
    const TFileTransferInfo& entry = s.List.FileTransferInfo(i);
    QString rel;
    if (entry.FType != TFileType::ftDir || !entry.IsSelected || !deleter.Relative(entry.FSource, rel))
      continue;
    FObs.UpdatePrompt(TSourceSelection::ssDir, _("is being deleted"), rel, 0);
    FLog.WriteToLog(TLogLevel::Verbose, TLogMarker::Detail + _("Subdirectory") + QStringLiteral(": ") + rel);
    TTreeCounts counts;
    // Keeping the emptied folder is possible only with a direct deletion, because the trash takes
    // a folder as a whole.
    const bool keep = FTask.RetainEmptyRoot && !FTask.Recycle;
    const bool done = deleter.DeleteDir(entry.FSource, FTask.Recycle, keep, counts);
    // Files and errors count whether or not the folder itself went, since part of the tree may be
    // gone.
    FFiles += counts.Files;
    FErrors += counts.Errors;
    if (done) {
      // A folder counts as deleted only when it is gone (or, kept by the
      // task, emptied of its files).
      ++FDirs;
      const QString text =
          FTask.Recycle ? _("Directory was moved to the trash: \"%s\"") : _("Directory was deleted: \"%s\"");
      FLog.WriteToLog(TLogLevel::Long, kIndent + SafeFormat(text, {rel}) + QStringLiteral(" (") +
                                           FilesText(counts.Files) + u')');
    } else {
      // A folder can remain without any error inside it, for example because it holds a link. It
      // then counts as one error, so that the run does not end as OK.
      if (counts.Errors == 0)
        ++FErrors;
      FLog.WriteErrorToLog(TLogGroup::Cleanup, SafeFormat(_("Error deleting directory: \"%s\""), {rel}));
    }
    ShowDone(s, i, SafeFormat(_("%u directories deleted"), {FDirs}));
  }
}

// Turns the counters into status text, exit code and closing log lines, then shows the status
// view. The view comes last because everything before it must be in the log its reader may open.
void TCleanupRun::FinalStatus(TState& s)
{
  // A paused run does not end: it holds here until resumed or cancelled.
  FControl.HoldAtStep();
  const bool dirs = FTask.Subject == CleanSubjects::RootDirs;
  TRunStatusView view;
  view.Notice = _("Cleanup completed");
  view.Wait = s.Wait;
  view.SelectedAction = SelectedAction;
  const QString counted = dirs ? DirCountText(FDirs) + QStringLiteral(" (") + FileCountText(FFiles) + u')'
                               : FileCountText(FFiles);
  // Errors come before a cancel: a run cancelled after two failed files ends with code 4 and the
  // status view, and one cancelled without errors with code 5 and no view.
  if (FErrors > 0) {
    view.Mode = TResultStatus::psError;
    view.Color = StatusColorError;
    view.Status1 = dirs ? DirCountText(FDirs) + QStringLiteral(" - ") + ErrorCountText(FErrors) +
                              QStringLiteral(" (") + FileCountText(FFiles) + u')'
                        : FileCountText(FFiles) + QStringLiteral(" - ") + ErrorCountText(FErrors);
    FStatusText = SafeFormat(_("%u error(s) on deleting"), {FErrors});
    FExitCode = 4;
  } else if (FControl.CancelRequested()) {
    FObs.CloseProgress();
    FStatusText = _("Canceled by user");
    FExitCode = 5;
  } else {
    view.Mode = TResultStatus::psOK;
    view.Color = kColorDone;
    view.Status1 = counted;
    FStatusText = _("OK");
    // The only ending after a deletion that clears the mail's error mark; the other branches leave
    // it set.
    s.MailError = false;
  }
  FLog.WriteErrorSummary();
  const QString end = TLogMarker::Section + _("End") + QStringLiteral(": ") + TimeStampToStr(NowDateTime());
  if (s.Mail)
    s.Mail->AddToMail(FTask.MailMode, end);
  FLog.WriteToLog(TLogLevel::Short, end);
  // Also handed to SendMail by RunCleanup, so the mail and the log close with the same line.
  s.Summary = QStringLiteral("  ") + _("Status: ") + FStatusText + QStringLiteral(" (") +
              (dirs ? DirCountText(FDirs) + QStringLiteral(" - ") + FileCountText(FFiles) : FileCountText(FFiles)) +
              u')';
  FLog.WriteToLog(TLogLevel::Short, s.Summary);
  // Whole on disk before the status view waits for its reader.
  FLog.FlushLogFile(0);
  // For code 5 the progress is closed already and view has no result filled in. StatusShown then
  // stays false, and RunCleanup returns brOK instead of converting an answer.
  if (FExitCode != 5) {
    view.Count = dirs ? FDirs : FFiles;
    s.StatusResult = FObs.ShowStatus(view);
    s.StatusShown = true;
  }
  // Tested as a single bit, because the same value also carries the answer that RunCleanup
  // converts into its result.
  if ((s.StatusResult & TStatusResult::ShowLogFlag) != 0) {
    FLog.FlushLogFile(0);
    FObs.ViewLog(FLog.LastLogFile());
  }
}
