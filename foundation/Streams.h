#pragma once
// Byte streams that stack.
//
// TStream is the plain interface every file, memory, deflate and cipher
// stream offers. Read delivers up to count bytes and returns 0 only at the
// end of the data (a short count alone does not mean the end). Write takes
// all bytes or raises, so a short write never passes unnoticed. Failures
// raise EReadError / EWriteError or a descendant, with the suite error number
// where there is one.
//
// A stream that transforms another one (deflate, AES) is stacked on it,
// either referring to it or owning it (TInnerStream). Finish() completes the
// stream: a writer writes what it still holds (the last compressed block, an
// authentication code), a reader checks what closes its data; then both
// finish the streams they own. No destructor writes or checks anything: a
// stream destroyed without Finish() leaves its output incomplete, which is
// what a cancelled or failed copy needs.
//
// A stream is used by one thread at a time.

#include <QByteArray>
#include <concepts>
#include <memory>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Up to count bytes into buffer; 0 at the end. The default raises: the
  // stream only writes.
  virtual qint64 Read(void* buffer, qint64 count);
  // All count bytes, or raises; returns count. The default raises: the
  // stream only reads.
  virtual qint64 Write(const void* buffer, qint64 count);
  // Moves the position and returns it. The default raises; streams that
  // cannot seek still answer Seek(0, soCurrent) where they keep a count.
  virtual qint64 Seek(qint64 offset, TSeekOrigin origin);
  // True when Seek works with any offset and origin.
  virtual bool CanSeek() const { return false; }
  // The whole size, or -1 when the stream does not know it.
  virtual qint64 Size();
  // Completes the stream (see above). The default does nothing.
  virtual void Finish() {}

  qint64 Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(qint64 pos) { Seek(pos, TSeekOrigin::soBeginning); }

  // The byte-array forms: count bytes at offset of buffer (Read grows the
  // array when it is too short).
  qint64 ReadBytes(QByteArray& buffer, qint64 offset, qint64 count);
  qint64 WriteBytes(const QByteArray& buffer, qint64 offset, qint64 count);
  qint64 Write(const QByteArray& data) { return Write(data.constData(), data.size()); }

  // Reads until count bytes or the end; returns the number read.
  qint64 ReadFull(void* buffer, qint64 count);
  // Reads exactly count bytes; raises EReadError when the data ends first.
  void ReadBuffer(void* buffer, qint64 count);
};

// The stream below a stacked stream: a reference (the caller keeps it alive
// and finishes it) or owned (finished and destroyed with the stacked one).
class TInnerStream {
public:
  TInnerStream(TStream& stream) : FStream(&stream) {}  // NOLINT: converts implicitly
  template <class S>
    requires std::derived_from<S, TStream>
  TInnerStream(std::unique_ptr<S>&& stream)  // NOLINT: converts implicitly
      : FOwned(std::move(stream)), FStream(FOwned.get())
  {
    RequireStream();
  }
  TInnerStream(TInnerStream&&) = default;
  TInnerStream& operator=(TInnerStream&&) = default;

  TStream& operator*() const { return *FStream; }
  TStream* operator->() const { return FStream; }
  bool Owned() const { return FOwned != nullptr; }
  // Finishes the stream when it is owned.
  void FinishOwned()
  {
    if (FOwned)
      FOwned->Finish();
  }

private:
  void RequireStream() const;
  std::unique_ptr<TStream> FOwned;
  TStream* FStream;
};

// A stream over bytes in memory; reads, writes and seeks. Writing beyond the
// end grows it; seeking beyond the end is allowed and a later write fills
// the gap with zeros.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(const QByteArray& data) : FData(data) {}

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  bool CanSeek() const override { return true; }
  qint64 Size() override { return FData.size(); }

  const QByteArray& Data() const { return FData; }
  // Cuts or extends (with zeros) to size; the position stays.
  void SetSize(qint64 size);
  void Clear();

private:
  QByteArray FData;
  qint64 FPos = 0;
};
