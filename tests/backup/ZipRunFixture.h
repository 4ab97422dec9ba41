#pragma once
// Backup runs in the zip layouts and their checks with tools nobody here
// wrote: 7-Zip's and bsdtar's tests, Python's testzip(), and 7-Zip's
// extraction compared with diff -r and the files' times.

#include "tests/backup/CopyRunFixture.h"
#include "tests/interop/ZipToolChecks.h"

#include "backup/BackupStart.h"
#include "backup/ZipRun.h"
#include "foundation/PathUtils.h"
#include "transfer/ExtFileTools.h"

#include <QCryptographicHash>
#include <QFileInfo>

// Every archive below dir (".zip" files; segments are their parts).
inline QStringList ZipsBelow(const QString& dir)
{
  QStringList zips;
  for (QDirIterator it(dir, {"*.zip"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    zips << it.next().mid(dir.size() + 1);
  zips.sort();
  return zips;
}

inline QString SevenZipPassword(const QString& password)
{
  return "-p" + (password.isEmpty() ? QString("x") : password);
}

// 7z t; for unencrypted, unsplit archives also bsdtar -tf and testzip().
inline void ExpectToolsAccept(const QString& zip, const QString& password = {})
{
  const TToolResult t = RunTool(SevenZipTool(), {"t", zip, SevenZipPassword(password)}, {}, 600000);
  EXPECT_EQ(t.ExitCode, 0) << zip.toStdString() << "\n" << t.Out.toStdString() << t.Err.toStdString();
  EXPECT_TRUE(t.Out.contains("Everything is Ok")) << t.Out.toStdString();
  // bsdtar and Python read neither AES entries nor split archives.
  if (!password.isEmpty() || GetZipSegmentCount(zip) > 0)
    return;
  const TToolResult b = RunTool("bsdtar", {"-tf", zip});
  EXPECT_EQ(b.ExitCode, 0) << zip.toStdString() << ": " << b.Err.toStdString();
  const TToolResult p = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    sys.exit('bad entry: ' + bad if bad else 0)
)",
                                  {zip});
  EXPECT_EQ(p.ExitCode, 0) << zip.toStdString() << ": " << p.Err.toStdString();
}

// 7-Zip extracts zip into dest, with the times it stores.
inline void Extract(const QString& zip, const QString& dest, const QString& password = {})
{
  QDir().mkpath(dest);
  const TToolResult r = RunTool(SevenZipTool(), {"x", "-y", "-o" + dest, zip, SevenZipPassword(password)}, {}, 600000);
  ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
}

// diff -r finds the same files, and every file has its source's time
// (zip keeps it to two seconds).
inline void ExpectSameFilesAndTimes(const QString& source, const QString& extracted)
{
  const TToolResult d = RunTool("diff", {"-r", source, extracted});
  EXPECT_EQ(d.ExitCode, 0) << d.Out.toStdString() << d.Err.toStdString();
  for (QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString from = it.next();
    const QFileInfo to(extracted + from.mid(source.size()));
    EXPECT_LE(qAbs(it.fileInfo().lastModified().secsTo(to.lastModified())), 2) << from.toStdString();
  }
}

// SHA-256 over the archive's segments and last part, in order.
inline QByteArray ArchiveDigest(const QString& zip)
{
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& file : ZipArchiveFiles(zip)) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    hash.addData(f.readAll());
  }
  return hash.result();
}

class ZipRunTest : public TCopyRunFixture {
protected:
  void SetUp() override
  {
    TN_REQUIRE_TOOL("bsdtar");
    if (SevenZipTool().isEmpty())
      GTEST_SKIP() << "7-Zip is not installed";
  }

  ZipRunTest()
  {
    Task.Compress = true;
    Task.ZipName = "backup-%date%";
  }

  // A small tree with subfolders, folders without files and a large file.
  void MakeSmallTree()
  {
    MakeSampleTree(Dir, "src");
    // 7-Zip on Linux extracts names stored in code page 437 as raw bytes
    // (its listing and test read them right); those stay out of the diff.
    QFile::remove(Dir.File(QString::fromUtf8("src/caf\u00e9 \u00c4rger.txt")));
    Dir.Write("src/docs/deep/er/leaf.txt", "deep leaf\n");
    QDir().mkpath(Dir.File("src/nothing/inside"));
  }

  QString Zip() const { return MakeZipName(Task.ZipName, {}, 0); }
  QString Src() const { return Dir.File("src"); }
  // Where layouts 4 and split runs put the source: below its drive.
  QString SrcBelowDrive(const QString& out) const
  {
    return JoinPath(out, ExcludeTrailingPathDelimiter(MakeRelativePath(ExtractFileDrive(Src()), Src())));
  }
};
