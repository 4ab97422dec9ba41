/*
 * Puts a finished zip archive, split or whole, onto an FTP server so that its name there changes
 * hands only at the end. Put uploads each part under a temporary name and clears leftovers of
 * earlier runs. It then has MoveOlderArchive free the final names, either by rotating numbered
 * versions or by setting the old parts aside, and renames the new parts. The decisions about what
 * exists rest on the client's current listing and current directory, so helpers that change
 * directory must return to the archive's own and read the listing again.
 */
#include "backup/FtpArchive.h"

#include "backup/RunLog.h"
#include "backup/SecurityCopies.h"
#include "foundation/FileActions.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "services/ftp/ExtFtpCopyUtils.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/WorkerPool.h"

namespace {

// Serves two purposes: the highest version number looked for when rotating, and the largest number
// of segments ServerParts probes for.
constexpr int HighestVersion = 99;
// The temporary server file could not be removed, or a part not take its name.
constexpr int DeleteFailed = 294;
constexpr int RenameFailed = 291;

QString RenameErrorText(const QString& from, const QString& to)
{
  return SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), from, to});
}

QString DeleteErrorText(const QString& name)
{
  return SafeFormat(_("Error deleting file: \"%s\""), {name});
}

bool IsConnectionFailure(int result)
{
  const int n = TCopyResult::Number(result);
  return result != 0 && (n == TCopyResult::FtpConnect || n == TCopyResult::FtpClosed || n == TCopyResult::FtpTimeout);
}

}  // namespace

QString ArchivePartName(const QString& name, int index, int parts)
{
  // For a.zip in three parts, index 0 gives a.z01, index 1 gives a.z02 and index 2 gives a.zip
  // itself. An archive with a single part keeps its plain name.
  if (index + 1 >= parts)
    return name;
  // A dot in first position is not taken as the start of an ending, since cutting there would
  // leave an empty stem.
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString stem = dot > 0 ? name.left(dot) : name;
  return stem + QStringLiteral(".z%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

// The client reference, the control and the pool are built from FSetup after the move, which works
// because FSetup is declared before them. The client is not owned and must outlive this object.
TFtpArchiveUpload::TFtpArchiveUpload(TFtpArchiveSetup setup)
    : FSetup(std::move(setup)), FFtp(*FSetup.Ftp), FControl(FSetup.Control, FSetup.RunControl),
      FPool(std::make_unique<TWorkerPool>(1))
{
  if (FSetup.OnProgress)
    FControl.SetOnView(FSetup.OnProgress);
}

TFtpArchiveUpload::~TFtpArchiveUpload() = default;

void TFtpArchiveUpload::Line(const QString& text) const
{
  if (FSetup.Sink.LogMode >= 3 && FSetup.Sink.Line)
    FSetup.Sink.Line(TLogLevel::Verbose, Indent6() + text);
}

void TFtpArchiveUpload::Error(const QString& text) const
{
  if (FSetup.Sink.Error)
    FSetup.Sink.Error(TLogLevel::Short, TLogGroup::Backup, text, 0);
  const QString detail = FFtp.IndyError();
  if (!detail.isEmpty() && FSetup.Sink.Line)
    FSetup.Sink.Line(TLogLevel::Short, TLogMarker::ErrorDetail + detail);
}

TResult<void> TFtpArchiveUpload::UploadPart(const QString& local, const QString& target)
{
  TCopyOptions options;
  if (FSetup.Verify)
    options.Include(TCopyOption::coVerify);
  TWriteFtpThread worker({.Ftp = &FFtp,
                          .SourceName = local,
                          .DestDir = FFtp.CurrentDir(),
                          .DestName = target,
                          .Encryption = nullptr,
                          .Options = options,
                          .BufSize = FSetup.BufSize,
                          .Priority = FSetup.Priority});
  const TResult<void> done = FControl.RunOnPool(worker, *FPool);
  // A failure that brings its own text is passed on unchanged; otherwise the client's last error
  // text is added to the same code.
  if (done || !done.Error().isEmpty())
    return done;
  return TResult<void>::Failed(done.Code(), FFtp.IndyError());
}

int TFtpArchiveUpload::Put(const QString& zipPath, const QString& serverName, int& segments, qint64& size)
{
  FLost = false;
  // The count leaves out the last file, which is appended after the loop: two segments make three
  // entries in locals and segments becomes 3.
  const int count = GetZipSegmentCount(zipPath);
  QStringList locals;
  for (int i = 0; i < count; ++i)
    locals << ZipSegmentName(zipPath, i);
  locals << zipPath;
  segments = int(locals.size());
  // Has to be read before the upload loop, which deletes the local parts one by one.
  size = GetZipArchiveSize(zipPath);
  const QString dir = FFtp.CurrentDir();
  QStringList temps;
  // Without a connection nothing is deleted here; the temporary files then stay until the leftover
  // search of a later run finds them.
  const auto dropUploads = [&] {
    for (const QString& temp : temps)
      if (FFtp.Connected() && FFtp.DeleteExistingFile(temp) < 0)
        Error(DeleteErrorText(temp));
  };
  const auto dropLocals = [&] {
    for (const QString& local : locals)
      DeleteFileIfExists(local, false);
  };
  int result = FFtp.ReConnect(dir, true, true) ? 0 : FtpResult::ClosedByServer;
  for (int i = 0; result == 0 && i < segments; ++i) {
    const QString final = ArchivePartName(serverName, i, segments);
    const QString temp = FtpTempName(final);
    if (FSetup.ShowPart)
      FSetup.ShowPart(final);
    const TResult<void> uploaded = UploadPart(locals[i], temp);
    result = uploaded.Code();
    // Recorded even when the upload failed, so that dropUploads also removes a partly written
    // file.
    temps << temp;
    // The part is on the server or failed: its local copy has served.
    DeleteFileIfExists(locals[i], false);
    if (result != 0) {
      // The loss is reported only if the client is still disconnected; a timeout on a connection
      // that is up again counts as an ordinary failure.
      FLost = IsConnectionFailure(result) && !FFtp.Connected();
      if (FSetup.Sink.Error)
        FSetup.Sink.Error(TLogLevel::Short, TLogGroup::Backup, CopyErrorText(result, temp, QString()), 0);
      if (!uploaded.Error().isEmpty() && FSetup.Sink.Line)
        FSetup.Sink.Line(TLogLevel::Short, TLogMarker::ErrorDetail + uploaded.Error());
    }
  }
  // The uploads changed the directory, and both the leftover search and the check for an older
  // archive work on the listing.
  if (result == 0 && !FFtp.GetFileList())
    result = FtpResult::ClosedByServer;
  if (result != 0) {
    dropUploads();
    dropLocals();
    return result;
  }
  // What killed runs left here goes; this run's parts stay.
  const QStringList leftovers =
      FtpLeftoverTempNames(FFtp.FileList(), [&temps](const QString& name) { return temps.contains(name); });
  for (const QString& name : leftovers) {
    if (!FFtp.DeleteFile(name, true))
      Error(DeleteErrorText(name));
    else
      Line(SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {name}));
  }

  // Every part is up: the older archive goes to its version or aside, then
  // the new parts take their names, the last one last.
  TAside aside;
  // From here on the local parts are gone, as the loop ran through all of them, so a failure only
  // has to clear the server.
  if (!MoveOlderArchive(serverName, aside)) {
    dropUploads();
    return RenameFailed;
  }
  for (int i = 0; i < segments; ++i) {
    const QString final = ArchivePartName(serverName, i, segments);
    if (!FFtp.RenameFile(temps[i], final, true)) {
      Error(RenameErrorText(temps[i], final));
      // The older archive takes its name again where it was put aside.
      for (const auto& [name, temp] : aside)
        FFtp.RenameFile(temp, name, true);
      dropUploads();
      return RenameFailed;
    }
    Line(SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("File"), temps[i], final}));
  }
  for (const auto& [name, temp] : aside)
    if (!FFtp.DeleteFile(temp, true))
      Error(DeleteErrorText(temp));
  return 0;
}

// Without a file called name the result is empty, even if segments of it are present. Otherwise
// the segments come in order up to the first gap, followed by the last file.
QStringList TFtpArchiveUpload::ServerParts(const QString& name)
{
  QStringList parts;
  if (!FFtp.FtpFileExists(name))
    return parts;
  for (int i = 0; i < HighestVersion; ++i) {
    // Asking for one part more than the loop can reach keeps each index on a segment name: index
    // 98 gives .z99, whereas a count of 99 would return name itself.
    const QString segment = ArchivePartName(name, i, HighestVersion + 1);
    if (!FFtp.FtpFileExists(segment))
      break;
    parts << segment;
  }
  parts << name;
  return parts;
}

bool TFtpArchiveUpload::DeleteServerArchive(const QString& name)
{
  // One failed deletion does not end the loop; the remaining parts are still tried and the result
  // is false.
  bool ok = true;
  for (const QString& part : ServerParts(name)) {
    if (FFtp.DeleteFile(part, true)) {
      Line(SafeFormat(_("File was deleted: \"%s\""), {part}));
    } else {
      Error(DeleteErrorText(part));
      ok = false;
    }
  }
  return ok;
}

// Segments first, the last file last: a move that stopped half-way leaves
// the target without its last file, so it is no archive under that name.
bool TFtpArchiveUpload::MoveServerArchive(const QString& from, const QString& to)
{
  const QStringList parts = ServerParts(from);
  for (int i = 0; i < parts.size(); ++i) {
    const QString target = ArchivePartName(to, i, int(parts.size()));
    if (!FFtp.RenameFile(parts[i], target, true)) {
      Error(RenameErrorText(parts[i], target));
      return false;
    }
    Line(SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("File"), parts[i], target}));
  }
  return true;
}

QString TFtpArchiveUpload::VersionName(const QString& serverName, int k) const
{
  QString suffix = FSetup.Versions->FileSuffix;
  if (suffix.isEmpty())
    return serverName;
  suffix = u'.' + SafePathComponent(suffix);
  // The number takes the place of # with two digits, so version 3 is written 03.
  suffix.replace(u'#', QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')));
  return InsertBeforeExt(serverName, suffix);
}

// Frees the name of version 1 by moving the existing versions up. It expects the archive's
// directory to be current, works inside verDir if one is given, and returns false when the older
// archive must not be moved there.
bool TFtpArchiveUpload::RotateVersions(const QString& serverName, const QString& verDir)
{
  const TSecSettings& sec = *FSetup.Versions;
  bool ok = true;
  if (!verDir.isEmpty() && FFtp.ChangeToNewDir(verDir) < 0)
    return false;
  if (!FFtp.GetFileList())
    ok = false;
  if (ok && sec.MaxHist >= 2) {
    for (int k = HighestVersion; k > sec.MaxHist; --k)
      if (FFtp.FtpFileExists(VersionName(serverName, k)))
        DeleteServerArchive(VersionName(serverName, k));
    // Nothing moves over a version that could not move up.
    for (int k = sec.MaxHist; ok && k >= 2; --k) {
      const QString older = VersionName(serverName, k - 1);
      if (!FFtp.FtpFileExists(older))
        continue;
      const QString newer = VersionName(serverName, k);
      if (FFtp.FtpFileExists(newer) && !DeleteServerArchive(newer))
        ok = false;
      else if (!MoveServerArchive(older, newer))
        ok = false;
    }
  }
  const QString first = VersionName(serverName, 1);
  // With MaxHist below 2 nothing moved up, and the single old version is deleted here to make
  // room.
  if (ok && FFtp.FtpFileExists(first) && !DeleteServerArchive(first))
    ok = false;
  if (!verDir.isEmpty())
    ok = FFtp.ChangeOneDirUp() && ok;
  return FFtp.GetFileList() && ok;
}

bool TFtpArchiveUpload::MoveOlderArchive(const QString& serverName, TAside& aside)
{
  // Collected before the rotation, while the listing still shows the archive's own directory.
  const QStringList parts = ServerParts(serverName);
  if (parts.isEmpty())
    return true;
  const TSecSettings* sec = FSetup.Versions;
  QString verDir;
  if (sec != nullptr && sec->DirMode != TSecDirMode::sdNone)
    verDir = SafePathComponent(sec->DirPrefix + sec->DirSuffix);
  // Without a folder or a suffix, version 1 would have the archive's own name, so the parts are
  // put aside instead.
  const bool keep = sec != nullptr && (!verDir.isEmpty() || !sec->FileSuffix.isEmpty());
  if (keep) {
    if (!RotateVersions(serverName, verDir)) {
      Error(SafeFormat(_("The older archive \"%s\" could not be kept as an old version"), {serverName}));
      return false;
    }
    const QString version = (verDir.isEmpty() ? QString() : verDir + u'/') + VersionName(serverName, 1);
    for (int i = 0; i < parts.size(); ++i) {
      const QString target = ArchivePartName(version, i, int(parts.size()));
      if (!FFtp.RenameFile(parts[i], target, true)) {
        Error(RenameErrorText(parts[i], target));
        return false;
      }
      Line(SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("File"), parts[i], target}));
    }
    return true;
  }
  // Aside under temporary names, deleted once the new archive has its name;
  // the last file first, so that no damaged archive carries the name.
  for (qsizetype i = parts.size() - 1; i >= 0; --i) {
    const QString temp = FtpTempName(parts[i]);
    if (!FFtp.RenameFile(parts[i], temp, true)) {
      Error(RenameErrorText(parts[i], temp));
      for (const auto& [name, moved] : aside)
        FFtp.RenameFile(moved, name, true);
      return false;
    }
    // Added only after its rename succeeded, so the rollback above touches just the parts that
    // really moved.
    aside.append({parts[i], temp});
  }
  return true;
}
