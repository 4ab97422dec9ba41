// The walk's destination of separate files in a local folder (see
// LocalDestination.h).
#include "backup/LocalDestination.h"

#include "backup/BackupTask.h"
#include "backup/DestLookAhead.h"
#include "backup/LocalFile.h"
#include "backup/PendingCopy.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/SourceFiles.h"
#include "backup/TaskEnums.h"
#include "backup/WalkContext.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileSystems.h"
#include "foundation/HandleMeta.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/FolderMeta.h"
#include "platform/NativeNames.h"
#include "platform/PathBeneath.h"
#include "platform/SysErrors.h"
#include "platform/XAttrs.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/PackedFormats.h"

namespace {

constexpr qint64 FatMaxFileSize = 4294967295LL;

QString Indent9()
{
  return QStringLiteral("         ");
}

// The destination folder of one folder of the walk.
struct TLocalFolder : TWalkFolderState {
  ~TLocalFolder() override { StopLookAhead(); }
  void StopLookAhead()
  {
    if (Listed)
      Listed->Cancel();
    Listed.reset();
  }

  TDirScan DstScan;  // opened at the first look-up
  std::shared_ptr<TListedNames> Listed;  // its names, looked at ahead
  bool DstLooked = false;
  // The destination folder was missing or empty when first looked at: no
  // file of this run has a copy or another form there yet.
  bool DstEmpty = false;
  bool DstMade = false;  // the destination folder exists (made or found once)
  bool DstNew = false;   // this run made it
  bool DstFilled = false;  // a copy goes into it: writable for its owner until finished
};

TLocalFolder& LocalFolder(TWalkFolder& folder)
{
  if (!folder.State)
    folder.State = std::make_unique<TLocalFolder>();
  return static_cast<TLocalFolder&>(*folder.State);
}

// The source size a destination copy records; -1 when its header cannot be read.
qint64 StoredSize(const QString& dest, qint64 size, bool compressed, bool zipped, bool encrypted)
{
  TGzFileInfo info;
  if (zipped)
    return GetZipFileInfo(dest, info) == 0 ? info.USize : -1;
  if (compressed)
    return GetGzFileInfo(dest, info) ? info.USize : -1;
  if (encrypted)
    return GetEncFileInfo(dest, info) ? info.USize : -1;
  return size;
}

// The forms of a file at its destination but the one written now (plain,
// ".zip", ".gz", ".gze", ".enc"), looked up relative to the open folder dirFd.
QStringList OtherFormsPresent(int dirFd, const QString& destName, const QString& ending, const QString& dstPath)
{
  QStringList forms;
  for (const char* other : {"", ".zip", ".gz", ".gze", ".enc"}) {
    if (ending == QLatin1String(other))
      continue;
    TStatInfo st;
    if (dirFd >= 0 && StatAt(dirFd, NativePath(destName + QLatin1String(other)).constData(), false, &st) != 0)
      continue;
    forms.append(dstPath + QLatin1String(other));
  }
  return forms;
}

// The copy name in the folder: 0 with its entry in dst, or the error.
int LookUpCopy(const TLocalFolder& local, const char* name, bool sameName, TStatInfo& dst)
{
  switch (local.Listed ? local.Listed->Find(name, &dst) : TListedNames::TLook::Unknown) {
  case TListedNames::TLook::Found: return SysErr::Success;
  case TListedNames::TLook::Missing:
    // Names that change on the way may meet at one name this run made.
    if (sameName)
      return SysErr::FileNotFound;
    break;
  case TListedNames::TLook::Unknown: break;
  }
  return StatAt(local.DstScan.Handle(), name, false, &dst);
}

}  // namespace

bool TLocalDestination::EnterFolder(TWalkContext& walk, TWalkFolder& folder)
{
  LocalFolder(folder);
  if (!walk.Task().DelDir && !MakeDestDir(walk, folder)) {
    ++walk.Counters().ErrorCount;
    return false;
  }
  return true;
}

void TLocalDestination::LeaveFolder(TWalkContext& walk, TWalkFolder& folder)
{
  if (!folder.State)
    return;
  TLocalFolder& local = LocalFolder(folder);
  local.StopLookAhead();
  // A selected folder whose files were not looked at is swept all the same.
  if (!local.DstLooked)
    LookAtDestFolder(walk, folder, false);
}

void TLocalDestination::LookAtDestFolder(TWalkContext& walk, TWalkFolder& folder, bool forFiles)
{
  TLocalFolder& local = LocalFolder(folder);
  local.DstLooked = true;
  // A folder made by this run is empty: its files need no look-ups.
  const int missing = local.DstScan.IsOpen() ? 0 : local.DstScan.Open(folder.DstDir);
  local.DstEmpty = local.DstNew || missing != 0;
  if (missing != 0)
    return;
  std::vector<QByteArray> names;
  if (forFiles && !local.DstEmpty) {
    while (local.DstScan.Next())
      names.emplace_back(local.DstScan.Name());
    if (local.DstScan.Error() != 0)
      names.clear();
    local.DstScan.Rewind();
  }
  // Leftovers of killed runs go from every destination folder the walk
  // comes to, whether or not this run writes it, through the listing its
  // files look up in.
  walk.SweepTempFiles(local.DstScan, folder.DstDir);
  // The copies are looked at beside the walk's look at their sources.
  local.Listed = FLookAhead.Start(local.DstScan.Handle(), std::move(names));
}

void TLocalDestination::FinishFolder(TWalkContext& walk, const TWalkFolderEnd& folder)
{
  FinishLocalFolder(walk, folder);
}

int TLocalDestination::FolderHandle(const TWalkFolder& folder) const
{
  if (!folder.State)
    return -1;
  const TDirScan& scan = static_cast<const TLocalFolder&>(*folder.State).DstScan;
  return scan.IsOpen() ? scan.Handle() : -1;
}

bool TLocalDestination::OneFile(TWalkContext& walk, TWalkFolder& folder, const TWalkFile& file)
{
  const TBackupTask& t = walk.Task();
  const TWalkSetup& setup = walk.Setup();
  TLocalFolder& local = LocalFolder(folder);
  const TFileInfo& info = file.Info;
  const bool encrypt = setup.Encrypt;
  const bool compress = StoresPacked(t, folder.SrcDir, file.Name, encrypt);
  const bool zipped = t.Compress && t.ZipCompress;
  const TTextChange fnMode = t.FnMode;
  const bool sameName = fnMode == TTextChange::tcNone && t.ReplMode == TCharRepl::cpNot;
  const QString destName = sameName ? file.Name : walk.DestFileName(file.Name);
  const QString ending = zipped                 ? QStringLiteral(".zip")
                         : compress             ? (encrypt ? QStringLiteral(".gze") : QStringLiteral(".gz"))
                         : encrypt              ? QStringLiteral(".enc")
                                                : QString();
  // Paths are joined only for a file that needs them; an unchanged one
  // costs one look-up relative to the open destination folder.
  const auto dstNameOf = [&] { return JoinPath(folder.DstDir, destName); };

  if (!local.DstLooked)
    LookAtDestFolder(walk, folder, true);
  // Names that change on the way may meet at one destination name.
  const bool fresh = local.DstEmpty && sameName;
  TStatInfo dst;
  bool destExists = false;
  // Nothing carries the destination's name: its copy needs no look-up.
  bool destAbsent = fresh;
  if (local.DstScan.IsOpen() && !fresh) {
    QByteArray encoded;
    const char* lookup = file.Raw;
    if (!sameName || !ending.isEmpty()) {
      encoded = NativePath(destName + ending);
      lookup = encoded.constData();
    }
    const int looked = LookUpCopy(local, lookup, sameName, dst);
    destExists = looked == 0 && !dst.IsDir();
    destAbsent = looked == SysErr::FileNotFound;
  }

  TCompareRules rules;
  rules.CompareMode = t.CompareMode;
  rules.DeltaTime = t.DeltaTime;
  rules.OneHour = (setup.DstIgnore & 1) != 0;
  rules.UseChanged = setup.UseChanged;
  rules.ArchFile = t.ArchFile;
  rules.ClearDest = setup.ClearDest;
  rules.ExactTimes = setup.ExactTimes;
  // Archive marks written into the sources move their change times.
  rules.ChangeTimes = setup.ExactTimes && !setup.ResetChanged;
  TCompareFacts facts;
  facts.DestExists = destExists;
  facts.SourceTime = file.Stat.WriteTime.tv_sec;
  facts.DestTime = destExists ? dst.WriteTime.tv_sec : 0;
  facts.SourceWrite = file.Stat.WriteTime;
  facts.SourceChange = file.Stat.ChangeTime;
  if (destExists) {
    facts.DestWrite = dst.WriteTime;
    facts.DestChange = dst.ChangeTime;
  }
  facts.SourceSize = info.Size;
  facts.ChangedMark = (info.Attr & faArchive) != 0;
  if (NeedsStoredSize(rules, facts))
    facts.StoredSize = StoredSize(dstNameOf() + ending, dst.Size, compress && !zipped, zipped, encrypt);
  int mark = TCompareMark::NotPresent;
  int status = NeedsCopy(rules, facts, mark) ? TFileStatus::Copied : TFileStatus::UpToDate;
  if (status == TFileStatus::UpToDate && destExists && !t.NoAttributes &&
      dst.OwnerWritable() != file.Stat.OwnerWritable())
    status = TFileStatus::AttributesDiffer;
  if (status == TFileStatus::Copied && !compress && !zipped && t.TargetType == TFileSystem::fsFat &&
      info.Size > FatMaxFileSize)
    status = TFileStatus::TooLarge;
  if (status == TFileStatus::Copied && NativePath(destName + ending).size() > setup.MaxNameBytes) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup, SafeFormat(_("File name too long: \"%s\""), {dstNameOf() + ending}),
          SysErr::FilenameTooLong);
    ++walk.Counters().FileCount;
    walk.Counters().ExaminedBytes += info.Size;
    walk.Counters().ErrorBytes += info.Size;
    ++walk.Counters().ErrorCount;
    return true;
  }

  ++walk.Counters().FileCount;
  walk.Counters().ExaminedBytes += info.Size;

  const auto destOf = [&] { return dstNameOf() + ending; };
  if (status == TFileStatus::Copied) {
    const QString dstName = dstNameOf();
    const QString dest = dstName + ending;
    walk.ShowTotalProgress();
    if (walk.Stopped())
      return true;
    const QString rel = JoinPath(folder.SubPath, file.Name);
    if (walk.LogMode() >= 3) {
      walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Copy file: \"%s\" (%s) to \"%s\""),
                                                      {rel, FileSizeToStr(info.Size, false), dest}));
      QString was;
      switch (mark) {
      case TCompareMark::NotPresent: was = _("not present"); break;
      case TCompareMark::Archive: was = _("Archive bit is set"); break;
      case TCompareMark::Sizes: was = u'(' + FileSizeToStr(facts.StoredSize, false) + u')'; break;
      default: was = FileTimeToText(KernelToFileTime(dst.WriteTime)); break;
      }
      walk.Line(TLogLevel::Verbose, Indent9() + u' ' + AttrToString(info.Attr) + u' ' + FileTimeToText(info.FileTime) +
                                   QStringLiteral(" -> ") + was);
    }
    if (setup.Observer != nullptr)
      setup.Observer->UpdatePrompt(TSourceSelection::ssFile, QString(), folder.SrcDir + file.Name, info.Size);
    if (!MakeFileDir(walk, folder))
      return true;
    TPendingCopy p;
    p.Source = folder.SrcDir + file.Name;
    p.ReadPath = walk.ReadPath(p.Source);
    p.RelSource = MakeRelativePath(AddPathDelimiter(walk.EntryRoot()), p.Source);
    p.DestName = dstName;
    p.Dest = dest;
    p.DestDir = folder.DstDir;
    p.DstRoot = folder.DstRoot;
    if (!fresh)
      p.OtherForms = OtherFormsPresent(local.DstScan.IsOpen() ? local.DstScan.Handle() : -1, destName, ending, dstName);
    p.Info = info;
    p.Times.Valid = true;
    p.Times.CreationTime = KernelToFileTime(file.Stat.BirthTime);
    p.Times.LastAccessTime = KernelToFileTime(file.Stat.AccessTime);
    p.Times.LastWriteTime = info.FileTime;
    p.DestExisted = destExists;
    p.DestAbsent = destAbsent;
    p.DestTime = destExists ? KernelToFileTime(dst.WriteTime) : 0;
    p.Compress = compress;
    p.Encrypt = encrypt;
    return setup.Copier->StartCopy(walk, std::move(p));
  }

  if (status == TFileStatus::AttributesDiffer) {
    if (walk.LogMode() >= 3)
      walk.Line(TLogLevel::Verbose, Indent9() + u' ' + AttrToString(info.Attr) + u' ' + FileTimeToText(info.FileTime) +
                                   QStringLiteral(" -> ") + FileTimeToText(KernelToFileTime(dst.WriteTime)));
    walk.Ops().SetDestAttributes(destOf(), int(info.Attr & 0x31A7), false, TLogGroup::Backup);
  } else if (status == TFileStatus::TooLarge) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup,
          SafeFormat(_("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""),
                     {JoinPath(folder.SubPath, file.Name)}) +
              QStringLiteral(" (") + FileSizeToStr(info.Size, false) + u')',
          0);
    walk.Counters().ErrorBytes += info.Size;
    ++walk.Counters().ErrorCount;
  } else {
    UpToDateFile(walk, folder, file, mark, dst);
  }
  walk.ShowTotalProgress();
  return true;
}

void TLocalDestination::UpToDateFile(TWalkContext& walk, const TWalkFolder& folder, const TWalkFile& file, int mark,
                                     const TStatInfo& dst)
{
  const TFileInfo& info = file.Info;
  QString archMark;
  if (mark != TCompareMark::Archive && walk.Setup().ResetChanged && (info.Attr & faArchive) != 0) {
    const QString source = folder.SrcDir + file.Name;
    const int error = ChangeFileAttr(source, faArchive, true, true);
    if (error == 0) {
      archMark = QStringLiteral(" (A)");
    } else {
      walk.Error(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorText(518, source, AttrToString(info.Attr)),
                 error);
      ++walk.Counters().ErrorCount;
    }
  }
  const int mode = walk.LogMode();
  if (mode < 2)
    return;
  const QString rel = JoinPath(folder.SubPath, file.Name);
  if (mode >= 3) {
    if (mark == TCompareMark::Archive) {
      walk.Line(TLogLevel::Verbose,
                Indent6() + SafeFormat(_("Skipped - archive bit not set at source: \"%s\""), {rel}));
    } else {
      walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("File at destination is up to date: \"%s\""), {rel}) +
                                   QStringLiteral(" (") + FileSizeToStr(info.Size, false) + u')' + archMark);
      walk.Line(TLogLevel::Verbose, Indent9() + u' ' + AttrToString(info.Attr) + u' ' + FileTimeToText(info.FileTime) +
                                   QStringLiteral(" <-> ") + FileTimeToText(KernelToFileTime(dst.WriteTime)));
    }
  } else if (mode == 2 && walk.Ops().Sink().Warnings) {
    walk.Line(TLogLevel::Long, QStringLiteral("      * ") + SafeFormat(_("File at destination is up to date: \"%s\""), {rel}) +
                              QStringLiteral(" (") + FileSizeToStr(info.Size, false) + u')' + archMark);
  }
}

bool TLocalDestination::MakeFileDir(TWalkContext& walk, TWalkFolder& folder)
{
  TLocalFolder& local = LocalFolder(folder);
  if (local.DstMade && !local.DstFilled) {
    // A folder that has its source's read-only mode from a run before.
    local.DstFilled = true;
    if (local.DstScan.IsOpen())
      KeepFolderWritable(local.DstScan.Handle());
  }
  if (local.DstMade)
    return true;
  const QString madeBefore = walk.CurDir();
  if (!MakeDestDir(walk, folder)) {
    ++walk.Counters().ErrorCount;
    folder.SkipFiles = true;
    return false;
  }
  // Folders just made get the times of their sources, up to where the
  // path meets the folder made before.
  const QString common = GetCommonPath(AddPathDelimiter(folder.DstDir), AddPathDelimiter(madeBefore));
  QString dst = folder.DstDir;
  QString src = ExcludeTrailingPathDelimiter(folder.SrcDir);
  while (dst.size() > ExcludeTrailingPathDelimiter(common).size() && dst.size() > folder.DstRoot.size()) {
    TFileTimestamps times;
    GetDirTimestamps(times, src, false);
    if (times.Valid) {
      const int error = ApplyFileTimes(dst, times, false, walk.Task().CreationTime, false);
      if (error != 0)
        walk.Error(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorText(527, dst, QString()), error);
    }
    dst = ExcludeTrailingPathDelimiter(GetParentDir(dst));
    src = ExcludeTrailingPathDelimiter(GetParentDir(src));
  }
  // The folder exists now: later look-ups go through it.
  local.DstScan.Open(folder.DstDir);
  local.DstFilled = true;
  if (!local.DstNew && local.DstScan.IsOpen())
    KeepFolderWritable(local.DstScan.Handle());
  return true;
}

bool TLocalDestination::OpenBelowBase(TWalkContext& walk, TWalkFolder& folder)
{
  // The base as the link check takes it (LinkBelow).
  const QString base = AddPathDelimiter(walk.Ops().Settings().BaseDir);
  if (base.size() < 2 || !folder.DstDir.startsWith(base))
    return false;
  if (!FBaseTried) {
    FBaseTried = true;
    FBase.Open(base, QString(), false);
  }
  TFileHandle dir;
  if (!FBase.IsOpen() || OpenDirBeneath(FBase.Handle(), folder.DstDir.mid(base.size()), dir) != SysErr::Success)
    return false;
  return LocalFolder(folder).DstScan.Open(std::move(dir)) == SysErr::Success;
}

bool TLocalDestination::MakeDestDir(TWalkContext& walk, TWalkFolder& folder)
{
  // Where names change on the way, the folder made may be named otherwise:
  // only the made one says it is new.
  const bool sameNames = walk.Task().FnMode == TTextChange::tcNone;
  const bool current = folder.DstDir == walk.CurDir();
  // Most folders are there from the run before: one look below the base
  // finds them, that no link leads there, and opens them for their files.
  if (!current && sameNames && OpenBelowBase(walk, folder)) {
    LocalFolder(folder).DstMade = true;
  } else if (!current && walk.Ops().LeadsThroughLink(folder.DstDir, TLogGroup::Backup)) {
    return false;
  } else if (current || (sameNames && DirectoryExists(folder.DstDir, true))) {
    LocalFolder(folder).DstMade = true;
  } else if (walk.Ops().CreateDestDir(folder.DstDir, TLogGroup::Backup, true)) {
    LocalFolder(folder).DstMade = true;
    LocalFolder(folder).DstNew = sameNames;
  } else {
    return false;
  }
  walk.SetCurDir(folder.DstDir);
  return true;
}

namespace {

// The folder's record, through the walk's descriptor where it has one.
int StatDestFolder(const TWalkFolderEnd& d, TStatInfo& st)
{
  return d.DstFd >= 0 ? StatHandle(d.DstFd, &st) : StatPath(d.DstDir, false, &st);
}

// The folder's attributes as FileGetAttr gives them, from st.
qint64 DestFolderAttr(const TWalkFolderEnd& d, const TStatInfo& st)
{
  QStringList names;
  if (d.DstFd < 0)
    return FileGetAttr(d.DstDir, false);
  const int code = ListHandleXAttrs(d.DstFd, &names);
  if (code != SysErr::Success && code != SysErr::NotSupported)
    return FileGetAttr(d.DstDir, false);
  return HandleAttributes(d.DstFd, d.DstDir, st, names);
}

}  // namespace

void FinishLocalFolder(TWalkContext& walk, const TWalkFolderEnd& d)
{
  const TBackupTask& t = walk.Task();
  TStatInfo dst;
  if (!d.Top && StatDestFolder(d, dst) == 0 && dst.IsDir()) {
    const bool empty = t.DelDir && IsDirEmpty(d.DstDir);
    if (empty) {
      if (!t.NoAttributes)
        FileSetAttr(d.DstDir, faArchive, false);
      const int error = RemoveFolder(d.DstDir);
      if (error == 0) {
        if (walk.LogMode() >= 3)
          walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Empty directory was deleted: \"%s\""), {d.DstDir}));
      } else {
        walk.Error(TLogLevel::Short, TLogGroup::Backup,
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
      bool timesSet = false;
      if (d.DirTimes.Valid && !FileTimesApplied(dst.AccessTime, dst.WriteTime, d.DirTimes, true, false)) {
        const int error = ApplyFileTimes(d.DstDir, d.DirTimes, true, t.CreationTime, true);
        if (error != 0)
          walk.Error(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorText(527, d.DstDir, QString()), error);
        timesSet = true;
      }
      if (!t.NoAttributes) {
        // The archive mark names the write time: read after it was set.
        const qint64 current = timesSet && StatDestFolder(d, dst) != 0 ? -1 : DestFolderAttr(d, dst);
        walk.Ops().UpdateDestAttributes(d.DstDir, int(d.DirAttr & ~faSymLink), current, TLogGroup::Backup);
      }
      FinishFolderFromSource(walk, d.DstDir, d.DstFd, dst, d.SrcDir, d.DirStat);
    }
  }
}

void FinishFolderFromSource(TWalkContext& walk, const QString& dstDir, int dstFd, const TStatInfo& dst,
                            const QString& srcDir, const TStatInfo& src)
{
  const TBackupTask& t = walk.Task();
  if (!src.IsDir() || !KeepsModes(t.TargetType))
    return;
  const TFolderMeta meta = FolderMetaOf(ExcludeTrailingPathDelimiter(srcDir), src, t.CopyPerms, t.Xattrs);
  if (const int error = FinishFolderMeta(dstDir, dstFd, dst, meta))
    walk.Error(TLogLevel::LongOrWarning, TLogGroup::Backup,
               SafeFormat(_("Error setting permissions of \"%s\""), {dstDir}), error);
}
