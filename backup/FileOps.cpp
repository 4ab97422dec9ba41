#include "backup/FileOps.h"

#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/SysErrors.h"
#include "transfer/FileErrors.h"

#include <QFile>
#include <QThread>

namespace {

constexpr int CreateAttempts = 6;
constexpr int RenameAttempts = 5;
constexpr int AttrAttempts = 6;
constexpr quint32 SettableAttrMask = 0x31A7;

QString SystemErrorDetail(int code, int attempts)
{
  return SafeFormat(_("System error: %s"), {SystemErrorText(code)}) + QStringLiteral(" (") +
         QString::number(attempts) + u')';
}

}  // namespace

QString ConvertCaseBelow(const QString& base, const QString& path, TTextChange mode)
{
  if (mode == TTextChange::tcNone)
    return path;
  const QString b = AddPathDelimiter(base);
  if (b.isEmpty() || !path.startsWith(b))
    return path;
  return b + ConvertCase(path.mid(b.size()), int(mode));
}

QString EntryDestinationDir(int destMode, const QString& driveId, TTextChange fnMode, const QString& base,
                            const QString& source)
{
  const QString mask = driveId.isEmpty() ? GetDriveFolderMask() : driveId;
  return ConvertCaseBelow(base, GetDestinationDir(destMode, mask, base, source), fnMode);
}

void TFileOps::Pause() const
{
  if (FSettings.RetryPauseMs > 0)
    QThread::msleep(FSettings.RetryPauseMs);
}

bool TFileOps::Stopped() const
{
  return FSettings.Control != nullptr && FSettings.Control->CancelRequested();
}

bool TFileOps::CreateDestDir(const QString& Dir, const QString& Group, bool Sub)
{
  const QString dir = ConvertCaseBelow(FSettings.BaseDir, ExcludeTrailingPathDelimiter(Dir), FSettings.FnMode);
  bool exists = XlDirectoryExists(dir, true);
  if (!exists && FSettings.TargetType == TFileSystem::fsRemote) {
    QThread::msleep(100);
    exists = XlDirectoryExists(dir, true);
  }
  if (exists)
    return true;
  int error = 0;
  for (int attempt = 1; attempt <= CreateAttempts; ++attempt) {
    if (XlForceDirectories(dir)) {
      if (Sub)
        Line(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("Creating subdirectory: \"%s\""), {dir}));
      else
        Line(TLogLevel::Long, QStringLiteral("  ") + SafeFormat(_("Creating directory: \"%s\""), {dir}));
      return true;
    }
    error = LastSysError();
    if (attempt < CreateAttempts)
      Pause();
  }
  Error(TLogLevel::Short, Group, SafeFormat(_("Could not create directory: \"%s\""), {dir}), error);
  return false;
}

int TFileOps::RenameWithRetry(const QString& Dir, const QString& OldName, const QString& NewName, QString& ErrText,
                              int Mode, int Attr)
{
  int result = 0;
  int attempts = 0;
  for (attempts = 1; attempts <= RenameAttempts; ++attempts) {
    result = Attr == -1 ? XlRenameFile(OldName, NewName) : XlRenameFileSetAttr(OldName, NewName, quint32(Attr));
    if (result == 0)
      break;
    if (result < 0) {
      QThread::msleep(200);
      const int again = FileSetAttr(NewName, quint32(Attr), false);
      result = again == 0 ? 0 : -again;
      break;
    }
    QThread::msleep(200);
    if (!QFile::exists(OldName) && QFile::exists(NewName)) {
      result = 0;
      break;
    }
    if (attempts < RenameAttempts)
      Pause();
  }
  attempts = qMin(attempts, RenameAttempts);
  ErrText = result == 0 ? QString() : SystemErrorDetail(qAbs(result), attempts);
  if (result > 0) {
    Error(Mode, TLogGroup::Backup, SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), OldName, NewName}),
          result);
    Line(Mode, TLogMarker::ErrorDetail + ErrText);
  } else if (result < 0) {
    Error(Mode + TLogLevel::Warning, TLogGroup::Backup, CopyErrorText(518, NewName, AttrToString(quint32(Attr))), -result);
    Line(Mode + TLogLevel::Warning, TLogMarker::ErrorDetail + ErrText);
  } else {
    Line(TLogLevel::Verbose, QStringLiteral("      ") +
                                 SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                            {_("File"), MakeRelativePath(Dir, OldName), MakeRelativePath(Dir, NewName)}));
  }
  return result;
}

int TFileOps::FileRename(const QString& Dir, const QString& OldName, const QString& NewName, int& ErrorCount,
                         int& WarningCount)
{
  const int attr = FSettings.NoAttributes ? -1 : int(FileGetAttr(OldName, false));
  QString text;
  const int r = RenameWithRetry(Dir, OldName, NewName, text, TLogLevel::Long, attr < 0 ? -1 : attr);
  if (r > 0)
    ++ErrorCount;
  else if (r < 0)
    ++WarningCount;
  return r;
}

int TFileOps::SetDestAttributes(const QString& FileName, int Attr, bool Known, const QString& Group)
{
  if (!Known) {
    const qint64 current = FileGetAttr(FileName, false);
    if (current < 0)
      return SysErr::FileNotFound;
    if ((current & faDirectory) != 0 && (current & faReadOnly) != 0)
      Attr |= faReadOnly;
    if ((quint32(current) & SettableAttrMask) == (quint32(Attr) & SettableAttrMask))
      return 0;
  }
  int error = 0;
  int attempts = 0;
  for (attempts = 1; attempts <= AttrAttempts; ++attempts) {
    error = FileSetAttr(FileName, quint32(Attr) & SettableAttrMask, false);
    if (error == 0 || error == SysErr::AccessDenied)
      break;
    if (attempts < AttrAttempts)
      Pause();
  }
  attempts = qMin(attempts, AttrAttempts);
  const QString text = SafeFormat(_("Attributes of \"%s\" were changed to %s"), {FileName, AttrToString(quint32(Attr))});
  if (error != 0) {
    Error(TLogLevel::LongOrWarning, Group, CopyErrorText(518, FileName, AttrToString(quint32(Attr))), error);
    Line(TLogLevel::LongOrWarning, TLogMarker::ErrorDetail + SystemErrorDetail(error, attempts));
  } else if (FSink.LogMode >= 3) {
    Line(TLogLevel::Short, QStringLiteral("     -> ") + text);
  } else if (!Known) {
    Line(TLogLevel::Long, QStringLiteral("      ") + text);
  }
  return error;
}

bool TFileOps::FileDelete(const QString& Dir, const QString& FileName)
{
  const int error = XlDeleteFile(FileName, true);
  if (error == SysErr::FileNotFound || error == SysErr::PathNotFound)
    return true;
  if (error == 0) {
    Line(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {FileName}));
    return true;
  }
  const QString name = Dir.isEmpty() ? FileName : MakeRelativePath(Dir, FileName);
  Error(TLogLevel::Long, TLogGroup::Backup, SafeFormat(_("Error deleting file: \"%s\""), {name}), error);
  return false;
}

void TFileOps::DeleteOldFiles(const QString& APath, const QString& AMask, TDateTime ADate)
{
  TSearchRec sr;
  const QString dir = AddPathDelimiter(APath);
  for (int r = FindFirst(dir + AMask, faFilesOnly, sr); r == 0; r = FindNext(sr)) {
    if ((sr.Attr & faDirectory) != 0 || sr.TimeStamp >= ADate)
      continue;
    const QString name = dir + sr.Name;
    const int error = XlDeleteFile(name, true);
    if (error == 0)
      Line(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {name}));
    else
      Error(TLogLevel::Long, TLogGroup::Backup, SafeFormat(_("Error deleting file: \"%s\""), {name}), error);
  }
  FindClose(sr);
}

bool TFileOps::DeleteDirFiles(const QString& Root, const QString& SubDir, const QString& Group, bool RemoveRoot,
                              bool DeleteFiles, bool Verbose, int Total, int Offset, int& Deleted, int& Errors)
{
  const QString dir = ExcludeTrailingPathDelimiter(SubDir.isEmpty() ? Root : JoinPath(Root, SubDir));
  TDirScan scan;
  if (scan.Open(dir) != 0)
    return true;
  bool ok = true;
  // Subfolders first; a link is a file here (removed as the link, never followed).
  QStringList subDirs;
  while (scan.Next()) {
    TStatInfo st;
    const bool isDir = scan.Type() == TEntryType::Dir ||
                       (scan.Type() == TEntryType::Unknown && scan.Stat(&st) == 0 && st.IsDir());
    if (isDir)
      subDirs.append(QFile::decodeName(scan.Name()));
  }
  const bool listed = scan.Error() == 0;
  scan.Close();
  for (const QString& name : subDirs) {
    if (Stopped())
      return false;
    if (!DeleteDirFiles(Root, SubDir.isEmpty() ? name : JoinPath(SubDir, name), Group, false, DeleteFiles, Verbose,
                        Total, Offset, Deleted, Errors)) {
      ok = false;
      break;
    }
  }
  if (!ok || !listed || Stopped())
    return false;
  bool allGone = true;
  if (scan.Open(dir) == 0) {
    while (scan.Next()) {
      TStatInfo st;
      if (scan.Stat(&st) != 0 || st.IsDir())
        continue;
      if (!DeleteFiles) {
        allGone = false;
        continue;
      }
      const QString name = JoinPath(dir, QFile::decodeName(scan.Name()));
      const int error = XlDeleteFile(name, true);
      if (error == 0) {
        ++Deleted;
        if (FSink.Status)
          FSink.Status(2, FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"),
                                          Offset + Deleted, true));
        if (Verbose)
          Line(TLogLevel::Verbose,
               QStringLiteral("     -> ") + SafeFormat(_("File was deleted: \"%s\""), {MakeRelativePath(Root, name)}));
      } else {
        ++Errors;
        ok = allGone = false;
        if (Verbose)
          Error(TLogLevel::Short, Group, SafeFormat(_("Error deleting file: \"%s\""), {name}), error);
      }
      if (Stopped())
        return false;
    }
    (void)Total;
  }
  if (allGone && (!SubDir.isEmpty() || RemoveRoot)) {
    const int error = XlRemoveDirForced(dir, true);
    if (error != 0) {
      ok = false;
      if (Verbose)
        Error(TLogLevel::Short, Group, SafeFormat(_("Error deleting directory: \"%s\""), {dir}), error);
    } else if (Verbose) {
      Line(TLogLevel::Verbose, QStringLiteral("     -> ") + SafeFormat(_("Empty directory was deleted: \"%s\""), {dir}));
    }
  }
  return ok;
}

bool TFileOps::DeleteDirFilesPlain(const QString& Root, const QString& SubDir, const QString& Group, bool RemoveRoot,
                                   bool DeleteFiles, bool Verbose, int& Deleted)
{
  int errors = 0;
  return DeleteDirFiles(Root, SubDir, Group, RemoveRoot, DeleteFiles, Verbose, 0, 0, Deleted, errors);
}
