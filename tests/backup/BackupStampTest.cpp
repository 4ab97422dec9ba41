// The time-stamp file and the link descriptors, byte for byte, read back by
// Python where a reader outside the suite matters.
#include "backup/LinkDescriptor.h"
#include "backup/TimeStamp.h"
#include "foundation/FileUtils.h"
#include "platform/NativeNames.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TDateTime Local(int y, int m, int d, int h, int n)
{
  return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(h, n)));
}

}  // namespace

TEST(TimeStampFile, HoldsTheStartAsALittleEndianDoubleThatPythonReadsBack)
{
  TTempDir dir;
  const TDateTime start = Local(2026, 3, 5, 14, 30);
  EXPECT_DOUBLE_EQ(start, 46086.604166666664);
  const TTimeStampWrite w = WriteTimeStampFile(dir.Path(), start);
  ASSERT_EQ(w.Error, 0);
  EXPECT_FALSE(w.MadeWritable);
  const QByteArray bytes = dir.Read("$TimeStamp.tnu");
  EXPECT_EQ(bytes.toHex(' '), QByteArray("55 55 55 55 d3 80 e6 40"));
  const TToolResult py = RunPython("import struct,sys; print(repr(struct.unpack('<d', open(sys.argv[1],'rb').read())[0]))",
                                   {TimeStampPath(dir.Path())});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  EXPECT_EQ(py.Out.trimmed(), QByteArray("46086.604166666664"));
  // The file's last write time is the same local moment.
  EXPECT_EQ(QFileInfo(TimeStampPath(dir.Path())).lastModified(), QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
  EXPECT_DOUBLE_EQ(ReadTimeStampFile(dir.Path()), start);
}

TEST(TimeStampFile, MissingShortOrDamagedStampsReadAsZero)
{
  TTempDir dir;
  EXPECT_EQ(ReadTimeStampFile(dir.Path()), 0);
  dir.Write("$TimeStamp.tnu", "1234567");
  EXPECT_EQ(ReadTimeStampFile(dir.Path()), 0);
  dir.Write("$TimeStamp.tnu", QByteArray::fromHex("000000000000f87f"));  // NaN
  EXPECT_EQ(ReadTimeStampFile(dir.Path()), 0);
}

TEST(TimeStampFile, ReadOnlyOldStampIsMadeWritableAndReplaced)
{
  TTempDir dir;
  ASSERT_EQ(WriteTimeStampFile(dir.Path(), 45000.5).Error, 0);
  const QString path = TimeStampPath(dir.Path());
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
  const TTimeStampWrite w = WriteTimeStampFile(dir.Path(), 46000.25);
  EXPECT_EQ(w.Error, 0);
  EXPECT_TRUE(w.MadeWritable);
  EXPECT_DOUBLE_EQ(ReadTimeStampFile(dir.Path()), 46000.25);
  EXPECT_TRUE(QFileInfo(path).isWritable());
  // A second write finds nothing to change.
  EXPECT_FALSE(WriteTimeStampFile(dir.Path(), 46001).MadeWritable);
}

TEST(LinkDescriptor, BytesNamesAndKindsAreThoseRestoreReads)
{
  struct TCase {
    const char* Link;
    const char* Target;
    TLinkKind Kind;
    const char* Name;
    const char* Hex;
  } cases[] = {
      {"Links", "D:\\Data", TLinkKind::lkJunction, "Links.tnlink",
       "efbbbf23204a756e6374696f6e0d0a443a5c446174610d0a310d0a"},
      // ".tnlink" is added: "data.old" and "data.new" keep their names.
      {"data.old", "/srv/data", TLinkKind::lkSymLink, "data.old.tnlink",
       "efbbbf23204a756e6374696f6e0d0a2f7372762f646174610d0a320d0a"},
      // The text the link holds, relative and in its own bytes.
      {"rel", "../t\xe9st", TLinkKind::lkSymLink, "rel.tnlink",
       "efbbbf23204a756e6374696f6e0d0a2e2e2f74e973740d0a320d0a"},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Link);
    const QString link = dir.File(c.Link);
    const QString targetText = PathFromNative(QByteArray(c.Target));
    ASSERT_EQ(WriteLinkDescriptor(link, targetText, c.Kind), 0);
    EXPECT_EQ(LinkDescriptorPath(link), dir.File(c.Name));
    EXPECT_EQ(dir.Read(c.Name).toHex(), QByteArray(c.Hex));
    QString target;
    TLinkKind kind = TLinkKind::lkOther;
    ASSERT_TRUE(ReadLinkDescriptor(dir.File(c.Name), target, kind));
    EXPECT_EQ(target, targetText);
    EXPECT_EQ(kind, c.Kind);
    EXPECT_TRUE(IsLinkDescriptor(c.Name));
    EXPECT_TRUE(IsLinkDescriptorContent(dir.Read(c.Name)));
  }
  // A second run replaces the descriptor whole; a trailing "/" names the same link.
  ASSERT_EQ(WriteLinkDescriptor(dir.File("Links/"), "/elsewhere/Ünïcode", TLinkKind::lkOther), 0);
  QString target;
  TLinkKind kind = TLinkKind::lkJunction;
  ASSERT_TRUE(ReadLinkDescriptor(dir.File("Links.tnlink"), target, kind));
  EXPECT_EQ(target, QString("/elsewhere/Ünïcode"));
  EXPECT_EQ(kind, TLinkKind::lkOther);
  // Python reads the text as UTF-8 with its mark and CR LF lines.
  const TToolResult py = RunPython(
      "import sys; t = open(sys.argv[1], encoding='utf-8-sig', newline='').read(); print(t.split('\\r\\n'))",
      {dir.File("Links.tnlink")});
  EXPECT_EQ(QString::fromUtf8(py.Out.trimmed()), QString("['# Junction', '/elsewhere/Ünïcode', '3', '']"));
}

TEST(LinkDescriptor, OtherFilesAreNoDescriptors)
{
  QString target;
  TLinkKind kind;
  EXPECT_FALSE(ParseLinkDescriptor("# Junction\r\n/x\r\n", target, kind));
  EXPECT_FALSE(ParseLinkDescriptor("# Junction\n/x\n1\n", target, kind));
  EXPECT_FALSE(ParseLinkDescriptor("# Junction\r\n/x\r\n7\r\n", target, kind));
  EXPECT_FALSE(ParseLinkDescriptor("hello\r\n/x\r\n1\r\n", target, kind));
  EXPECT_TRUE(ParseLinkDescriptor("# Junction\r\n/x\r\n1\r\n", target, kind));
}

// A user's file named like a descriptor is one only when its content says so.
TEST(LinkDescriptor, ContentMakesADescriptorNotTheName)
{
  struct TCase {
    QByteArray Bytes;
    bool Descriptor;
  } cases[] = {
      {"\xEF\xBB\xBF# Junction\r\n/srv/data\r\n2\r\n", true},
      {"# Junction\n../deep\n", true},  // an older writer's: LF, no kind
      {"a user file, not a descriptor\n", false},
      {"# Junction\r\n\r\n2\r\n", false},  // no target
      {"# Junctions\r\n/x\r\n", false},
      {"", false},
      {"# Junction\r\n/" + QByteArray(int(MaxLinkDescriptorSize), 'x') + "\r\n", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsLinkDescriptorContent(c.Bytes), c.Descriptor) << c.Bytes.left(40).toStdString();
}
