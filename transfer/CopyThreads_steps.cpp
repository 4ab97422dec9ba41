// Unit CopyThreads: copying one file plainly or through the shell, and
// finishing a copy with the source's metadata: named streams, summary,
// security, times and attributes.

#include "transfer/CopyThreads.h"

#include "foundation/FileUtils.h"
#include "foundation/HandleMeta.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "platform/SysErrors.h"
#include "platform/XAttrs.h"
#include "transfer/FileErrors.h"
#include "transfer/FilePropUtils.h"

#include <zlib.h>

namespace {

// Below this size the shell copies without a progress window.
constexpr qint64 kQuietShellCopySize = 1048576;

// The summary properties that have an extended attribute (FilePropUtils.h).
bool IsSummaryAttr(const QString& name)
{
  return name == u"user.xdg.tags" || name == u"user.xdg.comment" || name == u"user.xdg.creator";
}

// Named data streams: user attributes other than the suite's own.
bool IsStreamAttr(const QString& name)
{
  return name.startsWith(QLatin1String(UserXAttrPrefix)) && !name.startsWith(QLatin1String(SuiteXAttrPrefix));
}

int FailedOpen(const QString& path, int code, QString& message)
{
  message = SafeFormat(_("Cannot open file \"%s\". %s"), {path, SysErrorMessage(code)});
  return code == SysErr::FileNotFound || code == SysErr::PathNotFound
             ? (TCopyResult::ClassError | TCopyResult::FileNotFound)
             : (TCopyResult::ClassError | TCopyResult::OpenFile);
}

}  // namespace

int TCopyThread::OpenStreams()
{
  if (const int value = OpenSource())
    return value;
  return CreateDest();
}

namespace {

// The open stream of a stream source, read as the loops read a file: Read
// gives what the stream has now (a device may deliver short blocks; the
// loops' ReadFull asks again until it gives nothing), Size the size the
// record announced.
class TSourceDeviceStream : public TStream {
public:
  TSourceDeviceStream(std::shared_ptr<QIODevice> device, qint64 size) : FDevice(std::move(device)), FSize(size) {}
  qint64 Read(void* buffer, qint64 count) override
  {
    const qint64 got = FDevice->read(static_cast<char*>(buffer), count);
    if (got < 0)
      throw EReadError(SafeFormat(_("Error reading from the device: %s"), {FDevice->errorString()}));
    FPos += got;
    return got;
  }
  qint64 Seek(qint64 offset, TSeekOrigin origin) override
  {
    if (offset == 0 && origin == TSeekOrigin::soCurrent)
      return FPos;
    return TStream::Seek(offset, origin);
  }
  qint64 Size() override { return FSize; }

private:
  std::shared_ptr<QIODevice> FDevice;
  qint64 FSize;
  qint64 FPos = 0;
};

// Copies of device data get the usual mode of a new file.
constexpr mode_t kStreamCopyMode = 0644;

}  // namespace

void TCopyThread::SetStreamSource(const TFileData& data)
{
  FIStreamSource = true;
  FStreamRecord = data;
  SourceName = SourceNameXL = data.FullPath;
  // Nothing of a device object but its data and times reaches the copy.
  FVerify = false;
  FCopyAttr = FCopyStorage = FCopyXattrs = FCopyAcl = false;
  FResetChanged = false;
  FShellCopy = TShellCopyModes();
  if (data.StreamData.BufferSize > 0 && data.StreamData.BufferSize != FBufSize) {
    FBufSize = data.StreamData.BufferSize;
    FBuffer.reset(new char[size_t(FBufSize)]);
  }
}

int TCopyThread::OpenSource()
{
  if (FIStreamSource) {
    SourceFileData = FStreamRecord;
    FSourceStat = TStatInfo();
    FSourceStat.Size = SourceFileData.FileSize;
    FSourceStat.Mode = kStreamCopyMode;
    FSourceXAttrs.clear();
    if (!SourceFileData.StreamData.FileStream) {
      FSysErrMsg = _("The device gave no data stream");
      return TCopyResult::ClassError | TCopyResult::OpenFile;
    }
    if (DestName.isEmpty())
      return TCopyResult::ClassError | TCopyResult::CreateFile;
    sSource = std::make_unique<TSourceDeviceStream>(SourceFileData.StreamData.FileStream, SourceFileData.FileSize);
    return 0;
  }
  // One open, one fstat and one attribute listing give all the copy needs
  // of the source.
  SourceFileData.Reset();
  SourceFileData.FileName = ExtractFileName(ExcludeTrailingPathDelimiter(SourceNameXL));
  int code = SysErr::Success;
  const int fd = OpenPath(SourceNameXL, TOpenMode::Read, 0, &code);
  if (fd < 0)
    return FailedOpen(SourceNameXL, code, FSysErrMsg);
  sSource = std::make_unique<TFileStream>(fd, SourceNameXL);
  code = StatHandle(fd, &FSourceStat);
  if (code == SysErr::Success && FSourceStat.IsDir())
    code = SysErr::AccessDenied;
  if (code != SysErr::Success) {
    sSource.reset();
    return FailedOpen(SourceNameXL, code, FSysErrMsg);
  }
  if (ListHandleXAttrs(fd, &FSourceXAttrs) != SysErr::Success)
    FSourceXAttrs.clear();
  TFileAttrData data;
  FillHandleData(FSourceStat, HandleAttributes(fd, SourceNameXL, FSourceStat, FSourceXAttrs), data);
  AssignFileTimes(SourceFileData.TimeStamps, data);
  SourceFileData.FileSize = data.FileSize;
  SourceFileData.FileAttr = data.FileAttributes;
  if (DestName.isEmpty()) {
    sSource.reset();
    return TCopyResult::ClassError | TCopyResult::CreateFile;
  }
  if (FSourceStat.Size > FBufSize)
    AdviseSequential(fd);
  return 0;
}

int TCopyThread::CreateDest()
{
  // An existing copy is replaced by a rename once the new one is complete;
  // it needs no write access, so its attributes stay as they are until then.
  try {
    FDestFile = std::make_unique<TWriteFileStream>(DestNameXL, FOverwrite, FWriteMode, FSourceStat.Mode & 0777,
                                                   FDestAbsent);
    sDest = FDestFile.get();
  } catch (const ECodedError& e) {
    FSysErrMsg = e.Message();
    return TCopyResult::ClassError | TCopyResult::CreateFile;
  }
  return 0;
}

int TCopyThread::PlainCopy()
{
  int value = OpenStreams();
  if (value == 0) {
    DoProgress(TFileAction::acCopy, -FSourceStat.Size, false);
    // Only a verification or a caller that asks needs the CRC; without it
    // the kernel moves the data, and no CRC is reported.
    const bool crc = FVerify || FWantCrc;
    FCrcKnown = crc;
    value = crc ? CopyData(*sSource, sDest, FSourceStat.Size, true) : CopyFileData(FSourceStat.Size, true);
  }
  if (value == 0)
    value = FinishCopy(FCopyStorage, FCopyXattrs, FCopyAcl);
  else
    ReleaseStreams();
  return value;
}

int TCopyThread::SystemCopy()
{
  if (!FindFileData(SourceName, SourceFileData))
    return TCopyResult::ClassError | TCopyResult::FileNotFound;
  if (DestName.isEmpty())
    return TCopyResult::ClassError | TCopyResult::CreateFile;
  const bool silent = FShellCopy.Contains(TShellCopyMode::scmQuiet) || SourceFileData.FileSize < kQuietShellCopySize;
  DoProgress(TFileAction::acCopy, -1, false);
  if (SetSysError(ShellCopyFile(nullptr, SourceName, DestName, silent)))
    return TCopyResult::ClassError | TCopyResult::WriteFile;
  constexpr int verifyError = TCopyResult::ClassError | TCopyResult::VerificationFailed;
  FCrcKnown = FVerify || FWantCrc;
  if (FCrcKnown) {
    // The source's CRC, which the verification pass compares the copy with.
    UTotal = 0;
    std::unique_ptr<TStream> source;
    try {
      source = std::make_unique<TFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone, true);
      DoProgress(TFileAction::acVerify, -source->Size(), false);
    } catch (const ECodedError& e) {
      FSysErrMsg = e.Message();
      return verifyError;
    }
    FCrc = 0;
    if (const int value = SumStream(*source, FCrc, UTotal))
      return value;
  }
  // The shell keeps the write time and the attributes itself.
  if (FCopyTimeStamp && FCopyCrTm &&
      SetSysError(ApplyFileTimes(DestNameXL, SourceFileData.TimeStamps, FCheckTime, true, false)))
    return TCopyResult::ClassSecondary | TCopyResult::SetTimestamp;
  return 0;
}

int TCopyThread::FinishCopy(bool copyStorage, bool copyXattrs, bool copyAcl)
{
  return FinishCopyEx(copyStorage, copyXattrs, copyAcl, SourceFileData.TimeStamps,
                      quint16(SourceFileData.FileAttr & 0xFFFF));
}

int TCopyThread::FinishCopyEx(bool copyStorage, bool copyXattrs, bool copyAcl,
                              const TFileTimestamps& times, quint16 attr)
{
  if (!FDestFile) {
    ReleaseStreams();
    return 0;
  }
  // A copy that ends in a hole gets its length before its times.
  try {
    FDestFile->FinishData();
  } catch (const ECodedError& e) {
    SetSysError(e.ErrorCode());
    ReleaseStreams();
    return TCopyResult::WriteFailure(e.ErrorCode(), TCopyResult::ClassError | TCopyResult::WriteFile);
  }
  // The metadata goes onto the open copy, read from the open source; a
  // destination closed before is opened again for it.
  int ownFd = -1;
  int dest = FDestFile->IsOpen() ? FDestFile->Handle() : -1;
  if (dest < 0) {
    int code = SysErr::Success;
    dest = ownFd = OpenPath(DestWorkName(), TOpenMode::Read, 0, &code);
    if (dest < 0) {
      SetSysError(code);
      ReleaseStreams();
      return TCopyResult::ClassError | TCopyResult::WriteFile;
    }
  }
  auto* source = dynamic_cast<TFileStream*>(sSource.get());
  int value =
      CopyMetadata(source ? source->Handle() : -1, dest, copyStorage, copyXattrs, copyAcl, times, attr);
  if (ownFd >= 0)
    CloseHandle(ownFd);
  sSource.reset();
  // A secondary failure leaves a complete copy, which is flushed all the same.
  if (const int flushValue = FlushDest())
    value = flushValue;
  return value;
}

int TCopyThread::FlushDest()
{
  sDest = nullptr;
  // The data reaches the device before the copy can be put in place; a
  // batch does that for many files at once.
  if (!FDestFile || !FDestFile->IsOpen() || (FBatch && !FVerify))
    return 0;
  try {
    FDestFile->Flush();
    FDestFile->Close();
  } catch (const ECodedError& e) {
    SetSysError(e.ErrorCode());
    ReleaseStreams();
    return TCopyResult::WriteFailure(e.ErrorCode(), TCopyResult::ClassError | TCopyResult::WriteFile);
  }
  return 0;
}

int TCopyThread::CopyXAttrs(int source, int dest, const std::function<bool(const QString&)>& take)
{
  for (const QString& name : FSourceXAttrs) {
    if (!take(name))
      continue;
    QByteArray value;
    int code = GetHandleXAttr(source, name, &value);
    if (code == SysErr::Success)
      code = SetHandleXAttr(dest, name, value);
    if (code != SysErr::Success)
      return code;
  }
  return SysErr::Success;
}

int TCopyThread::CopyMetadata(int source, int dest, bool copyStorage, bool copyXattrs, bool copyAcl,
                              const TFileTimestamps& times, quint16 attr)
{
  // Without an open source only times, mode and attributes are set.
  if (source < 0)
    copyStorage = copyXattrs = copyAcl = false;
  if (copyXattrs && SetSysError(CopyXAttrs(source, dest, IsStreamAttr)))
    return TCopyResult::ClassSecondary | TCopyResult::CopyStreams;
  // The summary's attributes are streams too: copied once.
  if (copyStorage && !copyXattrs && SetSysError(CopyXAttrs(source, dest, IsSummaryAttr)))
    return TCopyResult::ClassSecondary | TCopyResult::CopySummary;
  const bool replaced = FCopyTimeStamp && FCheckTime && times.Valid && FutureTimeReplaced(times.LastWriteTime);
  FReplacedWriteTime = replaced ? times.LastWriteTime : 0;
  if (FCopyTimeStamp &&
      SetSysError(ApplyHandleTimes(dest, times, FCheckTime, FCopyCrTm, FSourceStat.AccessTime, FSourceStat.WriteTime)))
    return TCopyResult::ClassSecondary | TCopyResult::SetTimestamp;
  quint32 wanted = attr;
  if (FResetChanged)
    wanted &= ~faArchive;
  // A new file counts as changed and has none of the bits Linux lacks.
  constexpr quint32 kMarked = faArchive | faSysFile | faTemporary | faOffline | faNotContentIndexed;
  if (FCopyAttr && (wanted & kMarked) != faArchive) {
    // The archive mark holds the copy's write time, so it follows the times.
    TStatInfo now;
    int code = StatHandle(dest, &now);
    if (code == SysErr::Success)
      code = WriteNewHandleAttributes(dest, now, wanted);
    if (SetSysError(code))
      return TCopyResult::ClassSecondary | TCopyResult::SetAttributes;
  }
  // The mode comes last: user attributes need the owner's write bit.
  mode_t mode = FSourceStat.Mode & (copyAcl ? 07777 : 0777);
  if (FCopyAttr)
    mode = ModeForAttributes(mode, wanted);
  // A new copy often has the owner and mode wanted already: no call then.
  const TCreatedFile made = FDestFile ? FDestFile->Created() : TCreatedFile{};
  const bool modeSet = made.Known && made.Mode == (mode & 07777);
  if (copyAcl) {
    const bool hasAcl = FSourceXAttrs.contains(QLatin1String(AccessAclXAttr));
    const bool ownerSet = made.Known && made.Owner == FSourceStat.Owner && made.Group == FSourceStat.Group;
    int code = SysErr::Success;
    if (!ownerSet || hasAcl)
      code = CopyHandleSecurity(source, dest, FSourceStat.Owner, FSourceStat.Group, mode, hasAcl);
    else if (!modeSet)
      code = SetHandleMode(dest, mode);
    if (SetSysError(code))
      return TCopyResult::ClassSecondary | TCopyResult::CopyPermissions;
  } else if (FSourceStat.Mode != 0 && !modeSet && SetSysError(SetHandleMode(dest, mode))) {
    return TCopyResult::ClassSecondary | (FCopyAttr ? TCopyResult::SetAttributes : TCopyResult::CopyPermissions);
  }
  return 0;
}

int TCopyThread::CopySummaryInfo()
{
  constexpr int failed = TCopyResult::ClassSecondary | TCopyResult::CopySummary;
  TFileSummary summary;
  if (SetSysError(ReadFileSummary(SourceName, summary)))
    return failed;
  return SetSysError(WriteFileSummary(DestWorkName(), summary)) ? failed : 0;
}
