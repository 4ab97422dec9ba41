#pragma once
// Atomic replacement of a file.
//
// The data goes to a new temporary file in the target's folder; Commit()
// flushes it to disk and renames it over the target. Without Commit() (an
// error, a cancel, an exception) the destructor removes the temporary file.
// The target therefore holds either its old or its new complete contents,
// and a partial file never carries the target's name. An existing target's
// mode is kept; a new target gets newFileMode less the umask. A target that is a symbolic link is replaced through the link.
//
// One thread uses an object at a time. Errors raise EFCreateError (the
// temporary file cannot be made) or EWriteError (writing, flushing or the
// rename failed), with the suite error number as ErrorCode.

#include <QByteArray>
#include <QString>

class TDurableBatch;

class TSafeFile {
public:
  explicit TSafeFile(const QString& target, unsigned newFileMode = 0666);
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  // Writes all bytes or raises (a device that takes no more is DiskFull).
  void Write(const char* data, qint64 count);
  void Write(const QByteArray& data) { Write(data.constData(), data.size()); }
  // Flushes, closes and renames over the target.
  void Commit();
  // Hands the complete file to batch, which flushes and renames it with
  // others (DurableBatch.h); the object lets go of it.
  void CommitTo(TDurableBatch& batch);
  // Removes the temporary file now; the target stays as it was.
  void Discard();

  int Handle() const { return FFd; }
  const QString& Target() const { return FTarget; }
  const QString& TempPath() const { return FTempPath; }

private:
  QString FTarget;    // the final name (a link resolved)
  QString FTempPath;
  int FFd = -1;
};

// A file name in folder dir that did not exist before, made with O_EXCL and
// the given mode; returns the open descriptor (or -1 with errno set) and the
// name in path. The name starts with "." and ends with a random part.
int CreateUniqueFile(const QString& dir, const QString& stem, unsigned mode, QString* path);

// Reads a whole file; returns 0 or the suite error number (FileNotFound for a
// missing file), with data empty on failure.
int ReadWholeFile(const QString& path, QByteArray* data);
