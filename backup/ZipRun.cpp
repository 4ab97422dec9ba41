// The run's archives of layouts 4 and 5 (see ZipRun.h), and the set-up the
// walk's per-folder archives of layouts 6 and 7 share with them.
#include "backup/ZipRun.h"

#include "backup/BackupRun.h"
#include "backup/BackupStart.h"
#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/FtpArchive.h"
#include "backup/OldVersions.h"
#include "backup/PendingCopy.h"
#include "platform/FileSys.h"
#include "backup/RunLog.h"
#include "backup/ZipLayouts.h"
#include "foundation/DriveUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/SafeFile.h"
#include "foundation/StagingDir.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/AesLib.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipRead.h"
#include "transfer/ZipWrite.h"

#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

TRunZip::TRunZip() = default;
TRunZip::~TRunZip() = default;

// ------------------------------------------------------------------ names

QString RootZipName(const QString& source, const QString& pattern, const QString& driveMask,
                    const QString& volumeName, int backupCount)
{
  QString name = RootZipFolderName(source, driveMask);
  const qsizetype dash = pattern.indexOf(u'-');
  if (dash >= 0)
    name += ExpandVolumePlaceholders(pattern.mid(dash), volumeName, backupCount);
  if (!name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    name += QStringLiteral(".zip");
  return name;
}

QString RootZipFolderName(const QString& source, const QString& driveMask)
{
  const QString dir = ExcludeTrailingPathDelimiter(source);
  return IsDriveRoot(dir) ? ExcludeTrailingPathDelimiter(GetDriveFolderName(driveMask, ExtractFileDrive(dir)))
                          : ExtractLastDirName(dir);
}

QStringList ZipArchiveFiles(const QString& path)
{
  QStringList files;
  const int segments = XlFileExists(path, false) ? GetZipSegmentCount(path) : 0;
  for (int i = 0; i < segments; ++i)
    files << ZipSegmentName(path, i);
  files << path;
  return files;
}

QString ZipVersionName(const TSecSettings& sec, const QString& verDir, const QString& path, int k)
{
  QString suffix = u'.' + SafePathComponent(sec.FileSuffix);
  suffix.replace(u'#', QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')));
  return AddPathDelimiter(verDir) + InsertBeforeExt(ExtractFileName(path), suffix);
}

int MoveArchiveVersion(const QString& from, const QString& to)
{
  const int segments = GetZipSegmentCount(from);
  const int stale = XlFileExists(to, false) ? GetZipSegmentCount(to) : 0;
  for (int i = 0; i < segments; ++i) {
    const QString segment = ZipSegmentName(from, i);
    if (XlFileExists(segment, false)) {
      if (const int code = RenamePath(segment, ZipSegmentName(to, i)))
        return code;
    } else if (!XlFileExists(ZipSegmentName(to, i), false)) {
      return SysErr::FileNotFound;  // neither here nor moved before: the version is damaged
    }
  }
  if (const int code = RenamePath(from, to))
    return code;
  for (int i = segments; i < stale; ++i)
    XlDeleteFileIfExists(ZipSegmentName(to, i), false);
  return 0;
}

// ---------------------------------------------------------------- versions

namespace {

bool VersionTooOld(const QString& path, int ageInWeeks)
{
  if (ageInWeeks <= 0)
    return false;
  const TDateTime written = XlFileAge(path, false);
  const TDateTime limit = DateTimeFromQt(QDateTime(QDate::currentDate().addDays(-7 * ageInWeeks), QTime()));
  return written > 0 && written <= limit;
}

// Version 1 becomes a second name of every file of the archive: the archive
// keeps its own names until the new one replaces them.
bool KeepArchiveAsVersion(const QString& path, const QString& version, const TZipVersionOps& ops)
{
  if (XlFileExists(version, false) && ops.DeleteArchive(version) != 0)
    return false;
  const QStringList from = ZipArchiveFiles(path);
  QStringList to;
  for (int i = 0; i + 1 < from.size(); ++i)
    to << ZipSegmentName(version, i);
  to << version;
  const TVersionOps plain = PlainVersionOps();
  for (int i = 0; i < from.size(); ++i)
    if (KeepReplacedCopy(from[i], to[i], plain) != 0)
      return false;
  return true;
}

}  // namespace

bool RotateZipVersions(const TSecSettings& sec, const QString& path, const TZipVersionOps& ops)
{
  QString verDir = ExtractFilePath(path);
  if (sec.DirMode != TSecDirMode::sdNone) {
    verDir = AddPathDelimiter(verDir + SafePathComponent(sec.DirPrefix + sec.DirSuffix));
    if (!ops.CreateDir(verDir))
      return false;
  }
  const auto version = [&](int k) { return ZipVersionName(sec, verDir, path, k); };
  // A run stopped after it kept the archive and before the new one took
  // its name left version 1 as a second name of it: it is kept already.
  if (IsKeptAlready(path, version(1)))
    return true;
  if (sec.MaxHist >= 2) {
    for (int k = qMax(1, sec.MinHist); k < sec.MaxHist; ++k)
      if (XlFileExists(version(k), false) && VersionTooOld(version(k), sec.AgeInWeeks))
        ops.DeleteArchive(version(k));
    const auto present = [&](int k) { return XlFileExists(version(k), false) ? version(k) : QString(); };
    if (!ShiftVersionsUp(sec.MaxHist, present, version, ops.RenameArchive))
      return false;
    for (int k = sec.MaxHist + 1; k <= 99; ++k)
      if (XlFileExists(version(k), false))
        ops.DeleteArchive(version(k));
  }
  return !XlFileExists(path, false) || KeepArchiveAsVersion(path, version(1), ops);
}

namespace {

bool SameEntryName(const QString& a, const QString& b)
{
  const auto bare = [](const QString& n) { return n.endsWith(u'/') ? QStringView(n).chopped(1) : QStringView(n); };
  return bare(a) == bare(b);
}

}  // namespace

bool SameArchiveContent(const TZip& zip, const QString& older, const QByteArray& password, int keyMode)
{
  if (!XlFileExists(older, false))
    return false;
  try {
    TZipRead old(older, password, keyMode, 0);
    old.ReadDirectory();
    if (old.Count() != zip.Count())
      return false;
    bool passwordChecked = false;
    for (int i = 0; i < zip.Count(); ++i) {
      const TPkHeader& a = *zip.Entry(i).Header;
      const TPkHeader& b = *old.Entry(i).Header;
      const bool encrypted = (b.GpFlag & TZipFlag::Encrypted) != 0;
      // A folder's entry is read back with the "/" that marks it.
      if (!SameEntryName(zip.Entry(i).Name, old.Entry(i).Name) || a.USize != b.USize || a.TimeStamp != b.TimeStamp ||
          a.WriteTime != b.WriteTime || a.CRC != b.CRC || a.Attr != b.Attr || a.CompMethod != b.CompMethod ||
          a.EncMode != b.EncMode || ((a.GpFlag ^ b.GpFlag) & TZipFlag::Encrypted) != 0)
        return false;
      // The same files under another password are a change too.
      if (encrypted && !passwordChecked) {
        if (!old.PasswordFits(i))
          return false;
        passwordChecked = true;
      }
    }
    return true;
  } catch (const Exception&) {
    return false;  // an older archive that cannot be read is replaced
  }
}

TArchivePlacing PlaceArchive(TZipWrite& zip, const QString& finalName, const TSecSettings* versions,
                             const TZipVersionOps& ops, const QByteArray& password, int keyMode)
{
  if (SameArchiveContent(zip, finalName, password, keyMode))
    return TArchivePlacing::Unchanged;
  if (versions != nullptr && !RotateZipVersions(*versions, finalName, ops))
    return TArchivePlacing::NotKept;
  zip.RenameZipFile(finalName);
  return TArchivePlacing::Placed;
}

TZipVersionOps ZipVersionOps(TFileOps& ops)
{
  TZipVersionOps v;
  v.CreateDir = [&ops](const QString& dir) { return ops.CreateBackupDir(dir, true); };
  v.DeleteArchive = [](const QString& path) { return DeleteZipArchive(path, -1); };
  v.RenameArchive = MoveArchiveVersion;
  return v;
}

// --------------------------------------------------------------- the run

namespace {

int ZipKeyMode(TEncKeyChoice choice)
{
  switch (choice) {
  case TEncKeyChoice::ek128: return 1;
  case TEncKeyChoice::ek256: return 3;
  case TEncKeyChoice::ekAuto: break;
  }
  return 0;
}

QString ZipErrorLine(const EZipError& e)
{
  return e.SysErrorMsg().isEmpty() ? e.Message() : e.Message() + QStringLiteral(" - ") + e.SysErrorMsg();
}

}  // namespace

TRunZip& TBackupRun::RunZip()
{
  if (!FRunZip) {
    FRunZip = std::make_unique<TRunZip>();
    FRunZip->Staging = std::make_unique<QTemporaryDir>(GetProgramTempDir() + QStringLiteral("run-XXXXXX"));
    if (FTask.BuFtp)
      FRunZip->DiskStaging = std::make_unique<TStagingDir>(QStringLiteral("zip"));
  }
  return *FRunZip;
}

TZipArchiveSetup TBackupRun::ZipSetup()
{
  TZipArchiveSetup s;
  s.MaxSize = FTask.MaxZipSize;
  if (FEncrypt)
    s.Password = PasswordBytes(FActPwd);
  s.KeyMode = ZipKeyMode(FTask.EncKey);
  s.BufferSize = FTask.TaskBufferBytes();
  s.EncryptNames = FTask.EncNames;
  // A source deleted after its backup must have its entry read back first.
  s.Verify = FTask.Verify || FTask.SourceDelete;
  const TRunZip& zip = RunZip();
  s.TempDir = zip.Staging->isValid() ? AddPathDelimiter(zip.Staging->path()) : GetProgramTempDir();
  if (zip.DiskStaging)
    s.TempDir = zip.DiskStaging->IsValid() ? AddPathDelimiter(zip.DiskStaging->Path()) : QString();
  s.Control = &FControl;
  s.OnIdle = [this] { FObs.Idle(); };
  return s;
}

QString TBackupRun::RunArchiveName(const QString& source) const
{
  const QString volume = FTask.Entries.IsEmpty() ? QString() : FTask.Entries[0].VName;
  const QString name =
      FTask.DestMode == DestModes::ZipPerRootDir
          ? RootZipName(source, FTask.ZipName, FTask.DriveId.isEmpty() ? GetDriveFolderMask() : FTask.DriveId, volume,
                        FTask.BackupCount)
          : ZipFileName();
  return JoinPath(ExcludeTrailingPathDelimiter(FBaseDir), name);
}

QString TBackupRun::ZipFileName() const
{
  if (!FZipName.isEmpty())
    return FZipName;
  const QString volume = FTask.Entries.IsEmpty() ? QString() : FTask.Entries[0].VName;
  return MakeZipName(FTask.ZipName, volume, FTask.BackupCount);
}

// Layout 4 names members below the first entry's drive, or below "/" when
// another entry lies on another file system; layout 5 below the entry.
QString RunArchiveBase(const TBackupTask& task, const QString& source)
{
  if (task.DestMode == DestModes::ZipPerRootDir)
    return source;
  const QString drive = ExtractFileDrive(source);
  for (int i = 0; i < task.Entries.Count(); ++i)
    if (task.Entries[i].Selected &&
        !IsSubPath(AddPathDelimiter(drive), AddPathDelimiter(GetResolvedVolumePath(task.Entries[i].SPath, false))))
      return QStringLiteral("/");
  return drive.isEmpty() ? QStringLiteral("/") : drive;
}

QString TBackupRun::RunArchiveBase(const QString& source) const
{
  return ::RunArchiveBase(FTask, source);
}

bool TBackupRun::OpenRunArchive(const QString& source)
{
  TRunZip& zip = RunZip();
  if (zip.Archive && FTask.DestMode == DestModes::OneZip)
    return true;
  zip.Archive.reset();
  const TZipArchiveSetup setup = ZipSetup();
  if (FTask.BuFtp) {
    // Made in the staging folder, put onto the server when complete.
    zip.FinalName = RunArchiveName(source);
    zip.ServerName = ExtractFileName(zip.FinalName);
    zip.FinalName = setup.TempDir + zip.ServerName;
    zip.Shown = JoinFtpPath(FDisplayDest, zip.ServerName);
  } else {
    zip.FinalName = RunArchiveName(source);
    zip.Shown = zip.FinalName;
    TFileOps ops = MakeFileOps();
    ops.CreateBackupDir(ExcludeTrailingPathDelimiter(FBaseDir), true);
    // Segments of an archive a killed run left behind go first.
    RemoveLeftoverTempFiles(ExcludeTrailingPathDelimiter(FBaseDir));
  }
  if (FTask.BuFtp && setup.TempDir.isEmpty()) {
    zip.CreateFailed = true;
    WriteError(TLogGroup::Backup, SafeFormat(_("Could not create directory: \"%s\""), {StagingBase()}), 0);
    ++FCounters.Errors;
    return false;
  }
  try {
    zip.Archive = OpenZipArchive(zip.FinalName, RunArchiveBase(source), setup, true);
  } catch (const EZipError& e) {
    zip.CreateFailed = true;
    WriteError(TLogGroup::Backup, CopyErrorText(e.ErrorCode(), zip.Shown, QString()) + QStringLiteral(" - ") +
                                      e.SysErrorMsg(),
               0);
    ++FCounters.Errors;
    return false;
  }
  FObs.SetDestination(zip.Shown);
  return true;
}

void TBackupRun::AbandonRunArchive()
{
  if (!FRunZip || !FRunZip->Archive)
    return;
  const QString name = FRunZip->Shown;
  FRunZip->Archive.reset();  // it never took its name: nothing of it is left
  WriteError(TLogGroup::Backup, SafeFormat(_("Zip archive \"%s\" was not created!"), {name}), 0);
}

// Writes the directory and verifies: 0 or the failing code, logged.
int TBackupRun::CompleteRunArchive()
{
  TZipWrite& zip = *FRunZip->Archive;
  if (zip.ErrorFlag())
    return TCopyResult::OpZip;
  try {
    AddSnapshotDocumentTo(zip);
    zip.WriteDirectory();
    if (FTask.Verify || FTask.SourceDelete) {
      FObs.UpdatePrompt(TSourceSelection::ssZip, QString(), QString(), -1);
      zip.Verify();
      WriteLine(TLogLevel::Long, QStringLiteral("      ") +
                                     SafeFormat(_("Zip archive \"%s\" was verified"), {FRunZip->Shown}),
                false);
    }
  } catch (const EZipError& e) {
    AddToMail(TLogMarker::Error + e.Message() + QStringLiteral(" (") + FRunZip->Shown + u')');
    WriteError(TLogGroup::Backup, ZipErrorLine(e), 0);
    return e.ErrorCode() != 0 ? e.ErrorCode() : TCopyResult::OpZip;
  }
  return 0;
}

// The complete archive takes its final name; with keepVersions the older
// one is kept as version 1 first. False when it could not.
bool TBackupRun::PutRunArchiveInPlace(bool keepVersions)
{
  if (FTask.BuFtp)
    return UploadRunArchive(keepVersions);
  TRunZip& zip = *FRunZip;
  TFileOps ops = MakeFileOps();
  TArchivePlacing placed = TArchivePlacing::Failed;
  try {
    placed = PlaceArchive(*zip.Archive, zip.FinalName, keepVersions ? &FTask.BakSec : nullptr, ZipVersionOps(ops),
                          FEncrypt ? PasswordBytes(FActPwd) : QByteArray(), ZipKeyMode(FTask.EncKey));
  } catch (const EZipError& e) {
    zip.Archive.reset();
    WriteError(TLogGroup::Backup,
               SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), zip.FinalName, zip.FinalName}) +
                   QStringLiteral(" - ") + e.SysErrorMsg(),
               0);
    ++FCounters.Errors;
    return false;
  }
  const int segments = zip.Archive->NumberOfSegments();
  zip.Archive.reset();
  switch (placed) {
  case TArchivePlacing::Unchanged:
    WriteLine(TLogLevel::Long, TLogMarker::Detail + SafeFormat(_("Zip archive \"%s\" is unchanged"), {zip.FinalName}),
              false);
    return true;
  case TArchivePlacing::NotKept:
    // The older archive stays as it is: replacing it would lose it.
    WriteError(TLogGroup::Backup,
               SafeFormat(_("The older archive \"%s\" could not be kept as an old version"), {zip.FinalName}), 0);
    ++FCounters.Errors;
    return false;
  default:
    break;
  }
  WriteLine(TLogLevel::Long, TLogMarker::Detail + SafeFormat(_("Zip archive \"%s\" was created"), {zip.FinalName}) +
                                 ZipSizeText(segments, GetZipArchiveSize(zip.FinalName)),
            false);
  return true;
}

TFtpArchiveSetup TBackupRun::FtpArchiveSetup(bool keepVersions)
{
  TFtpArchiveSetup s;
  s.Ftp = FFtp.get();
  s.Sink = MakeFileOps().Sink();
  s.Control = {FTask.CopyTimeout, FTask.MaxRate, FTask.FullSpeed};
  s.RunControl = &FControl;
  s.OnProgress = [this](const TCopyProgressView& v) {
    ReportProgress(v.StepPercent, v.StepSize, -1, v.Action, v.Speed);
  };
  s.ShowPart = [this](const QString& name) { FObs.SetPrompt(name); };
  s.BufSize = FTask.TaskBufferBytes();
  s.Priority = FTask.TaskPriority;
  s.Verify = FTask.Verify;
  s.Versions = keepVersions ? &FTask.BakSec : nullptr;
  return s;
}

bool TBackupRun::UploadRunArchive(bool keepVersions)
{
  TRunZip& zip = *FRunZip;
  try {
    zip.Archive->RenameZipFile(zip.FinalName);
  } catch (const EZipError& e) {
    zip.Archive.reset();
    WriteError(TLogGroup::Backup, SafeFormat(_("Zip archive \"%s\" was not created!"), {zip.Shown}) +
                                      QStringLiteral(" - ") + e.SysErrorMsg(),
               0);
    ++FCounters.Errors;
    return false;
  }
  zip.Archive.reset();
  FObs.UpdatePrompt(TSourceSelection::ssTempZip, QString(), QString(), -1);
  int segments = 1;
  qint64 size = 0;
  int code = FtpResult::ClosedByServer;
  TFtpArchiveUpload upload(FtpArchiveSetup(keepVersions));
  if (FFtp && FFtp->ReConnect(FBaseDir, true, true) && FFtp->ChangeToDir(FBaseDir))
    code = upload.Put(zip.FinalName, zip.ServerName, segments, size);
  DeleteZipArchive(zip.FinalName, -1);
  if (code != 0) {
    WriteError(TLogGroup::Backup, _("Error writing to FTP server: ") + zip.ServerName + ZipSizeText(segments, size), 0);
    ++FCounters.Errors;
    if (upload.ConnectionLost() || !FFtp || !FFtp->Connected()) {
      WriteError(TLogGroup::Backup, _("FTP connection lost!"), 0);
      FBuStatus = TBuStatus::bsBroken;
    }
    return false;
  }
  WriteLine(TLogLevel::Long, TLogMarker::Detail +
                                 SafeFormat(_("Zip archive \"%s\" was copied to FTP server"), {zip.ServerName}) +
                                 (FTask.Verify ? _(" and verified") : QString()) + ZipSizeText(segments, size),
            false);
  return true;
}

void TBackupRun::FinishEntryArchive()
{
  if (!FRunZip || !FRunZip->Archive)
    return;
  if (FBuStatus != TBuStatus::bsOK) {
    FRunZip->Archive.reset();
    ReleaseHeldCopies(false, false);
    MoveArchivedSources(false);
    return;
  }
  if (const int code = CompleteRunArchive()) {
    FRunZip->Archive.reset();
    WriteError(TLogGroup::Backup, SafeFormat(_("Zip archive \"%s\" was not created!"), {FRunZip->Shown}), code);
    ++FCounters.Errors;
    ReleaseHeldCopies(false, true);
    MoveArchivedSources(false);
    return;
  }
  const bool placed = PutRunArchiveInPlace(false);
  ReleaseHeldCopies(placed, true);
  MoveArchivedSources(placed);
}

void TBackupRun::ReleaseHeldCopies(bool placed, bool logFailures)
{
  std::function<void(const QString&)> error;
  if (logFailures)
    error = [this](const QString& text) { WriteError(TLogGroup::Backup, text, 0); };
  const THeldOutcome outcome = ::ReleaseHeldCopies(
      FHeldCopies, placed, [this](const QString& line) { WriteLine(TLogLevel::Long, line, false); }, error);
  FCounters.FilesCopied -= outcome.Failed;
  FCounters.BytesCopied -= outcome.FailedBytes;
  if (logFailures) {
    FCounters.Errors += outcome.Failed;
    FCounters.BytesFailed += outcome.FailedBytes;
  }
}

void TBackupRun::MoveArchivedSources(bool placed)
{
  const QStringList waiting = std::exchange(FArchivedSources, {});
  if (!placed)
    return;
  for (const QString& source : waiting) {
    if (const int error = MoveSourceToTrash(source, &FMovedSources)) {
      WriteError(TLogGroup::Backup, _("Could not delete source file: ") + source, error);
      ++FCounters.Errors;
    } else if (FLog.CurrentLogMode() >= 3) {
      WriteLine(TLogLevel::Verbose,
                QStringLiteral("      ") + SafeFormat(_("File was moved to Recycle Bin: \"%s\""), {source}), false);
    }
  }
}

void TBackupRun::FinishZipArchive()
{
  if (!FRunZip || FTask.DestMode != DestModes::OneZip) {
    FRunZip.reset();
    ReleaseHeldCopies(false, false);
    MoveArchivedSources(false);
    return;
  }
  TRunZip& zip = *FRunZip;
  bool placed = false;
  bool failed = false;
  if (FBuStatus != TBuStatus::bsOK) {
    AbandonRunArchive();
  } else if (zip.CreateFailed) {
    FFatalText = _("Error writing to zip archive");
  } else if (zip.Archive) {
    const int code = CompleteRunArchive();
    if (code != 0) {
      FFatalText = (code & 0xFF) == 12 ? _("Error verifying zip archive!") : _("Error writing to zip archive");
      AbandonRunArchive();
      failed = true;
    } else if (FTask.DelDir && zip.Archive->IsEmpty()) {
      zip.Archive.reset();
    } else {
      placed = PutRunArchiveInPlace(FTask.KeepBak);
      failed = !placed;
    }
  }
  ReleaseHeldCopies(placed, failed);
  MoveArchivedSources(placed);
  FRunZip.reset();
}
