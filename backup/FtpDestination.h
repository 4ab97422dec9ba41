#pragma once
// The FTP branch of the directory walk (layouts 0-3): the server's current
// directory follows the source tree, each selected file is compared with
// the server's listing of its directory, uploaded by an FTP transfer thread
// (plain, ".gz", ".gze", ".enc" or ".zip") and verified on request, and the
// copy it replaces is kept as an old version on the server.
//
// Guarantees: a file never carries its final name on the server before it
// is complete. Every upload goes to a temporary name of the suite's private
// form (FtpTempName); the copy it replaces is renamed aside (to its old
// version, or to a temporary name), the upload is renamed into the name,
// and only then the aside copy is deleted. A failed upload or rename leaves
// the previous copy under its name, and the temporary names a killed run
// left are removed when a later run has backed up that directory's files.
//
// Reconnects go back to the full server path of the directory being
// written (the entry's server directory and the path below it), not to a
// path formed from the parent and the last level only.
//
// One upload at a time, waited for at once; run thread only.

#include "backup/CopyControl.h"
#include "backup/WalkDestination.h"
#include "foundation/Preferences.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TEncryption;
class TExtFtp;
class TRunControl;
class TWorkerPool;
struct TFileInfo;
struct TVersionName;

// Where a directory of the walk stands on the server.
struct TFtpDirState {
  QString SavedDir;  // the server directory current when the directory was entered
  QString FtpDir;    // the server directory of this source directory
  bool Entered = false;
};

// One selected file the walk hands over.
struct TFtpFileJob {
  QString Source;     // full path
  QString ReadPath;   // where it is read (a snapshot's path), else Source
  QString RelSource;  // relative to the entry's root, for the log
  QString DestName;   // the server name without an added ending
  qint64 Size = 0;
  quint32 Attr = 0;
  qint64 WriteTime = 0;  // FILETIME: 100-ns ticks since 1601
  bool Compress = false;
};

struct TFtpDestSetup {
  TExtFtp* Ftp = nullptr;
  QString EntryDir;  // the entry's server directory (absolute)
  TCopyControlSettings Control;
  TRunControl* RunControl = nullptr;
  // The run's file cipher; none: no file is enciphered.
  std::function<std::unique_ptr<TEncryption>()> MakeCipher;
  std::function<void(const TCopyProgressView&)> OnProgress;
  // The pause after an upload broken by the server, before its one retry.
  int RetryPauseMs = 2000;
  // The preferences' default suffixes of old versions.
  TTnSecCopySettings SecCopy;
};

// The copy decision against the server (pure): timeResult is CheckTimeStamp's
// (0 unknown, 1 older, 2 equal, 3 newer), plain an uncompressed, unencrypted
// file, sizeDiffers whether the server's size differs from the source's.
struct TFtpCompareFacts {
  bool Exists = false;
  int TimeResult = 0;
  bool Plain = true;
  bool SizeDiffers = false;
  bool ChangedMark = false;
};
bool FtpNeedsCopy(int compareMode, bool useArchiv, bool archOnlyExisting, const TFtpCompareFacts& facts, int& mark);

class TFtpDestination : public TWalkDestination {
public:
  explicit TFtpDestination(TFtpDestSetup setup);
  ~TFtpDestination();
  TFtpDestination(const TFtpDestination&) = delete;
  TFtpDestination& operator=(const TFtpDestination&) = delete;

  // Enters (and makes where missing) the server directory of the folder,
  // below the entry's directory. False: it cannot be entered, the error is
  // counted, and the folder counts as not selected; or the connection is
  // lost, and the walk is stopped.
  bool EnterFolder(TWalkContext& walk, TWalkFolder& folder) override;
  // Reads the listing of the folder's server directory; false stops the run.
  bool BeginScan(TWalkContext& walk, TWalkFolder& folder) override;
  // One selected file; false ends the walk.
  bool OneFile(TWalkContext& walk, TWalkFolder& folder, const TWalkFile& file) override;
  // What killed runs left in the server directory goes.
  bool EndScan(TWalkContext& walk, TWalkFolder& folder) override;
  // Back to the directory current before the folder was entered; a failure
  // stops the run.
  void LeaveFolder(TWalkContext& walk, TWalkFolder& folder) override;

private:
  bool EnterDirectory(TWalkContext& walk, const QString& dstSub, TFtpDirState& state);
  bool ReadListing(TWalkContext& walk);
  void EndFiles(TWalkContext& walk);
  bool BackupFile(TWalkContext& walk, const TFtpFileJob& job, const TFtpDirState& dir);
  void LeaveDirectory(TWalkContext& walk, const TFtpDirState& state);
  // The upload of job to target in dir, with one retry after the server
  // broke it: the transfer result.
  int Upload(TWalkContext& walk, const TFtpFileJob& job, const QString& dir, const QString& target, QString& errText);
  int RunUpload(TWalkContext& walk, const TFtpFileJob& job, const QString& dir, const QString& target, QString& errText);
  // Puts the finished upload target in place of dest: the status.
  int PutInPlace(TWalkContext& walk, const TFtpFileJob& job, const QString& dest,
                 const QString& target, bool existed, double serverTime);
  // Rotates the old versions of dest on the server: the name (relative to
  // the current directory) the replaced copy takes; empty when it is to be
  // deleted instead.
  QString KeepOldVersions(TWalkContext& walk, const QString& destName, const QString& dest, double serverTime);
  void RotateNumbered(TWalkContext& walk, const QString& verDir, const TVersionName& names, int maxHist);
  void LostConnection(TWalkContext& walk, const QString& text, bool broken);
  QString Shown(const QString& dir, const QString& name) const;

  TFtpDestSetup FSetup;
  TExtFtp& FFtp;
  TCopyControl FControl;
  std::unique_ptr<TEncryption> FCipher;
  std::unique_ptr<TWorkerPool> FPool;
  // The copies of this directory's files (listing form), each with the
  // source file it holds.
  QHash<QString, QString> FFinalNames;
};
