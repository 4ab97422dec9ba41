// Unit ExtFileTools: the probes and the split-archive files.

#include "transfer/ExtFileTools.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TempNames.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "transfer/AesLib.h"
#include "transfer/FileStreams.h"
#include "transfer/ZipDirectory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtEndian>
#include <QThread>

namespace {

// The probed file, opened for reading; a file that cannot be opened raises
// EFOpenError.
class TProbeStream : public TFileStream {
public:
  // Denies nothing to others, so a probe does not lock out programs that use the file meanwhile.
  explicit TProbeStream(const QString& path) : TFileStream(path, fmOpenRead | fmShareDenyNone) {}
};

// Keeps the low 16 bits of the attributes; a failed query (below 0) gives 0 instead of a cut-down
// error value.
quint16 Attr16(const QString& path)
{
  const qint64 attr = FileGetAttr(path, false);
  return attr < 0 ? 0 : quint16(attr);
}

// The central entry of a single-entry copy agrees with its local header,
// and the data lies before the central directory; name: the entry's name as
// the system that made it reads it (empty when it leads outside); writeTime:
// the exact time its extra fields keep (FILETIME, 0 without one).
bool MatchesCentralEntry(TStream& s, const TZipFileInfo& local, qint64 dataStart, QString& name, qint64& writeTime)
{
  TZipDirEntry c;
  TZipDirInfo dir;
  // The lookup comes first because c holds nothing to compare until it succeeds. The data may end
  // exactly where the directory starts: with dataStart 40 and CSize 100, a DirOffset of 140 passes
  // and 139 fails.
  if (!FindZipDirEntry(s, 0, c, dir) || c.Flags != local.Flag || c.Method != local.Method ||
      c.DosTime != local.TimeStamp || c.Crc != local.Crc || c.USize != local.USize || c.CSize != local.CSize ||
      c.Name != local.StoredName || quint64(dataStart + local.CSize) > dir.DirOffset)
    return false;
  writeTime = c.WriteTime;
  try {
    // A copy names its file alone: a "\" the writer stored before it marked
    // entries as made on Unix is a character of that name too.
    name = ZipEntryDisplayName(c);
    // With no "/" in the stored bytes, a "/" in the display name can only stand for a stored "\",
    // so it is turned back before the name is checked.
    if (!c.Name.contains('/'))
      name.replace(u'/', u'\\');
    name = SafeRelativePath(name);
  } catch (const EUnsafeNameError&) {
    // An unsafe name still returns true, with the name empty; ReadZipFileInfo tests for that and
    // rejects the copy.
    name.clear();
  }
  return true;
}

}  // namespace

bool ReadGzFileInfo(TStream& stream, TGzFileInfo& info)
{
  // Set before the header is read, so these two values are in place even when the read fails.
  info.Count = 1;
  info.Attr = 0xFFFF;
  TGzHeaderNotes notes;
  if (ReadGzHeader(stream, info.Filename, info.UnixTime, info.EncMode, info.CSize, info.USize, &notes) != 0)
    return false;
  info.Encrypted = info.EncMode >= 0;
  info.OwnCopy = notes.OwnCopy;
  return true;
}

bool GetGzFileInfo(const QString& path, TGzFileInfo& info)
{
  TProbeStream s(path);
  if (!ReadGzFileInfo(s, info))
    return false;
  // Replaces the 0xFFFF that ReadGzFileInfo left with the attributes of the packed file itself.
  info.Attr = Attr16(path);
  return true;
}

bool GetEncFileInfo(const QString& path, TGzFileInfo& info)
{
  TProbeStream s(path);
  return ReadEncFileInfo(s, info);
}

bool ReadEncFileInfo(TStream& s, TGzFileInfo& info)
{
  quint8 keyMode = 0;
  TEncFileHeader header;
  if (!ReadEncHeader(s, keyMode, header) || header.Length == 0 || keyMode < 1 || keyMode > 3)
    return false;
  // The size is what remains of the file after header, salt, verifier and authentication code. A
  // file of exactly that overhead is a copy of an empty file (USize 0); one byte less gives -1 and
  // fails. info is written after these checks, so a failure here leaves it as it was.
  const qint64 uSize = s.Size() - header.Length - TCrypt::SaltLength(keyMode) - TCrypt::VerifierSize -
                       TCrypt::TrailerSize;
  if (uSize < 0)
    return false;
  info.UnixTime = header.UnixTime;
  info.Attr = header.Attr;
  info.USize = uSize;
  return true;
}

int GetZipFileInfo(const QString& path, TGzFileInfo& info)
{
  // A missing file is answered here, before TProbeStream could raise for it; a file that exists
  // but does not open still raises.
  if (!FileExists(path, false))
    return 2;
  int result = 2;
  {
    TProbeStream s(path);
    result = ReadZipFileInfo(s, info);
  }
  if (result != 2)
    info.Attr = Attr16(path);
  return result;
}

int ReadZipFileInfo(TStream& s, TGzFileInfo& info)
{
  // A stand-by value: when the probe fails early, info carries the current time.
  info.UnixTime = quint32(QDateTime::currentSecsSinceEpoch());
  info.Count = ReadZipEntryCount(s);
  TZipFileInfo entry;
  if (info.Count <= 0 || !ReadZipLocalHeader(s, entry))
    return 2;
  // Taken right behind the local header, before the look at the central directory moves the
  // stream.
  const qint64 dataStart = s.Position();
  const bool single = info.Count == 1 && (entry.Flag & TZipFlag::SingleCopy);
  QString name = entry.Filename;
  qint64 writeTime = 0;
  try {
    // Entries of other zip files skip the comparison and keep the name from the local header. For
    // a single copy the central entry supplies name and time, and a mismatch, an unsafe name or an
    // exception gives 2.
    if (single && (!MatchesCentralEntry(s, entry, dataStart, name, writeTime) || name.isEmpty()))
      return 2;
  } catch (const Exception&) {
    return 2;
  }
  info.Filename = name;
  // The exact time where the entry keeps one that fits, else the DOS time.
  const qint64 seconds = writeTime > 0 ? writeTime / 10000000 - 11644473600LL : -1;
  info.UnixTime = seconds >= 0 && seconds <= 0xFFFFFFFFLL ? quint32(seconds)
                                                          : DosTimeToUnixTime(qint32(entry.TimeStamp));
  info.Encrypted = entry.Flag & TZipFlag::Encrypted;
  info.CSize = entry.CSize;
  info.USize = entry.USize;
  info.EncMode = entry.KeyMode;
  return single ? 0 : 1;
}

namespace {

TCopyProbe ProbeGzContent(TStream& s, TGzFileInfo& info, QString& reason)
{
  // A copy of this suite is never empty, not even one of an empty file.
  if (s.Size() == 0) {
    reason = _("The file is empty");
    return TCopyProbe::Damaged;
  }
  quint8 id[2] = {0, 0};
  if (s.Read(id, 2) != 2 || id[0] != TGzConst::Id1 || id[1] != TGzConst::Id2)
    return TCopyProbe::OtherFile;
  // The two id bytes are part of the header, so ReadGzHeader has to start before them.
  s.SetPosition(0);
  info.Count = 1;
  info.Attr = 0xFFFF;
  TGzHeaderNotes notes;
  const int result = ReadGzHeader(s, info.Filename, info.UnixTime, info.EncMode, info.CSize, info.USize, &notes);
  info.Encrypted = info.EncMode >= 0;
  info.OwnCopy = notes.OwnCopy;
  // A sound header is not enough: without the suite's own mark the file belongs to another tool.
  if (result == TGzResult::Ok)
    return notes.OwnCopy ? TCopyProbe::Copy : TCopyProbe::OtherFile;
  reason = notes.Damage;
  if (notes.UnsafeName) {
    // Another tool's gzip file is restored as it stands: its name is not used.
    if (!notes.OwnCopy)
      return TCopyProbe::OtherFile;
    // Hands the rejected name to the caller, who can show it beside the reason.
    info.Filename = notes.StoredName;
    return TCopyProbe::UnsafeName;
  }
  return TCopyProbe::Damaged;
}

TCopyProbe ProbeZipContent(TStream& s, TGzFileInfo& info, QString& reason)
{
  if (s.Size() == 0) {
    reason = _("The file is empty");
    return TCopyProbe::Damaged;
  }
  char fixed[TZipSize::LocalHeader];
  // The flags end at byte 8, so a shorter file cannot show the mark and counts as another kind.
  // From there on the mark decides: a marked file of 20 bytes is a damaged copy, not a foreign
  // file.
  const qint64 got = s.Read(fixed, sizeof fixed);
  // The suite marks its copies in the local header's flags.
  if (got < 8 || qFromLittleEndian<quint32>(fixed) != TZipSig::LocalHeader ||
      !(qFromLittleEndian<quint16>(fixed + 6) & TZipFlag::SingleCopy))
    return TCopyProbe::OtherFile;
  if (got < TZipSize::LocalHeader) {
    reason = _("The zip copy is cut short inside its local header");
    return TCopyProbe::Damaged;
  }
  const quint16 flags = qFromLittleEndian<quint16>(fixed + 6);
  // The name's length stands at offset 26 and its bytes follow the fixed header directly, so this
  // read continues where the last one stopped.
  QByteArray name(qFromLittleEndian<quint16>(fixed + 26), '\0');
  if (s.Read(name.data(), name.size()) != name.size()) {
    reason = _("The zip copy is cut short inside its local header");
    return TCopyProbe::Damaged;
  }
  // Read as a name made on Unix, where "\" is part of it: a copy names one
  // file, and the central entry says which system made it.
  const QString stored = DecodeZipName(name, flags & TZipFlag::Utf8, TZipHost::Unix);
  try {
    // Called for its exception alone. The check has to precede ReadZipFileInfo, which answers an
    // unsafe name with the same 2 as damage and would lose the difference.
    SafeRelativePath(stored);
  } catch (const EUnsafeNameError& e) {
    info.Filename = stored;
    reason = e.Message();
    return TCopyProbe::UnsafeName;
  }
  s.SetPosition(0);
  if (ReadZipFileInfo(s, info) == 0)
    return TCopyProbe::Copy;
  // The copy is already known to be unusable; this second look picks the reason. A count below 0
  // blames the end records, 0 or 3 the number of entries, and 1 leaves a disagreement between
  // header and directory.
  s.SetPosition(0);
  const qint64 count = ReadZipEntryCount(s);
  if (count < 0)
    reason = _("The end records of the zip file are missing or damaged");
  else if (count != 1)
    reason = SafeFormat(_("The zip copy holds %d entries instead of one"), {count});
  else
    reason = _("The local header and the central directory of the zip copy do not agree");
  return TCopyProbe::Damaged;
}

TCopyProbe ProbeEncContent(TStream& s, TGzFileInfo& info, QString& reason)
{
  if (s.Size() == 0) {
    reason = _("The file is empty");
    return TCopyProbe::Damaged;
  }
  char mark[3] = {0, 0, 0};
  // A file shorter than the three bytes counts as another kind, unlike an empty one, which is
  // damaged.
  if (s.Read(mark, 3) != 3 || mark[0] != 'K' || mark[1] != 'V' || mark[2] != 'E')
    return TCopyProbe::OtherFile;
  if (ReadEncFileInfo(s, info))
    return TCopyProbe::Copy;
  reason = _("The header of the encrypted copy is damaged or the copy is cut short");
  return TCopyProbe::Damaged;
}

}  // namespace

// Exceptions from reading end here as Damaged with their message as the reason, so the form probes
// need no handling of their own.
TCopyProbe ProbeCopyContent(TOwnCopy form, TStream& content, TGzFileInfo& info, QString& reason)
{
  try {
    content.SetPosition(0);
    switch (form) {
    case TOwnCopy::Gz: return ProbeGzContent(content, info, reason);
    case TOwnCopy::Zip: return ProbeZipContent(content, info, reason);
    case TOwnCopy::Enc: return ProbeEncContent(content, info, reason);
    }
  } catch (const Exception& e) {
    reason = e.Message();
  }
  return TCopyProbe::Damaged;
}

bool IsOwnCopy(TOwnCopy form, TStream& content, TGzFileInfo& info)
{
  QString reason;
  return ProbeCopyContent(form, content, info, reason) == TCopyProbe::Copy;
}

TCopyProbe ProbeCopy(const QString& path, TOwnCopy form, TGzFileInfo& info, QString& reason)
{
  try {
    TProbeStream s(path);
    const TCopyProbe probe = ProbeCopyContent(form, s, info, reason);
    // An ".enc" copy carries the attributes in its header, and ReadEncFileInfo has already set
    // them; the other two forms take those of the packed file.
    if (probe == TCopyProbe::Copy && form != TOwnCopy::Enc)
      info.Attr = Attr16(path);
    return probe;
  } catch (const Exception& e) {
    // Reached when opening the file fails, since ProbeCopyContent turns its own exceptions into a
    // result.
    reason = e.Message();
    return TCopyProbe::Damaged;
  }
}

TCopyProbe ProbeCopy(const QString& path, bool zip, TGzFileInfo& info, QString& reason)
{
  return ProbeCopy(path, zip ? TOwnCopy::Zip : TOwnCopy::Gz, info, reason);
}

bool IsZipCopy(const QString& path)
{
  TGzFileInfo info;
  try {
    return GetZipFileInfo(path + ".zip", info) == 0;
  } catch (const Exception&) {
    return false;
  }
}

bool HasEncryptedNames(const QString& zipPath, int& keyMode)
{
  keyMode = -1;
  // In a split archive the first local header lies in the first segment, ".z01", not in the ".zip"
  // file.
  const int n = GetZipSegmentCount(zipPath);
  TProbeStream s(n > 0 ? ZipSegmentName(zipPath, 0) : zipPath);
  quint32 marker = 0;
  // Split archives may begin with a four-byte marker ahead of the first local header. When those
  // bytes are something else, they belong to the header and are read again.
  if (s.Read(&marker, 4) != 4 || qFromLittleEndian(marker) != TZipSig::SplitMarker)
    s.SetPosition(0);
  TZipFileInfo entry;
  if (!ReadZipLocalHeader(s, entry))
    return false;
  keyMode = entry.KeyMode;
  return entry.Flag & TZipFlag::EncryptedName;
}

int GetZipSegmentCount(const QString& zipPath)
{
  try {
    TProbeStream s(zipPath);
    TZipEndInfo end;
    if (!ReadZipEnd(s, end))
      return 0;
    // The Zip64 locator holds the number of disks, so 5 disks mean 4 segments before the last; the
    // test for 0 stops the unsigned subtraction from wrapping. The plain end record holds the last
    // disk's number counted from 0, which already is the number of segments before it.
    if (end.Zip64)
      return end.Locator.TotalDisks > 0 ? int(std::min<quint32>(end.Locator.TotalDisks - 1, 0xFFFF)) : 0;
    return end.End.ThisDisk;
  } catch (const Exception&) {
    return 0;
  }
}

qint64 GetZipArchiveSize(const QString& zipPath)
{
  if (!FileExists(zipPath, true))
    return 0;
  qint64 total = 0;
  const int n = GetZipSegmentCount(zipPath);
  for (int i = 0; i < n; ++i)
    total += std::max<qint64>(0, GetFileSizeByName(ZipSegmentName(zipPath, i)));
  // A size reported below 0 adds nothing, here as for the segments, so one failed query does not
  // lower the total.
  return total + std::max<qint64>(0, GetFileSizeByName(zipPath));
}

int DeleteZipArchive(const QString& zipPath, int segmentCount)
{
  if (!FileExists(zipPath, false))
    return SysErr::Success;
  const int n = segmentCount < 0 ? GetZipSegmentCount(zipPath) : segmentCount;
  // The ".zip" file goes last because it holds the segment count: after a failure halfway the
  // count can still be read. With the ".zip" file gone, segments left behind are not looked for.
  for (int i = 0; i < n; ++i) {
    const int code = DeleteFileIfExists(ZipSegmentName(zipPath, i), false);
    if (code != SysErr::Success)
      return code;
  }
  return DeleteFileIfExists(zipPath, false);
}

int CopyZipArchive(const QString& source, const QString& dest)
{
  if (!FileExists(source, true))
    return SysErr::FileNotFound;
  const int n = GetZipSegmentCount(source);
  // A failure stops the copying and leaves the segments copied so far at dest. Exceptions other
  // than ECopyError pass through to the caller.
  try {
    for (int i = 0; i < n; ++i)
      CopyFileChecked(ZipSegmentName(source, i), ZipSegmentName(dest, i), -1, 0x40000);
    CopyFileChecked(source, dest, -1, 0x40000);
  } catch (const ECopyError& e) {
    return e.ErrorCode();
  }
  return SysErr::Success;
}

namespace {

// A free name beside path for a file that has to make room for a while.
QString SetAsideName(const QString& path)
{
  // The name lies in the same folder, so setting a file aside is a plain rename and moves no data.
  const QFileInfo info(path);
  QString name;
  do
    name = info.absolutePath() + u'/' + MakeTempFileName(info.fileName());
  while (FileExists(name, false));
  return name;
}

// Up to 26 attempts for one file, pauseMs apart.
int RenameWithRetry(const QString& oldName, const QString& newName, unsigned pauseMs)
{
  // The first attempt is made at once; a pause of 0 allows no second one, any other pause up to 25
  // more.
  int code = RenamePath(oldName, newName);
  for (int attempt = 1; code != SysErr::Success && pauseMs > 0 && attempt < 26; ++attempt) {
    QThread::msleep(pauseMs);
    code = RenamePath(oldName, newName);
  }
  return code;
}

}  // namespace

int RenameZipArchive(const QString& oldName, const QString& newName, unsigned maxWait)
{
  if (!FileExists(oldName, false))
    return SysErr::FileNotFound;
  return RenameZipArchive(oldName, newName, maxWait, GetZipSegmentCount(oldName));
}

int RenameZipArchive(const QString& oldName, const QString& newName, unsigned maxWait, int segmentCount)
{
  if (!FileExists(oldName, false))
    return SysErr::FileNotFound;
  // For "a.zip" and a count of 2 the lists hold "a.z01", "a.z02" and "a.zip", in that order.
  const int n = segmentCount;
  QStringList from, to;
  for (int i = 0; i < n; ++i) {
    from << ZipSegmentName(oldName, i);
    to << ZipSegmentName(newName, i);
  }
  from << oldName;
  to << newName;
  return RenameFileSet(from, to, maxWait);
}

int RenameFileSet(const QStringList& from, const QStringList& to, unsigned maxWait)
{
  // maxWait is in seconds: 5 gives pauses of 200 ms, and 25 of them make up the 5 seconds for one
  // file. The list to must be at least as long as from.
  const unsigned pauseMs = maxWait * 1000 / 25;
  // Files that already carry a new name are set aside, not overwritten, so
  // that a rollback can give them their names back.
  QStringList aside;
  // Undoes the first done renames, last one first, so that a chain such as b to a, then c to b,
  // finds each old name free again. The files set aside come after that, because their names are
  // still taken until then.
  auto rollBack = [&](qsizetype done) {
    for (qsizetype j = done - 1; j >= 0; --j)
      RenameNoReplace(to[j], from[j]);
    for (qsizetype j = 0; j < aside.size(); ++j)
      if (!aside[j].isEmpty())
        RenameNoReplace(aside[j], to[j]);
  };
  for (qsizetype i = 0; i < from.size(); ++i) {
    // Adds one entry per file, empty when nothing is set aside, so aside[i] belongs to to[i]. If
    // the rename of file i fails after its new name was cleared, rollBack(i) still restores that
    // file.
    aside << QString();
    if (FileExists(to[i], false)) {
      const QString name = SetAsideName(to[i]);
      if (const int code = RenameNoReplace(to[i], name)) {
        rollBack(i);
        return code;
      }
      aside[i] = name;
    }
    if (const int code = RenameWithRetry(from[i], to[i], pauseMs)) {
      rollBack(i);
      return code;
    }
  }
  // Reached after the last rename has succeeded, when no rollback can need these files. A failed
  // removal does not change the result.
  for (const QString& name : std::as_const(aside))
    if (!name.isEmpty())
      RemoveFile(name);
  return SysErr::Success;
}
