/*
 * Fixes the rules for taking paths apart, joining, comparing and shortening them, mostly by text
 * alone. What counts as a drive comes from a mount table that is shared by the whole process, so
 * the fixture installs an invented one before each test and clears it afterwards. The tests that
 * look for existing folders also touch the disk or depend on a mount being a network one. The last
 * group covers names that must stay below a folder, where a name that leads outside is refused
 * with an exception and not repaired.
 */
#include "foundation/PathUtils.h"
#include "platform/MountTable.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class PathUtilsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The table has a root, a local volume on /mnt/usb and a cifs share on /mnt/nas. The drive
    // checks rely on the second and the network check on the third.
    SetMountTableForTesting(ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                           "2 1 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
                                           "3 1 0:50 / /mnt/nas rw - cifs //nas/share rw\n"));
  }
  // The table outlives the fixture, so without this the invented mounts would reach later tests.
  void TearDown() override { SetMountTableForTesting({}); }
};

}  // namespace

TEST_F(PathUtilsTest, DelimitersAndJoining)
{
  // An empty path stays empty; adding a delimiter would turn it into the root.
  EXPECT_EQ(AddPathDelimiter(""), "");
  EXPECT_EQ(AddPathDelimiter("/a"), "/a/");
  EXPECT_EQ(AddPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
  // The root keeps its delimiter, because removing it would leave an empty path.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(JoinPath("/a/", "x"), "/a/x");
  EXPECT_EQ(JoinPath("/a", "x"), "/a/x");
  EXPECT_EQ(JoinPath("/a", ""), "/a");
  EXPECT_EQ(MakeAbsolutePath("/base", "rel/f"), "/base/rel/f");
  EXPECT_EQ(MakeAbsolutePath("/base", "/abs"), "/abs");
}

TEST_F(PathUtilsTest, ComparisonsRespectCaseAndWholeComponents)
{
  EXPECT_TRUE(IsSamePath("", ""));
  EXPECT_TRUE(IsSamePath("/data", "/data/"));
  EXPECT_FALSE(IsSamePath("/data", "/Data"));
  // Two empty paths are the same path but not the same folder, which is where these two
  // comparisons differ.
  EXPECT_FALSE(IsSameDir("", ""));
  EXPECT_TRUE(IsSameDir("/data/", "/data"));
  EXPECT_TRUE(IsSubPath("/Data", "/Data"));
  EXPECT_TRUE(IsSubPath("/Data", "/Data/sub/f"));
  EXPECT_FALSE(IsSubPath("/Data", "/data"));
  // The match has to end at a component border, so a folder whose name merely begins with the same
  // letters is not below /Data.
  EXPECT_FALSE(IsSubPath("/Data", "/DataX"));
  EXPECT_FALSE(IsSubPath("", "/"));
}

TEST_F(PathUtilsTest, AbsolutePathsAndDrives)
{
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_TRUE(IsAbsolutePath(":Backup:/x"));
  EXPECT_TRUE(IsAbsolutePath("smb://server/share/x"));
  // A label path needs the leading colon, as in ":Backup:/x"; a colon inside a name does not make
  // it absolute.
  EXPECT_FALSE(IsAbsolutePath("a:b"));
  EXPECT_FALSE(IsAbsolutePath(""));
  EXPECT_FALSE(IsAbsolutePath("rel/x"));

  EXPECT_EQ(ExtractFileDrive("/home/u/x"), "/");
  EXPECT_EQ(ExtractFileDrive("/mnt/usb/Data/x"), "/mnt/usb");
  // /mnt/usbx starts with the text of a mount point but is another folder, so the path belongs to
  // the root mount.
  EXPECT_EQ(ExtractFileDrive("/mnt/usbx/y"), "/");
  EXPECT_EQ(ExtractFileDrive("smb://server/share/x/y"), "smb://server/share");
  EXPECT_EQ(ExtractFileDrive(":Backup:/x"), ":Backup:");
  EXPECT_EQ(ExtractFileDrive("rel"), "");

  EXPECT_EQ(RemoveDrive("/mnt/usb/Data/x"), "Data/x");
  EXPECT_EQ(RemoveDrive("/home/u"), "home/u");
  EXPECT_EQ(RemoveDrive("smb://server/share/x"), "x");
  // A relative path has no drive, so nothing is removed.
  EXPECT_EQ(RemoveDrive("rel/x"), "rel/x");

  // The empty path counts as a drive root too, which callers have to expect.
  EXPECT_TRUE(IsDriveRoot(""));
  EXPECT_TRUE(IsDriveRoot("/"));
  EXPECT_TRUE(IsDriveRoot("/mnt/usb"));
  EXPECT_TRUE(IsDriveRoot("/mnt/usb/"));
  EXPECT_FALSE(IsDriveRoot("/mnt/usb/x"));
  EXPECT_TRUE(IsDriveRoot("smb://server/share/"));
}

TEST_F(PathUtilsTest, RelativeCanonicalAndCommonPaths)
{
  EXPECT_EQ(MakeRelativePath("/Data", "/Data/"), "");
  EXPECT_EQ(MakeRelativePath("/Data", "/Data/Sub/f.txt"), "Sub/f.txt");
  // A path outside the base comes back unchanged and still absolute, so the result need not be
  // relative.
  EXPECT_EQ(MakeRelativePath("/Data", "/other/x"), "/other/x");
  EXPECT_EQ(ExpandPathCanonical("/a/b", "../c"), "/a/c");
  EXPECT_EQ(ExpandPathCanonical("/a/b", "./c/"), "/a/b/c/");
  EXPECT_EQ(ExpandPathCanonical("/a", "/x"), "/x");
  // With an empty base the result is anchored at the root: x/.. cancels out and "/y" remains.
  EXPECT_EQ(ExpandPathCanonical("", "x/../y"), "/y");
  // The result ends in a delimiter when the paths part below a shared folder, but not when one
  // path is itself the common part, as in the next check.
  EXPECT_EQ(GetCommonPath("/Data/A", "/Data/B"), "/Data/");
  EXPECT_EQ(GetCommonPath("/Data", "/Data/Sub"), "/Data");
  EXPECT_EQ(GetCommonPath("/Data/A", "/data/A"), "/");
  EXPECT_EQ(GetCommonPath("a/b", "c/d"), "");
}

TEST_F(PathUtilsTest, ParentsAndLastNames)
{
  EXPECT_EQ(GetParentDir("/Data/Sub"), "/Data");
  EXPECT_EQ(GetParentDir("/Data/Sub/"), "/Data");
  EXPECT_EQ(GetParentDir("/Data"), "/");
  EXPECT_EQ(GetParentDir("/"), "/");
  // A name without any delimiter has no parent to cut to and is returned whole.
  EXPECT_EQ(GetParentDir("name"), "name");
  EXPECT_EQ(ExtractLastDirName("/Data/Sub/"), "Sub");
  EXPECT_EQ(ExtractFileName("/a/b.txt"), "b.txt");
  EXPECT_EQ(ExtractFilePath("/a/b.txt"), "/a/");
  EXPECT_EQ(ExtractFileDir("/a/b.txt"), "/a");
  // ExtractFileDir drops the delimiter that ExtractFilePath keeps, except for the root, which
  // would otherwise become empty.
  EXPECT_EQ(ExtractFileDir("/b.txt"), "/");
}

TEST_F(PathUtilsTest, ExistingDirWalksUpToTheNearestExistingParent)
{
  // This test uses real folders, so the invented mounts are taken away first.
  SetMountTableForTesting({});
  TTempDir tmp;
  QDir().mkpath(tmp.File("Data"));
  // Neither Old nor Sub exists, so the search climbs two levels and stops at Data.
  EXPECT_EQ(GetExistingDir(tmp.File("Data/Old/Sub"), "/def"), tmp.File("Data"));
  EXPECT_EQ(GetExistingDir(tmp.File("Data"), "/def"), tmp.File("Data"));
  // With no local absolute path to climb from, be it empty, relative, a server address or an
  // unknown label, the default is returned.
  EXPECT_EQ(GetExistingDir("", "/def"), "/def");
  EXPECT_EQ(GetExistingDir("relative/x", "/def"), "/def");
  EXPECT_EQ(GetExistingDir("smb://srv/share/x", "/def"), "/def");
  EXPECT_EQ(GetExistingDir(":NoSuchLabel:/x", "/def"), "/def");
}

TEST_F(PathUtilsTest, ExistingDirDoesNotWalkNetworkMounts)
{
  // /mnt/nas is a cifs mount in the fixture's table, so a missing folder there leads straight to
  // the default and not to a parent.
  EXPECT_EQ(GetExistingDir("/mnt/nas/missing/x", "/def"), "/def");
}

TEST_F(PathUtilsTest, ShortenPathNeverExceedsTheLengthAsked)
{
  const QString longPath = "/Users/Name/Documents/file.txt";  // 30 characters
  EXPECT_EQ(ShortenPath(longPath, 18), "/.../file.txt");  // "/Users/.../file.txt" needs 19
  EXPECT_EQ(ShortenPath(longPath, 20), "/Users/.../file.txt");
  EXPECT_EQ(ShortenPath(longPath, 14), "/.../file.txt");
  EXPECT_EQ(ShortenPath(longPath, 31), longPath);
  // Three characters leave no room for more than the dots, so the path is returned uncut and
  // longer than asked. The loop below therefore starts at 4.
  EXPECT_EQ(ShortenPath(longPath, 3), longPath);
  // Without folders to leave out, the start of the name is cut: three dots and the last five
  // characters make 8.
  EXPECT_EQ(ShortenPath("abcdefghij", 8), "...fghij");
  EXPECT_EQ(ShortenPath("/verylongfilename.txt", 10), "...ame.txt");
  for (int maxLen = 4; maxLen <= 40; ++maxLen)
    EXPECT_LE(ShortenPath(longPath, maxLen).size(), maxLen) << maxLen;
}

TEST_F(PathUtilsTest, Extensions)
{
  EXPECT_EQ(ExtractExtNoDot("archive.tar.gz"), "gz");
  EXPECT_EQ(ExtractExtNoDot("name."), "");
  EXPECT_EQ(ExtractExtNoDot("dir.d/name"), "");
  EXPECT_EQ(ExtractFileExt("a/b.txt"), ".txt");
  EXPECT_EQ(RemoveFileExt("a.b.txt"), "a.b");
  // A name that consists of a dot and letters is all extension, so only the folder remains.
  EXPECT_EQ(RemoveFileExt("dir/.cfg"), "dir/");
  EXPECT_EQ(RemoveFileExt("d.x/name"), "d.x/name");
  EXPECT_EQ(ReplaceFileExt("a.log", "txt"), "a.txt");
  EXPECT_EQ(ReplaceFileExt("a.log", ".txt"), "a.txt");
  EXPECT_EQ(ReplaceFileExt("", "txt"), "");
  // Mode 0 appends the extension unless the name already has it, ignoring case; mode 1 replaces
  // the one that is there. A name without an extension gets it even with mode 7.
  EXPECT_EQ(ApplyFileExt("a.TXT", "txt", 0), "a.TXT");
  EXPECT_EQ(ApplyFileExt("a.log", "txt", 0), "a.log.txt");
  EXPECT_EQ(ApplyFileExt("a.txt", ".txt", 0), "a.txt.txt");
  EXPECT_EQ(ApplyFileExt("a.", "txt", 2), "a.txt");
  EXPECT_EQ(ApplyFileExt("a.log", ".txt", 1), "a.txt");
  EXPECT_EQ(ApplyFileExt("a", "txt", 7), "a.txt");
  EXPECT_EQ(AppendSuffixAndExt("a.txt", "_1", "log"), "a_1.log");
  EXPECT_EQ(AppendSuffixAndExt("a.txt", "_1", ""), "a_1");
  EXPECT_EQ(InsertBeforeExt("a.txt", "_1"), "a_1.txt");
  EXPECT_EQ(InsertBeforeExt("a", "_1"), "a_1");
  EXPECT_EQ(CompleteFileName("/Jobs", "task", "buj"), "/Jobs/task.buj");
  // An absolute name wins over the folder passed in, and the extension may come with or without
  // its dot.
  EXPECT_EQ(CompleteFileName("/Jobs", "/x/task", ".buj"), "/x/task.buj");
  EXPECT_EQ(CompleteFileName("/Jobs/", "ver.2/task", "buj"), "/Jobs/ver.2/task");
  EXPECT_EQ(CompleteFileName("", "task", "buj"), "task.buj");
}

TEST_F(PathUtilsTest, MasksAndNames)
{
  // Masks ignore case and must cover the whole name. "[!a-c]" negates a set, an unclosed "["
  // stands for itself, and "*.*" does require a dot.
  const struct {
    const char* Mask;
    const char* Name;
    bool Match;
  } cases[] = {
      {"*.txt", "a.TXT", true}, {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true}, {"a?c", "ac", false},
      {"*", "", true}, {"*", "README", true}, {"[a-c]*", "Bx", true}, {"[!a-c]*", "bx", false},
      {"[!a-c]*", "dx", true}, {"*a*b*", "xxaxxbxx", true}, {"*a*b", "xxaxxbxxc", false},
      {"[", "[", true}, {"", "x", false}, {"*.*", "README", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileMatchesMask(c.Mask, c.Name), c.Match) << c.Mask << " " << c.Name;

  EXPECT_FALSE(IsValidFileName("a|b"));
  EXPECT_FALSE(IsValidFileName("a/b"));
  EXPECT_FALSE(IsValidFileName(QString("a") + QChar(1)));
  EXPECT_TRUE(IsValidFileName(""));
  EXPECT_EQ(ReplaceInvalidFileChars("a:b?c/d", u'_'), "a_b_c_d");
  EXPECT_FALSE(IsRealDirName("."));
  EXPECT_FALSE(IsRealDirName(".."));
  // Only one or two dots are special entries; three dots are an ordinary folder name.
  EXPECT_TRUE(IsRealDirName("..."));
  EXPECT_FALSE(IsDirNameAllowed("$Recycle", "$~"));
  EXPECT_EQ(ReplaceFirstChar("C:/x", "D"), "D:/x");
  EXPECT_EQ(ReplaceFirstChar("", "D"), "");
}

TEST(SafeRelativePath, NamesThatStayInsideComeBackAsPlainRelativePaths)
{
  EXPECT_EQ(SafeRelativePath("report.txt"), "report.txt");
  EXPECT_EQ(SafeRelativePath("a/b/c.txt"), "a/b/c.txt");
  // A backslash is a character of the name, never a separator.
  EXPECT_EQ(SafeRelativePath("a\\b\\c.txt"), "a\\b\\c.txt");
  EXPECT_EQ(SafeRelativePath("..\\x"), "..\\x");
  EXPECT_EQ(SafeRelativePath("\\etc\\x"), "\\etc\\x");
  // Components of a single dot and doubled delimiters drop out, while a trailing delimiter is
  // kept, as the next check shows.
  EXPECT_EQ(SafeRelativePath("./a//b/./c"), "a/b/c");
  EXPECT_EQ(SafeRelativePath("dir/"), "dir/");
  // Two dots are a parent step only as a whole component, not as part of a longer name.
  EXPECT_EQ(SafeRelativePath("a..b/..c"), "a..b/..c");
}

TEST(SafeRelativePath, NamesThatLeadOutsideOrHideANulAreRefused)
{
  // "a/../b" is refused although it would resolve to "b", so parent steps are not worked out
  // first. The name with a NUL is put together from QChar(0), because a C string would end there.
  const QString cases[] = {"../x", "/etc/x", "a/../../b", "a/../b", "..",
                           QString("a") + QChar(0) + "b", "", "./", "//"};
  for (const QString& name : cases)
    EXPECT_THROW(SafeRelativePath(name), EUnsafeNameError) << name.toStdString();
  // The loop above already demands an exception for this name; this block checks that the message
  // quotes the name as it was given.
  try {
    SafeRelativePath("a/../../b");
  } catch (const EUnsafeNameError& e) {
    EXPECT_EQ(e.Message(), "Unsafe name \"a/../../b\": it leads to a parent folder");
  }
}
