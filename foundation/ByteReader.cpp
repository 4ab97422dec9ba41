#include "foundation/ByteReader.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <QtEndian>

void TByteReader::Fail(const QString& problem) const
{
  throw EFormatError(SafeFormat(_("%s at offset %d: %s"), {FWhat, FBase + Pos(), problem}),
                     SysErr::InvalidData);
}

void TByteReader::Need(qsizetype n) const
{
  if (n < 0 || n > Remaining())
    Fail(SafeFormat(_("%d bytes needed, %d left"), {qint64(n), qint64(Remaining())}));
}

quint8 TByteReader::U8()
{
  Need(1);
  return quint8(*FPos++);
}

quint16 TByteReader::U16()
{
  Need(2);
  const auto v = qFromLittleEndian<quint16>(FPos);
  FPos += 2;
  return v;
}

quint32 TByteReader::U32()
{
  Need(4);
  const auto v = qFromLittleEndian<quint32>(FPos);
  FPos += 4;
  return v;
}

quint64 TByteReader::U64()
{
  Need(8);
  const auto v = qFromLittleEndian<quint64>(FPos);
  FPos += 8;
  return v;
}

QByteArray TByteReader::Bytes(qsizetype n)
{
  Need(n);
  QByteArray r(FPos, n);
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
  TByteReader r(FPos, n, what, FBase + Pos());
  FPos += n;
  return r;
}

TByteWriter& TByteWriter::U8(quint8 v)
{
  FData.append(char(v));
  return *this;
}

TByteWriter& TByteWriter::U16(quint16 v)
{
  char b[2];
  qToLittleEndian(v, b);
  FData.append(b, 2);
  return *this;
}

TByteWriter& TByteWriter::U32(quint32 v)
{
  char b[4];
  qToLittleEndian(v, b);
  FData.append(b, 4);
  return *this;
}

TByteWriter& TByteWriter::U64(quint64 v)
{
  char b[8];
  qToLittleEndian(v, b);
  FData.append(b, 8);
  return *this;
}

TByteWriter& TByteWriter::Bytes(const QByteArray& data)
{
  FData.append(data);
  return *this;
}
