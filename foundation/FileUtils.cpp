// The file stream and the checked file copy.

#include "foundation/FileUtilsPrivate.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "platform/FileHandle.h"
#include "platform/SysErrors.h"

#include <QFileInfo>


#include <optional>

namespace {

QString FullName(const QString& fileName)
{
  return fileName.isEmpty() ? fileName : QFileInfo(fileName).absoluteFilePath();
}

// The callers pass the untranslated text and the translation happens here. SafeFormat does not
// raise, so a faulty translated text cannot displace the copy error.
[[noreturn]] void RaiseCopy(const char* text, const QString& path, int code)
{
  throw ECopyError(SafeFormat(_(text), {path}), code);
}

bool SameFile(const TStatInfo& a, const TStatInfo& b)
{
  // Inode numbers are unique only within one device, so both must agree. Two hard links to one
  // file compare equal.
  return a.Device == b.Device && a.Inode == b.Inode;
}

}  // namespace

// --- TExtFileStream --------------------------------------------------------------

TExtFileStream::TExtFileStream(const QString& fileName, quint32 mode, quint32 rights)
{
  const bool create = mode >= fmCreate;
  TOpenMode how = TOpenMode::CreateTruncate;
  if (!create) {
    // The low two bits hold the access and the sharing bits are cut off: 0x42, deny none with
    // read-write, gives 2.
    switch (mode & 0x03) {
    case fmOpenWrite: how = TOpenMode::Write; break;
    case fmOpenReadWrite: how = TOpenMode::ReadWrite; break;
    default: how = TOpenMode::Read; break;
    }
  }
  int code = SysErr::Success;
  TFileHandle file(OpenPath(fileName, how, rights != 0 ? rights : 0666, &code));
  if (file.IsOpen()) {
    // A folder opens for reading on Linux; as a file stream it is refused.
    TStatInfo info;
    // FHandle receives the file only after this test, so the check below catches a failed opening
    // and a refused folder alike. If the stat itself fails, the handle is kept.
    if (StatHandle(file.Get(), &info) == SysErr::Success && info.IsDir()) {
      file.Close();
      code = SysErr::AccessDenied;
    } else {
      FHandle = std::move(file);
    }
  }
  if (!FHandle.IsOpen()) {
    const char* text = create ? N_("Cannot create file \"%s\". %s") : N_("Cannot open file \"%s\". %s");
    throw EExtFileStreamError::CreateResFmt(_(text), {FullName(fileName), SysErrorMessage(code)}, code);
  }
  FFileName = fileName;
}

int TExtFileStream::Read(char* buffer, qint64 count, qint64& readCount)
{
  return ReadFull(FHandle.Get(), buffer, count, &readCount);
}

int TExtFileStream::Write(const char* buffer, qint64 count, qint64& writeCount)
{
  return WriteFull(FHandle.Get(), buffer, count, &writeCount);
}

qint64 TExtFileStream::Seek(qint64 offset, int origin)
{
  return SeekHandle(FHandle.Get(), offset, origin);
}

qint64 TExtFileStream::Size()
{
  // Asking the handle leaves the read and write position where it is, which seeking to the end
  // would not.
  TStatInfo info;
  return StatHandle(FHandle.Get(), &info) == SysErr::Success ? info.Size : -1;
}

// --- Copying -----------------------------------------------------------------

void CopyFileChecked(const QString& source, const QString& dest, int givenAttr, qint64 bufSize, TDurableBatch* batch)
{
  TStatInfo src;
  const bool found = StatPath(source, true, &src) == SysErr::Success && !src.IsDir();
  TStatInfo dst;
  const bool destExists = !dest.isEmpty() && StatPath(dest, true, &dst) == SysErr::Success;
  // This test must come before anything is opened: the same file under two names needs no copy and
  // counts as success.
  if (found && destExists && SameFile(src, dst))
    return;
  if (!found || dest.isEmpty())
    RaiseCopy(N_("File not found: \"%s\""), source, SysErr::FileNotFound);

  // The archive bit alone is the fallback when the source's attributes cannot be read.
  quint32 attr = faArchive;
  if (givenAttr < 0) {
    const qint64 a = FileGetAttr(source, true);
    if (a >= 0)
      attr = static_cast<quint32>(a);
  } else {
    attr = static_cast<quint32>(givenAttr);
  }
  attr &= 0xFFFF;

  int code = SysErr::Success;
  TFileHandle in(OpenPath(source, TOpenMode::Read, 0, &code));
  if (in.Get() < 0)
    RaiseCopy(N_("Error opening \"%s\""), source, code);
  if (destExists && dst.IsDir())
    RaiseCopy(N_("Error creating \"%s\""), dest, SysErr::AccessDenied);

  // The optional lets creation fail inside its own try block, with its own message, while the
  // object lives on for the steps below.
  std::optional<TSafeFile> out;
  try {
    out.emplace(dest, static_cast<unsigned>(src.Mode & 0777));
  } catch (const ECodedError& e) {
    RaiseCopy(N_("Error creating \"%s\""), dest, e.ErrorCode());
  }

  // CopyHandleData reports which side failed, and that decides whether the message names source or
  // dest.
  TCopySide side = TCopySide::None;
  code = CopyHandleData(in.Get(), out->Handle(), bufSize, &side);
  if (code != SysErr::Success) {
    if (side == TCopySide::Read)
      RaiseCopy(N_("Error reading from \"%s\""), source, code);
    RaiseCopy(N_("Error writing to \"%s\""), dest, code);
  }

  // Times and attributes go onto the complete temporary file, so the final
  // name never shows the data with wrong metadata. Their failures are
  // reported after the rename: the data itself is complete.
  // The source's time to the nanosecond, unless it lies implausibly ahead.
  const FILETIME srcTime = TimespecToFileTime(src.WriteTime);
  const FILETIME checked = CheckedFileTime(srcTime);
  // A FILETIME counts steps of 100 ns and cannot hold a time such as 123456789 ns. The original
  // timespec is therefore used unless CheckedFileTime changed the value.
  const timespec write = checked == srcTime ? src.WriteTime : FileTimeToTimespec(checked);
  const int timeCode = SetHandleTimes(out->Handle(), nullptr, &write);
  // Attributes must follow the times: a cleared archive bit is stored as the file's current write
  // time and size, so a later time change would make the file count as changed again. After a time
  // error they are skipped and attrCode stays 0.
  const int attrCode = timeCode == SysErr::Success ? WriteHandleAttributes(out->Handle(), attr) : 0;
  try {
    // With a batch the file is only handed over here; flushing and renaming are the batch's work.
    if (batch)
      out->CommitTo(*batch);
    else
      out->Commit();
  } catch (const ECodedError& e) {
    RaiseCopy(N_("Error writing to \"%s\""), dest, e.ErrorCode());
  }
  // A caller that catches one of these two errors must know that the new data has already been
  // committed or handed to the batch.
  if (timeCode != SysErr::Success)
    RaiseCopy(N_("Error setting timestamps of \"%s\""), dest, timeCode);
  if (attrCode != SysErr::Success)
    RaiseCopy(N_("Error setting attributes of \"%s\""), dest, attrCode);
}

int CopyStreamData(const QString& source, const QString& dest, qint64 bufSize)
{
  TStatInfo src;
  TStatInfo dst;
  if (StatPath(source, true, &src) == SysErr::Success && StatPath(dest, true, &dst) == SysErr::Success &&
      SameFile(src, dst))
    return SysErr::Success;
  int code = SysErr::Success;
  TFileHandle in(OpenPath(source, TOpenMode::Read, 0, &code));
  if (in.Get() < 0)
    return code;
  try {
    // Leaving this block without Commit, after a failed copy or an exception, does not replace
    // dest. Exceptions of TSafeFile become plain error numbers below.
    TSafeFile out(dest, static_cast<unsigned>(src.Mode & 0777));
    TCopySide side = TCopySide::None;
    code = CopyHandleData(in.Get(), out.Handle(), bufSize, &side);
    if (code == SysErr::Success)
      out.Commit();
  } catch (const ECodedError& e) {
    code = e.ErrorCode();
  }
  return code;
}

// Opening empties an existing file before the mark is written, so a failed write does not bring
// the old content back. Callers have to handle both a returned error and an exception.
int CreateUtf8File(const QString& fileName)
{
  int code = SysErr::Success;
  TFileHandle fd(OpenPath(fileName, TOpenMode::CreateTruncate, 0666, &code));
  if (fd.Get() < 0)
    return code;
  static const char kBom[] = {'\xEF', '\xBB', '\xBF'};
  qint64 done = 0;
  code = WriteFull(fd.Get(), kBom, sizeof kBom, &done);
  if (code != SysErr::Success)
    throw EInOutError(SafeFormat(_("Error writing to \"%s\""), {fileName}), code);
  return SysErr::Success;
}
