#pragma once
// Packs bytes into one of the packed single-file forms through its writer,
// the way the packing worker does (header only: tests that use it link the
// transfer library).

#include "transfer/AesStreams.h"
#include "transfer/DeflateStreams.h"
#include "transfer/PackedFormats.h"

#include <QByteArray>
#include <QFile>
#include <memory>
#include <zlib.h>

inline quint32 Crc32Of(const QByteArray& data)
{
  return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// Writes plain through writer (Begin, data, End) and returns out's bytes;
// with a cipher the data goes through the AES stream.
inline QByteArray PackThrough(TPackedWriter& writer, TMemoryStream& out, const QByteArray& plain,
                              TEncryption* cipher)
{
  writer.Begin();
  std::unique_ptr<TAesEncryptStream> aes;
  if (cipher)
    aes = std::make_unique<TAesEncryptStream>(*cipher, out);
  TStream& target = aes ? static_cast<TStream&>(*aes) : out;
  if (writer.Deflated()) {
    TZCompressionStream z(target, TZCompressionLevel::zcDefault, -15);
    z.Write(plain);
    z.Finish();
  } else {
    target.Write(plain);
  }
  if (aes)
    aes->Finish();
  writer.End(Crc32Of(plain), plain.size());
  return out.Data();
}

inline int KeyModeOf(const TEncryption* cipher, int none)
{
  return cipher ? cipher->KeyMode() : none;
}

inline QByteArray PackGz(const QByteArray& plain, const QString& name, quint32 unixTime,
                         TEncryption* cipher = nullptr)
{
  TMemoryStream out;
  TGzWriter w(out, name, unixTime, KeyModeOf(cipher, -1));
  return PackThrough(w, out, plain, cipher);
}

inline QByteArray PackEnc(const QByteArray& plain, TEncryption& cipher, quint32 unixTime, quint16 attr)
{
  TMemoryStream out;
  TEncWriter w(out, cipher.KeyMode(), unixTime, attr);
  return PackThrough(w, out, plain, &cipher);
}

inline QByteArray PackZip(const QByteArray& plain, const QString& name, qint32 dosTime, bool compress,
                          TEncryption* cipher = nullptr, quint16 attr = 0x20)
{
  TMemoryStream out;
  TZipCopyWriter w(out, name, plain.size(), dosTime, attr, compress, KeyModeOf(cipher, 0));
  return PackThrough(w, out, plain, cipher);
}

// A file as a seekable stream for tests; a seek beyond the end followed by a
// write leaves a hole (a sparse file where the file system allows).
class TTestFileStream : public TStream {
public:
  explicit TTestFileStream(const QString& path, QIODevice::OpenMode mode) : FFile(path)
  {
    if (!FFile.open(mode))
      throw EFOpenError(FFile.errorString());
  }
  qint64 Read(void* buffer, qint64 count) override
  {
    const qint64 n = FFile.read(static_cast<char*>(buffer), count);
    if (n < 0)
      throw EReadError(FFile.errorString());
    return n;
  }
  qint64 Write(const void* buffer, qint64 count) override
  {
    if (FFile.write(static_cast<const char*>(buffer), count) != count)
      throw EWriteError(FFile.errorString());
    return count;
  }
  using TStream::Write;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override
  {
    const qint64 base = origin == TSeekOrigin::soBeginning ? 0
                        : origin == TSeekOrigin::soCurrent ? FFile.pos()
                                                           : FFile.size();
    if (!FFile.seek(base + offset))
      throw EStreamError(FFile.errorString());
    return FFile.pos();
  }
  bool CanSeek() const override { return true; }
  qint64 Size() override { return FFile.size(); }

private:
  QFile FFile;
};

// --- Copies made by the backup worker ------------------------------------------

#include "foundation/FileUtils.h"
#include "tests/support/TempDir.h"
#include "transfer/PackThreads.h"

#include <QDir>
#include <gtest/gtest.h>

// Writes data as src/<name> with the given write time and copies it with
// TFileCopyThread to out/<name><ext>; returns the copy's path.
inline QString PackByWorker(const TTempDir& tmp, const QString& name, const QByteArray& data,
                            TCopyOptions options, TEncryption* cipher, const QString& ext,
                            quint32 unixTime = 1700000000, const QString& storedName = {})
{
  const QString src = tmp.Write("src/" + name, data);
  EXPECT_EQ(SetFileWriteTimeChecked(src, UnixTimeToFileTime(unixTime), false), 0);
  QDir().mkpath(tmp.File("out"));
  const QString dst = tmp.File("out/" + name + ext);
  TFileCopyThread w(src, dst, cipher, options, 65536);
  if (!storedName.isEmpty())
    w.SetFilename(storedName);
  w.Start();
  EXPECT_EQ(w.WaitForResult(), 0) << name.toStdString() << ": " << w.SysErrorMsg().toStdString();
  return dst;
}
