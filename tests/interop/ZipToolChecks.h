#pragma once
// Checks of zip archives with tools nobody here wrote, and the trees the
// archive tests pack and compare.

#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

inline QString SevenZipTool()
{
  for (const char* name : {"7zz", "7z"})
    if (!FindTool(name).isEmpty())
      return FindTool(name);
  return {};
}

inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
  QRandomGenerator gen(seed);
  QByteArray data(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    data[i] = char(gen.bounded(256));
  return data;
}

// A tree under root: small text files, a compressible and a random file
// over the deflate buffer, an empty file and folder, the 19/20-byte
// boundary of AE-2, and names with letters beyond ASCII (some that code
// page 437 has, some it lacks).
inline void MakeSampleTree(const TTempDir& tmp, const QString& root)
{
  for (int i = 0; i < 12; ++i)
    tmp.Write(root + QString("/docs/note-%1.txt").arg(i), QByteArray("note ") + QByteArray::number(i).repeated(40 + i));
  tmp.Write(root + "/docs/text.log", QByteArray("a line of a log that repeats\n").repeated(12000));
  tmp.Write(root + "/bin/random.bin", RandomBytes(300000, 42));
  tmp.Write(root + "/empty.txt", {});
  tmp.Write(root + "/nineteen.txt", QByteArray(19, 'n'));
  tmp.Write(root + "/twenty.txt", QByteArray(20, 't'));
  tmp.Write(root + QString::fromUtf8("/caf\u00e9 \u00c4rger.txt"), "code page 437\n");
  tmp.Write(root + QString::fromUtf8("/\u65e5\u672c/\u00e1.txt"), "utf-8 only\n");
  QDir().mkpath(tmp.File(root + "/empty-folder"));
}

// Relative paths of every file and folder below dir ("sub/" for folders), sorted.
inline QStringList TreeListing(const QString& dir)
{
  QStringList items;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QString rel = QDir(dir).relativeFilePath(it.filePath());
    items << (it.fileInfo().isDir() ? rel + "/" : rel);
  }
  items.sort();
  return items;
}

// The same files and folders with the same bytes, compared by cmp.
inline void ExpectSameTree(const QString& expected, const QString& actual)
{
  const QStringList want = TreeListing(expected);
  ASSERT_EQ(TreeListing(actual), want) << actual.toStdString();
  for (const QString& item : want) {
    if (item.endsWith('/'))
      continue;
    const TToolResult r = RunTool("cmp", {expected + "/" + item, actual + "/" + item});
    EXPECT_EQ(r.ExitCode, 0) << item.toStdString() << ": " << r.Out.toStdString();
  }
}

inline void ExpectUnzipTestPasses(const QString& zip)
{
  const TToolResult r = RunTool("unzip", {"-t", zip}, {}, 600000);
  EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
  EXPECT_TRUE(r.Out.contains("No errors detected")) << r.Out.toStdString();
}

inline void ExpectSevenZipTestPasses(const QString& zip, const QString& password = {})
{
  const QString tool = SevenZipTool();
  if (tool.isEmpty())
    return;
  QStringList args{"t", zip};
  if (!password.isEmpty())
    args << "-p" + password;
  const TToolResult r = RunTool(tool, args, {}, 600000);
  EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
  EXPECT_TRUE(r.Out.contains("Everything is Ok")) << r.Out.toStdString();
}

// testzip() finds no bad entry, and extractall() into dest.
inline void ExpectPythonTestsAndExtracts(const QString& zip, const QString& dest)
{
  const TToolResult r = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit('bad entry: ' + bad)
    z.extractall(sys.argv[2])
)",
                                  {zip, dest});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
}

// The names 7-Zip lists, in archive order.
inline QStringList SevenZipNames(const QString& zip, const QString& password = {})
{
  QStringList args{"l", "-slt", zip};
  if (!password.isEmpty())
    args << "-p" + password;
  const TToolResult r = RunTool(SevenZipTool(), args);
  QStringList names;
  bool entries = false;
  for (const QString& line : QString::fromUtf8(r.Out).split('\n')) {
    if (line.startsWith("----------"))
      entries = true;
    else if (entries && line.startsWith("Path = "))
      names << line.mid(7).trimmed();
  }
  return names;
}

// --- Our writer and reader over whole trees -------------------------------------

#include "foundation/PathUtils.h"
#include "transfer/ZipRead.h"
#include "transfer/ZipWrite.h"

// Adds every folder and file below root, in name order (folders first).
inline void AddTreeTo(TZipWrite& zip, const QString& root, bool compress)
{
  QStringList items = TreeListing(root);
  for (const QString& item : items)
    if (item.endsWith('/'))
      zip.AddDir(root + "/" + item.chopped(1));
  for (const QString& item : items)
    if (!item.endsWith('/'))
      zip.AddFile(root + "/" + item, compress);
}

// Restores every entry below dest the way a restore does: folders made,
// files extracted beside them. Returns the texts of the entries refused.
inline QStringList RestoreAll(TZipRead& zip, const QString& dest)
{
  QStringList refused;
  for (int i = 0; i < zip.Count(); ++i) {
    const QString target = JoinPath(dest, zip.Filename(i));
    // An entry the reader marked (an unsafe name) gets no folders made for it.
    const bool marked = zip.Entry(i).Header->ErrCode != 0;
    try {
      if (!marked && zip.Entry(i).Header->IsDir()) {
        QDir().mkpath(target);
        continue;
      }
      if (!marked)
        QDir().mkpath(QFileInfo(target).path());
      zip.ExtractToFile(i, target, false);
    } catch (const EZipError& e) {
      refused << e.Message() + ": " + e.SysErrorMsg();
    }
  }
  return refused;
}
