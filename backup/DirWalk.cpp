#include "backup/DirWalk.h"

#include "backup/BackupTask.h"
#include "backup/DirWalkState.h"
#include "backup/FtpDestination.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/WalkDecisions.h"
#include "backup/ZipLayouts.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/NativeNames.h"
#include "platform/SysErrors.h"
#include "transfer/FileErrors.h"

#include <QFile>
#include <QThread>

namespace {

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

TDirWalk::TDirWalk(const TWalkSetup& setup, TFileOps& ops, TWalkCounters& counters, TBuStatus& status)
    : FSetup(setup), FOps(ops), FCounters(counters), FStatus(status)
{
}

TDirWalk::~TDirWalk() = default;

void TDirWalk::Line(int level, const QString& text) const
{
  if (FOps.Sink().Line)
    FOps.Sink().Line(level, text);
}

void TDirWalk::Error(int level, const QString& group, const QString& text, int code) const
{
  if (FOps.Sink().Error)
    FOps.Sink().Error(level, group, text, code);
}

bool TDirWalk::Stopped() const
{
  return FStatus != TBuStatus::bsOK || (FSetup.Control != nullptr && FSetup.Control->CancelRequested());
}

void TDirWalk::Stop()
{
  if (FSetup.Control != nullptr)
    FSetup.Control->RequestCancel(false);
  if (FStatus == TBuStatus::bsOK)
    FStatus = TBuStatus::bsCanceled;
}

void TDirWalk::WaitWhilePaused()
{
  if (FSetup.Control == nullptr || !FSetup.Control->Paused())
    return;
  if (FSetup.Copier != nullptr)
    FSetup.Copier->CompleteCopies(*this);
  while (FSetup.Control != nullptr && FSetup.Control->Paused() && !FSetup.Control->CancelRequested()) {
    if (FSetup.Observer != nullptr)
      FSetup.Observer->Idle();
    QThread::msleep(100);
  }
}

QString TDirWalk::DestFileName(const QString& name) const
{
  const TBackupTask& t = Task();
  QString n = t.FnMode == TTextChange::tcNone ? name : ConvertCase(name, int(t.FnMode));
  if (t.ReplMode == TCharRepl::cpSimple)
    n = ReplaceInvalidFileChars(n, t.ReplChar);
  return n;
}

void TDirWalk::BackupEntry(const TExtensionList& entry, const QString& srcRoot, const QString& dstRoot,
                           const TFileTimestamps& dirTimes, quint32 dirAttr)
{
  TFileSelection selection(entry, FSetup.Selection);
  FEntry = &entry;
  FSelection = &selection;
  FSrcRoot = ExcludeTrailingPathDelimiter(srcRoot);
  FEntered.clear();
  // Attributes beyond the mode bits cost extended-attribute reads: only
  // when something asks for them.
  FNeeds = SourceFileNeeds(entry, FSetup.Selection, FSetup.UseArchiv || FSetup.ResArchiv);
  FArchiveRule = TArchiveRule{FSetup.UseArchiv, Task().ArchFile, FSetup.ClearDest, Task().DestMode};

  TDirArgs args;
  args.SrcRoot = FSrcRoot;
  args.DstRoot = ExcludeTrailingPathDelimiter(dstRoot);
  args.DirTimes = dirTimes;
  args.DirAttr = dirAttr;
  StatDirIdentity(FSrcRoot, &args.Device, &args.Inode);
  BackupDirTree(args);
  // The entry ends with every copy and folder of it complete.
  if (FSetup.Copier != nullptr)
    FSetup.Copier->CompleteCopies(*this);
  FEntry = nullptr;
  FSelection = nullptr;
}

bool TDirWalk::FollowLink(TDirArgs& a, bool selected)
{
  const QString srcDir = AddPathDelimiter(JoinPath(a.SrcRoot, a.SubPath));
  const TBackupTask& t = Task();
  const QString text = SafeFormat(_("Symbolic link: \"%s\" => \"%s\""), {srcDir, a.LinkTarget});
  const bool entered = FEntered.count({quint64(a.Device), quint64(a.Inode)}) != 0;
  switch (ChooseWalkLink(t.UseJunctions, *FEntry, selected, entered, a.LinkTarget, a.LinkRoot, LinkTargetDir(FSrcRoot))) {
  case TWalkLinkChoice::NotSelected:
    return false;
  case TWalkLinkChoice::NotFollowed:
  case TWalkLinkChoice::InSource: {
    bool written = false;
    if (!t.IgnoreJunctions && !a.LinkTarget.isEmpty() && FSetup.Copier != nullptr)
      written = FSetup.Copier->WriteLinkInfo(*this, JoinPath(a.DstRoot, a.DstSub), a.LinkTarget);
    if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent6() + text + QStringLiteral(" - ") + (written ? _("write info") : _("ignored")));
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
  if (t.FollowJunctions && t.DestMode == DestModes::SeparateDrives && !t.BuFtp) {
    const QString drive = ExtractFileDrive(a.LinkTarget);
    QString rel = drive.isEmpty() ? QString() : MakeRelativePath(drive, a.LinkTarget);
    if (rel == a.LinkTarget)
      rel.clear();
    a.DstRoot = ExcludeTrailingPathDelimiter(JoinPath(AddPathDelimiter(FSetup.BaseDir) +
                                                          GetDriveFolderName(FSetup.DriveMask, drive),
                                                      rel));
    a.SrcRoot = ExcludeTrailingPathDelimiter(a.LinkTarget);
    a.SubPath.clear();
    a.DstSub.clear();
  }
  return true;
}

bool TDirWalk::BackupDirTree(const TDirArgs& args)
{
  TDirArgs a = args;
  const TBackupTask& t = Task();
  bool parentSel = a.ParentSel;
  QString srcDir = AddPathDelimiter(a.SubPath.isEmpty() ? a.SrcRoot : JoinPath(a.SrcRoot, a.SubPath));
  const TWalkDirChoice choice = ChooseWalkDir(*FEntry, srcDir, a.SubPath.isEmpty(), parentSel);
  bool selected = choice.Selected;
  if (a.Depth > MaxWalkDepth) {
    Error(TLogLevel::Short, TLogGroup::Backup, SafeFormat(_("Directory nesting too deep: \"%s\""), {srcDir}), 0);
    ++FCounters.ErrorCount;
    return true;
  }
  if (FSetup.DestInode != 0 && quint64(a.Device) == FSetup.DestDevice && quint64(a.Inode) == FSetup.DestInode) {
    // The backup itself lies in the source: copying it would copy it into itself.
    Line(TLogLevel::Short, Indent6() + SafeFormat(_("The destination \"%s\" lies in the source: it is left out of the "
                                                    "backup"),
                                                  {srcDir}));
    return true;
  }
  if (a.IsLink) {
    if (!FollowLink(a, selected))
      return true;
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
  FEntered.insert({quint64(a.Device), quint64(a.Inode)});

  TDirCall call;
  call.SrcRoot = a.SrcRoot;
  call.DstRoot = a.DstRoot;
  call.SubPath = a.SubPath;
  call.SrcDir = srcDir;
  call.DstDir = a.DstSub.isEmpty() ? a.DstRoot : JoinPath(a.DstRoot, a.DstSub);
  call.DirAttr = a.DirAttr;
  call.DirTimes = a.DirTimes;

  if (selected) {
    if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Current directory: \"%s\""), {srcDir}) + QStringLiteral(" (") +
                                   AttrToString(a.DirAttr) + u')');
    // Per-folder archives to a server enter the folder's server directory too.
    if (FSetup.Zip != nullptr && !FSetup.Zip->EnterDirectory(*this, srcDir, a.SubPath.isEmpty())) {
      selected = false;
      call.SkipFiles = true;
    } else if (FSetup.Ftp != nullptr) {
      if (!FSetup.Ftp->EnterDirectory(*this, a.DstSub, call.Ftp)) {
        if (Stopped())
          return false;
        selected = false;
        call.SkipFiles = true;
      }
    } else if (FSetup.Zip == nullptr && !t.DelDir) {
      if (!MakeDestDir(call)) {
        ++FCounters.ErrorCount;
        selected = false;
        call.SkipFiles = true;
      }
    }
  } else if (LogMode() >= 3) {
    const QString fmt = FEntry->IncludeDirs ? _("Not selected: \"%s\"") : _("Excluded directory: \"%s\"");
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(fmt, {srcDir}) + QStringLiteral(" (") + AttrToString(a.DirAttr) + u')');
  }

  // Leftovers of killed runs go from every destination folder the walk
  // comes to, whether or not this run writes it. A local folder is swept
  // after its subfolders, through the listing its files look up in then.
  if (selected && FSetup.Ftp == nullptr && FSetup.Zip != nullptr && FSetup.Zip->PerDirectory())
    SweepTempFiles(call.DstDir);

  bool filesSkipped = false;
  if ((selected || (choice.Descend && !call.SkipFiles)) && !Stopped()) {
    TDirArgs childBase = a;
    childBase.ParentSel = parentSel;
    if (!WalkSubDirs(call, childBase, filesSkipped))
      return false;
  }
  if (Stopped())
    return false;
  if (selected && FSetup.Ftp == nullptr && FSetup.Zip == nullptr)
    OpenDestDir(call);
  const bool topOfIncludeList = !choice.ScanFiles;
  // A per-folder archive is opened even for the top of an include list.
  const bool archivePerDir = FSetup.Zip != nullptr && FSetup.Zip->PerDirectory();
  if (selected && !filesSkipped && (!topOfIncludeList || archivePerDir)) {
    const bool opened =
        !archivePerDir || FSetup.Zip->OpenDirectory(*this, srcDir, a.SubPath, call.DstDir);
    if (opened && !topOfIncludeList && !ScanFiles(call))
      return false;
  }
  FinishDirectory(call);
  return !Stopped();
}

bool TDirWalk::WalkSubDirs(TDirCall& call, const TDirArgs& base, bool& filesSkipped)
{
  struct TSub {
    QString Name;
    TStatInfo Stat;  // the folder itself (a link's target)
    bool Link = false;
    QString Target;
  };
  std::vector<TSub> subs;
  TDirScan& scan = call.SrcScan;
  int error = scan.Open(call.SrcDir);
  QString lastName;
  if (error == 0) {
    while (scan.Next()) {
      // A link to a file is a file; a dangling link is nothing.
      TStatInfo st;
      TSub sub;
      if (!StatSourceDir(scan, st, sub.Link))
        continue;
      sub.Name = PathFromNative(scan.Name());
      sub.Stat = st;
      lastName = sub.Name;
      subs.push_back(std::move(sub));
    }
    error = scan.Error();
  }
  // A folder without subfolders keeps its listing for its files, so no
  // descriptor stays open while the walk goes deeper.
  if (error != 0 || !subs.empty())
    scan.Close();
  if (error != 0) {
    if (!FEntry->IncludeDirs || !call.SkipFiles) {
      // The name listed last, or why the folder cannot be listed at all.
      Error(TLogLevel::Short, TLogGroup::Backup,
            SafeFormat(GetDirErrorText(error), {call.SrcDir}) + QStringLiteral(" (") +
                (lastName.isEmpty() ? SystemErrorText(error) : lastName) + u')',
            error);
      ++FCounters.ErrorCount;
    }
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
    const QString dstName = Task().FnMode == TTextChange::tcNone ? sub.Name : ConvertCase(sub.Name, int(Task().FnMode));
    child.DstSub = dstSubBase.isEmpty() ? dstName : JoinPath(dstSubBase, dstName);
    child.LinkRoot = base.LinkRoot;
    child.ParentSel = base.ParentSel;
    child.Depth = base.Depth + 1;
    child.IsLink = sub.Link;
    child.Device = sub.Stat.Device;
    child.Inode = sub.Stat.Inode;
    child.DirTimes = DirTimesOf(sub.Stat);
    child.DirAttr = DirAttrOf(sub.Stat, NativePath(sub.Name).constData(), sub.Link);
    if (sub.Link)
      child.LinkTarget = LinkTargetDir(JoinPath(call.SrcDir, sub.Name));
    if (!BackupDirTree(child))
      return false;
  }
  return true;
}

void TDirWalk::FinishDirectory(TDirCall& call)
{
  if (FSetup.ResArchiv && !call.SubPath.isEmpty() && !FArchLeft) {
    const QString dir = ExcludeTrailingPathDelimiter(call.SrcDir);
    const int error = ChangeFileAttr(dir, faArchive, true, true);
    if (error != 0) {
      Error(TLogLevel::Short, TLogGroup::Backup,
            SafeFormat(_("Error setting attributes of \"%s\""), {dir}) + QStringLiteral(" (") +
                AttrToString(call.DirAttr & ~faArchive) + u')',
            error);
      ++FCounters.ErrorCount;
    }
  }
  if (FSetup.Zip != nullptr)
    FSetup.Zip->FinishDirectory(*this, call.SubPath, call.DstDir);
  // A folder's archive goes up into its server directory before the walk leaves it.
  if (FSetup.Ftp != nullptr)
    FSetup.Ftp->LeaveDirectory(*this, call.Ftp);
  TDirDone done;
  done.SrcDir = call.SrcDir;
  done.DstDir = call.DstDir;
  done.Top = call.SubPath.isEmpty();
  done.DirAttr = call.DirAttr;
  done.DirTimes = call.DirTimes;
  if (FSetup.Copier != nullptr)
    FSetup.Copier->AfterCopies(*this, [this, done] { FinishDestDir(done); });
  else
    FinishDestDir(done);
}

void TDirWalk::FinishDestDir(const TDirDone& d)
{
  const TBackupTask& t = Task();
  TStatInfo dst;
  // Layouts 4 and 5 make no destination folders.
  const bool foldersMade = FSetup.Ftp == nullptr && (FSetup.Zip == nullptr || FSetup.Zip->PerDirectory());
  if (foldersMade && !d.Top && StatPath(d.DstDir, false, &dst) == 0 && dst.IsDir()) {
    const bool empty = t.DelDir && XlIsDirEmpty(d.DstDir);
    if (empty) {
      if (!t.NoAttributes)
        FileSetAttr(d.DstDir, faArchive, false);
      const int error = XlRemoveDir(d.DstDir);
      if (error == 0) {
        if (LogMode() >= 3)
          Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Empty directory was deleted: \"%s\""), {d.DstDir}));
      } else {
        Error(TLogLevel::Short, TLogGroup::Backup,
              SafeFormat(_("Error deleting directory: \"%s\""), {d.DstDir}) + QStringLiteral(" (") +
                  AttrToString(d.DirAttr) + u')',
              error);
        FileSetAttr(d.DstDir, d.DirAttr, false);
      }
    } else {
      // A folder that has its times and attributes already is left alone,
      // so a run without changes rewrites nothing. Its access time alone
      // is no reason: every listing moves it, this run's too. Times first:
      // the archive mark that the attributes write names the write time.
      if (d.DirTimes.Valid && !FileTimesApplied(dst.AccessTime, dst.WriteTime, d.DirTimes, true, false)) {
        const int error = ApplyFileTimes(d.DstDir, d.DirTimes, true, t.CreationTime, true);
        if (error != 0)
          Error(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorText(527, d.DstDir, QString()), error);
      }
      if (!t.NoAttributes)
        FOps.SetDestAttributes(d.DstDir, int(d.DirAttr & ~faSymLink), false, TLogGroup::Backup);
    }
  }
  if (t.SourceDelete && (t.DelSourceDelDir & 1) != 0 && !d.Top) {
    const QString dir = ExcludeTrailingPathDelimiter(d.SrcDir);
    const int error = XlRemoveDir(dir);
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

void TDirWalk::OpenDestDir(TDirCall& call)
{
  call.DstLooked = true;
  // A folder made by this run is empty: its files need no look-ups.
  const int missing = call.DstScan.Open(call.DstDir);
  call.DstEmpty = call.DstNew || missing != 0;
  if (missing != 0 || !FSwept.insert(call.DstDir).second)
    return;
  for (const QString& name : RemoveLeftoverTempFiles(call.DstScan, call.DstDir))
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {name}));
}

void TDirWalk::SweepTempFiles(const QString& dir)
{
  if (!FSwept.insert(dir).second)
    return;
  for (const QString& name : RemoveLeftoverTempFiles(dir))
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {name}));
}

void TDirWalk::ShowTotalProgress()
{
  if (FSetup.TotalProgress)
    FSetup.TotalProgress(FCounters.FileCount, FCounters.ExaminedBytes);
}
