// `tarnwick` as users start it, on task files written by hand, where a run
// could lose a file: deleting the sources after the backup, old versions
// under a synchronisation, and the file manager's one-click backup of a
// folder with the default task.

#include "foundation/IniFileUtils.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <utime.h>

namespace {

QString Log(const TProgramSandbox& box)
{
  QFile f(box.DefaultLog());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The files below dir, relative, sorted.
QStringList FilesBelow(const QString& dir)
{
  QStringList files;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files << QDir(dir).relativeFilePath(it.next());
  files.sort();
  return files;
}

void Write(const QString& path, const QByteArray& data, qint64 mtime = 0)
{
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
  f.close();
  if (mtime > 0) {
    const utimbuf times{time_t(mtime), time_t(mtime)};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
  }
}

// A tree of a few files in folders, as the review's 188 files were.
void MakeTree(const TProgramSandbox& box)
{
  for (int i = 0; i < 12; ++i)
    Write(box.Path(QString("src/d%1/f%2.txt").arg(i % 3).arg(i)), QByteArray(100 + i, char('a' + i)));
}

// A hand-written task of source into dest below their full paths, with
// extra [Global] lines; one entry that takes every file type.
QString Task(const TProgramSandbox& box, const QString& global, const QString& source = "src",
             const QString& dest = "dest")
{
  const QString text = "[Global]\r\nDestination=" + box.Path(dest) + "\r\nDestMode=1\r\n" + global +
                       "DirCount=1\r\n[Dir000]\r\nSource=" + box.Path(source) + "\r\nEnabled=1\r\nBackupMode=1\r\n";
  const QString path = box.Path("t.buj");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
  f.close();
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

}  // namespace

// The task the review ran: sources deleted after the backup together with
// "selected files, delete other". It is refused before anything is touched.
TEST(KeepFilesProgram, SourceDeletionWithSynchronisationIsAnInvalidTask)
{
  TProgramSandbox box;
  MakeTree(box);
  const TProgramRun run = box.Run({"/force", Task(box, "SyncMode=3\r\nDeleteFile=1\r\nVerify=0\r\n")});
  EXPECT_EQ(run.ExitCode, 6) << run.Err.toStdString();
  EXPECT_TRUE(Log(box).contains("Deleting of files at source and synchronization are incompatible!"))
      << Log(box).toStdString();
  EXPECT_EQ(FilesBelow(box.Path("src")).size(), 12);
  EXPECT_TRUE(FilesBelow(box.Path("dest")).isEmpty());
}

// Sources deleted after the backup go into the trash the run makes in the
// private home, and each has its copy, as rsync compares them.
TEST(KeepFilesProgram, MovedSourcesAreInTheTrashAndTheirCopiesAreEqual)
{
  TN_REQUIRE_TOOL("rsync");
  TProgramSandbox box;
  MakeTree(box);
  QDir().mkpath(box.Path("original"));
  ASSERT_EQ(RunTool("cp", {"-a", box.Path("src/."), box.Path("original")}).ExitCode, 0);
  ASSERT_FALSE(QFileInfo::exists(box.Path("home/.local/share")));
  const TProgramRun run = box.Run({"/force", Task(box, "DeleteFile=1\r\nVerify=0\r\nUseRecycler=1\r\n")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString() << Log(box).toStdString();
  EXPECT_TRUE(FilesBelow(box.Path("src")).isEmpty()) << FilesBelow(box.Path("src")).join(' ').toStdString();
  const QString copies = box.Path("dest") + box.Path("src");
  const TToolResult diff = RunTool("rsync", {"-rcn", "--out-format=%n", box.Path("original/"), copies + "/"});
  EXPECT_EQ(diff.ExitCode, 0);
  EXPECT_EQ(Out(diff), QString());
  EXPECT_EQ(FilesBelow(copies).size(), 12);
  EXPECT_EQ(FilesBelow(box.Path("home/.local/share/Trash/files")).size(), 12);
}

// Old versions named by the file's date stay with their file under a
// synchronisation of all files, and go when the file does.
TEST(KeepFilesProgram, DatedOldVersionsStayWhileTheirFileExists)
{
  TProgramSandbox box;
  struct Case {
    const char* Suffix;  // with more lines of [Global]
    const char* Version;  // the name of f.txt's version of 2020-09-13 12:26
  };
  const Case cases[] = {{"%fdate%", "f.2020-09-13-12-26.txt"},
                        {"old-%fdate%", "f.old-2020-09-13-12-26.txt"},
                        {"#", "f.#.txt"},  // one version: the counter stays a "#"
                        {"#3", "f.1.txt"},
                        {"%fdate%\r\nCompress=1", "f.2020-09-13-12-26.txt.gz"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Suffix);
    const QString srcName = QString("src%1").arg(n), destName = QString("dest%1").arg(n);
    const QString src = box.Path(srcName), dest = box.Path(destName);
    ++n;
    const QString task =
        Task(box, QString("BakFiles=1\r\nBakSuffix=%1\r\nSyncMode=1\r\n").arg(c.Suffix), srcName, destName);
    // 2020-09-13 12:26 local time, then a newer content.
    const qint64 old = QDateTime(QDate(2020, 9, 13), QTime(12, 26)).toSecsSinceEpoch();
    Write(src + "/f.txt", "first", old);
    Write(src + "/g.txt", "other", old);
    ASSERT_EQ(box.Run({"/force", task}).ExitCode, 0) << Log(box).toStdString();
    Write(src + "/f.txt", "second", old + 86400);
    ASSERT_EQ(box.Run({"/force", task}).ExitCode, 0) << Log(box).toStdString();
    const QString copies = dest + src;
    ASSERT_TRUE(FilesBelow(copies).contains(c.Version)) << FilesBelow(copies).join(' ').toStdString();
    // Later runs synchronise: the version stays while f.txt is there.
    ASSERT_EQ(box.Run({"/force", task}).ExitCode, 0) << Log(box).toStdString();
    const QString packed = QString(c.Version).endsWith(".gz") ? ".gz" : "";
    EXPECT_EQ(FilesBelow(copies), (QStringList{c.Version, "f.txt" + packed, "g.txt" + packed}));
    const TToolResult version = packed.isEmpty() ? RunTool("cat", {copies + "/" + c.Version})
                                                 : RunTool("gzip", {"-dc", copies + "/" + c.Version});
    EXPECT_EQ(Out(version), "first");
    QFile::remove(src + "/f.txt");
    ASSERT_EQ(box.Run({"/force", task}).ExitCode, 0) << Log(box).toStdString();
    EXPECT_EQ(FilesBelow(copies), QStringList{"g.txt" + packed});
  }
}

// The file manager's "Backup this folder": the default task of the
// preferences backs the folder up in place of its own source and keeps
// its counters; without one, a start without a display says so.
TEST(KeepFilesProgram, AFolderIsBackedUpWithTheDefaultTask)
{
  TProgramSandbox box;
  box.MakeSource("src");
  Write(box.Path("My Folder/photo.jpg"), "jpeg");
  const QString task = Task(box, QString());
  const QByteArray before = [&] {
    QFile f(task);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();

  TProgramRun run = box.Run({"/hide", "/dir:" + box.Path("My Folder")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains("no default task for one-click backup")) << run.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(box.Path("dest")));

  QDir().mkpath(box.Path("home/.config/Tarnwick"));
  WriteIniString(box.Path("home/.config/Tarnwick/tarnwick.ini"), "Config", "DefaultTask", task);
  run = box.Run({"/hide", "/dir:" + box.Path("My Folder")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString() << Log(box).toStdString();
  EXPECT_EQ(FilesBelow(box.Path("dest")), QStringList{box.Path("My Folder/photo.jpg").mid(1)});
  QFile f(task);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before) << "the task's own source keeps its counters";
}
