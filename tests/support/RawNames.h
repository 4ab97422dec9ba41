#pragma once
// Files whose names are bytes (not always UTF-8) for the tests, rsync's
// view of two trees by name bytes and content, and a tree for directory
// masks.

#include "tests/support/ExternalTool.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes the file and its folders; path as the kernel's bytes.
inline void MakeRawFile(const QByteArray& path, const QByteArray& data = "x\n")
{
  for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
    ::mkdir(path.left(slash).constData(), 0755);
  const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.toStdString();
  ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
  ::close(fd);
}

// What rsync -rcn would change in "to" to match "from" (itemized lines,
// names as bytes); with deleted also what "to" holds beyond "from". Links
// are left out (no -l).
inline QByteArray RsyncChanges(const QString& from, const QString& to, bool deleted)
{
  QStringList args{"-rcn", "--itemize-changes"};
  if (deleted)
    args << "--delete";
  const TToolResult r = RunTool("rsync", args + QStringList{from + '/', to + '/'});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QByteArray out;
  for (const QByteArray& line : r.Out.split('\n'))
    if (!line.isEmpty() && !line.startsWith("skipping non-regular file"))
      out += line + '\n';
  return out;
}

// A source tree and the directory masks of an entry ("Key=Value\n" lines),
// each with the files a run of it takes.
struct TDirMaskCase {
  const char* Name;
  QString Entry;
  QStringList Taken;
};

inline QStringList DirMaskTreeFiles()
{
  return {"top.txt",      "A/a.txt",          "Ab/deep/b.txt", "B/b.txt",           "Bcache/c.bin",
          "B/startupCache/s", "logs/l.txt",   "datareporting/d", "storage/x/prefs.js"};
}

inline QVector<TDirMaskCase> DirMaskCases()
{
  return {
      {"tagged only", "DirFilter=A*\nIncludeDirs=1\n", {"A/a.txt", "Ab/deep/b.txt"}},
      {"all except tagged",
       "DirFilter=*cache*\n",
       {"top.txt", "A/a.txt", "Ab/deep/b.txt", "B/b.txt", "logs/l.txt", "datareporting/d", "storage/x/prefs.js"}},
      {"the mail-profile masks",
       "DirFilter=*cache*,log*,crash*,calendar-data,backup,datareporting\n",
       {"top.txt", "A/a.txt", "Ab/deep/b.txt", "B/b.txt", "storage/x/prefs.js"}},
      // A tagged folder takes in everything below it.
      {"a regular expression", "DirFilter=#^[ab]$\nIncludeDirs=1\n", {"A/a.txt", "B/b.txt", "B/startupCache/s"}},
  };
}
