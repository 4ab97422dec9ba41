// Unit FileUtils: attributes (with the emulated archive bit), directory search, entry
// information, deletion and link targets.

#include "foundation/FileUtilsPrivate.h"
#include "foundation/HandleMeta.h"
#include "foundation/PathUtils.h"
#include "platform/SysErrors.h"
#include "platform/XAttrs.h"

#include <sys/stat.h>


namespace {

// Gives Linux entries the classic file attributes and builds directory search, entry information
// and deletion on top of them. Reading merges the name (hidden), the stat data (folder, link,
// read-only) and two extended attributes (archive state and the other bits); writing changes just
// the extended attributes and the owner's write bit. Path and descriptor callers meet in
// TAttrTarget, so both share ExtraBits and PutAttr. A search lists its folder once in FindFirst,
// which must run before FindNext, and stats each matching name when its turn comes.
const QString kArchivedAttr = QStringLiteral("user.tarnwick.archived");
// Holds the bits as one decimal number; WriteAttributes removes the attribute when no such bit is
// wanted.
const QString kOwnAttrsAttr = QStringLiteral("user.tarnwick.attributes");
// The bits Linux lacks, kept in kOwnAttrsAttr.
constexpr quint32 kOwnBits = faSysFile | faTemporary | faOffline | faNotContentIndexed;

// The archive mark of a file: its write time (ns) and size, as text.
QByteArray ArchiveMark(const TStatInfo& info)
{
  // A write time of 5 s and 7 ns with a size of 12 gives "5000000007 12". A later change of write
  // time or size breaks the match, so the archive bit comes back without anyone setting it.
  const qint64 ns = static_cast<qint64>(info.WriteTime.tv_sec) * 1000000000LL + info.WriteTime.tv_nsec;
  return QByteArray::number(ns) + ' ' + QByteArray::number(info.Size);
}

// Text that is no decimal number counts as no bits, and the mask keeps a stored value from
// bringing in bits such as faDirectory that stat decides.
quint32 ParseOwnBits(const QByteArray& value)
{
  bool ok = false;
  const quint32 bits = value.trimmed().toUInt(&ok);
  return ok ? (bits & kOwnBits) : 0;
}

bool IsHiddenName(const QString& path)
{
  // Without the trailing delimiter "/a/.cache/" yields ".cache"; the names "." and ".." begin with
  // a dot but are not hidden.
  const QString name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
  return name.startsWith(u'.') && name != u"." && name != u"..";
}

// The extended-attribute calls on a path or on an open descriptor.
struct TAttrTarget {
  QString Path;
  bool FollowLink = true;
  // Zero or more selects the descriptor calls, and Path and FollowLink are then ignored.
  int Fd = -1;

  int Get(const QString& name, QByteArray* value) const
  {
    return Fd >= 0 ? GetHandleXAttr(Fd, name, value) : GetXAttr(Path, name, FollowLink, value);
  }
  int Set(const QString& name, const QByteArray& value) const
  {
    return Fd >= 0 ? SetHandleXAttr(Fd, name, value) : SetXAttr(Path, name, value, FollowLink);
  }
  int Remove(const QString& name) const
  {
    return Fd >= 0 ? RemoveHandleXAttr(Fd, name) : RemoveXAttr(Path, name, FollowLink);
  }
  int SetWritable(bool writable) const
  {
    // The path call takes no FollowLink; FileSetAttr returns before this point for a link that is
    // not followed.
    return Fd >= 0 ? SetHandleOwnerWritable(Fd, writable) : SetOwnerWritable(Path, writable);
  }
};

// names: the attributes the file has, when the caller listed them already.
quint32 ExtraBits(const TAttrTarget& target, const TStatInfo& info, const QStringList* names = nullptr)
{
  // The archive bit is the default and goes only when the stored mark equals the present one, so a
  // file without a mark, or one whose mark cannot be read, shows as needing archiving.
  quint32 attr = faArchive;
  QByteArray value;
  if ((!names || names->contains(kArchivedAttr)) && target.Get(kArchivedAttr, &value) == SysErr::Success &&
      value == ArchiveMark(info))
    attr = 0;
  if ((!names || names->contains(kOwnAttrsAttr)) && target.Get(kOwnAttrsAttr, &value) == SysErr::Success)
    attr |= ParseOwnBits(value);
  return attr;
}

// Sets or removes one attribute; a file system without them is no failure.
int PutAttr(const TAttrTarget& target, const QString& name, bool present, const QByteArray& value)
{
  const int code = present ? target.Set(name, value) : target.Remove(name);
  return code == SysErr::NotSupported ? SysErr::Success : code;
}

// Only the archive state, the kOwnBits and faReadOnly are applied; other bits in attr, such as
// faHidden, are ignored because the name or stat determines them.
int WriteAttributes(const TAttrTarget& target, const TStatInfo& info, quint32 attr)
{
  const quint32 current = ExtraBits(target, info);
  const bool wantArchived = (attr & faArchive) == 0;
  const quint32 wantOwn = attr & kOwnBits;
  const bool readOnly = (attr & faReadOnly) != 0;
  int code = SysErr::Success;
  // If either part differs, both attributes are written again; if neither does, only the mode is
  // set.
  if (((current & faArchive) == 0) != wantArchived || (current & kOwnBits) != wantOwn) {
    // User attributes need the write bit, even for the owner.
    if (!info.OwnerWritable())
      code = target.SetWritable(true);
    // Setting extended attributes or the mode alters neither write time nor size, so a mark built
    // from the earlier info still matches afterwards.
    if (code == SysErr::Success)
      code = PutAttr(target, kArchivedAttr, wantArchived, ArchiveMark(info));
    if (code == SysErr::Success)
      code = PutAttr(target, kOwnAttrsAttr, wantOwn != 0, QByteArray::number(wantOwn));
  }
  // This comes last and also runs after a failure, because it takes back the write bit lent above
  // when the file is to be read-only. The earlier error is the one reported.
  const int modeCode = target.SetWritable(!readOnly);
  return code != SysErr::Success ? code : modeCode;
}

}  // namespace

// A directory search in progress: the folder's names, read at the start.
struct TFindState {
  QString Dir;
  QString Mask;
  QVector<TDirEntry> Entries;
  // Index of the first name not yet examined; it also moves past names that do not match.
  qsizetype Next = 0;
};

// path serves only the hidden test, since the attributes are read through fd. xattrNames must be
// the complete listing: a name absent from it is taken as not set and is not read.
quint32 HandleAttributes(int fd, const QString& path, const TStatInfo& info, const QStringList& xattrNames)
{
  quint32 attr = IsHiddenName(path) ? faHidden : 0;
  if (info.IsDir())
    attr |= faDirectory;
  if (!info.OwnerWritable())
    attr |= faReadOnly;
  attr |= ExtraBits(TAttrTarget{path, true, fd}, info, &xattrNames);
  return attr == 0 ? faNormal : attr;
}

void FillHandleData(const TStatInfo& info, quint32 attr, TFileAttrData& data)
{
  FillAttrData(info, attr, &data);
}

mode_t ModeForAttributes(mode_t mode, quint32 attr)
{
  // Only the owner's write bit changes: 0664 with faReadOnly becomes 0464, and 0444 without it
  // becomes 0644.
  return (attr & faReadOnly) ? (mode & ~mode_t(S_IWUSR)) : (mode | S_IWUSR);
}

// Meant for a file that has neither attribute yet, as nothing is removed here and the mode is left
// alone. info must carry the final write time and size, or the mark will not match and the file
// reads as unarchived.
int WriteNewHandleAttributes(int fd, const TStatInfo& info, quint32 attr)
{
  const TAttrTarget target{QString(), true, fd};
  int code = SysErr::Success;
  if ((attr & faArchive) == 0)
    code = PutAttr(target, kArchivedAttr, true, ArchiveMark(info));
  if (code == SysErr::Success && (attr & kOwnBits) != 0)
    code = PutAttr(target, kOwnAttrsAttr, true, QByteArray::number(attr & kOwnBits));
  return code;
}

namespace {

quint32 EntryAttributes(const QString& path, const TStatInfo& info, bool followLink, const QStringList* names)
{
  quint32 attr = 0;
  if (IsHiddenName(path))
    attr |= faHidden;
  // A link itself gets neither the read-only bit nor stored bits. It counts as a folder too when
  // its target is one; a dangling link stays a plain link.
  if (info.IsLink()) {
    TStatInfo target;
    attr |= faSymLink | faArchive;
    if (StatPath(path, true, &target) == SysErr::Success && target.IsDir())
      attr |= faDirectory;
    return attr;
  }
  if (info.IsDir())
    attr |= faDirectory;
  if (!info.OwnerWritable())
    attr |= faReadOnly;
  attr |= ExtraBits(TAttrTarget{path, followLink, -1}, info, names);
  // faNormal stands alone, for an entry with no other bit, which requires a matching archive mark.
  if (attr == 0)
    attr = faNormal;
  return attr;
}

}  // namespace

quint32 AttributesOf(const QString& path, const TStatInfo& info, bool followLink)
{
  return EntryAttributes(path, info, followLink, nullptr);
}

namespace {

// An entry's attributes from the listing of its extended attributes (list).
template <typename List>
quint32 AttrsFromListing(const QString& path, const TStatInfo& info, List list)
{
  if (info.IsLink())
    return AttributesOf(path, info, false);
  QStringList names;
  // With NotSupported the empty list makes ExtraBits skip both reads; with another error the null
  // pointer makes it try both.
  const int code = list(&names);
  // Without extended attributes there is nothing to read; a listing that
  // failed otherwise leaves each read to say so itself.
  return EntryAttributes(path, info, false, code == SysErr::Success || code == SysErr::NotSupported ? &names : nullptr);
}

}  // namespace

quint32 ListedEntryAttr(const QString& path, const TStatInfo& info)
{
  return AttrsFromListing(path, info, [&](QStringList* names) { return ListXAttrs(path, false, names); });
}

quint32 ListedEntryAttrAt(int dirFd, const char* name, const QString& path, const TStatInfo& info)
{
  // The listing goes through dirFd and name, but the values are read through path, so both must
  // lead to the same entry.
  return AttrsFromListing(path, info, [&](QStringList* names) { return ListXAttrsAt(dirFd, name, names); });
}

int ReadEntry(const QString& path, bool followLink, TStatInfo* info, quint32* attr)
{
  // On failure attr keeps its old value, so callers must check the code before using it.
  const int code = StatPath(path, followLink, info);
  if (code == SysErr::Success)
    *attr = AttributesOf(path, *info, followLink);
  return code;
}

void FillAttrData(const TStatInfo& info, quint32 attr, TFileAttrData* data)
{
  data->FileAttributes = attr;
  data->CreationTime = TimespecToFileTime(info.BirthTime);
  data->LastAccessTime = TimespecToFileTime(info.AccessTime);
  data->LastWriteTime = TimespecToFileTime(info.WriteTime);
  // Folders and links have no size of their own, as on the classic systems.
  data->FileSize = info.IsRegular() ? info.Size : 0;
}

int WriteHandleAttributes(int fd, quint32 attr)
{
  TStatInfo info;
  // The mark needs the current write time and size, so content and times must be final before this
  // call; changing them later turns the archive bit on again.
  const int code = StatHandle(fd, &info);
  if (code != SysErr::Success)
    return code;
  return WriteAttributes(TAttrTarget{QString(), true, fd}, info, attr);
}

qint64 FileGetAttr(const QString& fileName, bool followLink)
{
  TStatInfo info;
  quint32 attr = 0;
  // The wider return type keeps -1 apart from every 32-bit attribute value.
  return ReadEntry(fileName, followLink, &info, &attr) == SysErr::Success ? static_cast<qint64>(attr) : -1;
}

int FileSetAttr(const QString& fileName, quint32 attr, bool followLink)
{
  TStatInfo info;
  const int code = StatPath(fileName, followLink, &info);
  if (code != SysErr::Success)
    return code;
  // A link that is not followed is left unchanged and reported as success.
  if (info.IsLink())
    return SysErr::Success;
  return WriteAttributes(TAttrTarget{fileName, followLink, -1}, info, attr);
}

namespace {

// 1 a folder (a link to one too), 0 anything else, -1 nothing: the
// directory bit of FileGetAttr without reading extended attributes.
int DirectoryKind(const QString& path, bool followLink)
{
  TStatInfo info;
  if (StatPath(path, followLink, &info) != SysErr::Success)
    return -1;
  if (info.IsDir())
    return 1;
  TStatInfo target;
  return info.IsLink() && StatPath(path, true, &target) == SysErr::Success && target.IsDir() ? 1 : 0;
}

}  // namespace

bool FileExists(const QString& fileName, bool followLink)
{
  // A dangling link exists as a file when followLink is false (kind 0), but not when it is true
  // (kind -1).
  return DirectoryKind(fileName, followLink) == 0;
}

bool DirectoryExists(const QString& dir, bool followLink)
{
  return DirectoryKind(ExcludeTrailingPathDelimiter(dir), followLink) == 1;
}

bool ForceDirectories(const QString& dir)
{
  return MakeDirs(dir) == SysErr::Success;
}

int ChangeFileAttr(const QString& fileName, quint32 bits, bool clear, bool followLink)
{
  const qint64 old = FileGetAttr(fileName, followLink);
  // The cause of a failed read is lost here: whatever it was, the caller gets FileNotFound.
  if (old < 0)
    return SysErr::FileNotFound;
  const quint32 now = clear ? (static_cast<quint32>(old) & ~bits) : (static_cast<quint32>(old) | bits);
  if (now == static_cast<quint32>(old))
    return SysErr::Success;
  return FileSetAttr(fileName, now, followLink);
}

QString AttrToString(quint32 attr)
{
  // The first four places are fixed and the link letter is appended: read-only plus hidden gives
  // "r-h-", an archive link "-a--L".
  QString s;
  s += (attr & faReadOnly) ? u'r' : u'-';
  s += (attr & faArchive) ? u'a' : u'-';
  s += (attr & faHidden) ? u'h' : u'-';
  s += (attr & faSysFile) ? u's' : u'-';
  if (attr & faSymLink)
    s += u'L';
  return s;
}

bool ForceDeleteFile(const QString& fileName)
{
  // Unlinking needs no write bit on the file itself, so the attributes stay
  // untouched (and a link's target is never changed).
  TStatInfo info;
  // A failed stat counts as nothing left to delete, so the result is true and the mask functions
  // count the file.
  if (StatPath(fileName, false, &info) != SysErr::Success)
    return true;
  return RemoveFile(fileName) == SysErr::Success;
}

namespace {
// Calls action for every file of dir matching mask (no folders).
template <typename Action>
int ForEachFile(const QString& dir, const QString& mask, Action action)
{
  // action may delete the file it is given, because the names were all read by FindFirst and the
  // loop does not depend on the folder's later contents.
  int count = 0;
  TSearchRec rec;
  for (int code = FindFirst(JoinPath(dir, mask), faFilesOnly, rec); code == SysErr::Success;
       code = FindNext(rec))
    if (action(rec))
      ++count;
  FindClose(rec);
  return count;
}
}  // namespace

int DeleteFilesByMask(const QString& dir, const QString& mask)
{
  return ForEachFile(dir, mask, [&](const TSearchRec& rec) { return ForceDeleteFile(JoinPath(dir, rec.Name)); });
}

int DeleteOlderFiles(const QString& dir, const QString& mask, TDateTime date)
{
  return ForEachFile(dir, mask, [&](const TSearchRec& rec) {
    // TimeStamp is local time, so date must be local as well. A file dated exactly date is kept.
    return rec.TimeStamp < date && ForceDeleteFile(JoinPath(dir, rec.Name));
  });
}

// --- Directory search ----------------------------------------------------------

namespace {
bool FillSearchRec(const QString& dir, const QString& name, TSearchRec& rec)
{
  const QString path = JoinPath(dir, name);
  TStatInfo info;
  quint32 attr = 0;
  if (ReadEntry(path, false, &info, &attr) != SysErr::Success)
    return false;  // gone meanwhile
  // A link to a folder carries faDirectory and is therefore skipped as well when folders were not
  // asked for.
  if (attr & rec.ExcludeAttr)
    return false;
  rec.Name = name;
  rec.Attr = attr;
  FillAttrData(info, attr, &rec.FindData);
  rec.FindData.FileName = name;
  rec.FindData.Reserved0 = info.IsLink() ? ReparseTagSymLink : 0;
  rec.Size = rec.FindData.FileSize;
  TDateTime local = 0;
  TryFileTimeToLocalDateTime(rec.FindData.LastWriteTime, local);
  rec.TimeStamp = local;
  return true;
}

int FindMatch(TSearchRec& rec)
{
  TFindState& st = *rec.FindHandle;
  while (st.Next < st.Entries.size()) {
    // The index advances before the tests, so the next call resumes behind the returned name.
    // Testing the mask first saves a stat for names that cannot match.
    const QString& name = st.Entries[st.Next++].Name;
    if (FileMatchesMask(st.Mask, name) && FillSearchRec(st.Dir, name, rec))
      return SysErr::Success;
  }
  return SysErr::NoMoreFiles;
}
}  // namespace

int FindFirst(const QString& path, quint32 attr, TSearchRec& searchRec)
{
  FindClose(searchRec);
  // Only these four kinds need asking for: attr = faDirectory admits folders but still excludes
  // hidden and system entries, while read-only or archive files are never left out.
  searchRec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  auto state = std::make_shared<TFindState>();
  state->Dir = ExtractFileDir(path);
  state->Mask = ExtractFileName(path);
  // For a mask directly under the root the folder part can come out empty; the root is then
  // searched.
  if (state->Dir.isEmpty() && path.startsWith(PathDelim))
    state->Dir = QString(PathDelim);
  const int code = ListDir(state->Dir, &state->Entries);
  // A missing folder is reported differently from a folder without matches, which gives
  // NoMoreFiles.
  if (code != SysErr::Success)
    return code == SysErr::FileNotFound ? SysErr::PathNotFound : code;
  searchRec.FindHandle = state;
  const int found = FindMatch(searchRec);
  // Releasing the state here makes a following FindNext return NoMoreFiles instead of searching
  // on.
  if (found != SysErr::Success)
    searchRec.FindHandle.reset();
  return found;
}

int FindNext(TSearchRec& searchRec)
{
  if (!searchRec.FindHandle)
    return SysErr::NoMoreFiles;
  return FindMatch(searchRec);
}

void FindClose(TSearchRec& searchRec)
{
  // Copies of a record share one state and position, which live until the last copy lets go;
  // calling this twice does no harm.
  searchRec.FindHandle.reset();
}

// --- Entry information -----------------------------------------------------------

bool GetFileInfo(const QString& fileName, TFileInfo& fileInfo, bool allowDir)
{
  fileInfo = TFileInfo();
  fileInfo.CreationTime = fileInfo.DateTime = NowDateTime();
  fileInfo.FileTime = CurrentFileTime();
  // These defaults are what the caller finds after a false return: no name, the current times and
  // all attribute bits set.
  fileInfo.Attr = 0xFFFFFFFF;
  TStatInfo info;
  quint32 attr = 0;
  const QString path = ExcludeTrailingPathDelimiter(fileName);
  if (ReadEntry(path, false, &info, &attr) != SysErr::Success)
    return false;
  if ((attr & faDirectory) && !allowDir)
    return false;
  // Going through a search record gives the same conversion as for entries found by a search.
  TSearchRec rec;
  rec.Name = ExtractFileName(path);
  rec.Attr = attr;
  FillAttrData(info, attr, &rec.FindData);
  rec.FindData.Reserved0 = info.IsLink() ? ReparseTagSymLink : 0;
  rec.Size = rec.FindData.FileSize;
  TryFileTimeToLocalDateTime(rec.FindData.LastWriteTime, rec.TimeStamp);
  fileInfo = SearchRecToFileInfo(rec);
  return true;
}

TFileInfo SearchRecToFileInfo(const TSearchRec& searchRec)
{
  TFileInfo info;
  info.Name = searchRec.Name;
  info.Attr = searchRec.Attr;
  info.Size = searchRec.Size;
  // A negative creation time becomes 1980-01-01 here, whereas TimeStamp was already converted by
  // whoever filled the record.
  info.CreationTime = FileTimeToLocalDateTime(searchRec.FindData.CreationTime);
  info.DateTime = searchRec.TimeStamp;
  info.FileTime = searchRec.FindData.LastWriteTime;
  info.Res = searchRec.FindData.Reserved0;
  return info;
}

// --- Link targets ------------------------------------------------------------------

bool GetSymLinkTarget(const QString& linkName, QString& target)
{
  target.clear();
  // A trailing delimiter would make the system resolve the link instead of reading it.
  return ReadSymLink(ExcludeTrailingPathDelimiter(linkName), &target) == SysErr::Success;
}
