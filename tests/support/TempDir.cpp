/*
 * Builds and lists files in a temporary folder, and puts folders into states that make writing
 * fail. Paths pass through File(), which the reading, writing and counting methods share. The two
 * guard classes change the system outside the process with chattr or mount and undo it in their
 * destructors.
 */
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TTempDir::TTempDir() : FDir(QDir::tempPath() + "/tn-test-XXXXXX") {}

QString TTempDir::File(const QString& name) const
{
  return FDir.path() + "/" + name;
}

int TTempDir::CountFiles(const QString& name) const
{
  int n = 0;
  for (QDirIterator it(File(name), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
    ++n;
  return n;
}

QString TTempDir::Write(const QString& name, const QByteArray& data) const
{
  const QString path = File(name);
  // The name may hold folders: "a/b.txt" first makes "a".
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(data);
  return path;
}

QString TTempDir::WriteScript(const QString& name, const QByteArray& body) const
{
  const QString path = Write(name, "#!/bin/sh\n" + body);
  // Replaces the whole mode with 0700; without the execute bit the script could not be started by
  // its path.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

QByteArray TTempDir::Read(const QString& name) const
{
  return ReadWholeFile(File(name));
}

QByteArray ReadWholeFile(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList RelativeFilesBelow(const QString& dir)
{
  QStringList files;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files << QDir(dir).relativeFilePath(it.next());
  // Directory iteration has no fixed order, so sorting makes two lists comparable.
  files.sort();
  return files;
}

#include "tests/support/ExternalTool.h"

#include <unistd.h>

TUnwritableDir::TUnwritableDir(const QString& path) : FPath(path)
{
  if (::geteuid() != 0) {
    FOk = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    return;
  }
  FImmutable = RunTool("chattr", {"+i", path}).ExitCode == 0;
  FOk = FImmutable;
}

TUnwritableDir::~TUnwritableDir()
{
  // Must run before the surrounding temporary folder is deleted, since files in here cannot be
  // removed until then; declare this object after its TTempDir.
  if (FImmutable)
    RunTool("chattr", {"-i", FPath});
  else
    QFile::setPermissions(FPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TSmallTmpfs::TSmallTmpfs(const QString& path, const QString& size) : FPath(path)
{
  QDir().mkpath(path);
  FOk = ::geteuid() == 0 &&
        RunTool("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", path}).ExitCode == 0;
}

TSmallTmpfs::~TSmallTmpfs()
{
  // Without this check, a failed mount would lead to unmounting something this object did not
  // mount.
  if (FOk)
    RunTool("umount", {FPath});
}
