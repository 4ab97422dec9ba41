#pragma once
// The snapshot requester: one object drives one snapshot set from start to
// completion, and releases its snapshots when it is destroyed.
//
// Writers are quiesce hooks (services/snapshots/VssWriters.h): executable
// files in the hook folders (the settings' "snapshot-hooks" and the system's
// /etc/tarnwick/snapshot-hooks). Each is asked for its metadata, and the
// writers whose components lie on the volumes of the set are called as
// `hook freeze <volume>...` before the snapshots are made and
// `hook thaw <volume>...` after, also when making them failed. A hook that
// fails on "freeze" (or does not end in time) is a writer in a failed state:
// the snapshot set fails and the caller reads the live files. Hooks that
// others may change are not run.
//
// Every step goes to the object's log (UTF-8, CR LF) and, as a translatable
// text, to the status callback. Failures raise EComError (the service's code
// and the failed call's label) or EVssError (no provider). Not for
// concurrent use, except WriteLineToLog, which any thread may call.
//
// Snapshot ids are the snapshots' names; a set's id is a GUID whose first
// eight digits stand in the names of its snapshots.

#include "platform/Snapshots.h"
#include "services/snapshots/VssBinding.h"
#include "services/snapshots/VssWriters.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// "Writer state : ..." of a state number.
QString GetWriterStateText(int state);

// The folders hooks are taken from, in order.
QStringList DefaultSnapshotHookDirs(const QString& settingsDir);

// Contexts with these bits change the sequence of a set.
inline constexpr quint32 VSS_VOLSNAP_ATTR_NO_WRITERS = 0x10;
inline constexpr quint32 VSS_VOLSNAP_ATTR_TRANSPORTABLE = 0x20;
inline constexpr quint32 VSS_VOLSNAP_ATTR_DELAYED_POSTSNAPSHOT = 0x1000000;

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
  void InitializeWriterMetadata();
  void GatherWriterStatus();
  // Volumes are paths; each stands for the volume that holds it. The writer
  // lists name writers or "writer:\component" keys (may be null).
  void CreateSnapshotSet(const QStringList& volumes, const QStringList* excludedWriters = nullptr,
                         const QStringList* includedWriters = nullptr, const QString& outXmlFile = QString());
  void CreateSnapshotSet(const QString& volume) { CreateSnapshotSet(QStringList{volume}); }
  void SelectComponentsForBackup(const QStringList& shadowSourceVolumes, const QStringList* excluded,
                                 const QStringList* included);
  // The snapshots of the set setId (braced or bare GUID; empty: all of the
  // suite's), on the volume that holds volume (empty: every volume).
  void QuerySnapshotSet(const QString& setId, const QString& volume = QString());
  // The folder through which the first volume's snapshot is read; empty when none.
  QString GetLastShadowDeviceName() const;
  // (volume root, shadow device name) of every snapshot of the set.
  QList<QPair<QString, QString>> ShadowDevices() const;
  void SaveBackupComponentsDocument(const QString& fileName);
  void BackupComplete(bool succeeded);
  void WriteLineToLog(const QString& s);

  const std::vector<std::unique_ptr<TVssWriter>>& WriterList() const { return FWriters; }
  // In braces, upper case; empty before the set starts.
  const QString& LatestSnapshotSetId() const { return FSetId; }

  // Listing, deletion and commands. Deletion takes only the suite's
  // snapshots, and of those only this process's and stale ones: never one
  // that another running backup reads. A volume argument is any path on it
  // and limits the search to it; without one every volume of the system is
  // searched.
  void ListWriterMetadata(bool bListDetailedInfo);
  void ListWriterStatus();
  void GetSnapshotProperties(const QString& snapshotId, const QString& volume = QString());
  void DeleteAllSnapshots(const QString& volume = QString());
  void DeleteSnapshotSet(const QString& snapshotSetId, const QString& volume = QString());
  void DeleteSnapshot(const QString& snapshotId, const QString& volume = QString());
  void DeleteOldestSnapshot(const QString& stringVolumeName);
  // Runs command with param split into arguments (no shell); a failure
  // raises "Catastrophic failure" and means the backup is to be aborted.
  void ExecuteCommand(const QString& command, const QString& param);

private:
  void ReportStep(int step, int bits = 0, const QString& arg = QString());
  void OpenLog();
  void CloseLog();
  TOutputString LogOutput();
  [[noreturn]] void Fail(quint32 code, const QString& label, const QString& detail);
  void RunHooks(const QString& action);
  bool IsSelectedWriter(const TVssWriter& w) const;
  void CheckSelectedWriterStatus();
  void AddToSnapshotSet(const QStringList& volumes);
  void PrepareForBackup();
  void DoSnapshotSet();
  void ReleaseSnapshots();
  int ExplicitlyIncludedCount() const;
  void LogSnapshotProperties(const TSnapshot& s);

  // The component selection, in its order.
  void ExcludeNamedItems(const QStringList* excluded);
  void ExcludeComponentsOutsideSet(const QStringList& volumes);
  void ExcludeAncestorsOfExcluded();
  void ExcludeEmptyWriters();
  void MarkExplicitlyIncluded();
  void VerifyIncludedComponent(const QString& entry);
  void VerifyIncludedWriter(const QString& entry);
  void SelectExplicitelyIncludedComponents();

  // Listing and deletion.
  QList<TSnapshot> QueryAll(const QString& volume, const QString& label);
  bool MayDelete(const TSnapshot& s) const;
  void DeleteOne(const TSnapshot& s, const QString& label);
  void DeletionFailed(quint32 code, const QString& name, const QString& detail, const QString& label);

  struct THookDeclaration {
    QString FileName, Program, Output;
  };

  bool FInitialized = false;
  bool FDuringRestore = false;
  quint32 FContext = 0;
  int FTimeoutMs = 120000;
  QString FSetId;
  QStringList FSnapshotIds;
  QList<TSnapshotVolume> FVolumes;
  QList<TSnapshot> FSnapshots;
  QList<THookDeclaration> FDeclarations;
  std::vector<std::unique_ptr<TVssWriter>> FWriters;
  QStringList FHookDirs;
  TOutputString FShowStatus;
  QString FLogFileName;
  bool FWriteLog = false;
  QFile FLog;
  QMutex FLogMutex;
};
