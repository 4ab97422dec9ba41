#include "backup/SyncDest.h"

#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/SecSuffix.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

const QString Indent = QStringLiteral("      ");

QString DeletedText(int n)
{
  return FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), n, true);
}

QString FilesText(int n)
{
  return FormatCountText(_("No files"), _("1 file"), _("%u files"), n, true);
}

bool InNoComp(const QStringList& noComp, const QString& name)
{
  const QString ext = QFileInfo(name).suffix();
  return !ext.isEmpty() && noComp.contains(ext, Qt::CaseInsensitive);
}

bool IsInternalTopFile(const QString& name)
{
  return name.compare(QLatin1String("$TimeStamp.tnu"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("VssBackupDoc.xml"), Qt::CaseInsensitive) == 0;
}

// Inside base after links are resolved (base itself counts).
bool InsideBase(const QString& base, const QString& dir)
{
  const QString b = QFileInfo(base).canonicalFilePath();
  const QString d = QFileInfo(dir).canonicalFilePath();
  if (b.isEmpty() || d.isEmpty() || b == QLatin1String("/"))
    return false;
  return d == b || d.startsWith(b + u'/');
}

int CountTreeFiles(const QString& dir)
{
  int n = 0;
  const QFileInfoList items =
      QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& i : items)
    n += i.isDir() && !i.isSymLink() ? CountTreeFiles(i.absoluteFilePath()) : 1;
  return n;
}

}  // namespace

QString CopyFileName(const TBackupTask& task, const QString& sourceName)
{
  QString n = task.FnMode == TTextChange::tcNone ? sourceName : ConvertCase(sourceName, int(task.FnMode));
  if (task.ReplMode == TCharRepl::cpSimple)
    n = ReplaceInvalidFileChars(n, task.ReplChar);
  return n;
}

QString CopyDirName(const TBackupTask& task, const QString& sourceName)
{
  return task.FnMode == TTextChange::tcNone ? sourceName : ConvertCase(sourceName, int(task.FnMode));
}

// One destination folder being walked, with its source folder's listing
// under the names the copy gives its entries.
struct TSyncDest::TLevel {
  QString SrcDir;
  QString DstRel;
  QString DstDir;
  bool Top = false;
  bool SrcListed = false;
  QHash<QString, QFileInfo> SrcFiles;
  QHash<QString, QFileInfo> SrcDirs;
  int SubDirs = 0;
  int Examined = 0;
  int Removed = 0;
};

TSyncDest::TSyncDest(const TSyncSetup& setup, TFileOps& ops) : FSetup(setup), FOps(ops) {}
TSyncDest::~TSyncDest() = default;

bool TSyncDest::Stopped() const
{
  return FSetup.Control != nullptr && FSetup.Control->CancelRequested();
}

QString TSyncDest::Relative(const QString& path) const
{
  return path.startsWith(FDstRoot + u'/') ? path.mid(FDstRoot.size() + 1) : path;
}

void TSyncDest::Line(int level, const QString& text) const
{
  if (FOps.Sink().Line)
    FOps.Sink().Line(level, text);
}

void TSyncDest::Error(int level, const QString& text, int code) const
{
  if (FOps.Sink().Error)
    FOps.Sink().Error(level, TLogGroup::Sync, text, code);
}

bool TSyncDest::SyncEntryLocal(TExtensionList& entry, const QString& source, const QString& dest, int& deleted,
                               int& errors)
{
  const TBackupTask& task = *FSetup.Task;
  FSrcRoot = ExcludeTrailingPathDelimiter(source);
  FDstRoot = ExcludeTrailingPathDelimiter(dest);
  const QString title = _("Synchronize");
  const QFileInfo src(FSrcRoot);
  if (!src.isDir() || !src.isReadable() || !QDir(FSrcRoot).exists()) {
    const QString text = title + QStringLiteral(" - ") + SafeFormat(_("Directory \"%s\" not found!"), {FSrcRoot});
    if (FSetup.ErrorBox)
      FSetup.ErrorBox(text);
    if (FSetup.Mail)
      FSetup.Mail(TLogMarker::Error + text);
    Error(TLogLevel::Short, text, SysErr::PathNotFound);
    ++errors;
    return false;
  }
  if (!InsideBase(FSetup.BaseDir, FDstRoot)) {
    const QString text = title + QStringLiteral(" - ") +
                         SafeFormat(_("The destination \"%s\" is not inside the backup folder \"%s\": nothing is "
                                      "deleted"),
                                    {FDstRoot, ExcludeTrailingPathDelimiter(FSetup.BaseDir)});
    if (FSetup.Mail)
      FSetup.Mail(TLogMarker::Error + text);
    Error(TLogLevel::Short, text, SysErr::AccessDenied);
    ++errors;
    return false;
  }
  const QString step = TLogMarker::Step + title + QStringLiteral(": ") + FDstRoot;
  if (FSetup.Mail)
    FSetup.Mail(step);
  Line(TLogLevel::Short, step);
  if (FSetup.Observer)
    FSetup.Observer->UpdatePrompt(TSourceSelection::ssDir, _("is being synchronized"), FDstRoot, 0);
  if (task.KeepSync) {
    Line(TLogLevel::Short, TLogMarker::Detail + _("Synchronisation copies are not supported yet: nothing is deleted"));
    return true;
  }

  TFileSelection selection(entry, FSetup.Selection);
  FEntry = &entry;
  FSelection = &selection;
  const int deletedBefore = deleted;
  int examined = 0;
  const bool result = SyncDestDir(FSrcRoot, QString(), false, deleted, examined);
  entry.SyncCount = quint32(examined);
  FEntry = nullptr;
  FSelection = nullptr;

  const QString status = TLogMarker::Result + _("Status: ") + DeletedText(deleted - deletedBefore);
  if (FSetup.Mail)
    FSetup.Mail(status);
  Line(TLogLevel::Short, status);
  if (!result) {
    const QString warning = TLogMarker::Error + _("Warning: There were errors during synchronization!");
    if (FSetup.Mail)
      FSetup.Mail(warning);
    Line(TLogLevel::Short, warning);
  }
  return result;
}

bool TSyncDest::SyncDestDir(const QString& srcDir, const QString& dstRel, bool included, int& deleted,
                            int& examined)
{
  TLevel level;
  level.SrcDir = srcDir;
  level.DstRel = dstRel;
  level.DstDir = dstRel.isEmpty() ? FDstRoot : JoinPath(FDstRoot, dstRel);
  level.Top = dstRel.isEmpty();
  Line(TLogLevel::Verbose, Indent + SafeFormat(_("Current directory: \"%s\""), {level.DstDir + u'/'}));

  const TBackupTask& task = *FSetup.Task;
  const QDir source(srcDir);
  level.SrcListed = !srcDir.isEmpty() && source.exists() && QFileInfo(srcDir).isReadable();
  if (!level.SrcListed)
    return false;  // nothing is deleted on the strength of a source that cannot be read
  const QFileInfoList items =
      source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& i : items) {
    if (i.isDir() && (!i.isSymLink() || task.UseJunctions))
      level.SrcDirs.insert(CopyDirName(task, i.fileName()), i);
    else if (!i.isDir())
      level.SrcFiles.insert(CopyFileName(task, i.fileName()), i);
  }

  bool result = SyncSubDirs(level, included, deleted, examined);
  if (Stopped() || !result || !(level.Top || included))
    return result;
  result = SyncFiles(level, deleted, examined) && result;
  if (!Stopped())
    RemoveEmptyDir(level, result);
  return result;
}

bool TSyncDest::SyncSubDirs(TLevel& level, bool included, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  const int mode = task.SyncMode;
  const QFileInfoList dirs =
      QDir(level.DstDir).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  bool result = true;
  for (const QFileInfo& d : dirs) {
    if (Stopped())
      break;
    if (d.isSymLink())
      continue;  // a link is a file here
    ++level.SubDirs;
    const QString name = d.fileName();
    const bool present = level.SrcDirs.contains(name);
    const QString srcPath = present ? level.SrcDirs.value(name).absoluteFilePath() : JoinPath(level.SrcDir, name);
    const bool listed = FEntry->SubDirList.Contains(AddPathDelimiter(srcPath));
    const QString rel = level.DstRel.isEmpty() ? name : JoinPath(level.DstRel, name);
    bool ok = true;
    if (mode == 1) {
      ok = present ? SyncDestDir(srcPath, rel, true, deleted, examined) : RemoveDestDir(level.DstRel, name, deleted, examined);
    } else if (!FEntry->IncludeDirs) {
      if (listed) {
        if (mode == 3)
          ok = RemoveDestDir(level.DstRel, name, deleted, examined);
      } else {
        ok = present ? SyncDestDir(srcPath, rel, true, deleted, examined)
                     : RemoveDestDir(level.DstRel, name, deleted, examined);
      }
    } else if (present) {
      const bool inside = included || listed;
      ok = SyncDestDir(srcPath, rel, inside, deleted, examined);
      if (ok && !inside && mode == 3 &&
          QDir(d.absoluteFilePath()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        ok = RemoveDestDir(level.DstRel, name, deleted, examined);
    } else if (included || listed || mode == 3) {
      ok = RemoveDestDir(level.DstRel, name, deleted, examined);
    }
    result = ok && result;
  }
  return result;
}

bool TSyncDest::SyncFiles(TLevel& level, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  Line(TLogLevel::Verbose, Indent + SafeFormat(_("Scan for files in \"%s\""), {level.DstDir + u'/'}));
  if (FSetup.Observer) {
    FSetup.Observer->SetPrompt(level.DstDir);
    FSetup.Observer->Idle();
  }
  const QFileInfoList files = QDir(level.DstDir).entryInfoList(
      QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
  QFileInfoList links;
  for (const QFileInfo& d :
       QDir(level.DstDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (d.isSymLink())
      links.append(d);
  bool result = true;
  for (const QFileInfoList* list : {&files, static_cast<const QFileInfoList*>(&links)})
    for (const QFileInfo& f : *list) {
      if (Stopped())
        return result;
      const QString name = f.fileName();
      if ((level.Top && IsInternalTopFile(name)) || f.suffix().compare(QLatin1String("tnlink"), Qt::CaseInsensitive) == 0)
        continue;
      Line(TLogLevel::Verbose,
           Indent + SafeFormat(_("File at destination is being examined: \"%s\""), {f.absoluteFilePath()}));
      ++level.Examined;
      ++examined;
      bool remove;
      QString sourceName;
      if (task.SyncMode == 3 && FEntry->IncludeDirs && level.Top) {
        remove = true;
      } else {
        const bool gone = FileGone(level, name, sourceName);
        const bool selected = task.SyncMode == 1 || FileSelected(level, sourceName);
        remove = task.SyncMode == 1   ? gone
                 : task.SyncMode == 2 ? gone && selected && !(level.Top && FEntry->IncludeDirs)
                                      : gone || !selected;
      }
      if (remove)
        result = RemoveFile(level, name, deleted) && result;
      else
        Line(TLogLevel::Verbose, QStringLiteral("        ") +
                                     SafeFormat(_("Existing source file: \"%s\""), {JoinPath(level.SrcDir, sourceName)}));
    }
  return result;
}

// The destination file name traced back to the name its source has under
// the copy's mapping (sourceName), and whether that source is gone.
bool TSyncDest::FileGone(const TLevel& level, const QString& name, QString& sourceName) const
{
  const TBackupTask& task = *FSetup.Task;
  const QString ext = QFileInfo(name).suffix().toLower();
  QString packed;  // the packed extension removed
  if ((ext == QLatin1String("zip") && task.Compress && task.ZipCompress) ||
      ((ext == QLatin1String("gz") || ext == QLatin1String("gze")) && task.Compress) ||
      (ext == QLatin1String("enc") && task.Encrypt))
    packed = ext;
  sourceName = packed.isEmpty() ? name : name.left(name.size() - packed.size() - 1);
  if ((packed.isEmpty() || packed == QLatin1String("enc")) && task.KeepBak &&
      HasCopySuffix(sourceName, task.BakSec.FileSuffix, true))
    sourceName = RemoveCopySuffix(sourceName, task.BakSec.FileSuffix);
  const auto missing = [&](const QString& n) { return !level.SrcFiles.contains(n); };
  if (packed == QLatin1String("zip"))
    return missing(sourceName);
  if (packed == QLatin1String("gz") || packed == QLatin1String("gze")) {
    if (!missing(sourceName))
      return false;
    // A source file of a type never compressed keeps its own name.
    return !InNoComp(task.AktNoComp, name) || missing(name);
  }
  if (task.Compress && !InNoComp(task.AktNoComp, sourceName))
    return true;  // an unpacked copy where a packed one belongs
  if (task.Encrypt && packed != QLatin1String("enc"))
    return true;  // an unencrypted copy where an encrypted one belongs
  return missing(sourceName);
}

bool TSyncDest::FileSelected(const TLevel& level, const QString& sourceName) const
{
  const QFileInfo source = level.SrcFiles.value(sourceName);
  const QString name = source.exists() ? source.fileName() : sourceName;
  if (!FSelection->MatchFileType(name) || !FEntry->FFilter.MatchesFilter(name))
    return false;
  TFileInfo info;
  if (source.exists() && GetFileInfo(source.absoluteFilePath(), info, false))
    return FSelection->MatchSearchRec(info);
  return true;
}

bool TSyncDest::RemoveFile(TLevel& level, const QString& name, int& deleted)
{
  const QString path = JoinPath(level.DstDir, name);
  QString message;
  int error = 0;
  if (FSetup.Task->SyncRecycle) {
    message = _("File was moved to Recycle Bin: \"%s\"");
    if (!QFile::moveToTrash(path))
      error = QFileInfo::exists(path) ? SysErr::AccessDenied : SysErr::FileNotFound;
  } else {
    message = _("File was deleted: \"%s\"");
    error = XlDeleteFile(path, true);
  }
  if (error != 0) {
    Error(TLogLevel::Short, SafeFormat(_("Error deleting file: \"%s\""), {Relative(path)}), error);
    return false;
  }
  ++level.Removed;
  ++deleted;
  if (FOps.Sink().Status)
    FOps.Sink().Status(2, DeletedText(deleted));
  if (FOps.Sink().LogMode >= 3)
    Line(TLogLevel::Verbose, QStringLiteral("     -> ") + SafeFormat(message, {Relative(path)}));
  else
    Line(TLogLevel::Long, Indent + SafeFormat(message, {Relative(path)}));
  return true;
}

bool TSyncDest::RemoveDestDir(const QString& dstRel, const QString& name, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  const QString rel = dstRel.isEmpty() ? name : JoinPath(dstRel, name);
  const QString path = JoinPath(FDstRoot, rel);
  if (task.KeepBak && !task.BakSec.DirPrefix.isEmpty() && name.startsWith(task.BakSec.DirPrefix)) {
    Line(TLogLevel::Verbose,
         Indent + SafeFormat(_("Directory \"%s\" contains security copies and was not deleted"), {rel}));
    return true;
  }
  int count = 0;
  QString message;
  bool ok;
  if (task.SyncRecycle) {
    count = CountTreeFiles(path);
    message = _("Directory was moved to Recycle Bin: \"%s\"");
    ok = QFile::moveToTrash(path);
  } else {
    message = _("Directory was deleted: \"%s\"");
    ok = FOps.DeleteDirFilesPlain(path, QString(), TLogGroup::Sync, true, true, false, count);
  }
  ok = ok && !QFileInfo::exists(path);
  deleted += count;
  examined += count;
  if (!ok) {
    Error(TLogLevel::Short, SafeFormat(_("Error deleting directory: \"%s\""), {rel}), 0);
    return false;
  }
  const QString text = SafeFormat(message, {rel}) + QStringLiteral(" (") + FilesText(count) + u')';
  if (FOps.Sink().LogMode >= 3)
    Line(TLogLevel::Verbose, QStringLiteral("     -> ") + text);
  else
    Line(TLogLevel::Long, Indent + text);
  return true;
}

void TSyncDest::RemoveEmptyDir(const TLevel& level, bool& result)
{
  if (level.Top || level.SubDirs != 0 || level.Removed != level.Examined || !FSetup.Task->DelDir)
    return;
  const int error = XlRemoveDir(level.DstDir);
  if (error == 0)
    Line(TLogLevel::Verbose, Indent + SafeFormat(_("Empty directory was deleted: \"%s\""), {level.DstDir}));
  else {
    Error(TLogLevel::Short, SafeFormat(_("Error deleting directory: \"%s\""), {level.DstDir}), error);
    result = false;
  }
}
