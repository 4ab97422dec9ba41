#pragma once
// Makes the snapshot of one volume on a thread of its own, so that the run
// keeps serving its window while writers freeze and the provider works.
//
// Created not started; the caller sets the log and the status callback,
// calls Start and polls Done. After Done only the caller's thread uses the
// object. Freeing it releases the snapshot. The status callback runs on the
// snapshot thread.

#include "services/snapshots/VolumeShadowCopy.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class TVssThread {
public:
  explicit TVssThread(const QString& drive);
  ~TVssThread();
  TVssThread(const TVssThread&) = delete;
  TVssThread& operator=(const TVssThread&) = delete;

  void SetLogFileName(const QString& name) { FCopy.SetLogFileName(name); }
  void SetWriteLog(bool on) { FCopy.SetWriteLog(on); }
  void SetOnStatusMessage(TOutputString callback) { FCopy.SetOnStatusMessage(std::move(callback)); }
  void SetHookDirs(const QStringList& dirs) { FCopy.SetHookDirs(dirs); }
  void SetTimeoutMs(int ms) { FCopy.SetTimeoutMs(ms); }

  void Start();
  bool Done() const { return FDone.load(std::memory_order_acquire); }
  bool Success() const { return FSuccess; }
  const QString& Drive() const { return FDrive; }
  const QString& ShadowDeviceName() const { return FShadowDeviceName; }
  // The folder the snapshot holds (the volume's root); empty before Done.
  const QString& VolumeRoot() const { return FVolumeRoot; }
  // The message of the failure; empty on success.
  const QString& ErrorText() const { return FError; }

  void WriteLineToLog(const QString& s) { FCopy.WriteLineToLog(s); }
  void SaveBackupComponentsDocument(const QString& fileName) { FCopy.SaveBackupComponentsDocument(fileName); }
  // Completes the backup and releases the snapshot.
  void DeleteShadowCopy() { FCopy.BackupComplete(true); }

private:
  void Execute();

  TVolumeShadowCopy FCopy;
  QString FDrive;
  QString FShadowDeviceName;
  QString FVolumeRoot;
  QString FError;
  bool FSuccess = false;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

// A snapshot thread for drive; AllowLate is kept for callers of the older
// service, which needed process-wide security set once.
std::unique_ptr<TVssThread> CreateVssThread(const QString& drive, bool allowLate = true);
