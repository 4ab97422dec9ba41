/*
 * Runs the functions for deleting trees, creating and reading links, scanning folders and copying
 * user attributes against real files in a temporary folder. The tests build a small tree, call the
 * function, then compare both its result code and what is left on disk. Where an independent view
 * helps, the outcome is read back with system tools rather than with the code under test. Links
 * that point out of a tree or back into it recur, since following one would delete foreign files
 * or never end.
 */
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/SystemUtils.h"
#include "platform/SysErrors.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Stores the target text as given, so a relative target counts from the folder that holds the
// link. A failed assertion leaves only this helper: the calling test is marked as failed but runs
// on.
void MakeLink(const QString& target, const QString& link)
{
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

}  // namespace

TEST(DeleteDirTreeTest, LinksInsideTheTreeGoButTheirTargetsStay)
{
  TTempDir tmp;
  tmp.Write("outside/keep.txt", "precious");
  tmp.Write("outside/sub/deep.txt", "precious too");
  tmp.Write("tree/a.txt", "a");
  tmp.Write("tree/sub/b.txt", "b");
  MakeLink(tmp.File("outside"), tmp.File("tree/sub/dirlink"));
  MakeLink(tmp.File("outside/keep.txt"), tmp.File("tree/filelink"));
  // From tree/sub, "../.." is the temporary folder itself, which holds both tree and outside. A
  // deletion that followed this link would come back to its own start and also reach the files
  // that must stay.
  MakeLink("../..", tmp.File("tree/sub/loop"));

  // With false the root folder is emptied but kept; the same call with true further down removes
  // it as well, and accepts a trailing slash.
  EXPECT_TRUE(DeleteDirTree(tmp.File("tree"), false));
  EXPECT_TRUE(QFileInfo(tmp.File("tree")).isDir());
  EXPECT_TRUE(IsDirEmpty(tmp.File("tree")));
  EXPECT_EQ(tmp.Read("outside/keep.txt"), QByteArray("precious"));
  EXPECT_EQ(tmp.Read("outside/sub/deep.txt"), QByteArray("precious too"));

  EXPECT_TRUE(DeleteDirTree(tmp.File("tree/"), true));
  EXPECT_FALSE(QFileInfo::exists(tmp.File("tree")));
  EXPECT_TRUE(DeleteDirTree(tmp.File("tree"), true));  // nothing there: nothing fails
}

TEST(DeleteDirTreeTest, ARootThatIsALinkIsNeverEntered)
{
  TTempDir tmp;
  tmp.Write("outside/keep.txt", "precious");
  MakeLink(tmp.File("outside"), tmp.File("rootlink"));
  EXPECT_TRUE(DeleteDirTree(tmp.File("rootlink"), false));
  EXPECT_TRUE(DeleteDirTree(tmp.File("rootlink"), true));
  EXPECT_FALSE(QFileInfo(tmp.File("rootlink")).isSymLink());
  EXPECT_EQ(tmp.Read("outside/keep.txt"), QByteArray("precious"));
}

TEST(DeleteDirTreeTest, WhatCannotBeDeletedStaysWithTheFoldersAboveIt)
{
  TTempDir tmp;
  tmp.Write("tree/other/x.txt", "x");
  tmp.Write("tree/a/b/locked.txt", "locked");
  // Deleting a name needs write permission on its folder, not on the file, so it is b that gets
  // locked. The test is skipped where this has no effect.
  TUnwritableDir locked(tmp.File("tree/a/b"));
  if (!locked.Ok())
    GTEST_SKIP() << "cannot make a folder unwritable here";
  // One failure makes the result false but does not stop the work: the sibling folder other is
  // still deleted, while b and a stay because they are not empty.
  EXPECT_FALSE(DeleteDirTree(tmp.File("tree"), true));
  EXPECT_TRUE(QFileInfo::exists(tmp.File("tree/a/b/locked.txt")));
  EXPECT_FALSE(QFileInfo::exists(tmp.File("tree/other")));
}

TEST(JunctionTest, ACreatedLinkReadsBackAsItsTarget)
{
  TTempDir tmp;
  QDir().mkpath(tmp.File("target"));
  const QString link = tmp.File("new/level/link");
  // The missing parents new/level are created on the way, and the slash at the end of the target
  // is not stored in the link.
  ASSERT_EQ(CreateJunction(link, tmp.File("target/")), 0);
  EXPECT_EQ(Out(RunTool("readlink", {link})), tmp.File("target"));
  EXPECT_TRUE(IsReparsePoint(link));
  EXPECT_EQ(GetReparseKind(link), 2);
  QString target;
  int kind = 0;
  // To the system a path with a trailing slash means the folder behind the link, so the slash has
  // to be dropped before the link itself can be read.
  EXPECT_TRUE(GetLinkTargetEx(link + "/", FileGetAttr(link, false), target, kind));
  EXPECT_EQ(target, tmp.File("target"));
  EXPECT_EQ(kind, 2);

  // An empty folder becomes the link; a non-empty one is refused unchanged.
  QDir().mkpath(tmp.File("empty"));
  EXPECT_EQ(CreateJunction(tmp.File("empty"), tmp.File("target")), 0);
  EXPECT_TRUE(QFileInfo(tmp.File("empty")).isSymLink());
  // An old link is replaced in one step, without leftovers.
  QDir().mkpath(tmp.File("target2"));
  EXPECT_EQ(CreateJunction(tmp.File("empty"), tmp.File("target2")), 0);
  EXPECT_EQ(ResolveLinkTarget(tmp.File("empty")), tmp.File("target2"));
  // The four entries are new, target, empty and target2. A temporary link left over from the
  // replacement would be a fifth.
  EXPECT_EQ(QDir(tmp.Path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 4);
  tmp.Write("full/f", "x");
  EXPECT_EQ(CreateJunction(tmp.File("full"), tmp.File("target")), SysErr::DirNotEmpty);
  EXPECT_EQ(tmp.Read("full/f"), QByteArray("x"));
}

TEST(JunctionTest, AMissingTargetFailsAndLeavesNothingBehind)
{
  TTempDir tmp;
  // The target is missing, so the parents a and a/b must not remain either. An existing file as
  // target is refused below with the same code.
  EXPECT_EQ(CreateJunction(tmp.File("a/b/link"), tmp.File("missing")), SysErr::PathNotFound);
  EXPECT_FALSE(QFileInfo::exists(tmp.File("a")));
  tmp.Write("file", "x");
  EXPECT_EQ(CreateJunction(tmp.File("link"), tmp.File("file")), SysErr::PathNotFound);
  EXPECT_FALSE(QFileInfo(tmp.File("link")).isSymLink());
}

TEST(LinkTargetTest, NoLinkBitMeansNoDiskAccess)
{
  QString target = "stale";
  int kind = 7;
  // An attribute value of -1 stands for a failed query and has all bits set, the link bit too, so
  // it must be ruled out before the bits are tested. The stale outputs are reset even though the
  // call fails.
  EXPECT_FALSE(GetLinkTargetEx("/no/such/link", -1, target, kind));
  EXPECT_TRUE(target.isEmpty());
  EXPECT_EQ(kind, 0);
  EXPECT_FALSE(GetLinkTarget("/no/such/link", faDirectory, target));
  TTempDir tmp;
  MakeLink("relative/target", tmp.File("l"));
  // The stored text comes back unresolved, even though nothing exists at that target. A path that
  // is no link gives an empty string.
  EXPECT_EQ(ResolveLinkTarget(tmp.File("l")), "relative/target");
  EXPECT_EQ(ResolveLinkTarget(tmp.Path()), "");
}

TEST(DirScanTest, ScansAnswerTheirQuestionsWithoutEnteringLinks)
{
  TTempDir tmp;
  tmp.Write("d/a.txt", "1");
  tmp.Write("d/.hidden.txt", "2");
  tmp.Write("d/b.log", "3");
  tmp.Write("d/sub/c.txt", "4");
  tmp.Write("d/sub/README", "5");
  // Entering this link would lead back to d and count its files again. The totals show that it is
  // neither entered nor counted as a file: three files in d plus two in sub make five.
  MakeLink(tmp.File("d"), tmp.File("d/sub/loop"));
  EXPECT_EQ(CountFiles(tmp.File("d"), false, ""), 3);
  // The extension works with or without its dot, and hidden files count: a.txt and .hidden.txt
  // here, with sub/c.txt as the third in the recursive call.
  EXPECT_EQ(CountFiles(tmp.File("d/"), false, "txt"), 2);
  EXPECT_EQ(CountFiles(tmp.File("d"), true, ".txt"), 3);
  EXPECT_EQ(CountFiles(tmp.File("d"), true, ""), 5);

  QDir().mkpath(tmp.File("empty"));
  EXPECT_TRUE(IsDirEmpty(tmp.File("empty")));
  EXPECT_FALSE(IsDirEmpty(tmp.File("d")));
  EXPECT_FALSE(HasNoSubDirs(tmp.File("d/sub")));  // the link to a folder counts as one
  EXPECT_TRUE(HasNoSubDirs(tmp.File("empty")));
  EXPECT_FALSE(HasNoSubDirs(tmp.File("d")));

  int code = -1;
  EXPECT_TRUE(CanListDirectory(tmp.File("empty"), code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(CanListDirectory(tmp.File("none"), code));
  EXPECT_EQ(code, SysErr::PathNotFound);
  EXPECT_FALSE(IsDirAccessible(tmp.File("d/a.txt")));

  EXPECT_TRUE(IsMissingPath(tmp.File("none")));
  // Here the system reports that a parent is not a folder instead of that nothing was found, and
  // both must count as missing. A dangling link does exist as an entry, so it is not missing.
  EXPECT_TRUE(IsMissingPath(tmp.File("d/a.txt/below")));
  EXPECT_FALSE(IsMissingPath(tmp.File("d")));
  MakeLink(tmp.File("gone"), tmp.File("dangling"));
  EXPECT_FALSE(IsMissingPath(tmp.File("dangling")));
}

TEST(UserXattrTest, NamedStreamsAreTheUserAttributes)
{
  TN_REQUIRE_TOOL("setfattr");
  TN_REQUIRE_TOOL("getfattr");
  TTempDir tmp;
  const QString src = tmp.Write("src", "content");
  const QString dest = tmp.Write("dest", "content");
  TUserXattrSearch s;
  // A file reports its content first, as an unnamed stream: seven bytes for "content". Named ones
  // follow, and HandleEof marks the regular end of the search.
  EXPECT_EQ(FindFirstUserXattr(src, s), 0);
  EXPECT_EQ(s.Name, "::$DATA");
  EXPECT_EQ(s.Size, 7);
  EXPECT_EQ(FindNextUserXattr(s), SysErr::HandleEof);
  FindCloseUserXattr(s);
  EXPECT_EQ(CopyUserXattrs(src, dest), 0);

  ASSERT_EQ(RunTool("setfattr", {"-n", "user.one", "-v", "1", src}).ExitCode, 0);
  // The zero byte at the front would cut the value short if it were copied as text. The hex dump
  // below makes it visible.
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.two", "-v", "0x00ff00", src}).ExitCode, 0);
  ASSERT_EQ(FileSetAttr(src, faSysFile, true), 0);  // kept apart from the streams
  EXPECT_EQ(CopyUserXattrs(src, dest), 0);
  const QString attrs = Out(RunTool("getfattr", {"-d", "-e", "hex", "--absolute-names", dest}));
  EXPECT_TRUE(attrs.contains("user.one=0x31")) << attrs.toStdString();
  EXPECT_TRUE(attrs.contains("user.two=0x00ff00")) << attrs.toStdString();
  EXPECT_FALSE(attrs.contains("tarnwick")) << attrs.toStdString();

  // A folder has no unnamed stream: its first stream is a named one.
  QDir().mkpath(tmp.File("dir"));
  QDir().mkpath(tmp.File("dircopy"));
  // With no stream at all, the copy passes on HandleEof from the search. A file without attributes
  // gives 0 instead, because its unnamed stream is always found.
  EXPECT_EQ(CopyUserXattrs(tmp.File("dir"), tmp.File("dircopy")), SysErr::HandleEof);
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.first", "-v", "f", tmp.File("dir")}).ExitCode, 0);
  EXPECT_EQ(FindFirstUserXattr(tmp.File("dir"), s), 0);
  EXPECT_EQ(s.Name, ":first:$DATA");
  EXPECT_EQ(CopyUserXattrs(tmp.File("dir"), tmp.File("dircopy")), 0);
  EXPECT_TRUE(Out(RunTool("getfattr", {"-d", tmp.File("dircopy")})).contains("user.first=\"f\""));
}
