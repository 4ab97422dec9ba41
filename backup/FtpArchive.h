#pragma once
// A complete zip archive of a run, made in the run's private staging folder
// on disk, put onto an FTP server: every part (the segments of a split
// archive, then its last file) goes up under a temporary name of the
// suite's private form and is verified on request; only when all parts are
// there the older archive on the server is kept as an old version (or put
// aside) and the new parts take their names, the segments first and the
// last file last. A broken or killed upload leaves the older archive whole
// under its name and the new parts under temporary names, which a later
// run removes.
//
// Old versions are named as those of a local archive (ZipVersionName),
// numbered up to MaxHist, in the version folder of the archive's server
// directory when the task has one. The server's current directory is the
// archive's; it is current again when Put returns.
//
// Run thread only; one upload at a time.

#include "backup/CopyControl.h"
#include "backup/FileOps.h"
#include "backup/SecurityCopies.h"
#include "transfer/WorkerThread.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TExtFtp;
class TRunControl;
class TWorkerPool;

struct TFtpArchiveSetup {
  TExtFtp* Ftp = nullptr;
  TRunSink Sink;  // log lines and error entries
  TCopyControlSettings Control;
  TRunControl* RunControl = nullptr;
  std::function<void(const TCopyProgressView&)> OnProgress;
  // The progress window's prompt: the server name of the part going up.
  std::function<void(const QString& name)> ShowPart;
  int BufSize = 0;
  TThreadPriority Priority = TThreadPriority::tpNormal;
  bool Verify = false;
  // Old versions of the replaced archive; nullptr: it is replaced.
  const TSecSettings* Versions = nullptr;
};

class TFtpArchiveUpload {
public:
  explicit TFtpArchiveUpload(TFtpArchiveSetup setup);
  ~TFtpArchiveUpload();
  TFtpArchiveUpload(const TFtpArchiveUpload&) = delete;
  TFtpArchiveUpload& operator=(const TFtpArchiveUpload&) = delete;

  // Puts the complete archive zipPath (with its segments beside it) into the
  // current server directory as serverName; the local parts are deleted,
  // whatever the result. 0 or the code of the first failure, logged;
  // segments and size of the archive.
  int Put(const QString& zipPath, const QString& serverName, int& segments, qint64& size);
  // The last failure was the connection, and it could not be restored.
  bool ConnectionLost() const { return FLost; }

private:
  // Parts of the older archive put aside: their names and where they went.
  using TAside = QList<std::pair<QString, QString>>;
  // One part up as target through the pool's worker; a failure has the
  // copy result and the worker's error text, else the client's.
  TResult<void> UploadPart(const QString& local, const QString& target);
  // The older archive's parts to their places; false when they could not go
  // (nothing of the new archive takes a name then); aside: the parts to
  // delete once the new archive has its name.
  bool MoveOlderArchive(const QString& serverName, TAside& aside);
  bool RotateVersions(const QString& serverName, const QString& verDir);
  // The parts of the server archive name in the current listing.
  QStringList ServerParts(const QString& name);
  bool MoveServerArchive(const QString& from, const QString& to);
  bool DeleteServerArchive(const QString& name);
  QString VersionName(const QString& serverName, int k) const;
  void Line(const QString& text) const;
  void Error(const QString& text) const;

  TFtpArchiveSetup FSetup;
  TExtFtp& FFtp;
  TCopyControl FControl;
  std::unique_ptr<TWorkerPool> FPool;
  bool FLost = false;
};

// The name of part index (0 the first segment) of an archive of parts parts
// called name: ".z01" and on in place of the ending, the last one name.
QString ArchivePartName(const QString& name, int index, int parts);
