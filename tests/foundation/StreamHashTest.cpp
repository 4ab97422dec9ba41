/*
 * Compares StreamHashHex with independent results: the same generated bytes are hashed from a
 * memory stream and, as a temp file, by the command line tools, and both hex texts must agree. The
 * other tests fix that hashing starts at the stream's current position, in which order progress is
 * reported, and that a stream ending before its claimed size is still hashed.
 */
#include "foundation/StreamHash.h"
#include "foundation/Streams.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A linear congruential generator with a fixed start value, so runs get the same bytes. The top
// byte is taken because the low bits of such a generator repeat after short periods.
QByteArray PatternBytes(qint64 count)
{
  QByteArray data(count, Qt::Uninitialized);
  quint32 x = 12345;
  for (qint64 i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = char(x >> 24);
  }
  return data;
}

QString ToolDigest(const QString& tool, const QString& path)
{
  const TToolResult r = RunTool(FindTool(tool), {path});
  EXPECT_EQ(r.ExitCode, 0) << tool.toStdString();
  return QString::fromLatin1(r.Out.left(r.Out.indexOf(' ')));
}

// A stream that ends early: it claims a size it never delivers.
class TShortStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  qint64 Size() override { return TMemoryStream::Size() + 100; }
};

}  // namespace

TEST(StreamHash, EqualsTheDigestsOfTheStandardTools)
{
  TN_REQUIRE_TOOL("md5sum");
  TN_REQUIRE_TOOL("sha256sum");
  TTempDir dir;
  // The largest size, 1048577, needs 1049 blocks of 1000 bytes with 577 in the last, but fits
  // whole into the 0x2000000 buffer. Both ways must give one digest.
  for (const qint64 size : {qint64(0), qint64(1), qint64(1024 * 1024 + 1)}) {
    const QByteArray data = PatternBytes(size);
    const QString path = dir.Write(QString("f%1").arg(size), data);
    for (const qint64 bufSize : {qint64(1000), qint64(0x2000000)}) {
      TMemoryStream md5(data), sha1(data), sha256(data);
      EXPECT_EQ(StreamHashHex(hkMd5, md5, {}, bufSize), ToolDigest("md5sum", path)) << size;
      EXPECT_EQ(StreamHashHex(hkSha256, sha256, {}, bufSize), ToolDigest("sha256sum", path)) << size;
      if (!FindTool("sha1sum").isEmpty())
        EXPECT_EQ(StreamHashHex(hkSha1, sha1, {}, bufSize), ToolDigest("sha1sum", path)) << size;
    }
  }
}

TEST(StreamHash, HashesFromThePositionOnAndUnknownKindsAreMd5)
{
  TMemoryStream whole(QByteArray("abcdef"));
  whole.SetPosition(3);
  TMemoryStream half(QByteArray("def"));
  EXPECT_EQ(StreamHashHex(hkSha256, whole), StreamHashHex(hkSha256, half));

  TMemoryStream atEnd(QByteArray("abc"));
  atEnd.SetPosition(3);
  EXPECT_EQ(StreamHashHex(7, atEnd), "d41d8cd98f00b204e9800998ecf8427e");  // MD5 of nothing
}

TEST(StreamHash, ReportsProgressPerBlockAndStopsAtAReadOfNothing)
{
  TMemoryStream stream(QByteArray(10, 'x'));
  std::vector<std::pair<int, qint64>> calls;
  // Ten bytes in blocks of 4: kind 0 brings the total, then a pair per block, kind 3 with its
  // length and kind 2 with the running sum (4, 8, 10), and kind 1 ends it.
  StreamHashHex(hkMd5, stream, [&](int kind, qint64 value) { calls.emplace_back(kind, value); }, 4);
  const std::vector<std::pair<int, qint64>> expected{{0, 10}, {3, 4}, {2, 4}, {3, 4}, {2, 8}, {3, 2}, {2, 10}, {1, 10}};
  EXPECT_EQ(calls, expected);

  TShortStream shortStream(QByteArray("abc"));
  TMemoryStream abc(QByteArray("abc"));
  EXPECT_EQ(StreamHashHex(hkMd5, shortStream), StreamHashHex(hkMd5, abc));
}
