/*
 * Checks how file details and file summaries are read from the file system. FindFileData fills a
 * TFileData for files, folders and missing paths. The summary functions map the extended
 * attributes that freedesktop programs use for comments and tags to property sets and back. The
 * attributes are set and read with the setfattr and getfattr tools, so a mistake shared by the
 * program's reader and writer cannot hide itself.
 */
#include "platform/SysErrors.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/FileData.h"
#include "transfer/FilePropUtils.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(FileDataTest, FindFileDataDescribesFilesAndFolders)
{
  TTempDir tmp;
  const QString f = tmp.Write("sub/data.bin", QByteArray(1234, 'x'));
  TFileData data;
  ASSERT_TRUE(FindFileData(f, data));
  EXPECT_EQ(data.FileName, "data.bin");
  // The folder part of the path is not stored by this call; the caller knows it already.
  EXPECT_TRUE(data.FullPath.isEmpty());
  EXPECT_EQ(data.FileSize, 1234);
  // An ordinary file reports the archive bit and nothing else.
  EXPECT_EQ(data.FileAttr, faArchive);
  EXPECT_TRUE(data.TimeStamps.Valid);
  EXPECT_EQ(data.TimeStamps.LastWriteTime, GetFileWriteTime(f));

  // The trailing slash must not lead to an empty name. The same variable is used again, so the
  // size of the file above has to give way to 0.
  ASSERT_TRUE(FindFileData(tmp.File("sub/"), data));
  EXPECT_EQ(data.FileName, "sub");
  EXPECT_EQ(data.FileSize, 0);
  EXPECT_EQ(data.FileAttr & faDirectory, faDirectory);

  EXPECT_FALSE(FindFileData(tmp.File("sub/none.txt"), data));
  // Even on failure the structure is filled: the name from the path, plain file attributes instead
  // of the folder's from the call before, and time stamps marked as not valid.
  EXPECT_EQ(data.FileName, "none.txt");
  EXPECT_EQ(data.FileAttr, faArchive);
  EXPECT_FALSE(data.TimeStamps.Valid);
}

TEST(FilePropTest, SummaryTravelsThroughTheFreedesktopAttributes)
{
  TN_REQUIRE_TOOL("setfattr");
  TN_REQUIRE_TOOL("getfattr");
  TTempDir tmp;
  const QString src = tmp.Write("report.odt", "x");
  const QString dest = tmp.Write("copy.odt", "x");
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.xdg.comment", "-v", "Quarterly numbers", src}).ExitCode, 0);
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.xdg.tags", "-v", "finance,2026", src}).ExitCode, 0);
  // An attribute outside the known set, to show that it is neither read into the summary nor
  // copied.
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.unrelated", "-v", "not a summary", src}).ExitCode, 0);

  TFileSummary summary;
  ASSERT_EQ(ReadFileSummary(src, summary), 0);
  ASSERT_EQ(summary.size(), 1);
  EXPECT_EQ(summary[0].FormatId, FMTID_SummaryInformation);
  ASSERT_EQ(summary[0].PropArray.size(), 2);
  // Keywords come before the comment although the comment was set first, so the order does not
  // follow that of setting.
  EXPECT_EQ(summary[0].PropArray[0].PropId, PIDSI_KEYWORDS);
  EXPECT_EQ(summary[0].PropArray[0].PropVariant.toString(), "finance,2026");
  EXPECT_EQ(summary[0].PropArray[1].PropId, PIDSI_COMMENTS);

  EXPECT_EQ(CopyFileSummary(src, dest), 0);
  const QString attrs = Out(RunTool("getfattr", {"-d", dest}));
  EXPECT_TRUE(attrs.contains("user.xdg.comment=\"Quarterly numbers\"")) << attrs.toStdString();
  EXPECT_TRUE(attrs.contains("user.xdg.tags=\"finance,2026\"")) << attrs.toStdString();
  EXPECT_FALSE(attrs.contains("unrelated"));
}

TEST(FilePropTest, FilesWithoutSummaryAndPlacesWithoutAttributes)
{
  TTempDir tmp;
  const QString plain = tmp.Write("plain", "x");
  // Starts with one entry, so an empty result proves that reading clears what the caller passed
  // in.
  TFileSummary summary(1);
  EXPECT_EQ(ReadFileSummary(plain, summary), 0);
  EXPECT_TRUE(summary.isEmpty());
  // With an empty summary the missing file does not matter, and the result is 0.
  EXPECT_EQ(WriteFileSummary(tmp.File("missing"), summary), 0);  // nothing to write
  EXPECT_EQ(ReadFileSummary(tmp.File("missing"), summary), SysErr::FileNotFound);

  // A property without a counterpart is not written; procfs takes no attributes.
  TFileSummary other{{FMTID_SummaryInformation, {{2, QString("Title")}}}};
  // The title is left out quietly: the caller gets 0, not an error.
  EXPECT_EQ(WriteFileSummary(plain, other), 0);
  TFileSummary comment{{FMTID_SummaryInformation, {{PIDSI_COMMENTS, QString("c")}}}};
  // A comment does have a counterpart, so here the write is really tried and the file system's
  // refusal comes back.
  EXPECT_EQ(WriteFileSummary("/proc/self/status", comment), SysErr::NotSupported);
}
