#pragma once
// Bounds-checked reading and plain writing of little-endian records.
//
// Every parser of outside data reads through TByteReader (records in
// sequence) or the platform's TByteView under it (fields at offsets): no
// length taken from a file is used before it is checked against what is
// left, and a read past the end raises EFormatError naming the record and
// the offset. The reader only points into the caller's bytes, which must
// outlive it.
// TByteWriter appends little-endian values to a byte array.

#include "foundation/Exceptions.h"
#include "platform/ByteView.h"

#include <QByteArray>
#include <QString>

// Data that is damaged or ends early.
TN_DECLARE_EXCEPTION(EFormatError, EReadError);

class TByteReader {
public:
  // what names the record in messages; base is the offset of data in its file.
  TByteReader(const char* data, qsizetype size, const QString& what, qint64 base = 0)
      : FView(data, size), FWhat(what), FBase(base) {}
  TByteReader(const QByteArray& data, const QString& what, qint64 base = 0)
      : TByteReader(data.constData(), data.size(), what, base) {}
  // The reader would point into bytes that are gone at once.
  TByteReader(QByteArray&& data, const QString& what, qint64 base = 0) = delete;

  quint8 U8();
  quint16 U16();
  quint32 U32();
  quint64 U64();
  QByteArray Bytes(qsizetype n);
  void Skip(qsizetype n);
  // A reader over the next n bytes, which this one steps over.
  TByteReader Sub(qsizetype n, const QString& what);

  qsizetype Remaining() const { return FView.Size() - FPos; }
  qsizetype Pos() const { return FPos; }
  bool AtEnd() const { return FPos == FView.Size(); }
  // Raises EFormatError with the record's name and the file offset.
  [[noreturn]] void Fail(const QString& problem) const;

private:
  void Need(qsizetype n) const;
  // The next sizeof(T) bytes as a little-endian T.
  template <typename T>
  T LittleEndian();

  TByteView FView;
  qsizetype FPos = 0;
  QString FWhat;
  qint64 FBase;
};

class TByteWriter {
public:
  TByteWriter& U8(quint8 v);
  TByteWriter& U16(quint16 v);
  TByteWriter& U32(quint32 v);
  TByteWriter& U64(quint64 v);
  TByteWriter& Bytes(const QByteArray& data);
  const QByteArray& Data() const { return FData; }

private:
  // Appends v as sizeof(T) little-endian bytes.
  template <typename T>
  TByteWriter& LittleEndian(T v);

  QByteArray FData;
};
