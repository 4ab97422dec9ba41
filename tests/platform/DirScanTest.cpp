// The listing of a folder against Python's os.scandir: the same names
// (bytes as the kernel gives them) with the same kinds, for a folder that
// fits one block and for one that needs many.
#include "platform/DirScan.h"
#include "platform/NativeNames.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

using TListing = std::multiset<std::string>;

// "hex-name kind" per entry; kinds f, d, l, o (other) without following links.
const char* const ScandirScript = R"(
import os, sys
for e in os.scandir(os.fsencode(sys.argv[1])):
    kind = 'l' if e.is_symlink() else 'd' if e.is_dir(follow_symlinks=False) else 'f' if e.is_file(follow_symlinks=False) else 'o'
    print(e.name.hex(), kind)
)";

TListing PythonListing(const QString& dir)
{
  const TToolResult r = RunPython(QString::fromLatin1(ScandirScript), {dir});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  TListing out;
  for (const QByteArray& line : r.Out.split('\n'))
    if (!line.isEmpty())
      out.insert(line.toStdString());
  return out;
}

char KindOf(TEntryType type)
{
  switch (type) {
  case TEntryType::File: return 'f';
  case TEntryType::Dir: return 'd';
  case TEntryType::Link: return 'l';
  default: return 'o';
  }
}

// The rest of the listing from where scan stands.
TListing ListRest(TDirScan& scan)
{
  TListing out;
  while (scan.Next())
    out.insert(QByteArray(scan.Name()).toHex().toStdString() + ' ' + KindOf(scan.Type()));
  EXPECT_EQ(scan.Error(), 0);
  return out;
}

void MakeEntry(const QByteArray& path, int i)
{
  switch (i % 5) {
  case 0: ASSERT_EQ(::mkdir(path.constData(), 0700), 0); break;
  case 1: ASSERT_EQ(::symlink("f-target-that-is-not-there", path.constData()), 0); break;
  case 2: ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); break;
  default: {
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  }
}

class DirScanListing : public ::testing::TestWithParam<int> {};

TEST_P(DirScanListing, ListsWhatScandirListsAndAgainAfterRewind)
{
  TN_REQUIRE_TOOL("python3");
  TTempDir dir;
  const QByteArray base = NativePath(dir.Path()) + '/';
  const int count = GetParam();
  for (int i = 0; i < count; ++i) {
    // Long names, some not UTF-8, make the large folder span many blocks.
    QByteArray name = QByteArray::number(i) + (i % 7 == 3 ? "-\xff\xfe-" : "-") + QByteArray(90, 'n');
    MakeEntry(base + name, i);
  }
  const TListing expected = PythonListing(dir.Path());
  ASSERT_EQ(expected.size(), size_t(count));

  TDirScan scan;
  ASSERT_EQ(scan.Open(dir.Path()), 0);
  EXPECT_EQ(ListRest(scan), expected);
  scan.Rewind();
  EXPECT_EQ(ListRest(scan), expected) << "a rewound listing is whole again";
  // Rewound halfway, it starts from the first entry too.
  scan.Rewind();
  for (int i = 0; i < count / 2; ++i)
    ASSERT_TRUE(scan.Next());
  scan.Rewind();
  EXPECT_EQ(ListRest(scan), expected);
  scan.Close();
  EXPECT_FALSE(scan.Next());
}

// A folder opened through its parent lists as by path; rewound anew it
// shows what changed since its first pass, which a replay would not.
TEST(DirScan, AFolderOpenedInItsParentAndRewoundAnewListsItsEntriesNow)
{
  TTempDir dir;
  dir.Write(QStringLiteral("sub/one"), "1");
  TDirScan parent;
  ASSERT_EQ(parent.Open(dir.Path()), 0);
  TDirScan scan;
  ASSERT_EQ(scan.OpenAt(parent.Handle(), "sub"), 0);
  EXPECT_EQ(ListRest(scan), TListing{QByteArray("one").toHex().toStdString() + " f"});
  dir.Write(QStringLiteral("sub/two"), "2");
  scan.Rewind(true);
  EXPECT_EQ(ListRest(scan), (TListing{QByteArray("one").toHex().toStdString() + " f",
                                      QByteArray("two").toHex().toStdString() + " f"}));
  EXPECT_NE(scan.OpenAt(parent.Handle(), "missing"), 0);
  EXPECT_FALSE(scan.IsOpen());
}

// 12 entries fit one block; 3000 of about 120 bytes need a dozen.
INSTANTIATE_TEST_SUITE_P(Sizes, DirScanListing, ::testing::Values(12, 3000));

TEST(DirScan, AMissingOrNonFolderPathIsAnError)
{
  TTempDir dir;
  const QString file = dir.Write(QStringLiteral("plain.txt"), "x");
  TDirScan scan;
  EXPECT_NE(scan.Open(dir.File(QStringLiteral("missing"))), 0);
  EXPECT_FALSE(scan.IsOpen());
  EXPECT_NE(scan.Open(file), 0);
  EXPECT_NE(scan.Open(QString()), 0);
  EXPECT_FALSE(scan.Next());
}

}  // namespace
