/*
 * Serves an entry's bytes from the segment files they are spread over as one continuous run. The
 * span stream takes its current segment from the segment source and asks for the next when that
 * one is used up. It reads at the position of a stream it shares, so anything else that moves that
 * stream in between breaks the run. The CRC stream wraps another stream and sums the bytes that
 * really arrive.
 */
#include "transfer/ZipSegments.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/Translation.h"
#include "transfer/Crc32.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/FileStreams.h"
#include "transfer/ZipDirectory.h"


TZipSegmentFiles::TZipSegmentFiles(const QString& zipName, quint32 lastIndex, TStream& last)
    : TZipSegmentFiles([zipName](quint32 index) { return ZipSegmentName(zipName, int(index)); }, lastIndex, last)
{
}

TStream& TZipSegmentFiles::Segment(quint32 index)
{
  if (index == FLastIndex)
    return FLast;
  if (index > FLastIndex)
    throw EZipFormatError(TCopyResult::ReadNextSegment,
                          SafeFormat(_("There is no segment %d: the archive has %d"),
                                     {qint64(index) + 1, qint64(FLastIndex) + 1}));
  if (FOpen && FOpenIndex == index)
    return *FOpen;
  // Dropping the old file first leaves FOpen empty if the open below fails, so the stale
  // FOpenIndex cannot match on a later call.
  FOpen.reset();
  const QString name = FNameOf(index);
  try {
    FOpen = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone, true);
  } catch (const Exception& e) {
    throw EZipFormatError(TCopyResult::ReadNextSegment, e.Message());
  }
  FOpenIndex = index;
  return *FOpen;
}

TZipSpanStream::TZipSpanStream(TZipSegmentFiles& files, quint32 index, qint64 offset, qint64 length)
    : FFiles(files), FIndex(index), FLength(length)
{
  FCurrent = &FFiles.Segment(index);
  FCurrent->SetPosition(offset);
  FSegmentLeft = FCurrent->Size() - offset;
}

qint64 TZipSpanStream::Read(void* buffer, qint64 count)
{
  auto* out = static_cast<char*>(buffer);
  qint64 total = 0;
  // Keeps the read inside the entry: with FLength 100 and FDone 90, a request for 64 bytes becomes
  // 10.
  count = qMin(count, FLength - FDone);
  while (total < count) {
    if (FSegmentLeft <= 0) {
      if (FIndex >= FFiles.LastIndex())
        break;  // the last segment ends early: a short read
      // Segment() may close the file FCurrent points to, so the pointer is replaced at once.
      FCurrent = &FFiles.Segment(++FIndex);
      FCurrent->SetPosition(0);
      FSegmentLeft = FCurrent->Size();
      continue;
    }
    const qint64 got = FCurrent->Read(out + total, qMin(count - total, FSegmentLeft));
    if (got <= 0) {
      FSegmentLeft = 0;  // shorter than its size said: go on in the next one
      continue;
    }
    total += got;
    FSegmentLeft -= got;
  }
  FDone += total;
  return total;
}

qint64 TZipSpanStream::Seek(qint64 offset, TSeekOrigin origin)
{
  if (offset == 0 && origin == TSeekOrigin::soCurrent)
    return FDone;
  return TStream::Seek(offset, origin);
}

qint64 TCrcReadStream::Read(void* buffer, qint64 count)
{
  const qint64 got = FInner.Read(buffer, count);
  if (got > 0) {
    FCrc = Crc32Update(FCrc, buffer, got);
    FCount += got;
  }
  return got;
}

qint64 TCrcReadStream::Seek(qint64 offset, TSeekOrigin origin)
{
  if (offset == 0 && origin == TSeekOrigin::soCurrent)
    return FInner.Seek(0, TSeekOrigin::soCurrent);
  return TStream::Seek(offset, origin);
}
