#pragma once
// The snapshot requester: one object drives one snapshot set from start to
// completion, and releases its snapshots when it is destroyed.
//
// Writers are quiesce hooks: executable files in the hook folders (the
// settings' "snapshot-hooks" and the system's /etc/tarnwick/snapshot-hooks),
// each called as `hook freeze <volume>...` before the snapshots are made and
// `hook thaw <volume>...` after, also when making them failed. A hook that
// fails on "freeze" (or does not end in time) is a writer in a failed state:
// the snapshot set fails and the caller reads the live files. Hooks that
// others may change are not run.
//
// Every step goes to the object's log (UTF-8, CR LF) and, as a translatable
// text, to the status callback. Failures raise EComError (the service's code
// and the failed call's label) or EVssError (no provider). Not for
// concurrent use, except WriteLineToLog, which any thread may call.

#include "platform/Snapshots.h"
#include "services/snapshots/VssBinding.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// One quiesce hook.
struct TVssWriter {
  QString WriterName;  // the hook's file name
  QString Program;     // its path
  QString WriterId;    // registry-form GUID texts without braces
  QString InstanceId;
  int State = 1;       // the service's writer states: 1 stable, 9 failed at freeze, 10 failed at thaw
  quint32 Failure = 0;
  bool Frozen = false;
};

// "Writer state : ..." of a state number.
QString GetWriterStateText(int state);

// The folders hooks are taken from, in order.
QStringList DefaultSnapshotHookDirs(const QString& settingsDir);

class TVolumeShadowCopy {
public:
  TVolumeShadowCopy();
  ~TVolumeShadowCopy();
  TVolumeShadowCopy(const TVolumeShadowCopy&) = delete;
  TVolumeShadowCopy& operator=(const TVolumeShadowCopy&) = delete;

  const QString& LogFileName() const { return FLogFileName; }
  void SetLogFileName(const QString& name);
  bool WriteLog() const { return FWriteLog; }
  void SetWriteLog(bool on);
  void SetOnStatusMessage(TOutputString callback) { FShowStatus = std::move(callback); }
  void SetHookDirs(const QStringList& dirs) { FHookDirs = dirs; }
  // The bound of every provider tool and hook call.
  void SetTimeoutMs(int ms) { FTimeoutMs = ms; }

  void Initialize(quint32 context, const QString& xmlDoc, bool duringRestore);
  void GatherWriterMetadata();
  // Volumes are paths; each stands for the volume that holds it.
  void CreateSnapshotSet(const QStringList& volumes, const QString& outXmlFile = QString());
  void CreateSnapshotSet(const QString& volume) { CreateSnapshotSet(QStringList{volume}); }
  // The snapshots of the latest set (setId empty: the suite's on its volumes).
  void QuerySnapshotSet(const QString& setId);
  // The folder through which the first volume's snapshot is read; empty when none.
  QString GetLastShadowDeviceName() const;
  // (volume root, shadow device name) of every snapshot of the set.
  QList<QPair<QString, QString>> ShadowDevices() const;
  void SaveBackupComponentsDocument(const QString& fileName);
  void BackupComplete(bool succeeded);
  void WriteLineToLog(const QString& s);

  const QList<TVssWriter>& WriterList() const { return FWriters; }
  const QString& LatestSnapshotSetId() const { return FSetId; }

  // Listing and deletion of the suite's snapshots on the volume holding path.
  void ListSnapshots(const QString& path);
  void DeleteAllSnapshots(const QString& path);
  void DeleteSnapshot(const QString& path, const QString& name);
  void DeleteOldestSnapshot(const QString& path);

private:
  void ReportStep(int step, int bits = 0, const QString& arg = QString());
  void OpenLog();
  void CloseLog();
  TOutputString LogOutput();
  [[noreturn]] void Fail(quint32 code, const QString& label, const QString& detail);
  void RunHooks(const QString& action);
  void CheckSelectedWriterStatus();
  void AddToSnapshotSet(const QStringList& volumes);
  void PrepareForBackup();
  void DoSnapshotSet();
  void ReleaseSnapshots();
  void LogSnapshotProperties(const TSnapshot& s, const QString& setId);
  TSnapshotVolume VolumeFor(const QString& path, const QString& label);
  void DeleteMatching(const QString& path, const QString& name, const QString& label);

  bool FInitialized = false;
  bool FDuringRestore = false;
  quint32 FContext = 0;
  int FTimeoutMs = 120000;
  QString FSetId;
  QStringList FSnapshotIds;
  QList<TSnapshotVolume> FVolumes;
  QList<TSnapshot> FSnapshots;
  QList<TVssWriter> FWriters;
  QStringList FHookDirs;
  TOutputString FShowStatus;
  QString FLogFileName;
  bool FWriteLog = false;
  QFile FLog;
  QMutex FLogMutex;
};
