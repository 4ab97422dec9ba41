#pragma once
// Synchronisation of an FTP destination with one source entry: what is gone
// from the source (or, in the selecting modes, no longer selected) is
// deleted on the server, or renamed into a synchronisation copy with
// KeepSync. Names are traced to their sources as the local synchronisation
// traces them (packed endings, old versions, the copy's name mapping).
//
// It never works outside the entry's server directory, whatever the server
// lists: names with "/", "\", "." or "..", NUL or line breaks are ignored;
// every level is entered by its full path and left alone when the server
// then reports another path (a link); entries listed as links are never
// entered, and deleting one removes the link only. Every failed deletion,
// rename or tree removal is an error line of group "S" and makes the result
// false.
//
// Run thread only; the run's one connection, already connected.

#include "backup/FileSelection.h"
#include "foundation/Preferences.h"

#include <QHash>
#include <QString>

#include <functional>

class TBackupTask;
class TExtFtp;
class TExtensionList;
class TFileOps;
class TRunControl;
class TRunObserver;
class TFtpNameList;

struct TFtpSyncSetup {
  const TBackupTask* Task = nullptr;
  TExtFtp* Ftp = nullptr;
  TSelectionContext Selection;
  const TRunControl* Control = nullptr;
  TRunObserver* Observer = nullptr;
  std::function<void(const QString& line)> Mail;
  // A lost connection cancels the run.
  std::function<void()> Stop;
  // The preferences' default suffixes of synchronisation copies.
  TTnSecCopySettings SecCopy;
};

class TFtpSync {
public:
  TFtpSync(const TFtpSyncSetup& setup, TFileOps& ops);
  ~TFtpSync();
  TFtpSync(const TFtpSync&) = delete;
  TFtpSync& operator=(const TFtpSync&) = delete;

  // Synchronises the server directory ftpDir (shown as shown) with source.
  // deleted: the run's count of files deleted or renamed; errors: the run's
  // error count. True without errors. Sets the entry's SyncCount.
  bool SyncEntryFtp(TExtensionList& entry, const QString& source, const QString& ftpDir, const QString& shown,
                    int& deleted, int& errors);

private:
  struct TLevel;
  // The level rel (below the entry's source) in the server directory dir;
  // emptied: it had no subdirectories and all its files were removed.
  bool SyncFtpDir(const QString& rel, const QString& dir, bool included, int& deleted, int& examined, bool& emptied);
  bool SyncSubDirs(TLevel& level, bool included, int& deleted, int& examined);
  bool SyncFiles(TLevel& level, int& deleted, int& examined);
  bool RemoveFile(TLevel& level, const QString& name, const struct TSyncTraced& traced, int& deleted);
  bool KeepFileCopy(TLevel& level, const QString& name, const struct TSyncTraced& traced, int& deleted);
  bool RemoveFtpDir(TLevel& level, const QString& name, int& deleted, int& examined);
  bool ListedDirBelow(const QString& path) const;
  bool Stopped() const;
  void ConnectionLost();
  void Line(int level, const QString& text) const;
  void Error(const QString& text, bool detail = true);

  TFtpSyncSetup FSetup;
  TFileOps& FOps;
  TExtFtp& FFtp;
  const TExtensionList* FEntry = nullptr;
  TFileSelection* FSelection = nullptr;
  QString FSrcRoot;
  QString FEntryDir;
  QString FShown;
  int FErrors = 0;
};

// A listed server name that names one entry of its directory (no "/", "\",
// ".", "..", NUL or line break).
bool SafeServerName(const QString& name);
