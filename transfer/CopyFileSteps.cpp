// Copying one file plainly or through the shell, and finishing a copy with
// the source's metadata: named streams, summary, security, times and
// attributes.

#include "transfer/CopyThreads.h"

#include "foundation/LongPathUtils.h"
#include "foundation/WinShell.h"
#include "platform/SysErrors.h"
#include "transfer/FileErrors.h"
#include "transfer/FilePropUtils.h"

#include <zlib.h>

namespace {

// Below this size the shell copies without a progress window.
constexpr qint64 kQuietShellCopySize = 1048576;

// Times compared in the classic 100-ns units.
qint64 Ticks(const timespec& t)
{
  return qint64(t.tv_sec) * 10000000 + t.tv_nsec / 100;
}

}  // namespace

int TCopyThread::OpenStreams()
{
  if (const int value = OpenSource())
    return value;
  return CreateDest();
}

int TCopyThread::OpenSource()
{
  if (!FindFileData(SourceNameXL, SourceFileData))
    return TCopyResult::ClassError | TCopyResult::FileNotFound;
  if (DestName.isEmpty())
    return TCopyResult::ClassError | TCopyResult::CreateFile;
  try {
    auto source = std::make_unique<TFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone, true);
    if (const int code = StatHandle(source->Handle(), &FSourceStat); code != SysErr::Success)
      throw EFOpenError(FormatSystemError(code), code);
    sSource = std::move(source);
  } catch (const ECodedError& e) {
    FSysErrMsg = e.Message();
    return TCopyResult::ClassError | TCopyResult::OpenFile;
  }
  return 0;
}

int TCopyThread::CreateDest()
{
  // An existing copy is replaced by a rename once the new one is complete;
  // it needs no write access, so its attributes stay as they are until then.
  try {
    FDestFile = std::make_unique<TWriteFileStream>(DestNameXL, FOverwrite, FWriteMode, FSourceStat.Mode & 0777);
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
    value = FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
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
    FCrc = quint32(crc32_z(0, nullptr, 0));
    if (const int value = SumStream(*source, FCrc, UTotal))
      return value;
  }
  // The shell keeps the write time and the attributes itself.
  if (FCopyTimeStamp && FCopyCrTm &&
      SetSysError(XlSetFileTimes(DestNameXL, SourceFileData.TimeStamps, FCheckTime, true, false)))
    return TCopyResult::ClassSecondary | TCopyResult::SetTimestamp;
  return 0;
}

int TCopyThread::FinishCopy(bool ACopyStorage, bool ACopyAltStreams, bool ACopyAcl)
{
  return FinishCopyEx(ACopyStorage, ACopyAltStreams, ACopyAcl, SourceFileData.TimeStamps,
                      quint16(SourceFileData.FileAttr & 0xFFFF));
}

int TCopyThread::FinishCopyEx(bool ACopyStorage, bool ACopyAltStreams, bool ACopyAcl,
                              const TFileTimestamps& Times, quint16 Attr)
{
  // The data reaches the device before the copy can be put in place.
  if (FDestFile && FDestFile->IsOpen()) {
    try {
      FDestFile->Flush();
      FDestFile->Close();
    } catch (const ECodedError& e) {
      SetSysError(e.ErrorCode());
      ReleaseStreams();
      return e.ErrorCode() == SysErr::DiskFull ? (TCopyResult::ClassError | TCopyResult::LowDiskSpace)
                                               : (TCopyResult::ClassError | TCopyResult::WriteFile);
    }
  }
  ReleaseStreams();
  const QString dest = DestWorkName();
  if (ACopyAltStreams) {
    const int code = XlCopyFileStreams(SourceNameXL, dest);
    if (code != SysErr::HandleEof && SetSysError(code))
      return TCopyResult::ClassSecondary | TCopyResult::CopyStreams;
  }
  if (ACopyStorage) {
    if (const int value = CopySummaryInfo())
      return value;
  }
  // Without the security copy the copy still gets the source's permission bits.
  const int securityCode = ACopyAcl ? XlCopyFileAcl(SourceNameXL, dest)
                                    : (FSourceStat.Mode != 0 ? SetPathMode(dest, FSourceStat.Mode & 0777) : 0);
  if (SetSysError(securityCode))
    return TCopyResult::ClassSecondary | TCopyResult::CopyPermissions;
  if (FCopyTimeStamp && SetSysError(ApplyTimes(Times)))
    return TCopyResult::ClassSecondary | TCopyResult::SetTimestamp;
  if (FCopyAttr) {
    quint32 wanted = Attr;
    if (FResetArchive)
      wanted &= ~faArchive;
    const qint64 current = XlFileGetAttr(dest, false);
    if ((current < 0 || (quint32(current) & 0xFFFF) != wanted) && SetSysError(XlFileSetAttr(dest, wanted, false)))
      return TCopyResult::ClassSecondary | TCopyResult::SetAttributes;
  }
  return 0;
}

int TCopyThread::ApplyTimes(const TFileTimestamps& Times)
{
  const QString dest = DestWorkName();
  int code = XlSetFileTimes(dest, Times, FCheckTime, FCopyCrTm, false);
  if (code != SysErr::Success || FSourceStat.Mode == 0)
    return code;
  // The classic times count in 100 ns; where the copy got the source's own
  // times, it keeps their nanoseconds too.
  TStatInfo now;
  if (StatPath(dest, false, &now) != SysErr::Success)
    return SysErr::Success;
  const bool sameWrite = Ticks(now.WriteTime) == Ticks(FSourceStat.WriteTime);
  const bool sameAccess = FCopyCrTm && Ticks(now.AccessTime) == Ticks(FSourceStat.AccessTime);
  if (sameWrite || sameAccess)
    code = SetPathTimes(dest, sameAccess ? &FSourceStat.AccessTime : nullptr,
                        sameWrite ? &FSourceStat.WriteTime : nullptr, false);
  return code;
}

int TCopyThread::CopySummaryInfo()
{
  constexpr int failed = TCopyResult::ClassSecondary | TCopyResult::CopySummary;
  TFileSummary summary;
  if (SetSysError(ReadFileSummary(SourceName, summary)))
    return failed;
  return SetSysError(WriteFileSummary(DestWorkName(), summary)) ? failed : 0;
}
