#pragma once
// Bounds-checked reading of fixed-width fields from bytes the caller owns.
//
// The one bounds check under every parser of outside data: a field is read
// only when it lies wholly inside the bytes, and one that does not reads as
// nothing (std::nullopt), whatever offset and size a file claims. The view
// only points into the caller's bytes, which must outlive it. Numbers are in
// the view's byte order. foundation/ByteReader.h reads records in sequence
// on top of it and raises where a parser wants that. Stateless after
// construction; any thread may read.

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

#include <optional>

enum class TByteOrder { Little, Big };

class TByteView {
public:
  TByteView(const char* data, qsizetype size, TByteOrder order = TByteOrder::Little)
      : FData(data), FSize(size), FOrder(order) {}
  explicit TByteView(const QByteArray& data, TByteOrder order = TByteOrder::Little)
      : TByteView(data.constData(), data.size(), order) {}
  // The view would point into bytes that are gone at once.
  TByteView(QByteArray&& data, TByteOrder order = TByteOrder::Little) = delete;

  qsizetype Size() const { return FSize; }
  const char* Data() const { return FData; }

  // Whether count bytes from offset lie inside the view (no overflow for any
  // values, negative ones are outside).
  bool Has(qsizetype offset, qsizetype count) const
  {
    return offset >= 0 && count >= 0 && offset <= FSize && count <= FSize - offset;
  }

  // The unsigned number T (quint8 to quint64) at offset.
  template <typename T>
  std::optional<T> Value(qsizetype offset) const
  {
    if (!Has(offset, qsizetype(sizeof(T))))
      return std::nullopt;
    return FOrder == TByteOrder::Big ? qFromBigEndian<T>(FData + offset) : qFromLittleEndian<T>(FData + offset);
  }

  // An unsigned field of size 1, 2, 4 or 8 bytes at offset.
  std::optional<quint64> Unsigned(qsizetype offset, int size) const
  {
    switch (size) {
    case 1: return Value<quint8>(offset);
    case 2: return Value<quint16>(offset);
    case 4: return Value<quint32>(offset);
    case 8: return Value<quint64>(offset);
    default: return std::nullopt;
    }
  }

  // count bytes from offset, still pointing into the caller's bytes.
  std::optional<QByteArrayView> Bytes(qsizetype offset, qsizetype count) const
  {
    if (!Has(offset, count))
      return std::nullopt;
    return QByteArrayView(FData + offset, count);
  }

private:
  const char* FData;
  qsizetype FSize;
  TByteOrder FOrder;
};
