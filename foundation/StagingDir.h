#pragma once
// A private folder (mode 0700) on disk for the large files a process stages:
// archives and packed copies on their way to a server, downloads on their
// way to a restore. It lies below the temporary folder the user chose (the
// preferences or "/tempdir:"), else below the user's cache folder; never
// below the runtime folder, which lives in memory and is small. The folder
// and what it holds go with the object, and the folders of processes that
// no longer run go when a new one is made. One thread per object.

#include <QString>

class TStagingDir {
public:
  // purpose names the folder ("ftp", "zip").
  explicit TStagingDir(const QString& purpose);
  ~TStagingDir();
  TStagingDir(const TStagingDir&) = delete;
  TStagingDir& operator=(const TStagingDir&) = delete;

  bool IsValid() const { return !FPath.isEmpty(); }
  const QString& Path() const { return FPath; }  // without "/"
  QString FilePath(const QString& name) const { return FPath + u'/' + name; }

private:
  QString FPath;
};

// The folder below which staging folders are made, with "/".
QString StagingBase();
