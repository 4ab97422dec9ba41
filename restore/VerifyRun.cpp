/*
 * Runs one verification from the check of its two sides to the report mail. RunVerify settles
 * where the backup lies, opens the log section and picks the reference: the chosen folder, or
 * through CompareWithOrigin the drives named in the backup's path or folders. CompareLocation then
 * scans one backup folder or archive into a list and feeds that list to the comparer. Counts,
 * failures and the run state are shared by the locations, so FinalStatus judges their sum. It must
 * come before the mail is sent, because it sets the status text and exit code the end of RunVerify
 * uses.
 */
#include "restore/VerifyRun.h"

#include "backup/ReportMail.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "restore/BackupScan.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreTask.h"
#include "restore/TnFileList.h"
#include "restore/ToolJobs.h"
#include "restore/VerifyTask.h"
#include "services/ftp/FtpUtils.h"
#include "services/mail/Mailer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

constexpr int kColorDone = 0xA07000;

// Closes the network connection on each way out of RunVerify, the early error return included. It
// is declared there before the run state, so it is destroyed after it, when scan and comparison
// are over.
struct TNetConnectionGuard {
  ~TNetConnectionGuard() { CloseNetConnection(); }
};

QString ExaminedCountText(int examined)
{
  return FormatCountText(_("no file examined"), _("1 file examined"), _("%u files examined"), examined, true);
}

}  // namespace

// State of one RunVerify call. ScanTask has to stay declared before Context: members are built in
// declaration order, and Context is initialised with it.
struct TVerifyRun::TState : TToolRunState {
  TState(TVerifyRun& run, bool interactive, bool quiet)
      : TToolRunState(run.FLog, run.FObs, run.FSettings, run.FTask.MailMode, interactive, quiet),
        ScanTask(run.FTask.ScanTask(run.FSettings)),
        Context{ScanTask, run.FSettings, run.FObs, run.FControl, &run.FLog, {}, 0, run.Caption}
  {
  }

  TRestoreTask ScanTask;
  TRestoreContext Context;
  QString BackupPath;  // without a trailing "/"
  QString ZipName;     // layouts 1 and 2
  // Set before the folder is checked. A reference that is known but missing therefore counts as an
  // error (exit code 4), while false at the end means no reference could be named (exit code 3).
  bool Done = false;   // a reference folder was found
  bool FtpLost = false;
};

// The task is held by reference and must outlive the run. RunVerify also writes to it: the layout
// for FTP and the password at the end.
TVerifyRun::TVerifyRun(TVerifyTask& task, TRunLog& log, TRunObserver& observer, TRunControl& control,
                       const TTnSettings& settings)
    : TToolRun(log, observer, control, settings), FTask(task)
{
}

TVerifyRun::~TVerifyRun() = default;

TBuResult TVerifyRun::RunVerify(bool interactive, bool quiet, int wtDel, TErrorSide& errorSide)
{
  // The run's workers wait on its pause.
  const TRunHoldScope hold(FControl.Hold());
  // Results of an earlier call are cleared here, since the comparisons only add to the counters
  // and the failure list.
  errorSide = TErrorSide::None;
  FExitCode = 0;
  FCounts = {};
  FFailures.clear();
  TNetConnectionGuard connection;
  QString location = ExcludeTrailingPathDelimiter(FTask.Source);
  if (!FTask.Origin && !QFileInfo(ExcludeTrailingPathDelimiter(FTask.Dest)).isDir())
    errorSide = TErrorSide::Destination;
  TState s(*this, interactive, quiet);
  if (SetPrompts)
    SetPrompts(s.Context.Prompts);
  // The comparison looks at content alone, so the scan need not read attributes.
  s.Context.ReadAttributes = false;
  s.Context.ReportDamage = false;
  // Stored files on a server are compared as separate files only. Setting the layout here makes
  // the later tests of VerifyMode take the folder branch.
  if (FTask.VfFtp)
    FTask.VerifyMode = RestModes::SeparateFiles;
  // An unusable compare folder is reported first; the backup location is then not looked at.
  if (errorSide == TErrorSide::None && FTask.VfFtp) {
    // The backup's top is the folder the client is in at this moment, so the caller must hand over
    // a client already connected and placed there. No client or an empty folder is a location
    // error.
    s.BackupPath = Ftp ? Ftp->GetCurrentDir() : QString();
    if (s.BackupPath.isEmpty())
      errorSide = TErrorSide::Location;
  } else if (errorSide == TErrorSide::None) {
    const bool connected = ConnectPathAsUser(_("Verify files"), FTask.UserAccount.Username,
                                             FTask.UserAccount.Password, location, quiet);
    const bool zip = FTask.VerifyMode != RestModes::SeparateFiles;
    // For an archive layout the location names a file: /mnt/b/save.zip gives the folder /mnt/b and
    // the name save.zip. Otherwise the location itself is the top folder and ZipName stays empty.
    s.BackupPath = zip ? ExcludeTrailingPathDelimiter(ExtractFileDir(location)) : location;
    s.ZipName = zip ? ExtractFileName(location) : QString();
    const bool exists = zip ? QFileInfo(location).isFile() : QFileInfo(location).isDir();
    if (location.isEmpty() || !connected || !exists)
      errorSide = TErrorSide::Location;
  }
  if (errorSide != TErrorSide::None)
    return TBuResult::brError;

  s.Start(GetAgeSelection(FTask.AgeMode, FTask.TimeCount, FTask.Date), wtDel);
  FStatusText.clear();
  const QString caption = FTask.LoadedTask && !FTask.VJobName.isEmpty()
                              ? _("Verify task") + QStringLiteral(": ") + ExtractFileName(FTask.VJobName)
                              : _("Verifying");
  s.Report.Begin(caption, _("Verify backed-up files"));
  WriteToolTaskWarnings(FLog, FObs, TaskWarnings);
  if (FTask.VfFtp && FTask.FtpPar.SecureMode > 0)
    FLog.WriteToLog(TLogLevel::Long, TLogMarker::Detail + _("Using secure connection (TLS)"));
  const QString where = QStringLiteral("  ") + _("Directory") + QStringLiteral(": ") +
                        (FTask.VfFtp ? FtpDirToUrl(FTask.FtpPar, s.BackupPath) : s.BackupPath);
  s.Report.Line(where, FTask.VfFtp);
  s.Report.SelectionLine(s.Age.Text, FTask.RFilter);

  // What is verified, for the line that opens the run.
  ShowRunProgress(s, caption, _("Compare"),
                  FTask.VerifyMode == RestModes::SeparateFiles ? s.BackupPath : JoinPath(s.BackupPath, s.ZipName));
  try {
    if (FTask.Origin) {
      CompareWithOrigin(s);
    } else {
      s.Done = true;
      CompareLocation(s, s.BackupPath, ExcludeTrailingPathDelimiter(FTask.Dest));
    }
    FinalStatus(s);
  } catch (const std::exception& e) {
    Unexpected(s.Report, e);
  }
  // Runs after a caught exception too, as does the report mail. The caller's task receives the
  // password the scan task ended up with.
  FTask.CryptPwd = s.ScanTask.CryptPwd;
  s.Report.Send(FTask.MailData, FTask.VJobName, _("Verified on "), FStatusText, s.Interactive);
  // Nothing could be compared: a failure, whatever the status view answered.
  if (FExitCode == 3)
    return TBuResult::brError;
  return ModalResultToBuResult(s.StatusResult);
}

// Derives the references from drive folder names. If the part X in /mnt/b/X/docs stands for a
// drive mounted at /data, the parts after X are joined to it and the backup is compared with
// /data/docs.
void TVerifyRun::CompareWithOrigin(TState& s)
{
  const QString mask = DriveFolderMaskOf(FTask.DriveIdent);
  // First case: the backup lies inside a drive folder; what follows it is
  // below that drive's mount point.
  const QStringList parts = s.BackupPath.split(u'/');
  // The search goes from the left and the first part that names a drive decides; later parts count
  // as ordinary folders below it.
  for (int i = 0; i < parts.size(); ++i) {
    const QString drive = DriveOfFolderName(GetMaskedDriveLetter(parts[i], mask));
    if (drive.isEmpty())
      continue;
    s.Done = true;
    const QString ref = ExcludeTrailingPathDelimiter(JoinPath(drive, parts.mid(i + 1).join(u'/')));
    // With nothing left after the trailing delimiter is cut, the reference is the root folder
    // itself.
    CompareLocation(s, s.BackupPath, ref.isEmpty() ? QStringLiteral("/") : ref);
    return;
  }
  // An archive has no drive folders beside it to list. Done stays false, and FinalStatus turns
  // that into exit code 3.
  if (FTask.VerifyMode != RestModes::SeparateFiles)
    return;
  // Second case: the backup holds the drive folders.
  QStringList names;
  if (FTask.VfFtp) {
    ListFtpFolders(*Ftp, s.BackupPath, names);
  } else {
    names = QDir(s.BackupPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }
  // Done is set inside the callback, so a backup without a matching folder also ends as a failure
  // rather than an empty success.
  ForEachDriveFolder(names, mask, [&](const QString& name, const QString& ref) {
    s.Done = true;
    CompareLocation(s, FTask.VfFtp ? JoinFtpPath(s.BackupPath, name) : JoinPath(s.BackupPath, name), ref);
  });
}

void TVerifyRun::WriteCompareHeader(TState& s, const QString& backupPath, const QString& refPath)
{
  for (const QString& line : {QStringLiteral("  ") + _("Compare: ") + backupPath, QStringLiteral("  ") + _("With: ") + refPath}) {
    s.Report.Line(line);
  }
  // Both sides: a reference folder alone ("/") says nothing of the backup.
  FObs.SetDestination(SafeFormat(_("%s with %s"), {backupPath, refPath}));
  FObs.UpdatePrompt(FTask.VerifyMode == RestModes::SingleZip ? TSourceSelection::ssZip : TSourceSelection::ssDir,
                    QString(), QString(), 0);
}

// A missing reference folder counts as one error, however many files the backup holds for it, and
// CompareLocation then skips the scan. Other drive folders are still compared.
bool TVerifyRun::CheckRefDir(TState& s, const QString& refDir)
{
  QString dir = refDir;
  const bool connected = ConnectPath(_("Verify files"), dir, s.Quiet);
  if (connected && QFileInfo(dir).isDir())
    return true;
  FLog.WriteToLog(TLogLevel::Long, TLogMarker::SummaryEntry + SafeFormat(_("Directory \"%s\" not found!"), {refDir}));
  FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Verify, SafeFormat(_("Directory \"%s\" not found!"), {refDir}));
  ++FCounts.Errors;
  FFailures.push_back({refDir, TVerifyCode::RefDirMissing, 0, QString(), false});
  return false;
}

// Compares one backup folder or archive with one reference folder. The list is declared before the
// scan and the comparer that work on it, so it outlives both.
void TVerifyRun::CompareLocation(TState& s, const QString& backupDir, const QString& refDir)
{
  const bool zip = FTask.VerifyMode != RestModes::SeparateFiles;
  WriteCompareHeader(s, FTask.VfFtp ? FtpDirToUrl(FTask.FtpPar, backupDir)
                        : zip       ? JoinPath(backupDir, s.ZipName)
                                    : backupDir,
                     refDir);
  if (!CheckRefDir(s, refDir) || s.FtpLost)
    return;
  TFileTransferList list;
  TBackupScan scan(s.Context, list, s.Age);
  TVerifyFiles verify(s.Context, FTask.VerifyMode, FCounts, FFailures);
  if (FTask.VfFtp) {
    // The listing first, then the comparisons: both go over the one connection.
    FObs.SetContinuous(true);
    const bool read = scan.ScanFtpDir(*Ftp, backupDir, refDir, false);
    FObs.SetContinuous(false);
    verify.SetFtp(Ftp);
    verify.Feed(list, list.Count());
    verify.Finish(scan.Selected());
    // Read after Finish, when the comparisons are over. A failed listing counts as a lost
    // connection only if the client is no longer connected; otherwise it is one error for this
    // folder, and what was listed has still been compared.
    s.FtpLost = verify.FtpLost() || (!read && !Ftp->Connected());
    if (!read && !s.FtpLost) {
      ++FCounts.Errors;
      FFailures.push_back({backupDir, TVerifyCode::UnreadableEntry, 0, Ftp->IndyError(), false});
      FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Verify,
                           SafeFormat(_("Directory \"%s\" not found!"), {backupDir}));
    }
    if (s.FtpLost)
      FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Verify, _("FTP connection lost!"));
    return;
  }
  // The entries before the last folder or archive entry are final: their
  // comparison runs while the scan lists the rest.
  int seen = 0;
  // Index of the last folder or archive entry seen. With folder, file, file, folder, file at 0 to
  // 4 it becomes 3: entries 0 to 2 are fed, and the file at 4 waits for the next such entry or the
  // final Feed.
  int settled = 0;
  s.Context.OnStoredFile = [&] {
    for (; seen < list.Count(); ++seen)
      if (list.GetFileType(seen) != TFileType::ftFile && list.GetFileType(seen) != TFileType::ftLink &&
          list.GetFileType(seen) != TFileType::ftNone && list.GetFileType(seen) != TFileType::ftError &&
          list.GetFileType(seen) != TFileType::ftNote)
        settled = seen;
    verify.Feed(list, settled);
  };
  FObs.SetContinuous(true);
  switch (FTask.VerifyMode) {
  case RestModes::ZipPerDirectory:
    if (scan.CheckZipPassword(backupDir, s.ZipName) == TZipCheck::GoOn)
      scan.ScanZipFolders(backupDir, s.ZipName, refDir);
    break;
  case RestModes::SingleZip: scan.ScanZipArchive(backupDir, s.ZipName, refDir); break;
  default: scan.ScanBackupDir(backupDir, refDir, false); break;
  }
  // The callback refers to locals of this call, while the context is used again for the next
  // location.
  s.Context.OnStoredFile = nullptr;
  FObs.SetContinuous(false);
  // Hands over the entries after the last folder or archive entry, which the callback held back.
  // It must precede Finish.
  verify.Feed(list, list.Count());
  verify.Finish(scan.Selected());
  // What the scan could not read cannot be verified.
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetFileType(i) == TFileType::ftError) {
      ++FCounts.Errors;
      FFailures.push_back({list.Strings(i), TVerifyCode::UnreadableEntry, 0, QString(), false});
      FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Verify, list.Strings(i));
    } else if (list.GetFileType(i) == TFileType::ftNote) {
      // Notes go to the long log and change neither the counters nor the exit code.
      FLog.WriteToLog(TLogLevel::Long, QStringLiteral("      ") + list.Strings(i));
    }
}

// The order of the cases decides the result. A run cancelled after two missing files ends with
// exit code 4, not 5, because problems are tested before the cancellation.
void TVerifyRun::FinalStatus(TState& s)
{
  // A paused run does not end: it holds here until resumed or cancelled.
  FControl.HoldAtStep();
  TRunStatusView view;
  view.Notice = _("Verification completed");
  view.Wait = s.Wait;
  view.SelectedAction = SelectedAction;
  // One missing file and two failed comparisons give 3 here, and the status text says 3 errors;
  // the view's second line keeps the two kinds apart.
  const int problems = FCounts.NotFound + FCounts.Errors;
  const QString verified = VerifiedCountText(FCounts.Verified);
  bool show = true;
  if (s.FtpLost) {
    view.Mode = TResultStatus::psError;
    view.Status1 = _("FTP connection lost!");
    view.Status2 = verified;
    view.Color = StatusColorError;
    FStatusText = _("FTP connection lost!");
    FExitCode = 3;
  } else if (!s.Done) {
    view.Mode = TResultStatus::psError;
    view.Status1 = _("No information found concerning with which source the files are to be compared!");
    view.Color = StatusColorError;
    FStatusText = _("Verification failed") + QStringLiteral(" - ") + view.Status1;
    FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Verify, view.Status1);
    FExitCode = 3;
  } else if (problems > 0) {
    view.Mode = TResultStatus::psError;
    view.Status1 = verified;
    view.Status2 = NotFoundErrorsText(FCounts.NotFound, FCounts.Errors);
    view.Color = StatusColorError;
    FStatusText = SafeFormat(_("%s during verification"),
                             {problems == 1 ? _("1 error") : SafeFormat(_("%u errors"), {problems})});
    FExitCode = 4;
  } else if (FControl.CancelRequested()) {
    FObs.CloseProgress();
    show = false;
    FStatusText = _("Canceled by user");
    FExitCode = 5;
  } else {
    view.Mode = TResultStatus::psOK;
    // A run that found nothing to compare ends here as well, with its own text. The exit code
    // stays at the 0 set when RunVerify began.
    view.Status1 = FCounts.Verified > 0 ? verified : _("No files found");
    view.Status2 = FCounts.Verified > 0 ? _("No errors") : QString();
    view.Color = kColorDone;
    FStatusText = _("OK");
    s.Report.MailError = false;
  }
  view.Count = FCounts.Verified;
  // The summary is written before the status view is shown, so it does not depend on the user's
  // answer; opening the log afterwards does.
  s.Report.End(FStatusText, verified + QStringLiteral(", ") + ExaminedCountText(FCounts.Examined));
  if (show)
    s.StatusResult = FObs.ShowStatus(view);
  s.Report.ShowLogWhenAsked(s.StatusResult);
}
