// Our deflate streams against Python's zlib module.

#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/DeflateStreams.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Both tests name their files by position in this list or by a count over it. It is built once,
// and the references handed out stay valid for the whole run.
const QVector<QByteArray>& Samples()
{
  static const QVector<QByteArray> samples = {
      {}, "a", SampleData(300000, 11), RandomData(100000, 12), QByteArray(200000, 'x')};
  return samples;
}

}  // namespace

TEST(DeflateInterop, OurOutputInflatesWithPythonZlibAtEveryLevel)
{
  TTempDir tmp;
  const struct {
    TZCompressionLevel Level;
    // Negative bits mean raw deflate, positive ones a zlib header and checksum around it. Python's
    // decompress takes the same number, so the value travels to the script with the case name.
    int WindowBits;
  } kinds[] = {{TZCompressionLevel::zcNone, -15},    {TZCompressionLevel::zcFastest, -15},
               {TZCompressionLevel::zcDefault, -15}, {TZCompressionLevel::zcMax, -15},
               {TZCompressionLevel::zcDefault, 15}};
  QStringList args{tmp.Path()};
  int n = 0;
  for (const auto& k : kinds) {
    for (const QByteArray& plain : Samples()) {
      TMemoryStream out;
      TZCompressionStream z(out, k.Level, k.WindowBits);
      // Uneven writes, as a copy loop with a short last block makes them.
      for (qsizetype i = 0; i < plain.size(); i += 30000)
        z.Write(plain.constData() + i, std::min<qsizetype>(30000, plain.size() - i));
      // The empty sample never enters the write loop, so Finish alone must produce a valid stream
      // for it. A sample of 100000 bytes arrives as three writes of 30000 and one of 10000.
      z.Finish();
      // The count runs on across both loops so that no two cases share a file: with five samples,
      // name 7 is the second kind with the third sample.
      const QString name = QString::number(n++);
      tmp.Write(name + ".plain", plain);
      tmp.Write(name + ".z", out.Data());
      args << name + ":" + QString::number(k.WindowBits);
    }
  }
  const TToolResult r = RunPython(R"(
import sys, zlib, os
d = sys.argv[1]
bad = []
for case in sys.argv[2:]:
    name, wbits = case.split(':')
    packed = open(os.path.join(d, name + '.z'), 'rb').read()
    plain = open(os.path.join(d, name + '.plain'), 'rb').read()
    try:
        if zlib.decompress(packed, int(wbits)) != plain:
            bad.append(name + ' differs')
    except zlib.error as e:
        bad.append(name + ': ' + str(e))
print('\n'.join(bad) if bad else 'all inflated')
)",
                                  args);
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  // The script also exits with 0 when cases differ, so this text is what decides the test; on
  // failure it lists the bad names.
  EXPECT_EQ(r.Out.trimmed(), "all inflated");
}

TEST(DeflateInterop, OurInflaterReadsPythonRawDeflateAndStopsOnTheTrailer)
{
  TTempDir tmp;
  QStringList args{tmp.Path()};
  for (int i = 0; i < Samples().size(); ++i) {
    tmp.Write(QString::number(i) + ".plain", Samples()[i]);
    args << QString::number(i);
  }
  // A gzip-like frame: raw deflate, then CRC-32 and size.
  const TToolResult r = RunPython(R"(
import sys, zlib, os, struct
d = sys.argv[1]
for name in sys.argv[2:]:
    plain = open(os.path.join(d, name + '.plain'), 'rb').read()
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    packed = c.compress(plain) + c.flush()
    trailer = struct.pack('<II', zlib.crc32(plain), len(plain) & 0xFFFFFFFF)
    open(os.path.join(d, name + '.gzdata'), 'wb').write(packed + trailer)
)",
                                  args);
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  for (int i = 0; i < Samples().size(); ++i) {
    const QByteArray& plain = Samples()[i];
    const QByteArray file = tmp.Read(QString::number(i) + ".gzdata");
    // Guards the subtraction below. The empty sample packs to 2 bytes, which with the trailer
    // makes 10.
    ASSERT_GT(file.size(), 8) << i;
    TMemoryStream src(file);
    // The limit ends the input where the deflate data ends, which keeps the 8 trailer bytes out of
    // the inflater's reach.
    TZDecompressionStream z(src, file.size() - 8, -15);
    EXPECT_EQ(ReadAll(z, 10000), plain) << i;
    // An inflater reads its input in blocks, yet the source must stand exactly behind the deflate
    // data, or the trailer read next would come from the wrong place.
    EXPECT_EQ(src.Position(), file.size() - 8) << i;
    char trailer[8];
    src.ReadBuffer(trailer, 8);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(plain.constData()), uInt(plain.size()));
    // The script packs the trailer as two little-endian 32-bit numbers, the CRC first and the
    // plain size after it.
    EXPECT_EQ(qFromLittleEndian<quint32>(trailer), quint32(crc)) << i;
    EXPECT_EQ(qFromLittleEndian<quint32>(trailer + 4), quint32(plain.size())) << i;
  }
}
