/*
 * Walks a stored backup and pushes its folders and files to a visitor. The folder reader recurses
 * through a directory tree, handing over the files of a folder before it descends, while the zip
 * reader presents all members as the content of a single folder. Both ask the visitor between
 * entries whether to stop, and a stop still counts as a successful walk. The base class answers
 * questions about packed copies from names and listing data, and the folder reader replaces those
 * answers with a look at the file itself.
 */
#include "restore/BackupReader.h"

#include "foundation/FileUtils.h"
#include "foundation/HandleMeta.h"
#include "foundation/PathUtils.h"
#include "platform/DirScan.h"
#include "platform/NativeNames.h"
#include "platform/SysErrors.h"
#include "transfer/ExtFileTools.h"
#include "transfer/ZipRead.h"

#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <vector>

namespace {

TDateTime LocalTimeOf(qint64 unixSeconds)
{
  return DateTimeFromQt(QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime());
}

TDateTime UtcTimeOf(qint64 unixSeconds)
{
  // One day is 1.0, so 43200 seconds give UnixDateDelta + 0.5. No time zone is applied, unlike in
  // LocalTimeOf.
  return double(unixSeconds) / 86400.0 + UnixDateDelta;
}

QString Below(const QString& subDir, const QString& name)
{
  return subDir.isEmpty() ? name : subDir + u'/' + name;
}

// attr: the folder's attributes, -1 when they could not be read.
TStoredFolder FolderOf(const QString& path, const QString& subDir, const TStatInfo& st, qint64 attr)
{
  TStoredFolder f;
  f.SubDir = subDir;
  f.Path = path;
  f.TimeStamp = LocalTimeOf(st.WriteTime.tv_sec);
  f.IsLink = st.IsLink();
  // Unreadable attributes still leave the entry marked as a directory.
  f.Attr = attr < 0 ? int(faDirectory) : int(attr);
  return f;
}

struct TListed {
  QByteArray Name;
  TStatInfo Stat;
};

}  // namespace

// ------------------------------------------------------------- TBackupReader

bool TBackupReader::ReadGzHeader(const TStoredFile&, TGzFileInfo&) const
{
  return false;
}

int TBackupReader::ReadZipCopyHeader(const TStoredFile&, TGzFileInfo&) const
{
  return 2;
}


TCopyProbe TBackupReader::ProbeGzCopy(const TStoredFile& file, TGzFileInfo& info, QString&) const
{
  // OwnCopy is looked at only after the header was read. With the base ReadGzHeader the answer is
  // therefore OtherFile.
  return ReadGzHeader(file, info) && info.OwnCopy ? TCopyProbe::Copy : TCopyProbe::OtherFile;
}

TCopyProbe TBackupReader::ProbeZipCopy(const TStoredFile& file, TGzFileInfo& info, QString&) const
{
  return ReadZipCopyHeader(file, info) == 0 ? TCopyProbe::Copy : TCopyProbe::OtherFile;
}

TCopyProbe TBackupReader::ProbeEncCopy(const TStoredFile& file, TGzFileInfo& info, QString&) const
{
  // The field is unsigned, so a time before 1970 becomes 0 instead of wrapping to a late date.
  info.UnixTime = quint32(std::max<qint64>(0, file.UnixTime));
  info.Attr = quint16(file.Attr);
  info.USize = file.USize;
  return TCopyProbe::Copy;
}

TOwnFile TBackupReader::OwnFile(const TStoredFile& file, bool atRoot, TGzFileInfo&) const
{
  return OwnFileCandidate(file.Name, atRoot);
}

// -------------------------------------------------------- TLocalFolderReader

int TLocalFolderReader::Walk(TBackupVisitor& visitor)
{
  TStatInfo st;
  // The top is the user's choice and may be reached through a link.
  int code = StatPath(FTop, true, &st);
  // A top that exists but is no folder is reported like a missing one.
  if (code == SysErr::Success && !st.IsDir())
    code = SysErr::PathNotFound;
  if (code != SysErr::Success)
    return code;
  const QString path = ExcludeTrailingPathDelimiter(FTop);
  TStoredFolder top = FolderOf(path, QString(), st, FileGetAttr(path, false));
  // A visitor may refuse linked folders, as the separate-files scan does; the top must not be
  // refused for the way it was reached.
  top.IsLink = false;
  WalkFolder(visitor, top);
  return SysErr::Success;
}

void TLocalFolderReader::WalkFolder(TBackupVisitor& visitor, const TStoredFolder& folder)
{
  // A refused folder gets neither FinishFolder nor LeaveFolder, so a visitor must not count on
  // them after returning false.
  if (visitor.Stopped() || !visitor.EnterFolder(folder))
    return;
  // All files come before the first subfolder, because a visitor may keep state for the folder
  // entered last; entering a subfolder earlier would overwrite it.
  const QList<TStoredFolder> subFolders = WalkFiles(visitor, folder);
  visitor.FinishFolder(folder);
  for (const TStoredFolder& sub : subFolders) {
    if (visitor.Stopped())
      break;
    if (sub.IsLink)
      visitor.EnterFolder(sub);  // told, never entered
    else
      WalkFolder(visitor, sub);
  }
  visitor.LeaveFolder(folder);
}

QList<TStoredFolder> TLocalFolderReader::WalkFiles(TBackupVisitor& visitor, const TStoredFolder& folder)
{
  TDirScan scan;
  // A folder that cannot be opened looks empty here; the caller still finishes and leaves it.
  if (scan.Open(folder.Path) != SysErr::Success)
    return {};
  std::vector<TListed> entries;
  while (scan.Next()) {
    TListed e{QByteArray(scan.Name()), {}};
    // An entry whose data cannot be read, for instance because it vanished during the listing, is
    // left out.
    if (scan.Stat(&e.Stat) == SysErr::Success)
      entries.push_back(std::move(e));
  }
  // The raw bytes are compared before any conversion, so the order does not depend on the locale:
  // "B" (0x42) comes before "a" (0x61).
  std::sort(entries.begin(), entries.end(), [](const TListed& a, const TListed& b) { return a.Name < b.Name; });
  QList<TStoredFolder> folders;
  for (const TListed& e : entries) {
    const QString name = PathFromNative(e.Name);
    const QString path = folder.Path + u'/' + name;
    // The listing's own look at each entry serves for its attributes too.
    if (e.Stat.IsDir()) {
      folders.append(FolderOf(path, Below(folder.SubDir, name), e.Stat, ListedEntryAttr(path, e.Stat)));
      continue;
    }
    if (e.Stat.IsLink()) {
      TStatInfo target;
      // The target only decides that this is a folder. The link's own data go into the entry, so
      // IsLink is set and WalkFolder is not called for it.
      if (StatPath(path, true, &target) == SysErr::Success && target.IsDir())
        folders.append(FolderOf(path, Below(folder.SubDir, name), e.Stat, ListedEntryAttr(path, e.Stat)));
      else
        visitor.SkippedLink(folder, name);  // no stored file: its data lies elsewhere
      continue;
    }
    // Sockets, pipes and devices hold no stored data. After a stop the loop hands over no more
    // files.
    if (!e.Stat.IsRegular() || visitor.Stopped())
      continue;
    TStoredFile f;
    f.Name = name;
    f.Source = path;
    f.Size = f.USize = e.Stat.Size;
    f.UnixTime = e.Stat.WriteTime.tv_sec;
    f.TimeStamp = UtcTimeOf(f.UnixTime);
    // This uses the handle of the listing, so scan must stay open until the loop is done.
    f.Attr = FWithAttributes ? int(ListedEntryAttrAt(scan.Handle(), e.Name.constData(), path, e.Stat)) : int(faNormal);
    visitor.File(folder, f);
  }
  return folders;
}

bool TLocalFolderReader::ReadGzHeader(const TStoredFile& file, TGzFileInfo& info) const
{
  // An exception from one damaged header must not end the walk over the remaining files.
  try {
    return GetGzFileInfo(file.Source, info);
  } catch (const Exception&) {
    return false;
  }
}

int TLocalFolderReader::ReadZipCopyHeader(const TStoredFile& file, TGzFileInfo& info) const
{
  try {
    return GetZipFileInfo(file.Source, info);
  } catch (const Exception&) {
    return 2;
  }
}

TCopyProbe TLocalFolderReader::ProbeGzCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const
{
  // The second argument selects the form to probe: false for gzip, true for zip, TOwnCopy::Enc for
  // ".enc".
  return ProbeCopy(file.Source, false, info, reason);
}

TCopyProbe TLocalFolderReader::ProbeZipCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const
{
  return ProbeCopy(file.Source, true, info, reason);
}

TCopyProbe TLocalFolderReader::ProbeEncCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const
{
  return ProbeCopy(file.Source, TOwnCopy::Enc, info, reason);
}

TOwnFile TLocalFolderReader::OwnFile(const TStoredFile& file, bool atRoot, TGzFileInfo& info) const
{
  return OwnFileAt(file.Source, atRoot, info);
}

// ----------------------------------------------------------- TZipMemberReader

int TZipMemberReader::Walk(TBackupVisitor& visitor)
{
  // SubDir stays empty, so every member counts as lying at the top, whatever folders its own name
  // contains.
  TStoredFolder top;
  top.Path = FArchive;
  if (visitor.Stopped() || !visitor.EnterFolder(top))
    return SysErr::Success;
  for (int i = 0; i < FZip.Count(); ++i) {
    if (visitor.Stopped())
      break;
    const TZip::TEntry& entry = FZip.Entry(i);
    const TPkHeader& h = *entry.Header;
    TStoredFile f;
    f.Name = entry.Name;
    // A member has no path of its own on the drive; its name in the archive serves as the source.
    f.Source = entry.Name;
    f.Size = h.CSize;
    f.USize = h.USize;
    // An exact time another tool kept beside the DOS time is the one an
    // extraction sets, so the age test takes it too.
    f.UnixTime = h.WriteTime > 0 ? FileTimeToUnixTime(h.WriteTime) : DosTimeToUnixTime(qint32(h.TimeStamp));
    // Both branches give local time, as DOS times are local already.
    f.TimeStamp = h.WriteTime > 0 ? LocalTimeOf(f.UnixTime) : SafeFileDateToDateTime(qint32(h.TimeStamp));
    f.Attr = h.Attr;
    f.Index = i;
    f.Compressed = h.CompMethod != 0;
    // Bit 0 of the general purpose flag marks an encrypted member in the zip format.
    f.Encrypted = (h.GpFlag & 1) != 0;
    f.Fault = int(h.ErrCode);
    f.MadeOnUnix = ZipHostIsUnix(h.Host);
    if (f.MadeOnUnix)
      f.Unix = h.UnixFields();
    if (h.IsDir())
      visitor.FolderEntry(top, f);
    else
      visitor.File(top, f);
  }
  visitor.FinishFolder(top);
  visitor.LeaveFolder(top);
  return SysErr::Success;
}
