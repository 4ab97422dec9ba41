/*
 * Copies the files of a folder walk to an FTP server, one server directory per walked folder.
 * EnterFolder changes to the directory and remembers the previous one, BeginScan reads its
 * listing, OneFile decides and uploads, EndScan clears leftover temporary files and LeaveFolder
 * goes back. Each upload runs under a temporary name, and PutInPlace swaps it with the existing
 * copy, which is deleted or kept as an old version. FFinalNames, filled per directory, guards
 * against two sources sharing one server name. A connection that cannot be restored stops the walk
 * and marks the run as broken.
 */
#include "backup/FtpDestination.h"

#include "backup/BackupTask.h"
#include "backup/CopyWithVersions.h"
#include "backup/LocalFile.h"
#include "backup/OldVersions.h"
#include "backup/PendingCopy.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "backup/WalkContext.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "services/ftp/ExtFtpCopyUtils.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/AesLib.h"
#include "transfer/FileErrors.h"
#include "transfer/WorkerPool.h"

#include <QDateTime>
#include <QSet>
#include <QThread>

namespace {

const QString Indent9 = QStringLiteral("         ");
constexpr int HighestVersion = 99;
// The upload could not take its name (error, message 35).
constexpr int RenameFailed = 291;

QString RenamedText(const QString& from, const QString& to)
{
  return SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("File"), from, to});
}

QString RenameErrorText(const QString& from, const QString& to)
{
  return SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), from, to});
}

QString DeleteErrorText(const QString& name)
{
  return SafeFormat(_("Error deleting file: \"%s\""), {name});
}

// The names of the current server directory's files.
QSet<QString> ListedNames(const TFileList& list)
{
  QSet<QString> names;
  for (int i = 0; i < list.Count(); ++i)
    names.insert(list.Name(i));
  return names;
}

QString Ending(const TBackupTask& t, bool compress, bool encrypt)
{
  // A task that compresses to zip uses this ending for all its files, whether or not the single
  // file is packed or encrypted. The other endings depend on the file: packed and encrypted gives
  // .gze.
  if (t.Compress && t.ZipCompress)
    return QStringLiteral(".zip");
  if (compress)
    return encrypt ? QStringLiteral(".gze") : QStringLiteral(".gz");
  return encrypt ? QStringLiteral(".enc") : QString();
}

// The transfer failed on its connection: not had, closed, or timed out.
bool IsConnectionFailure(int result)
{
  // The number is taken out of the result first, because a result also carries a class, such as
  // warning, that would spoil a direct comparison.
  const int n = TCopyResult::Number(result);
  return result != 0 && (n == TCopyResult::FtpConnect || n == TCopyResult::FtpClosed || n == TCopyResult::FtpTimeout);
}

// The server directory of one folder of the walk.
struct TFtpFolder : TWalkFolderState {
  TFtpDirState Dir;
};

TFtpDirState& FtpDirOf(TWalkFolder& folder)
{
  // The state is made on first use and belongs to the folder. The cast below relies on no other
  // code putting a different state type into a folder of this walk.
  if (!folder.State)
    folder.State = std::make_unique<TFtpFolder>();
  return static_cast<TFtpFolder&>(*folder.State).Dir;
}

}  // namespace

// Decides from gathered facts alone whether a file is copied. The value left in mark is the reason
// shown in the log: 4 stands for the archive bit, 2 for the size, and 0 is what a missing file
// gets.
bool FtpNeedsCopy(int compareMode, bool useArchiv, bool archOnlyExisting, const TFtpCompareFacts& f, int& mark)
{
  mark = 0;
  if (useArchiv) {
    if (f.Exists) {
      mark = 4;
      return f.ChangedMark;
    }
    // A file missing on the server is normally copied whatever its archive bit says; with
    // archOnlyExisting set, the bit decides here as well.
    return archOnlyExisting ? f.ChangedMark : true;
  }
  if (!f.Exists)
    return true;
  mark = f.TimeResult;
  // Mode 1 differs from mode 0 only for time results other than 0, 1 and 2. Sizes count only for
  // plain copies, as a packed or encrypted file has another size than its source. In the default
  // case a copy that is not plain is therefore never renewed once it exists.
  switch (compareMode) {
  case 0: return f.TimeResult == 0 || f.TimeResult == 1;
  case 1: return f.TimeResult != 2;
  case 2: return f.TimeResult != 2 || (f.Plain && f.SizeDiffers);
  default: mark = 2; return f.Plain && f.SizeDiffers;
  }
}

TFtpDestination::TFtpDestination(TFtpDestSetup setup)
    : FSetup(std::move(setup)), FFtp(*FSetup.Ftp), FControl(FSetup.Control, FSetup.RunControl),
      FPool(std::make_unique<TWorkerPool>(1))
{
  if (FSetup.OnProgress)
    FControl.SetOnView(FSetup.OnProgress);
  // Made once for all files. Whether a cipher is present is also what BackupFile takes as the sign
  // that files are encrypted.
  if (FSetup.MakeCipher)
    FCipher = FSetup.MakeCipher();
}

TFtpDestination::~TFtpDestination() = default;

QString TFtpDestination::Shown(const QString& dir, const QString& name) const
{
  return JoinFtpPath(dir, name);
}

// Logs the failure with the client's own detail, counts it and stops the walk, since each later
// file would fail the same way. With broken set, the run's final status shows it too.
void TFtpDestination::LostConnection(TWalkContext& walk, const QString& text, bool broken)
{
  walk.Error(TLogLevel::Short, TLogGroup::Backup, text, 0);
  const QString detail = FFtp.IndyError();
  if (!detail.isEmpty())
    walk.Line(TLogLevel::Short, TLogMarker::ErrorDetail + detail);
  ++walk.Counters().ErrorCount;
  walk.Stop();
  if (broken)
    walk.BuStatus() = TBuStatus::bsBroken;
}

bool TFtpDestination::EnterFolder(TWalkContext& walk, TWalkFolder& folder)
{
  return EnterDirectory(walk, folder.DstSub, FtpDirOf(folder));
}

bool TFtpDestination::BeginScan(TWalkContext& walk, TWalkFolder&)
{
  return ReadListing(walk);
}

bool TFtpDestination::OneFile(TWalkContext& walk, TWalkFolder& folder, const TWalkFile& file)
{
  const TBackupTask& t = walk.Task();
  TFtpFileJob job;
  // The folder path is joined without a separator, so it has to end with one. ReadPath is where
  // the data is read from and may differ; Source stays the name for messages and for the time
  // stamp.
  job.Source = folder.SrcDir + file.Name;
  job.ReadPath = walk.ReadPath(job.Source);
  job.RelSource = MakeRelativePath(AddPathDelimiter(walk.EntryRoot()), job.Source);
  // When the task changes neither case nor characters, the name is used directly and the
  // conversion is skipped.
  const bool sameName = t.FnMode == TTextChange::tcNone && t.ReplMode == TCharRepl::cpNot;
  job.DestName = sameName ? file.Name : walk.DestFileName(file.Name);
  job.Size = file.Info.Size;
  job.Attr = file.Info.Attr;
  job.WriteTime = file.Info.FileTime;
  job.Compress = StoresPacked(t, folder.SrcDir, file.Name, walk.Setup().Encrypt);
  return BackupFile(walk, job, FtpDirOf(folder));
}

bool TFtpDestination::EndScan(TWalkContext& walk, TWalkFolder&)
{
  EndFiles(walk);
  return true;
}

void TFtpDestination::LeaveFolder(TWalkContext& walk, TWalkFolder& folder)
{
  // A folder without state was never entered, so there is no directory to return from.
  if (folder.State)
    LeaveDirectory(walk, FtpDirOf(folder));
}

bool TFtpDestination::EnterDirectory(TWalkContext& walk, const QString& dstSub, TFtpDirState& state)
{
  // Entered stays false until the directory is really current. LeaveDirectory relies on this and
  // does nothing after a failed entry.
  state = {};
  state.SavedDir = FFtp.CurrentDir();
  if (!FFtp.ReConnect(state.SavedDir, true, true)) {
    walk.Line(TLogLevel::Short, TLogMarker::Error + _("FTP connection lost!"));
    ++walk.Counters().ErrorCount;
    walk.Stop();
    walk.BuStatus() = TBuStatus::bsBroken;
    return false;
  }
  const QString target = dstSub.isEmpty() ? FSetup.EntryDir : JoinFtpPath(FSetup.EntryDir, dstSub);
  state.FtpDir = target;
  // The entry's own folder is taken to be the current directory. FtpDir then equals SavedDir, so
  // leaving it changes nothing.
  if (dstSub.isEmpty()) {
    state.FtpDir = state.SavedDir;
    state.Entered = true;
    return true;
  }
  // The levels between the directory current now and the target; from the
  // entry's directory when the current one is not on the way.
  QString from = IncludeTrailingSlash(state.SavedDir);
  QString rel = target.startsWith(from) ? target.mid(from.size()) : QString();
  if (rel.isEmpty()) {
    if (!FFtp.ChangeToDir(FSetup.EntryDir)) {
      walk.Error(TLogLevel::Short, TLogGroup::Backup,
                 _("Error changing to subdirectory on FTP server: ") + FSetup.EntryDir, 0);
      ++walk.Counters().ErrorCount;
      return false;
    }
    rel = dstSub;
  }
  // One level at a time, because ChangeToNewDir creates a missing level: 1 means it was made, a
  // negative value that it could not be entered.
  for (const QString& part : rel.split(u'/', Qt::SkipEmptyParts)) {
    const int made = FFtp.ChangeToNewDir(part);
    if (made == 1 && walk.LogMode() >= 3)
      walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Creating subdirectory: \"%s\""), {part}));
    if (made < 0) {
      walk.Error(TLogLevel::Short, TLogGroup::Backup, _("Error changing to subdirectory on FTP server: ") + target, 0);
      const QString detail = FFtp.IndyError();
      if (!detail.isEmpty())
        walk.Line(TLogLevel::Short, TLogMarker::ErrorDetail + detail);
      ++walk.Counters().ErrorCount;
      // Back where the parent expects the connection.
      FFtp.ChangeToDir(state.SavedDir);
      return false;
    }
  }
  // The path the client reports is preferred to the computed one, as later reconnects and the
  // comparison in LeaveDirectory use it. The computed path serves when the client has none.
  state.FtpDir = FFtp.CurrentDir().isEmpty() ? target : FFtp.CurrentDir();
  state.Entered = true;
  return true;
}

bool TFtpDestination::ReadListing(TWalkContext& walk)
{
  // Names can collide only within one directory, so the record starts empty with each listing. It
  // must be cleared before the first file is examined.
  FFinalNames.clear();
  if (!FFtp.GetFileList()) {
    LostConnection(walk, _("FTP connection lost!"), true);
    return false;
  }
  if (walk.LogMode() >= 3)
    walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Current FTP directory: \"%s\""), {FFtp.CurrentDir()}));
  return true;
}

void TFtpDestination::EndFiles(TWalkContext& walk)
{
  // A fresh listing is needed since the uploads changed the directory. After a stop the cleanup is
  // left out, and leftovers wait for a later run.
  if (walk.Stopped() || !FFtp.GetFileList())
    return;
  // The temporary names killed runs left here; a source file that happens
  // to have such a name keeps its copy.
  const QStringList leftovers =
      FtpLeftoverTempNames(FFtp.FileList(), [this](const QString& name) { return FFinalNames.contains(name); });
  for (const QString& name : leftovers) {
    if (!FFtp.DeleteFile(name, true))
      walk.Error(TLogLevel::Short, TLogGroup::Backup, DeleteErrorText(name), 0);
    else if (walk.LogMode() >= 3)
      walk.Line(TLogLevel::Verbose,
                Indent6() + SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {name}));
  }
}

void TFtpDestination::LeaveDirectory(TWalkContext& walk, const TFtpDirState& state)
{
  // Nothing to undo if the directory was not entered or is the one it came from. A stopped walk
  // sends no more commands.
  if (!state.Entered || state.SavedDir == state.FtpDir || walk.Stopped())
    return;
  if (FFtp.ChangeToDir(state.SavedDir)) {
    if (walk.LogMode() >= 3)
      walk.Line(TLogLevel::Verbose, QStringLiteral("      <- ") +
                                        SafeFormat(_("Current FTP directory: \"%s\""), {state.SavedDir}));
    return;
  }
  // The parent folder's remaining work would land in the wrong directory, so failing to get back
  // ends the walk.
  LostConnection(walk, _("Error changing to subdirectory on FTP server: ") + state.SavedDir, true);
}

// Takes one file through comparison, upload, swap and report. A false result ends the walk; a file
// that merely failed normally returns true, unless the report asks for a stop.
bool TFtpDestination::BackupFile(TWalkContext& walk, const TFtpFileJob& job, const TFtpDirState& dir)
{
  const TBackupTask& t = walk.Task();
  const bool encrypt = FCipher != nullptr;
  const bool zipped = t.Compress && t.ZipCompress;
  const QString ending = Ending(t, job.Compress, encrypt);
  const QString dest = job.DestName + ending;
  TWalkCounters& c = walk.Counters();
  ++c.FileCount;
  c.ExaminedBytes += job.Size;

  // The collision check uses the name as the server will list it, so two source names that differ
  // only in what the server changes are recognised as one.
  const QString serverName = FFtp.RetrieveName(FFtp.ModifyName(dest));
  if (const auto taken = FFinalNames.constFind(serverName); taken != FFinalNames.cend()) {
    // Two source names the server's name rules fold into one: uploading
    // the second would replace the first file's copy.
    ++c.ErrorCount;
    c.ErrorBytes += job.Size;
    walk.Error(TLogLevel::Short, TLogGroup::Backup,
               SafeFormat(_("\"%s\" was not copied: \"%s\" has the same name on the FTP server: \"%s\""),
                          {job.RelSource, taken.value(), Shown(dir.FtpDir, serverName)}),
               0);
    walk.ShowTotalProgress();
    return true;
  }
  // Registered before the decision to copy, so that EndFiles also spares a file that was up to
  // date and whose name looks like a temporary one.
  FFinalNames.insert(serverName, job.RelSource);
  const bool exists = FFtp.FtpFileExists(dest);
  const TDateTime sourceTime = FileTimeToLocalDateTime(job.WriteTime);
  TFtpCompareFacts facts;
  facts.Exists = exists;
  facts.ChangedMark = (job.Attr & faArchive) != 0;
  facts.Plain = !job.Compress && !encrypt && !zipped;
  TDateTime serverTime = 0;
  // When the archive bit decides, FtpNeedsCopy reads neither time nor size, so the server is not
  // asked for them.
  if (exists && !walk.Setup().UseChanged) {
    // Mode 3 compares sizes only; the time check is skipped, and serverTime stays 0 as a result.
    facts.TimeResult = t.CompareMode == 3 ? 0 : FFtp.CheckTimeStamp(dest, sourceTime, t.DeltaTime, serverTime, false);
    facts.SizeDiffers = FFtp.GetSize(dest) != job.Size;
  }
  int mark = 0;
  const bool copy = FtpNeedsCopy(t.CompareMode, walk.Setup().UseChanged, t.ArchFile || walk.Setup().ClearDest, facts, mark);
  if (walk.LogMode() >= 3)
    walk.Line(TLogLevel::Verbose,
              Indent6() + SafeFormat(_("File at FTP destination is being examined: \"%s\""), {Shown(dir.FtpDir, dest)}));

  TPendingCopy p;
  p.Source = job.Source;
  p.ReadPath = job.ReadPath;
  p.RelSource = job.RelSource;
  p.DestName = job.DestName;
  p.Dest = Shown(dir.FtpDir, dest);
  p.DestDir = dir.FtpDir;
  p.Info.Name = ExtractFileName(job.Source);
  p.Info.Size = job.Size;
  p.Info.Attr = job.Attr;
  p.Info.FileTime = job.WriteTime;
  p.DestExisted = exists;
  p.Compress = job.Compress;
  p.Encrypt = encrypt;
  // Remains the status when nothing is uploaded, including when a copy was due but the walk has
  // been stopped.
  int status = TFileStatus::UpToDate;
  bool lost = false;
  if (copy && !walk.Stopped()) {
    const QString target = FtpTempName(dest);
    p.WriteTarget = target;
    if (walk.LogMode() >= 3) {
      walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Copy file: \"%s\" (%s) to \"%s\""),
                                                           {job.RelSource, FileSizeToStr(job.Size, false), target}));
      QString was;
      switch (mark) {
      case 0: was = _("not present"); break;
      case 4: was = _("Archive bit is set"); break;
      case 2: was = u'(' + FileSizeToStr(job.Size, false) + u')'; break;
      default: was = TimeStampToStr(serverTime); break;
      }
      walk.Line(TLogLevel::Verbose, Indent9 + u' ' + AttrToString(job.Attr) + u' ' + FileTimeToText(job.WriteTime) +
                                        QStringLiteral(" -> ") + was);
    }
    if (walk.Setup().Observer != nullptr)
      walk.Setup().Observer->UpdatePrompt(TSourceSelection::ssFile, QString(), job.Source, job.Size);
    QString errText;
    // The connection may have dropped since the last file, so it is checked, and the directory
    // restored if needed, before the transfer starts.
    int result = FFtp.ReConnect(dir.FtpDir, true, true) ? Upload(walk, job, dir.FtpDir, target, errText)
                                                        : FtpResult::ClosedByServer;
    // A connection the transfer lost and could not restore ends the run
    // instead of failing every file after it, whatever the moment it broke.
    lost = IsConnectionFailure(result) && !FFtp.Connected();
    // A warning means the data arrived, so the file is put in place like a success. The warning
    // becomes the status only if the swap worked; otherwise the rename failure is reported.
    if (result == 0 || TCopyResult::Class(result) * 0x100 == TCopyResult::ClassWarning) {
      status = PutInPlace(walk, job, dest, target, exists, serverTime);
      if (status == TFileStatus::Copied && result != 0)
        status = result;
    } else {
      status = result;
      if (TCopyResult::Number(result) == TCopyResult::FtpClosed || lost)
        walk.Error(TLogLevel::Short, TLogGroup::Backup, _("FTP connection lost!"), 0);
      // Skipped without a connection. The partial upload then stays under its temporary name for
      // the cleanup in a later run.
      if (!lost && FFtp.DeleteExistingFile(target) < 0)
        walk.Error(TLogLevel::Short, TLogGroup::Backup, DeleteErrorText(target), 0);
    }
    p.ErrText = errText;
  } else if (!copy) {
    if (walk.LogMode() >= 3) {
      if (mark == 4) {
        walk.Line(TLogLevel::Verbose,
                  Indent6() + SafeFormat(_("Skipped - archive bit not set at source: \"%s\""), {job.RelSource}));
      } else {
        walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("File at destination is up to date: \"%s\""), {job.RelSource}) +
                                          QStringLiteral(" (") + FileSizeToStr(job.Size, false) + u')');
        walk.Line(TLogLevel::Verbose, Indent9 + u' ' + AttrToString(job.Attr) + u' ' + FileTimeToText(job.WriteTime) +
                                          QStringLiteral(" <-> ") + TimeStampToStr(serverTime));
      }
    } else if (walk.LogMode() == 2 && walk.Ops().Sink().Warnings) {
      walk.Line(TLogLevel::Long, QStringLiteral("      * ") +
                                     SafeFormat(_("File at destination is up to date: \"%s\""), {job.RelSource}) +
                                     QStringLiteral(" (") + FileSizeToStr(job.Size, false) + u')');
    }
  }
  const int next = ReportCopiedFile(walk, status, p);
  walk.ShowTotalProgress();
  // Checked only after the report, so that the file on which the connection broke still gets its
  // log entry and count.
  if (lost) {
    walk.Stop();
    walk.BuStatus() = TBuStatus::bsBroken;
    return false;
  }
  return next != 1;
}

// Runs the upload and repeats it at most once, and only if the server closed the connection.
// Timeouts and other failures go straight back to the caller.
int TFtpDestination::Upload(TWalkContext& walk, const TFtpFileJob& job, const QString& dir, const QString& target,
                            QString& errText)
{
  int result = RunUpload(walk, job, dir, target, errText);
  if (TCopyResult::Number(result) != TCopyResult::FtpClosed || walk.Stopped())
    return result;
  QThread::msleep(ulong(FSetup.RetryPauseMs));
  walk.Line(TLogLevel::Verbose, TLogMarker::Detail + _("FTP connection broken - try to reconnect") + QStringLiteral(" (") +
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u')');
  // Returns the first result when reconnecting fails, so BackupFile still sees a connection
  // failure and can end the run.
  if (!FFtp.ReConnect(dir, true, true))
    return result;
  // Removes what the broken attempt may have left, so the second one starts with a free name.
  FFtp.DeleteExistingFile(target);
  walk.Line(TLogLevel::Verbose, TLogMarker::Detail + SafeFormat(_("Current FTP directory: \"%s\""), {dir}));
  return RunUpload(walk, job, dir, target, errText);
}

int TFtpDestination::RunUpload(TWalkContext& walk, const TFtpFileJob& job, const QString& dir, const QString& target,
                               QString& errText)
{
  const TBackupTask& t = walk.Task();
  const TCopyOptions options = CopyOptionsForFile(t, job.Compress);
  TWriteFtpThread worker({.Ftp = &FFtp,
                          .SourceName = job.ReadPath,
                          .DestDir = dir,
                          .DestName = target,
                          .Encryption = FCipher.get(),
                          .Options = options,
                          .BufSize = t.TaskBufferBytes(),
                          .Priority = t.TaskPriority});
  if (t.Verify && walk.LogMode() >= 3)
    walk.Line(TLogLevel::Verbose, Indent6() + _("Verifying") + QStringLiteral(": \"") + target + u'"');
  // One thread serves every upload of the run: one per file costs more
  // than a small file's transfer.
  const TResult<void> done = FControl.RunOnPool(worker, *FPool);
  // The worker's text comes first; the client's text is used only for a failure that brought none.
  errText = done || !done.Error().isEmpty() ? done.Error() : FFtp.IndyError();
  return done.Code();
}

// Swaps a finished upload into its final name. The old copy is first renamed away, then the upload
// takes the name, and only after that is anything deleted, so a failed step can be taken back and
// one complete copy remains on the server.
int TFtpDestination::PutInPlace(TWalkContext& walk, const TFtpFileJob& job, const QString& dest,
                                const QString& target, bool existed, double serverTime)
{
  const TBackupTask& t = walk.Task();
  QString aside;
  bool keep = false;
  if (existed) {
    if (t.KeepBak) {
      aside = KeepOldVersions(walk, job.DestName, dest, serverTime);
      // An empty name means that the settings give no place for an old version; the previous copy
      // then goes to a temporary name and is deleted after the swap.
      keep = !aside.isEmpty();
    }
    if (!keep)
      aside = FtpTempName(dest);
    if (!FFtp.RenameFile(dest, aside, true)) {
      walk.Error(TLogLevel::Short, TLogGroup::Backup, RenameErrorText(dest, aside), 0);
      // The upload is dropped while the previous copy still has its name, which leaves the
      // directory as it was.
      FFtp.DeleteFile(target, true);
      return RenameFailed;
    }
    if (keep && walk.LogMode() >= 3)
      walk.Line(TLogLevel::Verbose, Indent6() + RenamedText(dest, aside));
  }
  if (!FFtp.RenameFile(target, dest, true)) {
    walk.Error(TLogLevel::Verbose, TLogGroup::Backup, RenameErrorText(target, dest), 0);
    if (existed)
      FFtp.RenameFile(aside, dest, true);  // the previous copy keeps its name
    FFtp.DeleteFile(target, true);
    return RenameFailed;
  }
  if (walk.LogMode() >= 3 && existed)
    walk.Line(TLogLevel::Verbose, Indent6() + RenamedText(target, dest));
  // Only a copy put aside temporarily is deleted; a kept version stays. Failing here is logged but
  // does not undo the swap.
  if (existed && !keep && !FFtp.DeleteFile(aside, true))
    walk.Error(TLogLevel::Short, TLogGroup::Backup, DeleteErrorText(aside), 0);
  const bool fixFuture = !walk.Setup().UseChanged && t.CompareMode == 0;
  // The content is already in place, so a time stamp that cannot be set is reported and the file
  // still counts as copied.
  if (!FFtp.SetTimeStampFromFile(job.Source, dest, fixFuture))
    walk.Error(TLogLevel::LongOrWarning, TLogGroup::Backup, TLogMarker::Detail + CopyErrorText(4623, dest, QString()), 0);
  // The file's other forms go only now that the new copy is in place.
  for (const char* other : {"", ".zip", ".gz", ".gze", ".enc"}) {
    const QString name = job.DestName + QLatin1String(other);
    // After a change of the compression or encryption setting the earlier form lies beside the new
    // one: when a.txt.gz has just been written, an old a.txt.zip or a.txt.enc is removed. The form
    // just written is spared.
    if (name != dest && FFtp.DeleteExistingFile(name) < 0)
      walk.Error(TLogLevel::Short, TLogGroup::Backup, DeleteErrorText(name), 0);
  }
  return TFileStatus::Copied;
}

// Makes room for an old version and returns the name it should take, relative to the current
// directory; the renaming itself is left to PutInPlace. An empty result means no version can be
// kept.
QString TFtpDestination::KeepOldVersions(TWalkContext& walk, const QString& destName, const QString& dest,
                                         double serverTime)
{
  const TSecSettings& sec = walk.Task().BakSec;
  QString verDir;
  const TExtFtp::TSavedListing here = FFtp.SaveListing();
  bool madeVerDir = false;
  if (sec.DirMode != TSecDirMode::sdNone) {
    verDir = sec.DirPrefix + sec.DirSuffix;
    const int made = FFtp.ChangeToNewDir(verDir);
    madeVerDir = made == 1;
    if (made == 1 && walk.LogMode() >= 3)
      walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Creating subdirectory: \"%s\""), {verDir}));
    if (made < 0) {
      walk.Error(TLogLevel::Short, TLogGroup::Backup, SafeFormat(_("Could not create directory: \"%s\""), {verDir}), 0);
      // Without its folder the version can still be kept beside the file, provided that a suffix
      // tells the two names apart.
      verDir.clear();
    }
  }
  // Names inside the version directory (entered now when there is one).
  TVersionName names =
      MakeVersionName(sec, QString(), destName, dest, LocalQtFromDateTime(serverTime > 0 ? serverTime : NowDateTime()),
                      FSetup.SecCopy);
  // The version folder is already the current directory here, so names that still contained it
  // would point one level too deep.
  names.VerDir.clear();
  // With neither folder nor suffix the version would have the same name as the copy itself.
  if (verDir.isEmpty() && names.Suffix.isEmpty())
    return {};
  QString old;
  // Below 2 a single version with a dated name is kept, and a file already holding that name is
  // deleted first. From 2 on the versions are numbered and moved up.
  if (sec.MaxHist < 2) {
    old = names.Dated();
    FFtp.DeleteExistingFile(old);
  } else {
    RotateNumbered(walk, verDir, names, sec.MaxHist);
    // The number has as many digits as RotateNumbered uses: one for a MaxHist of 5, two for a
    // MaxHist of 12.
    old = names.Numbered(1, sec.MaxHist < 10 ? 1 : 2);
  }
  if (!verDir.isEmpty()) {
    FFtp.ChangeOneDirUp();
    // The caller renames from the parent directory, so the folder becomes part of the name once
    // the client has gone back up.
    old = verDir + u'/' + old;
    // Nothing changed here meanwhile but a new version folder.
    if (!madeVerDir)
      FFtp.RestoreListing(here);
  }
  // The caller's next steps concern the file's own directory, so its listing is made current again
  // before returning.
  FFtp.GetFileList();
  return old;
}

// Shifts the numbered versions up by one in the current directory, leaving the name of version 1
// free. verDir is used only to show full names in messages. Failures are logged and the rotation
// goes on.
void TFtpDestination::RotateNumbered(TWalkContext& walk, const QString& verDir, const TVersionName& names, int maxHist)
{
  FFtp.GetFileList();
  // Read once and then kept up to date by hand on each deletion and renaming, which spares a new
  // listing at every step.
  QSet<QString> present = ListedNames(FFtp.FileList());
  const int digits = maxHist < 10 ? 1 : 2;
  const QString shownDir = verDir.isEmpty() ? QString() : verDir + u'/';
  const auto remove = [&](const QString& name) {
    if (FFtp.DeleteFile(name, true)) {
      present.remove(name);
      if (walk.LogMode() >= 3)
        walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("File was deleted: \"%s\""), {shownDir + name}));
    } else {
      walk.Error(TLogLevel::Short, TLogGroup::Backup, DeleteErrorText(shownDir + name), 0);
    }
  };
  // Goes downwards so that a version has moved on before the one below takes its name: with
  // maxHist 3, version 2 becomes 3 and then 1 becomes 2.
  for (int k = HighestVersion; k >= 2; --k) {
    const QString newer = names.Numbered(k, digits);
    if (k > maxHist) {
      // Versions of an earlier, larger setting, in both spellings.
      for (int d = 1; d <= 2; ++d) {
        const QString stale = names.Numbered(k, d);
        // From 10 on the number has two digits anyway, so the one-digit spelling would only repeat
        // the same name.
        if ((k >= 10 && d == 1) || !present.contains(stale))
          continue;
        remove(stale);
      }
      continue;
    }
    // The older version may come from a time when maxHist needed another number of digits. For k
    // up to 10 the one-digit name is tried first, then the two-digit one, and the renaming brings
    // it to the current spelling.
    QString older = names.Numbered(k - 1, k <= 10 ? 1 : 2);
    if (!present.contains(older))
      older = names.Numbered(k - 1, 2);
    if (!present.contains(older))
      continue;
    // An occupied target is cleared before the renaming. That is the case for the oldest version,
    // at k equal to maxHist, and wherever the step above did not move its file.
    if (present.contains(newer))
      remove(newer);
    if (FFtp.RenameFile(older, newer, true)) {
      present.remove(older);
      present.insert(newer);
      if (walk.LogMode() >= 3)
        walk.Line(TLogLevel::Verbose, Indent6() + RenamedText(shownDir + older, shownDir + newer));
    } else {
      walk.Error(TLogLevel::Short, TLogGroup::Backup, RenameErrorText(shownDir + older, shownDir + newer), 0);
    }
  }
  // Version 1 in the other spelling would stay beside the new one.
  const QString first = names.Numbered(1, digits);
  if (present.contains(first))
    remove(first);
}
