/*
 * Walks a server folder tree depth first and hands each folder and file to a visitor, using
 * nothing but directory listings. Walk enters the top folder and WalkFolder then calls itself for
 * each subfolder, noting folders that fail in FUnreadable and going on with the rest. The header
 * methods answer from the file record that the walk filled in, so they need no connection.
 */
#include "restore/FtpFolderReader.h"

#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "platform/SysErrors.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/PackedFormats.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace {

TDateTime UtcTimeOf(qint64 unixSeconds)
{
  return double(unixSeconds) / 86400.0 + UnixDateDelta;
}

// The names of a listing in the order of their bytes.
std::vector<int> ByteOrder(const TFtpNameList& list)
{
  // Positions are sorted, not the list itself, so a name and its file data stay together.
  // Comparing UTF-8 bytes puts "B" (0x42) before "a" (0x61).
  std::vector<int> order(size_t(list.Count()));
  std::vector<QByteArray> keys;
  keys.reserve(order.size());
  for (int i = 0; i < list.Count(); ++i) {
    order[size_t(i)] = i;
    keys.push_back(list.Name(i).toUtf8());
  }
  std::sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
  return order;
}

QString Below(const QString& subDir, const QString& name)
{
  return subDir.isEmpty() ? name : subDir + u'/' + name;
}

}  // namespace

qint64 FtpListedUnixTime(const TFtpFileInfo& info)
{
  // A day number below 0.1 means that the listing gave no such time. Rounding is needed because a
  // fraction of a day seldom holds a whole second exactly.
  if (info.ModifiedDateGMT >= 0.1)
    return qint64(std::llround((info.ModifiedDateGMT - UnixDateDelta) * 86400.0));
  if (info.ModifiedDate >= 0.1)
    return LocalQtFromDateTime(info.ModifiedDate).toSecsSinceEpoch();
  return 0;
}

int TFtpFolderReader::Walk(TBackupVisitor& visitor)
{
  // A top of "/" is kept as it is, since cutting its slash would leave an empty path.
  const QString top = FTop.size() > 1 ? ExcludeTrailingSlash(FTop) : FTop;
  if (!FFtp.ChangeToDir(top)) {
    FUnreadable << top;
    return SysErr::PathNotFound;
  }
  TStoredFolder folder;
  folder.Path = top;
  folder.Attr = int(faDirectory);
  WalkFolder(visitor, folder);
  return SysErr::Success;
}

void TFtpFolderReader::WalkFolder(TBackupVisitor& visitor, const TStoredFolder& folder)
{
  if (visitor.Stopped())
    return;
  // By its absolute path: a failed change never lists another folder in its place.
  TFileList files;
  TDirectoryList dirs;
  // Both lists are fetched before the visitor hears of the folder, so one that lists only in part
  // is not shown half filled. They must also be complete before the recursion, which moves the
  // client to other folders.
  if (!FFtp.ChangeToDir(folder.Path) || !FFtp.GetFileList(files) || !FFtp.GetDirList(dirs)) {
    FUnreadable << folder.Path;
    return;
  }
  // A refused folder is left with its whole subtree, and neither FinishFolder nor LeaveFolder is
  // called for it.
  if (!visitor.EnterFolder(folder))
    return;
  for (const int i : ByteOrder(files)) {
    if (visitor.Stopped())
      break;
    const QString& name = files.Name(i);
    const TFtpFileInfo& info = files.Info(i);
    TStoredFile f;
    f.Name = name;
    f.Source = JoinFtpPath(folder.Path, name);
    f.Size = f.USize = info.Size;
    f.UnixTime = FtpListedUnixTime(info);
    f.TimeStamp = UtcTimeOf(f.UnixTime);
    f.Attr = int(faNormal);
    visitor.File(folder, f);
  }
  visitor.FinishFolder(folder);
  for (const int i : ByteOrder(dirs)) {
    if (visitor.Stopped())
      break;
    TStoredFolder sub;
    sub.SubDir = Below(folder.SubDir, dirs.Name(i));
    sub.Path = JoinFtpPath(folder.Path, dirs.Name(i));
    const qint64 t = FtpListedUnixTime(dirs.Info(i));
    // Folder times are local while file times above are UTC; 0 stands for a time the listing did
    // not give.
    sub.TimeStamp = t > 0 ? DateTimeFromQt(QDateTime::fromSecsSinceEpoch(t).toLocalTime()) : 0;
    sub.Attr = int(faDirectory);
    WalkFolder(visitor, sub);
  }
  visitor.LeaveFolder(folder);
}

bool TFtpFolderReader::ReadGzHeader(const TStoredFile& file, TGzFileInfo& info) const
{
  info = {};
  info.Filename = RemoveFileExt(file.Name);
  // The header field is unsigned, so a time before 1970 becomes 0 and does not wrap to a date far
  // ahead.
  info.UnixTime = quint32(std::max<qint64>(0, file.UnixTime));
  info.CSize = file.Size;
  info.Encrypted = file.Name.endsWith(QStringLiteral(".gze"), Qt::CaseInsensitive);
  // The header is not fetched for a listing: the download reads it.
  info.OwnCopy = true;
  return true;
}

int TFtpFolderReader::ReadZipCopyHeader(const TStoredFile& file, TGzFileInfo& info) const
{
  ReadGzHeader(file, info);
  info.Encrypted = false;
  return 0;
}
