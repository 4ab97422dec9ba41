/*
 * Walks a server directory tree level by level and removes, or renames into copies, what the
 * source no longer has. SyncEntryFtp sets the state of one entry and starts the recursive
 * SyncFtpDir, which enters and lists a directory, maps the source folder's names to the names of
 * their copies, and then treats subdirectories before files. RemoveFile, KeepFileCopy and
 * RemoveFtpDir do the actual changes. They pass plain names, so the connection's current directory
 * is shared state: whoever moves it must return to the level's directory before the next step.
 * Failures are counted in FErrors, which decides the entry's result.
 */
#include "backup/FtpSync.h"

#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "backup/SyncDest.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

QString RenamedLine(const QString& kind, const QString& from, const QString& to)
{
  return SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {kind, from, to});
}

QString RenameError(const QString& kind, const QString& from, const QString& to)
{
  return SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {kind, from, to});
}

// A server directory as the comparisons see it: no trailing "/", the root "/".
QString NormalFtpDir(const QString& dir)
{
  const QString d = ExcludeTrailingSlash(dir);
  return d.isEmpty() ? QStringLiteral("/") : d;
}

bool StartsWithPrefix(const QString& name, const QString& prefix)
{
  // An empty prefix matches nothing. startsWith alone would be true for every name, and every
  // directory would then count as one of security copies.
  return !prefix.isEmpty() && name.startsWith(prefix, Qt::CaseInsensitive);
}

}  // namespace

// Checks names the server listed and also copy names built here from the task's prefixes and
// suffixes, before they go into a command. A line break would end an FTP command early.
bool SafeServerName(const QString& name)
{
  return IsSingleName(name) && !name.contains(u'\\') && !name.contains(u'\0') && !name.contains(u'\r') &&
         !name.contains(u'\n');
}

// One server directory being walked, with its source folder's entries under
// the names the copy gives them.
struct TFtpSync::TLevel {
  // Built from the source's own folder names, so joined to FSrcRoot it gives SrcDir even where the
  // copy has another name.
  QString Rel;     // below the entry, "/"-separated; empty at the top
  QString Dir;     // the server directory (absolute)
  QString SrcDir;  // the source folder
  bool Top = false;
  QHash<QString, QFileInfo> SrcFiles;
  QHash<QString, QFileInfo> SrcDirs;
  TDirectoryList Dirs;
  TFileList Files;
  // Counts of this level alone; SyncFtpDir compares them at the end to see whether every examined
  // file went.
  int Examined = 0;
  int Removed = 0;
};

// The setup is copied, but Ftp is dereferenced here and must not be null. The connection and ops
// are only referenced and have to outlive this object.
TFtpSync::TFtpSync(const TFtpSyncSetup& setup, TFileOps& ops) : FSetup(setup), FOps(ops), FFtp(*setup.Ftp) {}
TFtpSync::~TFtpSync() = default;

void TFtpSync::Line(int level, const QString& text) const
{
  if (FOps.Sink().Line && FOps.Sink().LogMode >= level)
    FOps.Sink().Line(level, text);
}

// Counts the error even when no sink listens, because SyncEntryFtp's result depends on FErrors.
// Pass detail as false when the cause is not the connection or the text already holds the server's
// response.
void TFtpSync::Error(const QString& text, bool detail)
{
  ++FErrors;
  if (FOps.Sink().Error)
    FOps.Sink().Error(TLogLevel::Short, TLogGroup::Sync, text, 0);
  const QString reason = detail ? FFtp.IndyError() : QString();
  if (!reason.isEmpty() && FOps.Sink().Line)
    FOps.Sink().Line(TLogLevel::Short, TLogMarker::ErrorDetail + reason);
}

bool TFtpSync::Stopped() const
{
  // Without a control the walk cannot be cancelled.
  return FSetup.Control != nullptr && FSetup.Control->CancelRequested();
}

void TFtpSync::ConnectionLost()
{
  Error(_("FTP connection lost!"));
  if (FSetup.Stop)
    FSetup.Stop();
}

// FErrors starts at zero for each entry and is added to errors on both ways out, so the caller's
// count grows over several entries.
bool TFtpSync::SyncEntryFtp(TExtensionList& entry, const QString& source, const QString& ftpDir, const QString& shown,
                            int& deleted, int& errors)
{
  FSrcRoot = ExcludeTrailingPathDelimiter(source);
  FEntryDir = NormalFtpDir(ftpDir);
  FShown = shown;
  FErrors = 0;
  const QString title = _("Synchronize");
  const QFileInfo src(FSrcRoot);
  // This has to come before the walk: with a missing or unreadable source every server file would
  // look gone and be deleted.
  if (!src.isDir() || !src.isReadable()) {
    const QString text = title + QStringLiteral(" - ") + SafeFormat(_("Directory \"%s\" not found!"), {FSrcRoot});
    if (FSetup.Mail)
      FSetup.Mail(TLogMarker::Error + text);
    Error(text, false);
    errors += FErrors;
    return false;
  }
  const QString step = TLogMarker::Step + title + QStringLiteral(": ") + shown;
  if (FSetup.Mail)
    FSetup.Mail(step);
  Line(TLogLevel::Short, step);
  if (FSetup.Observer) {
    QString hint = _("is being synchronized");
    // SyncCount still holds the value from before this walk, which replaces it below.
    if (entry.SyncCount != 0)
      hint += QStringLiteral(" (") + SyncFilesText(int(entry.SyncCount)) + u')';
    FSetup.Observer->UpdatePrompt(TSourceSelection::ssDir, hint, shown, 0);
  }
  TFileSelection selection(entry, FSetup.Selection);
  // Both pointers are valid only during the walk; the selection is a local object, so they are
  // cleared afterwards.
  FEntry = &entry;
  FSelection = &selection;
  // deleted already contains earlier entries: with 10 before and 13 after, the end report says 3.
  const int deletedBefore = deleted;
  int examined = 0;
  bool emptied = false;
  bool result = SyncFtpDir(QString(), FEntryDir, false, deleted, examined, emptied);
  // Stored also after a failed or stopped walk, then with the files examined so far.
  entry.SyncCount = quint32(examined);
  FEntry = nullptr;
  FSelection = nullptr;
  result = result && FErrors == 0;

  ReportSyncEnd(FSetup.Mail, [this](const QString& text) { Line(TLogLevel::Short, text); }, deleted - deletedBefore,
                result);
  errors += FErrors;
  return result;
}

// included tells that the folder lies in a selected one; only the top level is called with false.
// A false result means an error or a stop, and emptied is then false too.
bool TFtpSync::SyncFtpDir(const QString& rel, const QString& dir, bool included, int& deleted, int& examined,
                          bool& emptied)
{
  emptied = false;
  TLevel level;
  level.Rel = rel;
  level.Top = rel.isEmpty();
  level.Dir = dir;
  level.SrcDir = level.Top ? FSrcRoot : JoinPath(FSrcRoot, rel);
  if (!FFtp.ReConnect(dir, true, false)) {
    ConnectionLost();
    return false;
  }
  // Entered by its full path; a server that then names another path (a
  // link followed) has led elsewhere, and nothing there is touched.
  if (!FFtp.ChangeToDir(level.Dir) || NormalFtpDir(FFtp.CurrentDir()) != level.Dir) {
    Error(_("Error changing to subdirectory on FTP server: ") + level.Dir);
    return false;
  }
  if (!FFtp.GetDirList(level.Dirs)) {
    Error(_("Error reading directory list from FTP server - directory: ") + level.Dir);
    return false;
  }
  const QDir srcDir(level.SrcDir);
  // Hidden and system entries are listed as well. One left out here would be missing from the
  // maps, and its copy would be treated as gone.
  for (const QFileInfo& f : srcDir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (f.isDir())
      level.SrcDirs.insert(CopyDirName(*FSetup.Task, f.fileName()), f);
    else
      level.SrcFiles.insert(CopyFileName(*FSetup.Task, f.fileName()), f);
  }
  // Subdirectories come first, and a failure in one of them leaves this level's own files
  // untouched.
  bool result = SyncSubDirs(level, included, deleted, examined);
  if (result && !Stopped()) {
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Scanning FTP subdirectory: \"%s\""), {level.Dir}));
    if (FSetup.Observer)
      FSetup.Observer->SetPrompt(level.Top ? FShown : JoinFtpPath(FShown, rel));
    result = SyncFiles(level, deleted, examined);
  }
  // Dirs keeps the directories as listed, even those removed since, and gains the copy directory
  // KeepFileCopy makes; either prevents emptied. With no subdirectories, 3 examined and 3 removed
  // give true, and so do 0 and 0.
  emptied = result && !level.Top && level.Dirs.Count() == 0 && level.Removed == level.Examined;
  return result;
}

bool TFtpSync::ListedDirBelow(const QString& path) const
{
  // The delimiter keeps "/a/doc" from matching a listed "/a/docs/". The folder itself does not
  // count, only one deeper down.
  const QString p = AddPathDelimiter(path);
  for (int i = 0; i < FEntry->SubDirList.Count(); ++i)
    if (FEntry->SubDirList.Item(i).Path.startsWith(p) && FEntry->SubDirList.Item(i).Path != p)
      return true;
  return false;
}

// Decides for each server directory whether to walk it, remove it or leave it. A failed directory
// does not end the loop, but failing to get back to this level does, since later plain names would
// then mean entries of another directory.
bool TFtpSync::SyncSubDirs(TLevel& level, bool included, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  bool result = true;
  for (int i = 0; i < level.Dirs.Count(); ++i) {
    if (Stopped())
      return false;
    const QString name = level.Dirs.Name(i);
    if (!SafeServerName(name))
      continue;
    // A name without a source gives an empty QFileInfo, whose exists() is false.
    const QFileInfo source = level.SrcDirs.value(name);
    const bool present = source.exists() && source.isDir();
    // The entry's list holds source paths, so the source's own name is used where there is one.
    const QString srcPath = JoinPath(level.SrcDir, present ? source.fileName() : name);
    const bool listed = FEntry->SubDirList.Contains(AddPathDelimiter(srcPath));
    bool walk = false;
    bool remove = false;
    // In this mode presence in the source alone decides; the entry's folder list is not consulted.
    if (task.SyncMode == 1) {
      walk = present;
      remove = !present;
    } else if (FEntry->IncludeDirs) {
      // The list selects folders together with all below them. In mode 3 an unselected folder goes
      // too, unless a listed one lies below: with only "b/c" listed, "b" is neither walked nor
      // removed, as removing it would take "c" along.
      const bool j = included || listed;
      walk = j && present;
      remove = (j && !present) || (!j && task.SyncMode == 3 && !ListedDirBelow(srcPath));
    } else {
      // Here the list excludes folders. An excluded one is left alone, except in mode 3, which
      // removes it even when the source still has it.
      walk = !listed && present;
      remove = (!listed && !present) || (listed && task.SyncMode == 3);
    }
    if (remove) {
      // The call stands before result, so an earlier failure does not keep this directory from
      // being removed.
      result = RemoveFtpDir(level, name, deleted, examined) && result;
    } else if (walk) {
      const QString rel = level.Rel.isEmpty() ? source.fileName() : level.Rel + u'/' + source.fileName();
      bool emptied = false;
      const bool ok = SyncFtpDir(rel, JoinFtpPath(level.Dir, name), true, deleted,
                                 examined, emptied);
      result = ok && result;
      // Back into this level for its own files.
      if (!Stopped() && !FFtp.ChangeToDir(level.Dir)) {
        Error(_("Error changing to subdirectory on FTP server: ") + level.Dir + QStringLiteral(" - ") +
                  _("Last FTP response: ") + FFtp.ChangeDirResponse(),
              false);
        return false;
      }
      // A server that refuses is not an error; only success is logged.
      if (emptied && FFtp.DeleteDir(name))
        Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Empty directory was deleted: \"%s\""), {name}));
    }
  }
  return result && !Stopped();
}

// Supplies the FTP side of the shared loop in SyncRemoveGoneFiles as callbacks. They refer to
// locals of this call, so steps must not be kept beyond it.
bool TFtpSync::SyncFiles(TLevel& level, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  if (!FFtp.GetFileList(level.Files)) {
    ConnectionLost();
    return false;
  }
  QStringList names;
  for (int i = 0; i < level.Files.Count(); ++i)
    names.append(level.Files.Name(i));
  TSyncFileSteps steps;
  steps.SyncMode = task.SyncMode;
  steps.TopOfIncludeList = level.Top && FEntry->IncludeDirs;
  steps.SrcDir = level.SrcDir;
  steps.Stopped = [this] { return Stopped(); };
  steps.Examine = [&](int i) {
    const QString& name = names[i];
    // Temporary names are the walk's to remove, never kept as sync copies.
    if (!SafeServerName(name) || IsFtpTempName(name))
      return false;
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("File at FTP destination is being examined: \"%s\""),
                                                    {JoinFtpPath(level.Dir, name)}));
    return !SyncIgnoresFile(level.Top, name);
  };
  steps.Gone = [&](const QString& name, TSyncTraced& traced) {
    return SyncFileGone(task, name, [&level](const QString& n) { return level.SrcFiles.contains(n); }, traced, true);
  };
  // The file type is matched on the source's own name, or on the traced name when the source is
  // gone. Without a source or its file information there is nothing further to match, and the file
  // counts as selected.
  steps.Selected = [&](const TSyncTraced& traced) {
    const QFileInfo source = level.SrcFiles.value(traced.Source);
    if (!FSelection->MatchFileType(source.exists() ? source.fileName() : traced.Source))
      return false;
    TFileInfo info;
    return !source.exists() || !GetFileInfo(source.absoluteFilePath(), info, false) || FSelection->MatchSearchRec(info);
  };
  steps.Remove = [&](const QString& name, const TSyncTraced& traced) {
    return RemoveFile(level, name, traced, deleted);
  };
  steps.Line = [this](int logLevel, const QString& text) { Line(logLevel, text); };
  bool stopped;
  const bool result = SyncRemoveGoneFiles(names, steps, level.Examined, examined, stopped);
  // A stop counts as failure, so a partly examined directory is not reported as emptied.
  return result && !stopped;
}

// Needs the connection in level.Dir. The counters rise only after the server confirmed the
// deletion, as level.Removed helps decide whether the directory itself may go.
bool TFtpSync::RemoveFile(TLevel& level, const QString& name, const TSyncTraced& traced, int& deleted)
{
  if (FSetup.Task->KeepSync)
    return KeepFileCopy(level, name, traced, deleted);
  const QString shown = level.Rel.isEmpty() ? name : level.Rel + u'/' + name;
  if (!FFtp.DeleteFile(name, true)) {
    Error(SafeFormat(_("Error deleting file: \"%s\""), {shown}));
    return false;
  }
  ++level.Removed;
  ++deleted;
  if (FOps.Sink().Status)
    FOps.Sink().Status(2, SyncDeletedText(deleted));
  Line(TLogLevel::Long, Indent6() + SafeFormat(_("File was deleted: \"%s\""), {shown}));
  return true;
}

// Moves the file into a copy directory of this level or, without a directory mode, renames it
// beside the others.
bool TFtpSync::KeepFileCopy(TLevel& level, const QString& name, const TSyncTraced& traced, int& deleted)
{
  const TSecSettings& sec = FSetup.Task->SyncSec;
  // A file that is already such a copy stays as it is and is not counted as removed; otherwise
  // copies would be made of copies.
  if (IsSyncCopyBeside(sec, name, traced, FSetup.SecCopy))
    return true;
  const QString from = level.Rel.isEmpty() ? name : level.Rel + u'/' + name;
  QString target;
  bool ready = true;
  if (sec.DirMode != TSecDirMode::sdNone) {
    const QString copyDir = sec.DirPrefix + FSetup.SecCopy.SyncSuffix;
    ready = SafeServerName(copyDir);
    // Made once per level: adding it to Dirs lets the next file find it. The subdirectory loop has
    // finished by now, so the new directory is not walked.
    if (ready && level.Dirs.IndexOf(copyDir) < 0) {
      ready = FFtp.ChangeToNewDir(copyDir) >= 0 && FFtp.ChangeToDir(level.Dir);
      if (ready)
        level.Dirs.Add(copyDir, {});
    }
    // Clears an earlier copy of the same name, then returns to the level, because both names in
    // the rename are relative to it.
    ready = ready && FFtp.DeleteSubDirFile(copyDir, name) != 0 && FFtp.ChangeToDir(level.Dir);
    target = copyDir + u'/' + name;
  } else {
    const int i = level.Files.IndexOf(name);
    // The copy is dated by the server's listing, or by the current time when the listing has no
    // date.
    const QDateTime time = i >= 0 && level.Files.Info(i).ModifiedDate > 0
                               ? LocalQtFromDateTime(level.Files.Info(i).ModifiedDate)
                               : QDateTime::currentDateTime();
    target = MakeSyncCopyName(traced.Unpacked, sec.FileSuffix, time) + traced.OwnExt;
    // A target equal to name must be refused, since the next step would delete the file itself as
    // an older copy.
    ready = SafeServerName(target) && target != name;
    if (ready && level.Files.IndexOf(target) >= 0)
      FFtp.DeleteFile(target, true);
  }
  const QString to = level.Rel.isEmpty() ? target : level.Rel + u'/' + target;
  if (!ready || !FFtp.RenameFile(name, target, true)) {
    Error(RenameError(_("File"), from, to));
    return false;
  }
  ++level.Removed;
  ++deleted;
  if (FOps.Sink().Status)
    FOps.Sink().Status(2, SyncDeletedText(deleted));
  Line(TLogLevel::Long, Indent6() + RenamedLine(_("File"), from, to));
  return true;
}

// The files inside count as examined whatever happens to the directory. With KeepSync the whole
// tree is renamed in one step, otherwise it is deleted.
bool TFtpSync::RemoveFtpDir(TLevel& level, const QString& name, int& deleted, int& examined)
{
  const TBackupTask& task = *FSetup.Task;
  const QString shown = level.Rel.isEmpty() ? name : level.Rel + u'/' + name;
  // Counted first, as the files cannot be counted under this name once it is gone. The change of
  // directory restores the level for the steps below.
  const int count = FFtp.DirFiles(name);
  FFtp.ChangeToDir(level.Dir);
  examined += count;
  const bool backupDir = task.KeepBak && task.BakSec.DirMode != TSecDirMode::sdNone && StartsWithPrefix(name, task.BakSec.DirPrefix);
  // Directories with the prefix of security copies survive, or each run would delete what an
  // earlier one had kept.
  if ((task.KeepSync && StartsWithPrefix(name, task.SyncSec.DirPrefix)) || backupDir) {
    Line(TLogLevel::Verbose,
         Indent6() + SafeFormat(_("Directory \"%s\" contains security copies and was not deleted"), {shown}));
    return true;
  }
  const QString countText = QStringLiteral(" (") + SyncFilesText(count) + u')';
  if (task.KeepSync) {
    // With prefix "~" and a suffix that expands to "-1", "docs" becomes "~docs-1"; the prefix
    // check above then spares it in the next run.
    const QString copy =
        task.SyncSec.DirPrefix + name + ExpandSyncDirSuffixNow(task.SyncSec.DirSuffix, QDateTime::currentDateTime());
    const QString to = level.Rel.isEmpty() ? copy : level.Rel + u'/' + copy;
    int replaced = 0;
    bool ready = SafeServerName(copy);
    // An older copy of that name has to make way for the rename. Its files go into replaced and
    // not into the run's count.
    if (ready && level.Dirs.IndexOf(copy) >= 0)
      ready = FFtp.DeleteTree(copy, true, replaced) && FFtp.ChangeToDir(level.Dir);
    if (!ready || !FFtp.RenameFile(name, copy, true)) {
      Error(RenameError(_("Directory"), shown, to));
      return false;
    }
    deleted += count;
    Line(TLogLevel::Long, Indent6() + RenamedLine(_("Directory"), shown, to) + countText);
    return true;
  }
  int removed = 0;
  const bool ok = FFtp.DeleteTree(name, true, removed);
  // Added before the result is checked: a tree deleted halfway still reports the files that went.
  deleted += removed;
  if (FOps.Sink().Status)
    FOps.Sink().Status(2, SyncDeletedText(deleted));
  // The change of directory stands first so that it also happens after a failed deletion.
  if (!FFtp.ChangeToDir(level.Dir) || !ok) {
    Error(SafeFormat(_("Error deleting directory: \"%s\""), {shown}) + u' ' + SyncFilesText(removed));
    return false;
  }
  Line(TLogLevel::Long, Indent6() + SafeFormat(_("Directory was deleted: \"%s\""), {shown}) + countText);
  return true;
}
