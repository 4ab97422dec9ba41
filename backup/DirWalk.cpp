/*
 * Walks one source entry's directory tree depth first and passes the files that get through its
 * filters to the destination. BackupEntry sets up the state shared for one entry, then starts
 * BackupDirTree at the root. That decides about the folder, resolves a link, and recurses through
 * WalkSubDirs before ScanFiles lists the folder's own files, so a folder is finished after its
 * subfolders. FinishDirectory hands the finishing work to the copier, to run once the copies are
 * complete, or does it at once without a copier. A false result passes up through all levels and
 * ends the walk, while a folder that is left out returns true so that its siblings still get their
 * turn.
 */
#include "backup/DirWalk.h"

#include "backup/BackupTask.h"
#include "backup/PendingCopy.h"
#include "backup/RunEnumsFwd.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/WalkDecisions.h"
#include "backup/WalkDestination.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/RunLocks.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/NativeNames.h"
#include "platform/SysErrors.h"
#include "transfer/FileErrors.h"

#include <QFile>
#include <QThread>

#include <memory>

// What a parent tells BackupDirTree about one folder. BackupDirTree works on its own copy, so a
// redirect by FollowLink reaches the folders below but not the siblings.
struct TDirWalk::TDirArgs {
  QString SrcRoot;
  QString DstRoot;
  QString SubPath;  // below SrcRoot, empty at the top
  QString DstSub;   // SubPath as named at the destination
  // The folder being walked, or the link's target when it was entered through a link. Children
  // inherit it, and ChooseWalkLink gets it when a child is itself a link.
  QString LinkRoot;
  QString LinkTarget;  // the target of this directory when it is a link
  QString LinkText;    // that target as the link holds it (readlink)
  TFileTimestamps DirTimes;
  quint32 DirAttr = 0;
  TStatInfo DirStat;  // the source folder (a link's target); unknown at the top
  dev_t Device = 0;
  ino_t Inode = 0;
  bool IsLink = false;
  bool ParentSel = false;
  // 0 at the entry's root and one more per level.
  int Depth = 0;
  // The parent's source folder, open while its subfolders are walked, and
  // this folder's name in it as listed: opened there rather than by path.
  int ParentFd = -1;
  QByteArray RawName;
};

namespace {

// Files handed to the destination between two Idle calls: Idle runs after the 64th, the 128th and
// so on. Files filtered out before OneFile do not count.
constexpr int IdleEvery = 64;

// Times of a folder as the walk hands them on.
TFileTimestamps DirTimesOf(const TStatInfo& st)
{
  TFileTimestamps t;
  t.Valid = true;
  t.CreationTime = KernelToFileTime(st.BirthTime);
  t.LastAccessTime = KernelToFileTime(st.AccessTime);
  t.LastWriteTime = KernelToFileTime(st.WriteTime);
  return t;
}

// Derives the attributes from the name and the mode bits: ".cache" without owner write permission
// gives faDirectory, faHidden and faReadOnly. A link gets faSymLink and never faReadOnly, whatever
// its target's mode.
quint32 DirAttrOf(const TStatInfo& st, const char* name, bool link)
{
  quint32 attr = faDirectory;
  if (name[0] == '.')
    attr |= faHidden;
  if (link)
    attr |= faSymLink;
  else if (!st.OwnerWritable())
    attr |= faReadOnly;
  return attr;
}

}  // namespace

// The counters are held by reference, so they must outlive the walk.
TDirWalk::TDirWalk(const TWalkSetup& setup, TFileOps& ops, TWalkCounters& counters, TBuStatus& status)
    : FContext(setup, ops, counters, status), FCounters(counters)
{
}

TDirWalk::~TDirWalk() = default;

// Returns at once when there is no control or no pause. Otherwise it polls every 100 ms until the
// run resumes or is cancelled; it does not say which, so the caller has to test Stopped()
// afterwards.
void TDirWalk::WaitWhilePaused()
{
  const TWalkSetup& setup = Setup();
  if (setup.Control == nullptr || !setup.Control->Paused())
    return;
  if (setup.Copier != nullptr)
    setup.Copier->CompleteCopies(FContext);
  while (setup.Control != nullptr && setup.Control->Paused() && !setup.Control->CancelRequested()) {
    if (setup.Observer != nullptr)
      setup.Observer->Idle();
    QThread::msleep(100);
  }
}

// The entry and the selection are reachable through members only during this call, so the calls
// must not be nested.
void TDirWalk::BackupEntry(const TExtensionList& entry, const QString& srcRoot, const QString& dstRoot,
                           const TFileTimestamps& dirTimes, quint32 dirAttr)
{
  const TWalkSetup& setup = Setup();
  TFileSelection selection(entry, setup.Selection);
  FEntry = &entry;
  FSelection = &selection;
  FContext.SetEntryRoot(ExcludeTrailingPathDelimiter(srcRoot));
  // Cleared per entry: a folder that two entries share is walked for both.
  FEntered.clear();
  // Attributes beyond the mode bits cost extended-attribute reads: only
  // when something asks for them.
  FNeeds = SourceFileNeeds(entry, setup.Selection, setup.UseChanged || setup.ResetChanged);
  FArchiveRule = TArchiveRule{setup.UseChanged, Task().ArchFile, setup.ClearDest, Task().DestMode};

  TDirArgs args;
  args.SrcRoot = FContext.EntryRoot();
  args.DstRoot = ExcludeTrailingPathDelimiter(dstRoot);
  args.DirTimes = dirTimes;
  args.DirAttr = dirAttr;
  // The root has no parent listing that could supply its identity, so it is read here. The checks
  // against FEntered and the destination folder depend on it.
  StatDirIdentity(FContext.EntryRoot(), &args.Device, &args.Inode);
  // The result is not needed: after a stop, too, the copies still have to be completed below.
  BackupDirTree(args);
  // The entry ends with every copy and folder of it complete.
  if (setup.Copier != nullptr)
    setup.Copier->CompleteCopies(FContext);
  // The selection is a local of this call, so no pointer to it may remain.
  FEntry = nullptr;
  FSelection = nullptr;
}

// Lets ChooseWalkLink decide and returns true only for a link to be walked. In that case LinkRoot
// changes, and possibly both roots and sub paths too, so the caller must build its source path
// again.
bool TDirWalk::FollowLink(TDirArgs& a, bool selected)
{
  const QString srcDir = AddPathDelimiter(JoinPath(a.SrcRoot, a.SubPath));
  const TBackupTask& t = Task();
  const QString text = SafeFormat(_("Symbolic link: \"%s\" => \"%s\""), {srcDir, a.LinkTarget});
  // Device and Inode are those of the link's target, so a target that was already walked under
  // another path is recognised.
  const bool entered = FEntered.count({quint64(a.Device), quint64(a.Inode)}) != 0;
  const QString entryTarget = LinkTargetDir(FContext.EntryRoot());
  switch (ChooseWalkLink(t.UseJunctions, *FEntry, selected, entered, a.LinkTarget, a.LinkRoot, entryTarget)) {
  case TWalkLinkChoice::NotSelected:
    return false;
  case TWalkLinkChoice::NotFollowed:
  case TWalkLinkChoice::InSource: {
    // Descriptors lie beside the copies; a zip layout has no place for them.
    bool written = false;
    if (!t.IgnoreJunctions && !DestModes::IsZipMode(t.DestMode) && !a.LinkText.isEmpty() &&
        Setup().Copier != nullptr)
      written = Setup().Copier->WriteLinkInfo(FContext, JoinPath(a.DstRoot, a.DstSub), a.LinkText);
    if (!written)
      Line(TLogLevel::Long, Indent6() + text + QStringLiteral(" - ") + _("ignored"));
    else if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent6() + text + QStringLiteral(" - ") + _("write info"));
    return false;
  }
  case TWalkLinkChoice::Recursive:
    // A link back to the parent chain, or to any folder this entry entered
    // already (siblings pointing at each other), is walked once only.
    if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent6() + text + QStringLiteral(" - ") + _("recursive (skipped)"));
    return false;
  case TWalkLinkChoice::Follow:
    break;
  }
  Line(TLogLevel::Long, Indent6() + text);
  a.LinkRoot = a.LinkTarget;
  // With separate drive folders, the content of a followed link is stored under the folder of the
  // drive its target lies on, not at the link's place. If rel comes out as "photos", DstRoot
  // becomes that drive's folder below BaseDir plus "photos".
  if (t.FollowJunctions && t.DestMode == DestModes::SeparateDrives && !t.BuFtp) {
    const QString drive = ExtractFileDrive(a.LinkTarget);
    QString rel = drive.isEmpty() ? QString() : MakeRelativePath(drive, a.LinkTarget);
    // An unchanged path means that no relative form was found. Joining it would put the whole
    // absolute path below the drive folder.
    if (rel == a.LinkTarget)
      rel.clear();
    a.DstRoot = ExcludeTrailingPathDelimiter(JoinPath(AddPathDelimiter(Setup().BaseDir) +
                                                          GetDriveFolderName(Setup().DriveMask, drive),
                                                      rel));
    a.SrcRoot = ExcludeTrailingPathDelimiter(a.LinkTarget);
    // The new roots already name this folder itself, so the sub paths start again from empty. The
    // old ones would be appended to the new roots a second time.
    a.SubPath.clear();
    a.DstSub.clear();
  }
  return true;
}

// The checks come before the folder is recorded in FEntered: depth, the destination itself, then
// link or repeated visit. A folder stopped by one of them returns true, with no destination call
// made for it.
bool TDirWalk::BackupDirTree(const TDirArgs& args)
{
  TDirArgs a = args;
  bool parentSel = a.ParentSel;
  QString srcDir = AddPathDelimiter(a.SubPath.isEmpty() ? a.SrcRoot : JoinPath(a.SrcRoot, a.SubPath));
  const TWalkDirChoice choice = ChooseWalkDir(*FEntry, srcDir, a.SubPath.isEmpty(), parentSel);
  bool selected = choice.Selected;
  // Level 256 is still walked and level 257 is refused. This counts as an error, but the walk goes
  // on with the next sibling.
  if (a.Depth > MaxWalkDepth) {
    Error(TLogLevel::Short, TLogGroup::Backup, SafeFormat(_("Directory nesting too deep: \"%s\""), {srcDir}), 0);
    ++FCounters.ErrorCount;
    return true;
  }
  // Compared by device and inode, so the destination is also found through a link or a second
  // mount. A DestInode of 0 turns the check off.
  if (Setup().DestInode != 0 && quint64(a.Device) == Setup().DestDevice && quint64(a.Inode) == Setup().DestInode) {
    // The backup itself lies in the source: copying it would copy it into itself.
    Line(TLogLevel::Short, Indent6() + SafeFormat(_("The destination \"%s\" lies in the source: it is left out of the "
                                                    "backup"),
                                                  {srcDir}));
    return true;
  }
  if (a.IsLink) {
    if (!FollowLink(a, selected))
      return true;
    // FollowLink may have moved the roots, so the path is built again before anything uses it.
    srcDir = AddPathDelimiter(a.SubPath.isEmpty() ? a.SrcRoot : JoinPath(a.SrcRoot, a.SubPath));
  } else if (FEntered.count({quint64(a.Device), quint64(a.Inode)}) != 0) {
    // The same folder reached twice without a link (a bind mount).
    if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Current directory: \"%s\""), {srcDir}) +
                                   QStringLiteral(" - ") + _("recursive (skipped)"));
    return true;
  } else {
    a.LinkRoot = srcDir;
  }
  // Recorded before the descent, so that a link further down which leads back here finds the
  // folder already entered.
  FEntered.insert({quint64(a.Device), quint64(a.Inode)});

  TWalkFolder folder;
  folder.SrcRoot = a.SrcRoot;
  folder.DstRoot = a.DstRoot;
  folder.SubPath = a.SubPath;
  folder.DstSub = a.DstSub;
  folder.SrcDir = srcDir;
  // Built from DstSub rather than SubPath, because names may be spelled differently at the
  // destination.
  folder.DstDir = a.DstSub.isEmpty() ? a.DstRoot : JoinPath(a.DstRoot, a.DstSub);
  folder.DirAttr = a.DirAttr;
  folder.DirTimes = a.DirTimes;
  folder.DirStat = a.DirStat;

  if (selected) {
    if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Current directory: \"%s\""), {srcDir}) + QStringLiteral(" (") +
                                   AttrToString(a.DirAttr) + u')');
    // A refusal without a stop costs only this branch: SkipFiles blocks the descent, and the
    // cleared selection blocks the file scan. FinishDirectory still runs.
    if (!Destination().EnterFolder(FContext, folder)) {
      if (Stopped())
        return false;
      selected = false;
      folder.SkipFiles = true;
    }
  } else if (LogMode() >= 3) {
    const QString fmt = FEntry->IncludeDirs ? _("Not selected: \"%s\"") : _("Excluded directory: \"%s\"");
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(fmt, {srcDir}) + QStringLiteral(" (") + AttrToString(a.DirAttr) + u')');
  }

  bool filesSkipped = false;
  // A folder that is not selected is still searched when choice.Descend is set, because folders
  // below it may be selected.
  if ((selected || (choice.Descend && !folder.SkipFiles)) && !Stopped()) {
    TDirArgs childBase = a;
    childBase.ParentSel = parentSel;
    if (!WalkSubDirs(folder, childBase, filesSkipped))
      return false;
  }
  if (Stopped())
    return false;
  // The top of an include list has no files of its own to scan; a
  // destination may still open the folder (a per-folder archive).
  const bool topOfIncludeList = !choice.ScanFiles;
  // The order of the tests matters: OpenFiles comes before topOfIncludeList so that the
  // destination is called even where no files are scanned. After a failed listing neither happens.
  if (selected && !filesSkipped && Destination().OpenFiles(FContext, folder) && !topOfIncludeList &&
      !ScanFiles(folder))
    return false;
  FinishDirectory(folder);
  return !Stopped();
}

// Collects all subfolders first and recurses afterwards, so the listing is not in progress while
// deeper levels open through its descriptor. A listing error is reported through filesSkipped;
// false means that the walk ends.
bool TDirWalk::WalkSubDirs(TWalkFolder& folder, const TDirArgs& base, bool& filesSkipped)
{
  struct TSub {
    QString Name;
    QByteArray Raw;
    TStatInfo Stat;  // the folder itself (a link's target)
    bool Link = false;
    QString Target;
  };
  std::vector<TSub> subs;
  TDirScan& scan = folder.SrcScan;
  // Opened relative to the parent where its descriptor is at hand. The entry's root, links, and
  // children of a folder whose listing failed have none and open by path.
  int error = base.ParentFd >= 0 ? scan.OpenAt(base.ParentFd, base.RawName.constData()) : scan.Open(folder.SrcDir);
  QString lastName;
  if (error == 0) {
    while (scan.Next()) {
      // A link to a file is a file; a dangling link is nothing.
      TStatInfo st;
      TSub sub;
      if (!StatSourceDir(scan, st, sub.Link))
        continue;
      // Both forms are kept: the bytes as listed open the folder, the decoded name builds paths
      // and messages.
      sub.Raw = scan.Name();
      sub.Name = PathFromNative(sub.Raw);
      sub.Stat = st;
      lastName = sub.Name;
      subs.push_back(std::move(sub));
    }
    // Next() returning false may mean the end or a failure; only Error() tells them apart.
    error = scan.Error();
  }
  // The folder stays open while the walk goes deeper: its subfolders open
  // relative to it, and its files are listed through it afterwards.
  if (error != 0)
    scan.Close();
  if (error != 0) {
    if (!FEntry->IncludeDirs || !folder.SkipFiles) {
      // The name listed last, or why the folder cannot be listed at all.
      Error(TLogLevel::Short, TLogGroup::Backup,
            SafeFormat(GetDirErrorText(error), {folder.SrcDir}) + QStringLiteral(" (") +
                (lastName.isEmpty() ? SystemErrorText(error) : lastName) + u')',
            error);
      ++FCounters.ErrorCount;
    }
    // Keeps the caller from scanning the files of a folder that could not be fully listed. The
    // subfolders read before the error are still walked below.
    filesSkipped = true;
  }
  const QString dstSubBase = base.DstSub;
  for (TSub& sub : subs) {
    if (Stopped())
      return false;
    TDirArgs child;
    child.SrcRoot = base.SrcRoot;
    child.DstRoot = base.DstRoot;
    child.SubPath = base.SubPath.isEmpty() ? sub.Name : JoinPath(base.SubPath, sub.Name);
    // The case change is applied to the destination name alone. If it turns "Docs" into "docs",
    // SubPath gets "Docs", which still opens the source, and DstSub gets "docs".
    const QString dstName = Task().FnMode == TTextChange::tcNone ? sub.Name : ConvertCase(sub.Name, int(Task().FnMode));
    child.DstSub = dstSubBase.isEmpty() ? dstName : JoinPath(dstSubBase, dstName);
    child.LinkRoot = base.LinkRoot;
    child.ParentSel = base.ParentSel;
    child.Depth = base.Depth + 1;
    child.IsLink = sub.Link;
    child.Device = sub.Stat.Device;
    child.Inode = sub.Stat.Inode;
    child.DirTimes = DirTimesOf(sub.Stat);
    child.DirStat = sub.Stat;
    child.DirAttr = DirAttrOf(sub.Stat, NativePath(sub.Name).constData(), sub.Link);
    // A link gets no ParentFd, so its folder is opened by path, which by then may be the
    // redirected one.
    if (sub.Link) {
      child.LinkTarget = LinkTargetDir(JoinPath(folder.SrcDir, sub.Name));
      child.LinkText = ResolveLinkTarget(JoinPath(folder.SrcDir, sub.Name));
    } else if (scan.IsOpen())
      child.ParentFd = scan.Handle();
    child.RawName = sub.Raw;
    if (!BackupDirTree(child))
      return false;
  }
  // The files are listed anew: the folder may have changed meanwhile.
  if (!subs.empty())
    scan.Rewind(true);
  return true;
}

// Each entry has to pass TakeSourceFile, the selection and the archive rule, in that order, before
// the destination gets it. A false from the destination or a stop ends the whole walk, and EndScan
// is then not called.
bool TDirWalk::ScanFiles(TWalkFolder& folder)
{
  const TWalkSetup& setup = Setup();
  // The flag is shared by all folders, and the subfolders were scanned earlier. It starts afresh
  // here because FinishDirectory reads it for this folder.
  FContext.SetArchLeft(false);
  if (setup.Observer != nullptr)
    setup.Observer->UpdatePrompt(TSourceSelection::ssDir, _("is being scanned:"),
                                 folder.Top() ? folder.SrcRoot : JoinPath(folder.SrcRoot, folder.SubPath), -1);
  if (LogMode() >= 3)
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Scan for files in \"%s\""), {folder.SrcDir}));
  if (!Destination().BeginScan(FContext, folder))
    return false;
  TDirScan& scan = folder.SrcScan;
  int error = 0;
  // Normally WalkSubDirs has left the listing open, and it is read again from the start.
  if (scan.IsOpen())
    scan.Rewind();
  else
    error = scan.Open(folder.SrcDir);
  int n = 0;
  if (error == 0) {
    while (scan.Next()) {
      WaitWhilePaused();
      // Tested right after the wait, since a cancel also ends a pause.
      if (Stopped())
        return false;
      TWalkFile file;
      if (!TakeSourceFile(folder, scan, file))
        continue;
      file.Raw = scan.Name();
      file.Info = SourceFileInfo(folder.SrcDir, file.Name, file.Stat, FNeeds);
      const TFileInfo& info = file.Info;
      if (!FSelection->Selects(info)) {
        if (LogMode() >= 3)
          Line(TLogLevel::Verbose, Indent6() +
                                       SafeFormat(_("Not selected: \"%s\""), {JoinPath(folder.SubPath, file.Name)}) +
                                       QStringLiteral(" (") + FileSizeToStr(info.Size, false) + u' ' +
                                       AttrToString(info.Attr) + u')');
        continue;
      }
      // Files left out by the archive rule still count as examined, unlike those the selection
      // rejects above.
      if (FArchiveRule.Skips(info.Attr)) {
        ++FCounters.FileCount;
        FCounters.ExaminedBytes += info.Size;
        if (LogMode() >= 3)
          Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Skipped - archive bit not set at source: \"%s\""),
                                                          {JoinPath(folder.SubPath, file.Name)}));
        continue;
      }
      if (!Destination().OneFile(FContext, folder, file))
        return false;
      // The destination may give up on the folder during a file. The remaining files are dropped,
      // but EndScan below still runs.
      if (folder.SkipFiles)
        break;
      if (++n % IdleEvery == 0 && setup.Observer != nullptr)
        setup.Observer->Idle();
    }
    error = scan.Error();
  }
  scan.Close();
  // A listing that breaks off is counted as an error without ending the walk; EndScan decides
  // about that.
  if (error != 0) {
    Error(TLogLevel::Short, TLogGroup::Backup, _("Error scanning directory: ") + folder.SrcDir, error);
    ++FCounters.ErrorCount;
  }
  return Destination().EndScan(FContext, folder);
}

// Fills in the name and stat through ClassifySourceEntry and returns true only for a file that is
// not one of the program's own lock files. Of the entries refused, only an unreadable one raises
// ErrorCount; the others get at most a log line.
bool TDirWalk::TakeSourceFile(const TWalkFolder& folder, const TDirScan& scan, TWalkFile& file)
{
  int error = 0;
  const TSourceEntry kind = ClassifySourceEntry(scan, file.Stat, file.Name, &error);
  const QString rel = JoinPath(folder.SubPath, file.Name);
  switch (kind) {
  case TSourceEntry::File:
    return !IsOwnLockFile(file.Stat);
  case TSourceEntry::NotFile:
    return false;
  case TSourceEntry::Special:
    Line(TLogLevel::Long, Indent6() + SafeFormat(_("Skipped - not a regular file (fifo, socket or device): \"%s\""), {rel}));
    return false;
  case TSourceEntry::LinkLoop:
    Line(TLogLevel::Long, Indent6() + SafeFormat(_("Skipped - the link leads round in a circle: \"%s\""), {rel}));
    return false;
  case TSourceEntry::Dangling:
    Line(TLogLevel::Long, Indent6() + SafeFormat(_("Skipped - the link leads nowhere: \"%s\" => \"%s\""),
                                                 {rel, ResolveLinkTarget(folder.SrcDir + file.Name)}));
    return false;
  case TSourceEntry::TempFile:
    if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Skipped - temporary file of a backup run: \"%s\""), {rel}));
    return false;
  case TSourceEntry::Unreadable:
    Error(TLogLevel::Short, TLogGroup::Backup,
          SafeFormat(_("Error accessing file: \"%s\""), {folder.SrcDir + file.Name}) + QStringLiteral(" (") +
              SystemErrorText(error) + u')',
          error);
    ++FCounters.ErrorCount;
    return false;
  }
  return false;
}

void TDirWalk::FinishDirectory(TWalkFolder& folder)
{
  // The entry's root is left alone, as is a folder whose scan set ArchLeft.
  if (Setup().ResetChanged && !folder.Top() && !FContext.ArchLeft()) {
    const QString dir = ExcludeTrailingPathDelimiter(folder.SrcDir);
    const int error = ChangeFileAttr(dir, faArchive, true, true);
    if (error != 0) {
      Error(TLogLevel::Short, TLogGroup::Backup,
            SafeFormat(_("Error setting attributes of \"%s\""), {dir}) + QStringLiteral(" (") +
                AttrToString(folder.DirAttr & ~faArchive) + u')',
            error);
      ++FCounters.ErrorCount;
    }
  }
  Destination().LeaveFolder(FContext, folder);
  // A copy of what the finishing needs, because the folder's state ends with BackupDirTree while
  // the finishing may still be waiting for copies.
  TWalkFolderEnd done;
  done.SrcDir = folder.SrcDir;
  done.DstDir = folder.DstDir;
  done.Top = folder.Top();
  done.DirAttr = folder.DirAttr;
  done.DirTimes = folder.DirTimes;
  done.DirStat = folder.DirStat;
  if (Setup().Copier == nullptr) {
    done.DstFd = Destination().FolderHandle(folder);
    FinishDestDir(done);
    return;
  }
  // A finishing that runs at once uses the folder as the walk holds it; one
  // that waits for copies comes after the walk has closed it.
  const auto held = std::make_shared<int>(Destination().FolderHandle(folder));
  // The lambda shares the integer behind held. Run inside this call it sees the real handle; run
  // later it sees the -1 set below, not a descriptor closed by then. It also captures this, so the
  // walk must exist until the copies are complete.
  Setup().Copier->AfterCopies(FContext, [this, done, held]() mutable {
    done.DstFd = *held;
    FinishDestDir(done);
  });
  *held = -1;
}

// The destination finishes its folder before the source folder is removed. Subfolders reach
// FinishDirectory before their parent, so a parent can have become empty by its turn. The entry's
// root is never removed.
void TDirWalk::FinishDestDir(const TWalkFolderEnd& d)
{
  Destination().FinishFolder(FContext, d);
  const TBackupTask& t = Task();
  if (t.SourceDelete && (t.DelSourceDelDir & 1) != 0 && !d.Top) {
    const QString dir = ExcludeTrailingPathDelimiter(d.SrcDir);
    const int error = RemoveFolder(dir);
    if (error == 0) {
      if (LogMode() >= 3)
        Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Empty directory was deleted: \"%s\""), {d.SrcDir}));
    } else {
      Error(TLogLevel::Short, TLogGroup::Backup,
            SafeFormat(_("Error deleting directory: \"%s\""), {d.SrcDir}) + QStringLiteral(" (") +
                AttrToString(d.DirAttr) + u')',
            error);
    }
  }
}
