#pragma once
// Reading the segments of a split archive as one run of bytes, and a
// reading stream that sums the CRC of what passes through it.
//
// TZipSegmentFiles opens the segment files of an archive on demand: the
// earlier ones (".z01", ".z02" and on) read-only, one at a time, and the
// last one as the stream the archive object already holds. TZipSpanStream
// reads an entry's data that may run from one segment into the next, so
// that neither extraction nor verification stages it anywhere.
//
// Objects of one archive operation, on one thread; the streams they hand
// out live as long as the TZipSegmentFiles object (the last segment as long
// as its owner keeps it).

#include "foundation/Streams.h"

#include <QString>
#include <functional>
#include <memory>

class TZipSegmentFiles {
public:
  // The file of an earlier segment, by its 0-based index.
  using TNameOf = std::function<QString(quint32 index)>;
  // zipName: the archive (the last segment); lastIndex: its segment index;
  // last: its open stream.
  TZipSegmentFiles(const QString& zipName, quint32 lastIndex, TStream& last);
  // The same for segments that are not (yet) under their final names.
  TZipSegmentFiles(TNameOf nameOf, quint32 lastIndex, TStream& last)
      : FNameOf(std::move(nameOf)), FLastIndex(lastIndex), FLast(last) {}

  quint32 LastIndex() const { return FLastIndex; }
  // The segment with a 0-based index; raises EZipFormatError 36 when it is
  // missing or cannot be opened. A stream returned earlier for another
  // earlier segment is closed.
  TStream& Segment(quint32 index);

private:
  TNameOf FNameOf;
  quint32 FLastIndex;
  TStream& FLast;
  std::unique_ptr<TStream> FOpen;
  quint32 FOpenIndex = 0;
};

// Length bytes from offset in segment index on, continued at the start of
// each following segment. Reads only; Seek(0, soCurrent) gives the count.
class TZipSpanStream : public TStream {
public:
  TZipSpanStream(TZipSegmentFiles& files, quint32 index, qint64 offset, qint64 length);

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  qint64 Size() override { return FLength; }

private:
  TZipSegmentFiles& FFiles;
  TStream* FCurrent = nullptr;
  quint32 FIndex;
  qint64 FLength;
  qint64 FDone = 0;
  qint64 FSegmentLeft = 0;
};

// Passes reads through from inner and sums the CRC-32 of the bytes.
class TCrcReadStream : public TStream {
public:
  explicit TCrcReadStream(TStream& inner) : FInner(inner) {}

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  qint64 Size() override { return FInner.Size(); }
  quint32 Crc() const { return FCrc; }
  qint64 Count() const { return FCount; }

private:
  TStream& FInner;
  quint32 FCrc = 0;
  qint64 FCount = 0;
};
