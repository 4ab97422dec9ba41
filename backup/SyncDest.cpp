/*
 * Removes from a destination tree what the source no longer has or no longer selects, by deleting
 * it, moving it to the trash or renaming it into a synchronisation copy. SyncEntryLocal checks
 * both roots, counts the files if no count is known and starts the walk. SyncDestDir lists a
 * source folder under the names the copy would give, handles the subfolders by recursion and then
 * the files. The decision about a file lies in SyncRemoveGoneFiles, which works through callbacks
 * and touches no directory itself. The roots, FEntry and FSelection are shared by the methods and
 * hold for one entry at a time.
 */
#include "backup/SyncDest.h"

#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/OldVersions.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "backup/TaskEnums.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtils.h"
#include "foundation/TempNames.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

// A file whose source exists but is not selected is kept in modes 1 and 2 and removed otherwise. A
// file that is gone and not selected is removed in mode 1, kept in mode 2 and removed in the
// default case.
bool SyncRemovesFile(int syncMode, bool gone, bool selected, bool topOfIncludeList)
{
  switch (syncMode) {
  case 1: return gone;
  case 2: return gone && selected && !topOfIncludeList;
  default: return gone || !selected;
  }
}

QString SyncDeletedText(int n)
{
  return FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), n, true);
}

QString SyncFilesText(int n)
{
  return FormatCountText(_("No files"), _("1 file"), _("%u files"), n, true);
}

// The mail callback may be empty, line must be set. The warning follows the count, so the number
// of deletions is reported after a failed run too.
void ReportSyncEnd(const std::function<void(const QString&)>& mail, const std::function<void(const QString&)>& line,
                   int deleted, bool ok)
{
  QStringList lines{TLogMarker::Result + _("Status: ") + SyncDeletedText(deleted)};
  if (!ok)
    lines << TLogMarker::Error + _("Warning: There were errors during synchronization!");
  for (const QString& text : lines) {
    if (mail)
      mail(text);
    line(text);
  }
}

bool IsInternalTopFile(const QString& name)
{
  return name.compare(QLatin1String("$TimeStamp.tnu"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("VssBackupDoc.xml"), Qt::CaseInsensitive) == 0;
}

// Guards names put together from prefixes and suffixes of the settings. A "/" in one of them would
// send the rename into another folder, and ".." would lead upwards.
bool IsSingleName(const QString& name)
{
  return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

// Matters only when copies lie beside their files: without this test the next run would take a
// copy for a file without a source and rename it once more. "gze" counts both as gz and as
// encrypted.
bool IsSyncCopyBeside(const TSecSettings& sec, const QString& name, const TSyncTraced& traced,
                      const TTnSecCopySettings& defaults)
{
  const QString& packed = traced.Packed;
  const bool gz = packed == QLatin1String("gz") || packed == QLatin1String("gze");
  return sec.DirMode == TSecDirMode::sdNone &&
         !IsNotSyncCopy(name, sec.FileSuffix, packed == QLatin1String("zip"), gz,
                        packed == QLatin1String("enc") || packed == QLatin1String("gze"), defaults);
}

bool SyncIgnoresFile(bool top, const QString& name)
{
  return (top && IsInternalTopFile(name)) ||
         QFileInfo(name).suffix().compare(QLatin1String("tnlink"), Qt::CaseInsensitive) == 0;
}

// Works through the names in order and returns false if one removal failed. On a stop the files
// handled so far stay handled and stopped tells the caller why the loop ended.
bool SyncRemoveGoneFiles(const QStringList& names, const TSyncFileSteps& steps, int& levelExamined, int& examined,
                         bool& stopped)
{
  bool result = true;
  stopped = false;
  for (int i = 0; i < names.size(); ++i) {
    if (steps.Stopped()) {
      stopped = true;
      return result;
    }
    if (!steps.Examine(i))
      continue;
    const QString& name = names[i];
    // Counted before the decision, so kept files are included; ignored files are not.
    // RemoveEmptyDir compares this number with the removals.
    ++levelExamined;
    ++examined;
    // Until Gone has traced it, the name stands for itself, with no packed form. In the branch
    // that removes without asking, Remove gets it in this state.
    TSyncTraced traced{name, name, QString(), QString()};
    bool remove;
    if (steps.SyncMode == 3 && steps.TopOfIncludeList) {
      remove = true;  // a copy made from such a file keeps the file's own name
    } else {
      // Gone has to run first because it fills traced, which Selected reads. In mode 1 the
      // selection plays no part and is not asked.
      const bool gone = steps.Gone(name, traced);
      const bool selected = steps.SyncMode == 1 || steps.Selected(traced);
      remove = SyncRemovesFile(steps.SyncMode, gone, selected, steps.TopOfIncludeList);
    }
    if (remove)
      result = steps.Remove(name, traced) && result;
    else
      steps.Line(TLogLevel::Verbose,
                 QStringLiteral("        ") +
                     SafeFormat(_("Existing source file: \"%s\""), {JoinPath(steps.SrcDir, traced.Source)}));
  }
  return result;
}

namespace {

QString FilesText(int n)
{
  return SyncFilesText(n);
}

// A name without an extension is never in the list; case does not matter.
bool InNoComp(const QStringList& noComp, const QString& name)
{
  const QString ext = QFileInfo(name).suffix();
  return !ext.isEmpty() && noComp.contains(ext, Qt::CaseInsensitive);
}

// Inside base after links are resolved (base itself counts).
bool InsideBase(const QString& base, const QString& dir)
{
  // canonicalFilePath gives an empty string for a path that does not exist, so a missing folder
  // counts as outside. The root directory is refused as a base, since everything would lie inside
  // it.
  const QString b = QFileInfo(base).canonicalFilePath();
  const QString d = QFileInfo(dir).canonicalFilePath();
  if (b.isEmpty() || d.isEmpty() || b == QLatin1String("/"))
    return false;
  // The added "/" keeps "/backup2" from passing as a folder inside "/backup".
  return d == b || d.startsWith(b + u'/');
}

// Path of dir below base, without leading or trailing "/"; empty when dir is
// base or not below it.
QString PathBelow(const QString& base, const QString& dir)
{
  // Compares the text alone, links are not resolved. Base "/b" and dir "/b/x/y" give "x/y".
  const QString b = AddPathDelimiter(base);
  const QString d = AddPathDelimiter(dir);
  return d.startsWith(b) ? ExcludeTrailingPathDelimiter(d.mid(b.size())) : QString();
}

// Empty parts are dropped so that an optional level leaves no double slash.
QString JoinParts(QStringList parts)
{
  parts.removeAll(QString());
  return parts.join(u'/');
}

// The folder of synchronisation copies for the copies of folder dstDir (the
// entry's root dstRoot, the run's base folder baseDir); sdNone: dstDir.
QString SyncCopyDir(TSecDirMode mode, const QString& copyDirName, const QString& dstDir, const QString& dstRoot,
                    const QString& baseDir)
{
  // Take base "/b", entry root "/b/home/docs", folder "/b/home/docs/a" and copy folder "S".
  // sdSubDir gives "/b/home/docs/a/S", sdSepDir "/b/home/docs/S/a", sdRootDrive "/b/home/S/docs/a"
  // and the remaining two "/b/S/home/docs/a".
  const QString below = PathBelow(baseDir, dstDir);
  switch (mode) {
  case TSecDirMode::sdNone: return dstDir;
  case TSecDirMode::sdSubDir: return JoinParts({dstDir, copyDirName});
  case TSecDirMode::sdSepDir: return JoinParts({dstRoot, copyDirName, PathBelow(dstRoot, dstDir)});
  case TSecDirMode::sdRootDrive: {
    // The copy folder goes behind the first level below the base. Without a slash, the whole of
    // below is that level and nothing follows the copy folder.
    const qsizetype slash = below.indexOf(u'/');
    return JoinParts({baseDir, slash < 0 ? below : below.left(slash), copyDirName,
                      slash < 0 ? QString() : below.mid(slash + 1)});
  }
  case TSecDirMode::sdRootDir:
  case TSecDirMode::sdRootDate: break;
  }
  return JoinParts({baseDir, copyDirName, below});
}

// Counts files and links, not the folders themselves. A link to a folder counts as one and is not
// entered, which also keeps a circle of links from running on forever.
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

// The case is changed before invalid characters are replaced. SyncDestDir maps the source listing
// through this function, so it has to give the very names that the copy wrote; otherwise existing
// files look gone.
QString CopyFileName(const TBackupTask& task, const QString& sourceName)
{
  QString n = task.FnMode == TTextChange::tcNone ? sourceName : ConvertCase(sourceName, int(task.FnMode));
  if (task.ReplMode == TCharRepl::cpSimple)
    n = ReplaceInvalidFileChars(n, task.ReplChar);
  return n;
}

// Folder names get the change of case but no replacement of characters.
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
  // Keyed by the name at the destination; the value still knows the real name and path of the
  // source.
  QHash<QString, QFileInfo> SrcFiles;
  QHash<QString, QFileInfo> SrcDirs;
  // Counted as the folders are met and not lowered when one is removed, so a folder that had
  // subfolders is not taken away as empty in the same pass.
  int SubDirs = 0;
  int Examined = 0;
  // Files that have left this folder. A copy that stays in or below it is not counted, see
  // KeepFileCopy.
  int Removed = 0;
  // The version folders of this folder and their files, listed at the first
  // deletion that needs them.
  bool VersionsListed = false;
  QVector<QPair<QString, QStringList>> Versions;
};

// A destination file name traced back to its source.

TSyncDest::TSyncDest(const TSyncSetup& setup, TFileOps& ops) : FSetup(setup), FOps(ops) {}
TSyncDest::~TSyncDest() = default;

// Without a Control the run cannot be stopped.
bool TSyncDest::Stopped() const
{
  return FSetup.Control != nullptr && FSetup.Control->CancelRequested();
}

// Shortens paths for the log; one outside the destination root, such as a copy folder directly in
// the base, is shown in full.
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

// A refused source or destination raises errors and returns before anything is deleted. Failures
// during the walk show in the return value and in the log, errors is not raised for them.
bool TSyncDest::SyncEntryLocal(TExtensionList& entry, const QString& source, const QString& dest, int& deleted,
                               int& errors)
{
  FSrcRoot = ExcludeTrailingPathDelimiter(source);
  FDstRoot = ExcludeTrailingPathDelimiter(dest);
  const QString title = _("Synchronize");
  const QFileInfo src(FSrcRoot);
  // A source that is missing or unreadable would make every file at the destination look gone, so
  // the run ends here.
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
  // Second barrier before the walk: links are resolved, so a destination that points out of the
  // backup folder is refused as well.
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
  const QString hint = _("is being synchronized");
  if (FSetup.Observer) {
    FSetup.Observer->UpdatePrompt(TSourceSelection::ssDir, hint, FDstRoot, 0);
    FSetup.Observer->SetProgress(TProgressValues());
  }
  // 0 means that no count is known yet. The count gives the progress display its total; it has no
  // influence on what is removed.
  if (entry.SyncCount == 0) {
    if (FSetup.Observer)
      FSetup.Observer->UpdatePrompt(TSourceSelection::ssDir, hint, _("Found: ") + FilesText(0), 0);
    CountDestFiles(entry, FSrcRoot, FDstRoot);
  }
  if (FSetup.Observer)
    FSetup.Observer->UpdatePrompt(TSourceSelection::ssDir,
                                  hint + QStringLiteral(" (") + FilesText(int(entry.SyncCount)) + u')', FDstRoot, 0);

  TFileSelection selection(entry, FSetup.Selection);
  // Set only after CountDestFiles, which uses the same two pointers and clears them at its end.
  // selection is a local object, so the pointers must be cleared again before this method returns.
  FEntry = &entry;
  FSelection = &selection;
  // deleted may already hold the removals of earlier entries; the report takes the difference.
  const int deletedBefore = deleted;
  int examined = 0;
  FThrottle.Force();
  const bool result = SyncDestDir(FSrcRoot, QString(), false, deleted, examined);
  // The number really examined replaces the estimate and serves as the total for the next run.
  entry.SyncCount = quint32(examined);
  FEntry = nullptr;
  FSelection = nullptr;
  if (FSetup.Observer)
    FSetup.Observer->SetProgress(TProgressValues());

  ReportSyncEnd(FSetup.Mail, [this](const QString& text) { Line(TLogLevel::Short, text); }, deleted - deletedBefore,
                result);
  return result;
}

// One level of the walk. included tells that the folder lies in a tagged part of the tree; the
// files of a folder are handled only when it is set or the folder is the root.
bool TSyncDest::SyncDestDir(const QString& srcDir, const QString& dstRel, bool included, int& deleted,
                            int& examined)
{
  TLevel level;
  level.SrcDir = srcDir;
  level.DstRel = dstRel;
  level.DstDir = dstRel.isEmpty() ? FDstRoot : JoinPath(FDstRoot, dstRel);
  level.Top = dstRel.isEmpty();
  Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Current directory: \"%s\""), {level.DstDir + u'/'}));

  const TBackupTask& task = *FSetup.Task;
  const QDir source(srcDir);
  level.SrcListed = !srcDir.isEmpty() && source.exists() && QFileInfo(srcDir).isReadable();
  if (!level.SrcListed)
    return false;  // nothing is deleted on the strength of a source that cannot be read
  const QFileInfoList items =
      source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // Listed under the names of the copy so that destination names can be looked up directly. A link
  // to a folder is left out of both lists unless UseJunctions is set, so a folder copied from it
  // counts as having no source.
  for (const QFileInfo& i : items) {
    if (i.isDir() && (!i.isSymLink() || task.UseJunctions))
      level.SrcDirs.insert(CopyDirName(task, i.fileName()), i);
    else if (!i.isDir())
      level.SrcFiles.insert(CopyFileName(task, i.fileName()), i);
  }

  // Subfolders come before files, and the removal of the emptied folder comes last. A failure in a
  // subfolder ends this level early: its own files are left alone.
  bool result = SyncSubDirs(level, included, deleted, examined);
  if (Stopped() || !result || !(level.Top || included))
    return result;
  result = SyncFiles(level, deleted, examined) && result;
  if (Stopped())
    return result;
  RemoveEmptyVersionDirs(level);
  RemoveEmptyDir(level, result);
  return result;
}

bool TSyncDest::SyncSubDirs(TLevel& level, bool included, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  const int mode = task.SyncMode;
  // The listing is complete before the loop starts, so removing or renaming folders does not
  // disturb it.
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
    // For a folder without a source, the path it would have had is formed from the destination
    // name, so that the list of tagged folders can still be asked.
    const QString srcPath = present ? level.SrcDirs.value(name).absoluteFilePath() : JoinPath(level.SrcDir, name);
    const bool listed = FEntry->SubDirList.Contains(AddPathDelimiter(srcPath));
    const QString rel = level.DstRel.isEmpty() ? name : JoinPath(level.DstRel, name);
    bool ok = true;
    // Mode 1 ignores the tagged folders: what the source has is walked, the rest is removed.
    if (mode == 1) {
      ok = present ? SyncDestDir(srcPath, rel, true, deleted, examined) : RemoveDestDir(level.DstRel, name, deleted, examined);
    } else if (!FEntry->IncludeDirs) {
      // Here the tagged folders are the ones left out of the backup. Mode 3 removes what an
      // earlier run copied of them, the other modes let it stand.
      if (listed) {
        if (mode == 3)
          ok = RemoveDestDir(level.DstRel, name, deleted, examined);
      } else {
        ok = present ? SyncDestDir(srcPath, rel, true, deleted, examined)
                     : RemoveDestDir(level.DstRel, name, deleted, examined);
      }
    } else if (present) {
      // A folder outside the tagged part is walked all the same, because a tagged one may lie
      // deeper.
      const bool inside = included || listed;
      ok = SyncDestDir(srcPath, rel, inside, deleted, examined);
      // With "a/b" tagged, "a" still holds "b" after the walk and stays. An untagged "c" loses its
      // untagged subfolders in the recursion, has none left afterwards and is removed with its
      // files.
      if (ok && !inside && mode == 3 &&
          QDir(d.absoluteFilePath()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        ok = RemoveDestDir(level.DstRel, name, deleted, examined);
    } else if (included || listed || mode == 3) {
      ok = RemoveDestDir(level.DstRel, name, deleted, examined);
    }
    // The remaining folders are still handled after a failure; the result just remembers it.
    result = ok && result;
  }
  return result;
}

bool TSyncDest::SyncFiles(TLevel& level, int& deleted, int& examined)
{
  Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Scan for files in \"%s\""), {level.DstDir + u'/'}));
  if (FSetup.Observer) {
    FSetup.Observer->SetPrompt(level.DstDir);
    FSetup.Observer->Idle();
  }
  QFileInfoList files = QDir(level.DstDir).entryInfoList(
      QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
  // Links are added in a second listing. This brings in links to folders, which SyncSubDirs passes
  // over, and links without a target.
  for (const QFileInfo& d :
       QDir(level.DstDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (d.isSymLink())
      files.append(d);
  // Runs parallel to files: Examine uses the same index in both, so neither may be sorted or
  // filtered alone.
  QStringList names;
  for (const QFileInfo& f : files)
    names.append(f.fileName());
  // The callbacks hold references to level, names and the counters of this call, so steps must not
  // outlive it.
  TSyncFileSteps steps;
  steps.SyncMode = FSetup.Task->SyncMode;
  steps.TopOfIncludeList = level.Top && FEntry->IncludeDirs;
  steps.SrcDir = level.SrcDir;
  steps.Stopped = [this] { return Stopped(); };
  steps.Examine = [&](int i) {
    const QString& name = names[i];
    // Temporary files are the sweep's, which leaves those in use alone.
    if (SyncIgnoresFile(level.Top, name) || IsTempFileName(name))
      return false;
    Line(TLogLevel::Verbose,
         Indent6() + SafeFormat(_("File at destination is being examined: \"%s\""), {files[i].absoluteFilePath()}));
    return true;
  };
  steps.Gone = [&](const QString& name, TTraced& traced) {
    ShowProgress(examined);
    // FileGone comes first because it fills traced.Source, which the lookup needs. A source moved
    // away by the run itself is absent but does not count as gone, otherwise its fresh copy would
    // be removed.
    return FileGone(level, name, traced) &&
           !(FSetup.MovedSources && FSetup.MovedSources->contains(JoinPath(level.SrcDir, traced.Source)));
  };
  steps.Selected = [&](const TTraced& traced) { return FileSelected(level, traced.Source); };
  steps.Remove = [&](const QString& name, const TTraced& traced) { return RemoveFile(level, name, traced, deleted); };
  steps.Line = [this](int logLevel, const QString& text) { Line(logLevel, text); };
  // Not passed on: SyncDestDir asks Stopped itself after this call.
  bool stopped;
  return SyncRemoveGoneFiles(names, steps, level.Examined, examined, stopped);
}

// The share of the files counted before (or by the last run) examined so far.
void TSyncDest::ShowProgress(int examined)
{
  // The test for 0 also protects the division below.
  if (!FSetup.Observer || FEntry->SyncCount == 0 || !FThrottle.Due())
    return;
  TProgressValues values;
  // 50 of 200 files give 25 percent. The cap is needed because the total is an estimate and more
  // files may turn up than were counted.
  values.FilePercent = qMin(100, qRound(100.0 / FEntry->SyncCount * examined));
  // Times are in days, hence the factor. A clock set back during the run gives 0 instead of a
  // negative duration.
  if (FSetup.StartTime > 0)
    values.ElapsedMs = qMax<qint64>(0, qRound64((NowDateTime() - FSetup.StartTime) * MSecsPerDay));
  FSetup.Observer->SetProgress(values);
  FSetup.Observer->Idle();
}

// The destination file name traced back to the name its source has under
// the copy's mapping, and whether that source is gone.
bool TSyncDest::FileGone(const TLevel& level, const QString& name, TTraced& traced) const
{
  // Old versions stay with their file in every packed form, as on a server.
  return SyncFileGone(*FSetup.Task, name, [&level](const QString& n) { return level.SrcFiles.contains(n); }, traced,
                      true);
}

bool SyncFileGone(const TBackupTask& task, const QString& name, const std::function<bool(const QString&)>& sourceHas,
                  TSyncTraced& traced, bool versionsInPacked)
{
  // An extension counts as packed only if the task packs that way; with compression off, "gz" is
  // an ordinary part of the name. "photo.jpg.gz" gives Packed "gz", Unpacked "photo.jpg" and
  // OwnExt ".gz". Packed is lower case, OwnExt keeps the spelling found.
  const QString ext = QFileInfo(name).suffix();
  const QString lower = ext.toLower();
  if ((lower == QLatin1String("zip") && task.Compress && task.ZipCompress) ||
      ((lower == QLatin1String("gz") || lower == QLatin1String("gze")) && task.Compress) ||
      (lower == QLatin1String("enc") && task.Encrypt)) {
    traced.Packed = lower;
    traced.OwnExt = u'.' + ext;
  }
  traced.Unpacked = traced.Packed.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
  // Source loses the suffix of an old version in addition, so that the version shares the fate of
  // its file. Without versionsInPacked, this is done for plain and "enc" names but not for zip, gz
  // and gze. Unpacked keeps the suffix, as KeepFileCopy needs it.
  traced.Source = traced.Unpacked;
  // A source file whose own name looks like an old version ("photo.2024.jpg"
  // under "#") is that file, not a version of another.
  if ((versionsInPacked || traced.Packed.isEmpty() || traced.Packed == QLatin1String("enc")) && task.KeepBak &&
      HasCopySuffix(traced.Source, task.BakSec.FileSuffix, true) && !sourceHas(traced.Source))
    traced.Source = RemoveCopySuffix(traced.Source, task.BakSec.FileSuffix);
  const QString& packed = traced.Packed;
  const QString& sourceName = traced.Source;
  const auto missing = [&](const QString& n) { return !sourceHas(n); };
  if (packed == QLatin1String("zip"))
    return missing(sourceName);
  // With "gz" among the types never compressed, "a.tar.gz" is first looked up as "a.tar". If that
  // is missing but the source has "a.tar.gz" itself, the file is a plain copy and not gone.
  if (packed == QLatin1String("gz") || packed == QLatin1String("gze")) {
    if (!missing(sourceName))
      return false;
    // A source file of a type never compressed keeps its own name.
    return !InNoComp(task.AktNoComp, name) || missing(name);
  }
  // Reached by plain and "enc" names. These two tests can call a file gone although its source
  // exists, for instance "a.txt" after compression was switched on, when "a.txt.gz" is the copy
  // that belongs there.
  if (task.Compress && !InNoComp(task.AktNoComp, sourceName))
    return true;  // an unpacked copy where a packed one belongs
  if (task.Encrypt && packed != QLatin1String("enc"))
    return true;  // an unencrypted copy where an encrypted one belongs
  return missing(sourceName);
}

bool TSyncDest::FileSelected(const TLevel& level, const QString& sourceName) const
{
  // The filters judge the real source name, not the changed one of the copy. For a name that is
  // not in the listing, value returns an empty QFileInfo, whose exists is false.
  const QFileInfo source = level.SrcFiles.value(sourceName);
  const QString name = source.exists() ? source.fileName() : sourceName;
  if (!FSelection->MatchFileType(name) || !FEntry->FFilter.MatchesFilter(name))
    return false;
  // Size, time and attributes can be tested only while the source exists. Otherwise, or if its
  // record cannot be read, type and name filter alone decide and the file counts as selected.
  TFileInfo info;
  if (source.exists() && GetFileInfo(source.absoluteFilePath(), info, false))
    return FSelection->MatchSearchRec(info);
  return true;
}

// A removal's line: its own verbose line in verbose logs, else a long one.
void TSyncDest::Removed(const QString& text) const
{
  if (FOps.Sink().LogMode >= 3)
    Line(TLogLevel::Verbose, QStringLiteral("     -> ") + text);
  else
    Line(TLogLevel::Long, Indent6() + text);
}

void TSyncDest::Renamed(const QString& kind, const QString& from, const QString& to, const QString& extra) const
{
  const QString indent = FOps.Sink().LogMode >= 3 ? QStringLiteral("     -> ") : Indent6();
  Line(TLogLevel::Long,
       indent + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {kind, Relative(from), Relative(to)}) + extra);
}

bool TSyncDest::RemoveFile(TLevel& level, const QString& name, const TTraced& traced, int& deleted)
{
  // With KeepSync nothing is deleted: the file is renamed and its old versions stay.
  if (FSetup.Task->KeepSync)
    return KeepFileCopy(level, name, traced, deleted);
  const QString path = JoinPath(level.DstDir, name);
  DeleteOldVersions(level, traced);
  QString message;
  int error = 0;
  if (FSetup.Task->SyncRecycle) {
    message = _("File was moved to the trash: \"%s\"");
    error = ShellDeleteFile(nullptr, path, true, true);
  } else {
    message = _("File was deleted: \"%s\"");
    error = DeleteFileClearing(path, true);
  }
  if (error != 0) {
    Error(TLogLevel::Short, SafeFormat(_("Error deleting file: \"%s\""), {Relative(path)}), error);
    return false;
  }
  // Raised only after success, so that a file which could not be deleted keeps its folder from
  // being treated as empty.
  ++level.Removed;
  ++deleted;
  if (FOps.Sink().Status)
    FOps.Sink().Status(2, SyncDeletedText(deleted));
  Removed(SafeFormat(message, {Relative(path)}));
  return true;
}

// The folder is created before the check because a path can be resolved only once it exists. A
// link on the way that leads out of the base makes the check fail.
bool TSyncDest::CreateCopyDir(const QString& dir) const
{
  return FOps.CreateDestDir(dir, TLogGroup::Sync, true) && InsideBase(FSetup.BaseDir, dir);
}

// The file is renamed into its synchronisation copy instead of being deleted.
bool TSyncDest::KeepFileCopy(TLevel& level, const QString& name, const TTraced& traced, int& deleted)
{
  const TSecSettings& sec = FSetup.Task->SyncSec;
  // Already a copy: it stays and is not counted as removed, so its folder stays too.
  if (IsSyncCopyBeside(sec, name, traced, FSetup.SecCopy))
    return true;
  const QString path = JoinPath(level.DstDir, name);
  const QString copyDirName = sec.DirPrefix + FSetup.SecCopy.SyncSuffix;
  const QString dir = SyncCopyDir(sec.DirMode, copyDirName, level.DstDir, FDstRoot, FSetup.BaseDir);
  // An old version gets a copy name of its own, not its file's, so that
  // neither copy replaces the other.
  const QString copyName =
      MakeSyncCopyName(traced.Unpacked, sec.FileSuffix, QFileInfo(path).lastModified()) + traced.OwnExt;
  const QString target = JoinPath(dir, copyName);
  if (target == path)
    return true;  // no suffix and no folder: the file stays as it is
  // Preset so that a name which is refused or a folder which cannot be created is reported like a
  // failed rename. The folder is not created unless the names have passed.
  int error = SysErr::InvalidName;
  if (IsSingleName(copyName) && (sec.DirMode == TSecDirMode::sdNone || IsSingleName(copyDirName)) &&
      (sec.DirMode == TSecDirMode::sdNone || CreateCopyDir(dir)))
    error = RenamePath(path, target);  // replaces an older copy of that name
  if (error != 0) {
    Error(TLogLevel::Long,
          SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), Relative(path), Relative(target)}), error);
    return false;
  }
  ++deleted;
  // With sdNone and sdSubDir the copy still lies in or below this folder, which is therefore not
  // empty.
  if (sec.DirMode != TSecDirMode::sdNone && sec.DirMode != TSecDirMode::sdSubDir)
    ++level.Removed;  // gone from its folder, which may then be removed
  if (FOps.Sink().Status)
    FOps.Sink().Status(2, SyncDeletedText(deleted));
  Renamed(_("File"), path, target, QString());
  return true;
}

// The old versions of a deleted file in the version folders go with it.
void TSyncDest::DeleteOldVersions(TLevel& level, const TTraced& traced) const
{
  // Versions kept beside their file need nothing here: the walk meets them as files, and
  // SyncFileGone traces them back to the same source.
  const TBackupTask& task = *FSetup.Task;
  if (!task.KeepBak || task.BakSec.DirMode == TSecDirMode::sdNone)
    return;
  const QStringList masks = VersionMasks(task.BakSec, traced.Source, traced.OwnExt);
  if (masks.isEmpty())
    return;
  // Listing once per folder saves reading the version folders again for each deleted file. The
  // flag is set even if there are none, so an empty result is not looked up again.
  if (!level.VersionsListed) {
    level.VersionsListed = true;
    for (const QString& dir : VersionDirsOf(task.BakSec, level.DstDir, FDstRoot, FSetup.BaseDir))
      level.Versions.append(
          {dir, QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)});
  }
  // Names that match are taken out of the cached list too, so the next deletion in this folder
  // does not try them again.
  for (auto& [dir, names] : level.Versions)
    names.removeIf([&](const QString& name) {
      for (const QString& mask : masks)
        if (FileMatchesMask(mask, name)) {
          DeleteFileClearing(JoinPath(dir, name), true);  // one that stays goes with its file's next deletion
          return true;
        }
      return false;
    });
}

void TSyncDest::RemoveEmptyVersionDirs(const TLevel& level) const
{
  const TBackupTask& task = *FSetup.Task;
  if (task.KeepSync || !task.KeepBak || task.BakSec.DirMode == TSecDirMode::sdNone)
    return;
  if (!task.BakSec.DirPrefix.isEmpty() &&
      QFileInfo(level.DstDir).fileName().startsWith(task.BakSec.DirPrefix, Qt::CaseInsensitive))
    return;  // a version folder itself
  // Asked for anew, because level.Versions is filled only when a file of this folder was deleted.
  for (const QString& dir : VersionDirsOf(task.BakSec, level.DstDir, FDstRoot, FSetup.BaseDir))
    if (IsDirEmpty(dir))
      RemoveFolder(dir);
}

bool TSyncDest::RemoveDestDir(const QString& dstRel, const QString& name, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  if (task.KeepSync)
    return KeepDirCopy(dstRel, name, deleted, examined);
  const QString rel = dstRel.isEmpty() ? name : JoinPath(dstRel, name);
  const QString path = JoinPath(FDstRoot, rel);
  if (FSetup.Observer)
    FSetup.Observer->SetPrompt(path);
  // Folders of old versions have no counterpart in the source and would otherwise be removed as
  // gone. Leaving one in place counts as success.
  if (task.KeepBak && !task.BakSec.DirPrefix.isEmpty() && name.startsWith(task.BakSec.DirPrefix)) {
    Line(TLogLevel::Verbose,
         Indent6() + SafeFormat(_("Directory \"%s\" contains security copies and was not deleted"), {rel}));
    return true;
  }
  int count = 0;
  QString message;
  bool ok;
  if (task.SyncRecycle) {
    // Counted beforehand, since nothing is left to count once the tree is in the trash. The other
    // branch gets its count from the deletion.
    count = CountTreeFiles(path);
    message = _("Directory was moved to the trash: \"%s\"");
    ok = ShellDeleteDir(nullptr, path, true, true) == 0;
  } else {
    message = _("Directory was deleted: \"%s\"");
    ok = FOps.DeleteDirFilesPlain(path, QString(), TLogGroup::Sync, true, true, false, count);
  }
  // A reported success is not enough, the folder must really have disappeared.
  ok = ok && !QFileInfo::exists(path);
  deleted += count;
  // The files of the folder were never examined one by one; adding them here keeps the total for
  // the next run in step.
  examined += count;
  if (!ok) {
    Error(TLogLevel::Short, SafeFormat(_("Error deleting directory: \"%s\""), {rel}), 0);
    return false;
  }
  Removed(SafeFormat(message, {rel}) + QStringLiteral(" (") + FilesText(count) + u')');
  return true;
}

// The folder is renamed into its synchronisation copy instead of being deleted.
bool TSyncDest::KeepDirCopy(const QString& dstRel, const QString& name, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  const TSecSettings& sec = task.SyncSec;
  const QString parent = dstRel.isEmpty() ? FDstRoot : JoinPath(FDstRoot, dstRel);
  const QString path = JoinPath(parent, name);
  if (FSetup.Observer)
    FSetup.Observer->SetPrompt(path);
  // With sdNone there is no copy folder: the prefix alone is used and goes in front of the
  // folder's own name below.
  const QString copyDirName =
      sec.DirPrefix + (sec.DirMode != TSecDirMode::sdNone ? FSetup.SecCopy.SyncSuffix : QString());
  // Copies made by earlier runs and version folders are left where they are, so that a copy is not
  // put into another copy.
  if (name.startsWith(copyDirName, Qt::CaseInsensitive) ||
      (task.KeepBak && task.BakSec.DirMode != TSecDirMode::sdNone &&
       name.startsWith(task.BakSec.DirPrefix, Qt::CaseInsensitive))) {
    Line(TLogLevel::Verbose,
         Indent6() + SafeFormat(_("Directory \"%s\" contains security copies and was not deleted"), {name}));
    return true;
  }
  const QString suffix =
      ExpandSyncDirSuffix(sec.DirSuffix, QFileInfo(path).lastModified(), QDateTime::currentDateTime());
  // With sdNone, prefix "~" and suffix "_s", the folder "a" becomes "~a_s" beside its old place.
  // In the other modes the prefix belongs to the copy folder, which then holds "a_s".
  const QString copyName = (sec.DirMode == TSecDirMode::sdNone ? sec.DirPrefix : QString()) + name + suffix;
  // Folders keep no drive level: their copies go below the copy folder of the base.
  const TSecDirMode mode = sec.DirMode == TSecDirMode::sdRootDrive ? TSecDirMode::sdRootDir : sec.DirMode;
  const QString dir = SyncCopyDir(mode, copyDirName, parent, FDstRoot, FSetup.BaseDir);
  const QString target = JoinPath(dir, copyName);
  int error = SysErr::InvalidName;
  if (IsSingleName(copyName) && (sec.DirMode == TSecDirMode::sdNone || IsSingleName(copyDirName)) &&
      (sec.DirMode == TSecDirMode::sdNone || CreateCopyDir(dir))) {
    // A folder cannot be renamed onto one that still has contents, so an older copy of the same
    // name is deleted first. Its files go into replaced and not into the number of deletions.
    int replaced = 0;
    if (QFileInfo::exists(target) &&
        !FOps.DeleteDirFilesPlain(target, QString(), TLogGroup::Sync, true, true, false, replaced)) {
      Error(TLogLevel::Short, SafeFormat(_("Error deleting directory: \"%s\""), {target}), 0);
      return false;
    }
    error = RenamePath(path, target);
  }
  if (error != 0) {
    Error(TLogLevel::Long,
          SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("Directory"), Relative(path), Relative(target)}),
          error);
    return false;
  }
  // Counted at the new place, as the old path no longer exists after the rename.
  const int count = CountTreeFiles(target);
  deleted += count;
  examined += count;
  Renamed(_("Directory"), path, target, QStringLiteral(" (") + FilesText(count) + u')');
  return true;
}

void TSyncDest::RemoveEmptyDir(const TLevel& level, bool& result)
{
  // The root always stays. Five files examined and five removed lead to the attempt, four removed
  // do not; a folder without files, 0 of 0, is tried as well.
  if (level.Top || level.SubDirs != 0 || level.Removed != level.Examined || !FSetup.Task->DelDir)
    return;
  // A failure here makes the whole level fail through result, which SyncDestDir returns.
  const int error = RemoveFolder(level.DstDir);
  if (error == 0)
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Empty directory was deleted: \"%s\""), {level.DstDir}));
  else {
    Error(TLogLevel::Short, SafeFormat(_("Error deleting directory: \"%s\""), {level.DstDir}), error);
    result = false;
  }
}

// ---- the count before a first synchronisation

void TSyncDest::CountDestFiles(TExtensionList& entry, const QString& source, const QString& dest)
{
  // Sets up the same shared fields as the walk and clears the pointers at the end, so it must not
  // be called while a walk is using them.
  TFileSelection selection(entry, FSetup.Selection);
  FEntry = &entry;
  FSelection = &selection;
  FSrcRoot = ExcludeTrailingPathDelimiter(source);
  FDstRoot = ExcludeTrailingPathDelimiter(dest);
  // Starts from the count the entry already has, which is 0 when SyncEntryLocal calls it.
  quint32 count = entry.SyncCount;
  CountDestDir(FSrcRoot, QString(), count);
  entry.SyncCount = count;
  FEntry = nullptr;
  FSelection = nullptr;
}

// Counts the files the walk would examine, with the names traced the quick
// way; folders are entered as the walk would.
void TSyncDest::CountDestDir(const QString& srcDir, const QString& dstRel, quint32& count) const
{
  const TBackupTask& task = *FSetup.Task;
  const QString dstDir = dstRel.isEmpty() ? FDstRoot : JoinPath(FDstRoot, dstRel);
  const QDir dst(dstDir);
  const QFileInfoList dirs =
      dst.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo& d : dirs) {
    // A stop ends the count early; the number reached so far remains as the estimate.
    if (Stopped())
      return;
    const QString name = d.fileName();
    // The destination name is used for the source path as it stands, without a look at the source,
    // which keeps the count quick.
    const QString srcPath = JoinPath(srcDir, name);
    const bool listed = FEntry->SubDirList.Contains(AddPathDelimiter(srcPath));
    // Mode 1 enters all folders. Otherwise a folder is entered if it is tagged in an include list
    // or not tagged in an exclude list.
    if (task.SyncMode == 1 || (FEntry->IncludeDirs ? listed : !listed))
      CountDestDir(srcPath, dstRel.isEmpty() ? name : JoinPath(dstRel, name), count);
  }
  const QFileInfoList files =
      dst.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& f : files) {
    if (Stopped())
      return;
    const QString name = f.fileName();
    if (name.compare(QLatin1String("$TimeStamp.tnu"), Qt::CaseInsensitive) == 0)
      continue;
    // Mode 1 examines files regardless of the selection, so all are counted. In the other modes
    // the packed extension is cut first: "a.txt.gz" is tested as "a.txt" when the task compresses.
    if (task.SyncMode != 1) {
      const QString ext = f.suffix().toLower();
      const bool packed = ((ext == QLatin1String("gz") || ext == QLatin1String("gze")) && task.Compress) ||
                          (ext == QLatin1String("zip") && task.ZipCompress) ||
                          (ext == QLatin1String("enc") && task.Encrypt);
      const QString traced = packed ? name.left(name.size() - ext.size() - 1) : name;
      if (!FSelection->MatchFileType(traced) || !FEntry->FFilter.MatchesFilter(traced))
        continue;
    }
    ++count;
  }
  // Shown once per folder, after its subfolders and files, with the running total of the whole
  // tree.
  if (FSetup.Observer) {
    FSetup.Observer->UpdatePrompt(TSourceSelection::ssDir, _("is being synchronized"),
                                  FDstRoot + QStringLiteral(" - ") + _("Found: ") + FilesText(int(count)), 0);
    FSetup.Observer->Idle();
  }
}
