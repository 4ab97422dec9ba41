// Names between the kernel's bytes and QString: valid UTF-8 reads as QFile
// reads it, and any other name keeps its bytes on the way back down.
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/NativeNames.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(NativeNames, EveryByteStringComesBackWhole)
{
  const QByteArray cases[] = {
      "plain.txt",
      "Gro\xc3\x9f und klein \xe2\x82\xac \xf0\x9f\x98\x80",  // valid: two, three and four bytes
      "bad-\xff\xfe-name.txt",
      "d\xe9j\xe0 vu",          // Latin-1
      "\xed\xa0\x80\xed\xb0\x80",  // a surrogate pair spelt in UTF-8 (invalid)
      "\xc0\xaf over",          // overlong "/"
      "\xf4\x90\x80\x80",       // beyond U+10FFFF
      "cut \xe2\x82",           // a sequence cut short at the end
      "\xe2\x82 cut",           // and in the middle
      "\x80\x80\xbf",           // lone continuation bytes
  };
  for (const QByteArray& bytes : cases) {
    const QString name = PathFromNative(bytes);
    EXPECT_EQ(NativePath(name), bytes) << bytes.toHex().toStdString();
    EXPECT_EQ(PathFromNative(bytes.constData()), name);
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
      EXPECT_EQ(name, QFile::decodeName(bytes)) << "valid names read as QFile reads them";
    else
      EXPECT_NE(NativePath(name), QFile::encodeName(name)) << bytes.toHex().toStdString();
  }
  // Two names that differ only in bytes that are not UTF-8 stay apart.
  EXPECT_NE(PathFromNative(QByteArray("a\xff")), PathFromNative(QByteArray("a\xfe")));
}

TEST(NativeNames, TextThatHoldsSurrogatesOfItsOwnIsPlainUtf8)
{
  // A pair is a character; a lone high surrogate is not an escape.
  const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80");
  EXPECT_EQ(NativePath(pair), pair.toUtf8());
  const QString lone = QString(QChar(0xD800)) + u'x';
  EXPECT_EQ(NativePath(lone), lone.toUtf8());
}

TEST(NativeNames, AListedNameOpensAgain)
{
  TTempDir dir;
  const QByteArray raw = NativePath(dir.Path()) + "/bad-\xff\xfe-name.txt";
  const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  TDirScan scan;
  ASSERT_EQ(scan.Open(dir.Path()), 0);
  ASSERT_TRUE(scan.Next());
  const QString path = dir.Path() + u'/' + PathFromNative(scan.Name());
  TStatInfo st;
  ASSERT_EQ(StatPath(path, false, &st), 0);
  EXPECT_EQ(st.Size, 1);
  EXPECT_EQ(RealPath(path), RealPath(dir.Path()) + QStringLiteral("/") + PathFromNative(QByteArray("bad-\xff\xfe-name.txt")));
  ::unlink(raw.constData());  // the temporary folder cannot remove such a name
}

}  // namespace
