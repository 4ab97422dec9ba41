/*
 * Reads and builds little-endian records. The reader's fixed-size reads go through LittleEndian,
 * the others through Need, and the position moves only after the check has passed. A failure
 * therefore reports the offset where the refused item starts.
 */
#include "foundation/ByteReader.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <QtEndian>

#include <optional>

void TByteReader::Fail(const QString& problem) const
{
  throw EFormatError(SafeFormat(_("%s at offset %d: %s"), {FWhat, FBase + Pos(), problem}),
                     SysErr::InvalidData);
}

void TByteReader::Need(qsizetype n) const
{
  if (!FView.Has(FPos, n))
    Fail(SafeFormat(_("%d bytes needed, %d left"), {qint64(n), qint64(Remaining())}));
}

quint8 TByteReader::U8()
{
  return LittleEndian<quint8>();
}

template <typename T>
T TByteReader::LittleEndian()
{
  // An empty v means too few bytes are left; Need then raises, so v is set when it is read below.
  const std::optional<T> v = FView.Value<T>(FPos);
  if (!v)
    Need(qsizetype(sizeof(T)));
  FPos += qsizetype(sizeof(T));
  return *v;
}

quint16 TByteReader::U16()
{
  return LittleEndian<quint16>();
}

quint32 TByteReader::U32()
{
  return LittleEndian<quint32>();
}

quint64 TByteReader::U64()
{
  return LittleEndian<quint64>();
}

QByteArray TByteReader::Bytes(qsizetype n)
{
  Need(n);
  // Copies the bytes, so the result may outlive the reader's data.
  QByteArray r(FView.Data() + FPos, n);
  FPos += n;
  return r;
}

void TByteReader::Skip(qsizetype n)
{
  Need(n);
  FPos += n;
}

TByteReader TByteReader::Sub(qsizetype n, const QString& what)
{
  Need(n);
  // Shares the bytes. With base 100 and position 20 the new base is 120, so errors still give file
  // offsets.
  TByteReader r(FView.Data() + FPos, n, what, FBase + FPos);
  FPos += n;
  return r;
}

TByteWriter& TByteWriter::U8(quint8 v)
{
  FData.append(char(v));
  return *this;
}

template <typename T>
TByteWriter& TByteWriter::LittleEndian(T v)
{
  char b[sizeof(T)];
  // 0x1234 becomes 34 12 on any host.
  qToLittleEndian(v, b);
  FData.append(b, sizeof(T));
  return *this;
}

TByteWriter& TByteWriter::U16(quint16 v)
{
  return LittleEndian(v);
}

TByteWriter& TByteWriter::U32(quint32 v)
{
  return LittleEndian(v);
}

TByteWriter& TByteWriter::U64(quint64 v)
{
  return LittleEndian(v);
}

TByteWriter& TByteWriter::Bytes(const QByteArray& data)
{
  FData.append(data);
  return *this;
}
