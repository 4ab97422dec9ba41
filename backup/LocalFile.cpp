// One selected file of a local destination: the scan of a folder's files,
// the decision by the task's compare modes, and the hand-over to the copier.
#include "backup/LocalFile.h"

#include "backup/BackupTask.h"
#include "backup/DirWalk.h"
#include "backup/DirWalkState.h"
#include "backup/FtpDestination.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/ZipLayouts.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/RunLocks.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/PackedFormats.h"

#include <QFileInfo>

namespace {

// The test against this limit is a strict "greater than", so a file of exactly 4294967295 bytes is
// still copied and one byte more is refused.
constexpr qint64 FatMaxFileSize = 4294967295LL;
// Counts files handed to a backup method; unselected files and those the archive rule skips do not
// move it on.
constexpr int IdleEvery = 64;

QString Indent9()
{
  return QStringLiteral("         ");
}

// The source size a destination copy records; -1 when its header cannot be read.
qint64 StoredSize(const QString& dest, qint64 size, bool compressed, bool zipped, bool encrypted)
{
  TGzFileInfo info;
  // The zip reader reports success with 0, the two others with true, so the tests must not be made
  // alike. Zip is asked first because a zip copy has its own header whatever the other flags say.
  if (zipped)
    return GetZipFileInfo(dest, info) == 0 ? info.USize : -1;
  if (compressed)
    return GetGzFileInfo(dest, info) ? info.USize : -1;
  if (encrypted)
    return GetEncFileInfo(dest, info) ? info.USize : -1;
  // A plain copy has no header: its size on disk is the source size.
  return size;
}

// The forms of a file at its destination but the one written now (plain,
// ".zip", ".gz", ".gze", ".enc"), looked up relative to the open folder dirFd.
QStringList OtherFormsPresent(int dirFd, const QString& destName, const QString& ending, const QString& dstPath)
{
  QStringList forms;
  // For "a.txt" written now as "a.txt.gz" this tries "a.txt", "a.txt.zip", "a.txt.gze" and
  // "a.txt.enc".
  for (const char* other : {"", ".zip", ".gz", ".gze", ".enc"}) {
    if (ending == QLatin1String(other))
      continue;
    TStatInfo st;
    // Without an open folder (dirFd below 0) nothing is looked up and each other form is listed,
    // so the result may name files that are not there.
    if (dirFd >= 0 && StatAt(dirFd, NativePath(destName + QLatin1String(other)).constData(), false, &st) != 0)
      continue;
    forms.append(dstPath + QLatin1String(other));
  }
  return forms;
}

}  // namespace

bool ExtensionNeverCompressed(const TBackupTask& t, const QString& name)
{
  if (t.AktNoComp.isEmpty())
    return false;
  return t.AktNoComp.contains(FileTypeName(name), Qt::CaseInsensitive);
}

// Decides whether the file's content is to be packed. srcDir must end with a path delimiter, as
// the twin's path is made by plain concatenation.
bool StoresPacked(const TBackupTask& t, const QString& srcDir, const QString& name, bool encrypt)
{
  if (!t.Compress)
    return false;
  if (!ExtensionNeverCompressed(t, name))
    return true;
  // Single-file zip copies get ".zip" and encrypted ones ".enc" whether they
  // are packed or not: only a plain ".gz" can meet a packed copy's name.
  if (t.ZipCompress || encrypt)
    return false;
  const QLatin1String ending(".gz");
  // A file named just ".gz" has no name left for a twin, so it stays unpacked.
  if (!name.endsWith(ending) || name.size() == ending.size())
    return false;
  const QString twin = name.left(name.size() - ending.size());
  // Take "a.txt.gz", whose type is never compressed, next to "a.txt", which is. The packed copy of
  // "a.txt" would be named "a.txt.gz" as well, and the two would overwrite each other. Packing the
  // first one too makes it "a.txt.gz.gz" and keeps both. Only the twin's presence is tested, not
  // whether the task selects it.
  return !ExtensionNeverCompressed(t, twin) && QFileInfo(srcDir + twin).isFile();
}

// Takes the folder's entries one by one through classification, selection and the archive rule,
// then to the backup method of the destination in use. False comes from a stop, an FTP listing
// that cannot be read, a backup method or the zip's closing step. A scan error is logged and
// counted but does not by itself make the result false.
bool TDirWalk::ScanFiles(TDirCall& call)
{
  FArchLeft = false;
  if (FSetup.Observer != nullptr)
    FSetup.Observer->UpdatePrompt(TSourceSelection::ssDir, _("is being scanned:"),
                                  call.SubPath.isEmpty() ? call.SrcRoot : JoinPath(call.SrcRoot, call.SubPath), -1);
  if (LogMode() >= 3)
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Scan for files in \"%s\""), {call.SrcDir}));
  if (FSetup.Ftp != nullptr && !FSetup.Ftp->ReadListing(*this))
    return false;
  TDirScan& scan = call.SrcScan;
  int error = 0;
  // A scan left open by an earlier pass over the folder is rewound and used again, which saves
  // opening the folder twice.
  if (scan.IsOpen())
    scan.Rewind();
  else
    error = scan.Open(call.SrcDir);
  int n = 0;
  if (error == 0) {
    while (scan.Next()) {
      WaitWhilePaused();
      if (Stopped())
        return false;
      TFileCall file;
      // Fills Stat and Name, which the selection facts below are built from, so it has to come
      // first.
      if (!TakeSourceFile(call, scan, file))
        continue;
      // The name as the folder gave it lets BackupLocalFile look up an unchanged name without
      // encoding it again.
      file.Raw = scan.Name();
      file.Info = SourceFileInfo(call.SrcDir, file.Name, file.Stat, FNeeds);
      const TFileInfo& info = file.Info;
      if (!FSelection->Selects(info)) {
        if (LogMode() >= 3)
          Line(TLogLevel::Verbose, Indent6() +
                                       SafeFormat(_("Not selected: \"%s\""), {JoinPath(call.SubPath, file.Name)}) +
                                       QStringLiteral(" (") + FileSizeToStr(info.Size, false) + u' ' +
                                       AttrToString(info.Attr) + u')');
        continue;
      }
      // Unlike an unselected file, one skipped here counts as examined, with its bytes.
      if (FArchiveRule.Skips(info.Attr)) {
        ++FCounters.FileCount;
        FCounters.ExaminedBytes += info.Size;
        if (LogMode() >= 3)
          Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Skipped - archive bit not set at source: \"%s\""),
                                                          {JoinPath(call.SubPath, file.Name)}));
        continue;
      }
      const bool goOn = FSetup.Zip != nullptr   ? ZipFile(call, file)
                        : FSetup.Ftp != nullptr ? FtpFile(call, file)
                                                : BackupLocalFile(call, file);
      if (!goOn)
        return false;
      // Set by MakeFileDir when the destination folder cannot be made. Leaving the loop instead of
      // returning drops the remaining files but still runs the closing steps below.
      if (call.SkipFiles)
        break;
      if (++n % IdleEvery == 0 && FSetup.Observer != nullptr)
        FSetup.Observer->Idle();
    }
    // Next() ends the loop at the last entry and on a read failure alike; only this call tells
    // them apart.
    error = scan.Error();
  }
  scan.Close();
  if (error != 0) {
    Error(TLogLevel::Short, TLogGroup::Backup, _("Error scanning directory: ") + call.SrcDir, error);
    ++FCounters.ErrorCount;
  }
  if (FSetup.Ftp != nullptr)
    FSetup.Ftp->EndFiles(*this);
  return FSetup.Zip == nullptr || FSetup.Zip->EndFiles(*this);
}

// Says whether the entry is a file to back up, and logs why not where the user should know. Other
// files of the folder go on in either case.
bool TDirWalk::TakeSourceFile(const TDirCall& call, const TDirScan& scan, TFileCall& file)
{
  int error = 0;
  const TSourceEntry kind = ClassifySourceEntry(scan, file.Stat, file.Name, &error);
  const QString rel = JoinPath(call.SubPath, file.Name);
  switch (kind) {
  case TSourceEntry::File:
    // A lock file of the program itself is left out without a log line.
    return !IsOwnLockFile(file.Stat);
  case TSourceEntry::NotFile:
    return false;
  case TSourceEntry::Special:
    Line(TLogLevel::Long, Indent6() + SafeFormat(_("Skipped - not a regular file (fifo, socket or device): \"%s\""), {rel}));
    return false;
  case TSourceEntry::LinkLoop:
    Line(TLogLevel::Long, Indent6() + SafeFormat(_("Skipped - the link leads round in a circle: \"%s\""), {rel}));
    return false;
  case TSourceEntry::TempFile:
    if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Skipped - temporary file of a backup run: \"%s\""), {rel}));
    return false;
  // Of the kinds turned down, only this one raises the error count.
  case TSourceEntry::Unreadable:
    Error(TLogLevel::Short, TLogGroup::Backup,
          SafeFormat(_("Error accessing file: \"%s\""), {call.SrcDir + file.Name}) + QStringLiteral(" (") +
              SystemErrorText(error) + u')',
          error);
    ++FCounters.ErrorCount;
    return false;
  }
  return false;
}

// Gathers the facts about source and copy, lets the compare rules decide, then applies the limits
// of the destination before anything is made or copied. False comes only from the copier; a file
// that fails here is counted and the scan goes on.
bool TDirWalk::BackupLocalFile(TDirCall& call, const TFileCall& file)
{
  const TBackupTask& t = Task();
  const TFileInfo& info = file.Info;
  const bool encrypt = FSetup.Encrypt;
  const bool compress = StoresPacked(t, call.SrcDir, file.Name, encrypt);
  // Independent of compress: a file that is never compressed still gets ".zip" in a zip task.
  const bool zipped = t.Compress && t.ZipCompress;
  const TTextChange fnMode = t.FnMode;
  const bool sameName = fnMode == TTextChange::tcNone && t.ReplMode == TCharRepl::cpNot;
  const QString destName = sameName ? file.Name : DestFileName(file.Name);
  // The first match wins. "a.txt" becomes "a.txt.zip" in a zip task, otherwise "a.txt.gze" when
  // packed and encrypted, "a.txt.gz" when only packed and "a.txt.enc" when only encrypted.
  const QString ending = zipped                 ? QStringLiteral(".zip")
                         : compress             ? (encrypt ? QStringLiteral(".gze") : QStringLiteral(".gz"))
                         : encrypt              ? QStringLiteral(".enc")
                                                : QString();
  // Paths are joined only for a file that needs them; an unchanged one
  // costs one look-up relative to the open destination folder.
  const auto dstNameOf = [&] { return JoinPath(call.DstDir, destName); };

  if (!call.DstLooked)
    OpenDestDir(call);
  // Names that change on the way may meet at one destination name.
  const bool fresh = call.DstEmpty && sameName;
  TStatInfo dst;
  bool destExists = false;
  // In a folder that began empty, a file with an unchanged name cannot have a copy yet, so the
  // look-up is saved. If the folder could not be opened, the copy counts as missing.
  if (call.DstScan.IsOpen() && !fresh) {
    QByteArray encoded;
    const char* lookup = file.Raw;
    // The raw name serves only when the copy is named exactly like the source; a changed name or
    // an ending needs encoding.
    if (!sameName || !ending.isEmpty()) {
      encoded = NativePath(destName + ending);
      lookup = encoded.constData();
    }
    // A folder that has the copy's name is not taken for a copy.
    destExists = StatAt(call.DstScan.Handle(), lookup, false, &dst) == 0 && !dst.IsDir();
  }

  TCompareRules rules;
  rules.CompareMode = t.CompareMode;
  rules.DeltaTime = t.DeltaTime;
  rules.OneHour = (FSetup.DstIgnore & 1) != 0;
  rules.UseArchiv = FSetup.UseArchiv;
  rules.ArchFile = t.ArchFile;
  rules.ClearDest = FSetup.ClearDest;
  TCompareFacts facts;
  facts.DestExists = destExists;
  // Both times are cut to whole seconds, so a difference in fractions alone is not seen as given
  // here.
  facts.SourceTime = file.Stat.WriteTime.tv_sec;
  facts.DestTime = destExists ? dst.WriteTime.tv_sec : 0;
  facts.SourceSize = info.Size;
  facts.ArchiveBit = (info.Attr & faArchive) != 0;
  // For a packed or encrypted copy this opens the file to read its header, so it is done only when
  // the rules depend on the size.
  if (NeedsStoredSize(rules, facts))
    facts.StoredSize = StoredSize(dstNameOf() + ending, dst.Size, compress && !zipped, zipped, encrypt);
  // NeedsCopy leaves its reason here; the log lines and UpToDateFile choose their wording by it.
  int mark = TCompareMark::NotPresent;
  int status = NeedsCopy(rules, facts, mark) ? TFileStatus::Copied : TFileStatus::UpToDate;
  // The content is current but the owner's write permission differs: only the attributes are set,
  // with no new copy.
  if (status == TFileStatus::UpToDate && destExists && !t.NoAttributes && dst.OwnerWritable() != file.Stat.OwnerWritable())
    status = TFileStatus::AttributesDiffer;
  // Packing may bring a large file below the limit, so packed and zip copies are not refused by
  // their source size. Copies that are only encrypted are.
  if (status == TFileStatus::Copied && !compress && !zipped && t.TargetType == TFileSystem::fsFat &&
      info.Size > FatMaxFileSize)
    status = TFileStatus::TooLarge;
  // Measured in encoded bytes with the ending included. With a limit of 255, a 252-byte name fits
  // as a plain copy, but with ".gze" it comes to 256 and is refused.
  if (status == TFileStatus::Copied && NativePath(destName + ending).size() > FSetup.MaxNameBytes) {
    Error(TLogLevel::Short, TLogGroup::Backup, SafeFormat(_("File name too long: \"%s\""), {dstNameOf() + ending}),
          SysErr::FilenameTooLong);
    // This branch returns before the common count below, so it does its own; each file must be
    // counted once.
    ++FCounters.FileCount;
    FCounters.ExaminedBytes += info.Size;
    FCounters.ErrorBytes += info.Size;
    ++FCounters.ErrorCount;
    return true;
  }

  ++FCounters.FileCount;
  FCounters.ExaminedBytes += info.Size;

  const auto destOf = [&] { return dstNameOf() + ending; };
  if (status == TFileStatus::Copied) {
    const QString dstName = dstNameOf();
    const QString dest = dstName + ending;
    ShowTotalProgress();
    // True is enough here: ScanFiles checks for a stop itself before it takes the next file.
    if (Stopped())
      return true;
    const QString rel = JoinPath(call.SubPath, file.Name);
    if (LogMode() >= 3) {
      Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Copy file: \"%s\" (%s) to \"%s\""),
                                                      {rel, FileSizeToStr(info.Size, false), dest}));
      QString was;
      switch (mark) {
      case TCompareMark::NotPresent: was = _("not present"); break;
      case TCompareMark::Archive: was = _("Archive bit is set"); break;
      case TCompareMark::Sizes: was = u'(' + FileSizeToStr(facts.StoredSize, false) + u')'; break;
      default: was = FileTimeToText(KernelToFileTime(dst.WriteTime)); break;
      }
      Line(TLogLevel::Verbose, Indent9() + u' ' + AttrToString(info.Attr) + u' ' + FileTimeToText(info.FileTime) +
                                   QStringLiteral(" -> ") + was);
    }
    if (FSetup.Observer != nullptr)
      FSetup.Observer->UpdatePrompt(TSourceSelection::ssFile, QString(), call.SrcDir + file.Name, info.Size);
    // Comes before the forms are looked up, since it also opens the new folder they are looked up
    // in. On failure it has set SkipFiles, which ends the scan of this folder.
    if (!MakeFileDir(call))
      return true;
    TPendingCopy p;
    p.Source = call.SrcDir + file.Name;
    // Only the path read from changes with a drive replacement; Source and RelSource keep the
    // original one.
    p.ReadPath = FSetup.ReplSourceDrv.isEmpty() ? p.Source : ApplyDriveReplacement(p.Source, FSetup.ReplSourceDrv);
    p.RelSource = MakeRelativePath(AddPathDelimiter(FSrcRoot), p.Source);
    p.DestName = dstName;
    p.Dest = dest;
    p.DestDir = call.DstDir;
    p.DstRoot = call.DstRoot;
    if (!fresh)
      p.OtherForms = OtherFormsPresent(call.DstScan.IsOpen() ? call.DstScan.Handle() : -1, destName, ending, dstName);
    p.Info = info;
    p.Times.Valid = true;
    p.Times.CreationTime = KernelToFileTime(file.Stat.BirthTime);
    p.Times.LastAccessTime = KernelToFileTime(file.Stat.AccessTime);
    p.Times.LastWriteTime = info.FileTime;
    p.DestExisted = destExists;
    // 0 stands for no earlier copy; dst holds nothing useful then.
    p.DestTime = destExists ? KernelToFileTime(dst.WriteTime) : 0;
    p.Compress = compress;
    p.Encrypt = encrypt;
    return FSetup.Copier->StartCopy(*this, std::move(p));
  }

  if (status == TFileStatus::AttributesDiffer) {
    if (LogMode() >= 3)
      Line(TLogLevel::Verbose, Indent9() + u' ' + AttrToString(info.Attr) + u' ' + FileTimeToText(info.FileTime) +
                                   QStringLiteral(" -> ") + FileTimeToText(KernelToFileTime(dst.WriteTime)));
    FOps.SetDestAttributes(destOf(), int(info.Attr & 0x31A7), false, TLogGroup::Backup);
  } else if (status == TFileStatus::TooLarge) {
    Error(TLogLevel::Short, TLogGroup::Backup,
          SafeFormat(_("File size exceeds maximum of 4GB for FAT32 destinations: \"%s\""),
                     {JoinPath(call.SubPath, file.Name)}) +
              QStringLiteral(" (") + FileSizeToStr(info.Size, false) + u')',
          0);
    FCounters.ErrorBytes += info.Size;
    ++FCounters.ErrorCount;
  } else {
    // Also reached with no copy at the destination, when the archive rule decided against copying;
    // dst is then unfilled.
    UpToDateFile(call, file, mark, dst);
  }
  ShowTotalProgress();
  return true;
}

// Makes no comparison itself: the job carries size, time and attributes to the FTP side. DestName
// goes without an ending, and packing is told by Compress alone.
bool TDirWalk::FtpFile(TDirCall& call, const TFileCall& file)
{
  const TBackupTask& t = Task();
  TFtpFileJob job;
  job.Source = call.SrcDir + file.Name;
  job.ReadPath = FSetup.ReplSourceDrv.isEmpty() ? job.Source : ApplyDriveReplacement(job.Source, FSetup.ReplSourceDrv);
  job.RelSource = MakeRelativePath(AddPathDelimiter(FSrcRoot), job.Source);
  const bool sameName = t.FnMode == TTextChange::tcNone && t.ReplMode == TCharRepl::cpNot;
  job.DestName = sameName ? file.Name : DestFileName(file.Name);
  job.Size = file.Info.Size;
  job.Attr = file.Info.Attr;
  job.WriteTime = file.Info.FileTime;
  job.Compress = StoresPacked(t, call.SrcDir, file.Name, FSetup.Encrypt);
  return FSetup.Ftp->BackupFile(*this, job, call.Ftp);
}

void TDirWalk::UpToDateFile(TDirCall& call, const TFileCall& file, int mark, const TStatInfo& dst)
{
  const TFileInfo& info = file.Info;
  QString archMark;
  // A file passed over for its archive bit was not found equal to its copy, so its bit is left
  // alone.
  if (mark != TCompareMark::Archive && FSetup.ResArchiv && (info.Attr & faArchive) != 0) {
    const QString source = call.SrcDir + file.Name;
    const int error = XlChangeFileAttr(source, faArchive, true, true);
    if (error == 0) {
      archMark = QStringLiteral(" (A)");
    } else {
      Error(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorText(518, source, AttrToString(info.Attr)), error);
      ++FCounters.ErrorCount;
    }
  }
  const int mode = LogMode();
  // Must stay below the attribute change, which is due even when nothing is logged.
  if (mode < 2)
    return;
  const QString rel = JoinPath(call.SubPath, file.Name);
  if (mode >= 3) {
    // No destination time is shown here, as there may be no copy to take it from.
    if (mark == TCompareMark::Archive) {
      Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Skipped - archive bit not set at source: \"%s\""), {rel}));
    } else {
      Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("File at destination is up to date: \"%s\""), {rel}) +
                                   QStringLiteral(" (") + FileSizeToStr(info.Size, false) + u')' + archMark);
      Line(TLogLevel::Verbose, Indent9() + u' ' + AttrToString(info.Attr) + u' ' + FileTimeToText(info.FileTime) +
                                   QStringLiteral(" <-> ") + FileTimeToText(KernelToFileTime(dst.WriteTime)));
    }
  } else if (mode == 2 && FOps.Sink().Warnings) {
    Line(TLogLevel::Long, QStringLiteral("      * ") + SafeFormat(_("File at destination is up to date: \"%s\""), {rel}) +
                              QStringLiteral(" (") + FileSizeToStr(info.Size, false) + u')' + archMark);
  }
}

bool TDirWalk::MakeFileDir(TDirCall& call)
{
  // Does its work for the first file copied into the folder; later ones return at once.
  if (call.DstMade)
    return true;
  // Saved first because MakeDestDir replaces FCurDir with the new folder.
  const QString madeBefore = FCurDir;
  if (!MakeDestDir(call)) {
    ++FCounters.ErrorCount;
    call.SkipFiles = true;
    return false;
  }
  // Folders just made get the times of their sources, up to where the
  // path meets the folder made before.
  const QString common = GetCommonPath(AddPathDelimiter(call.DstDir), AddPathDelimiter(madeBefore));
  QString dst = call.DstDir;
  QString src = ExcludeTrailingPathDelimiter(call.SrcDir);
  // Source and destination climb together, one level a turn. With "/b/x" made before and
  // "/b/x/y/z" made now, "z" and "y" get their times and the loop ends at "/b/x". The second test
  // keeps it from touching the destination root or going above it.
  while (dst.size() > ExcludeTrailingPathDelimiter(common).size() && dst.size() > call.DstRoot.size()) {
    TFileTimestamps times;
    GetDirTimestamps(times, src, false);
    // A level whose source times cannot be read is passed over, and the climb goes on.
    if (times.Valid) {
      const int error = ApplyFileTimes(dst, times, false, Task().CreationTime, false);
      // Logged without raising the error count: the folder is there and its files can be copied.
      if (error != 0)
        Error(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorText(527, dst, QString()), error);
    }
    dst = ExcludeTrailingPathDelimiter(GetParentDir(dst));
    src = ExcludeTrailingPathDelimiter(GetParentDir(src));
  }
  // The folder exists now: later look-ups go through it.
  call.DstScan.Open(call.DstDir);
  return true;
}

bool TDirWalk::MakeDestDir(TDirCall& call)
{
  // Where names change on the way, the folder made may be named otherwise:
  // only the made one says it is new.
  const bool sameNames = Task().FnMode == TTextChange::tcNone;
  // The folder made last has passed this check already, so it is not repeated.
  if (call.DstDir != FCurDir && FOps.LeadsThroughLink(call.DstDir, TLogGroup::Backup))
    return false;
  // With changed names, the existence test is left out and CreateDestDir handles a folder that may
  // be there.
  if (call.DstDir == FCurDir || (sameNames && XlDirectoryExists(call.DstDir, true))) {
    call.DstMade = true;
  } else if (FOps.CreateDestDir(call.DstDir, TLogGroup::Backup, true)) {
    call.DstMade = true;
    call.DstNew = sameNames;
  } else {
    return false;
  }
  // Set only on success, so a folder that could not be made is never taken for one that is there.
  FCurDir = call.DstDir;
  return true;
}
