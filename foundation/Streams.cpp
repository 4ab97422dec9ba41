/*
 * Supplies the defaults and helpers of the stream base class and a stream over a byte array. A
 * derived stream overrides the operations it supports, and Read, Write and Seek raise where it
 * does not. The base Size works through Seek, and the byte-array and read-in-full helpers work
 * through the virtual Read and Write, so they serve any derived stream.
 */
#include "foundation/Streams.h"

#include "foundation/Exceptions.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <cstring>
#include <limits>
#include <stdexcept>

qint64 TStream::Read(void*, qint64)
{
  throw EReadError(_("The stream cannot be read"), SysErr::InvalidFunction);
}

qint64 TStream::Write(const void*, qint64)
{
  throw EWriteError(_("The stream cannot be written"), SysErr::InvalidFunction);
}

qint64 TStream::Seek(qint64, TSeekOrigin)
{
  throw EStreamError(_("The stream cannot seek"), SysErr::InvalidFunction);
}

qint64 TStream::Size()
{
  if (!CanSeek())
    return -1;
  // The size is found by seeking to the end, so the position has to be put back afterwards.
  const qint64 pos = Position();
  const qint64 size = Seek(0, TSeekOrigin::soEnd);
  SetPosition(pos);
  return size;
}

qint64 TStream::ReadBytes(QByteArray& buffer, qint64 offset, qint64 count)
{
  if (offset < 0 || count < 0)
    throw std::invalid_argument("TStream::ReadBytes: negative offset or count");
  // The array grows to the requested range before the read and is not cut back after a short one;
  // the return value tells how many bytes count.
  if (buffer.size() < offset + count)
    buffer.resize(offset + count);
  return Read(buffer.data() + offset, count);
}

qint64 TStream::WriteBytes(const QByteArray& buffer, qint64 offset, qint64 count)
{
  if (offset < 0 || count < 0 || offset + count > buffer.size())
    throw std::invalid_argument("TStream::WriteBytes: range outside the array");
  return Write(buffer.constData() + offset, count);
}

qint64 TStream::ReadFull(void* buffer, qint64 count)
{
  auto* p = static_cast<char*>(buffer);
  qint64 done = 0;
  // A short read is not the end of the data, so reading goes on until count is reached or a read
  // delivers nothing.
  while (done < count) {
    const qint64 n = Read(p + done, count - done);
    if (n <= 0)
      break;
    done += n;
  }
  return done;
}

void TStream::ReadBuffer(void* buffer, qint64 count)
{
  const qint64 got = ReadFull(buffer, count);
  if (got != count)
    throw EReadError(_("The data ends early: %1 of %2 bytes read").arg(got).arg(count),
                     SysErr::HandleEof);
}

void TInnerStream::RequireStream() const
{
  if (!FStream)
    throw std::invalid_argument("TInnerStream: no stream");
}

qint64 TMemoryStream::Read(void* buffer, qint64 count)
{
  // The position may lie beyond the end after a Seek; that reads as end of data.
  if (count <= 0 || FPos >= FData.size())
    return 0;
  const qint64 n = std::min<qint64>(count, FData.size() - FPos);
  std::memcpy(buffer, FData.constData() + FPos, size_t(n));
  FPos += n;
  return n;
}

qint64 TMemoryStream::Write(const void* buffer, qint64 count)
{
  if (count <= 0)
    return 0;
  // Subtracting count from the limit avoids the overflow that FPos + count could cause.
  if (FPos > std::numeric_limits<qsizetype>::max() - count)
    throw EWriteError(_("The data does not fit in memory"), SysErr::NotEnoughMemory);
  // With 4 bytes held and the position at 10, writing 2 bytes sets the size to 12, and SetSize
  // zeroes bytes 4 to 9.
  if (FPos + count > FData.size())
    SetSize(FPos + count);
  std::memcpy(FData.data() + FPos, buffer, size_t(count));
  FPos += count;
  return count;
}

qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin)
{
  qint64 base = 0;
  switch (origin) {
  case TSeekOrigin::soBeginning: base = 0; break;
  case TSeekOrigin::soCurrent: base = FPos; break;
  case TSeekOrigin::soEnd: base = FData.size(); break;
  }
  const qint64 pos = base + offset;
  if (pos < 0)
    throw EStreamError(_("Seek before the start of the stream"), SysErr::InvalidParameter);
  FPos = pos;
  return FPos;
}

void TMemoryStream::SetSize(qint64 size)
{
  const qint64 old = FData.size();
  FData.resize(size);
  // QByteArray::resize leaves added bytes uninitialized, hence the explicit zeros.
  if (size > old)
    std::memset(FData.data() + old, 0, size_t(size - old));
}

void TMemoryStream::Clear()
{
  FData.clear();
  FPos = 0;
}
