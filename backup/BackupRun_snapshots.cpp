// The snapshot step of a run: one snapshot per source volume, read through
// the walk's drive replacement, released when the run closes.

#include "backup/BackupRun.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "foundation/BuConsts.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Streams.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "platform/Snapshots.h"
#include "services/snapshots/VssThread.h"
#include "transfer/ZipWrite.h"

#include <QFile>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

// The bound of each snapshot tool and hook: past it the snapshot has failed.
constexpr int kSnapshotTimeoutMs = 120000;

// The latest status text of the snapshot thread, for the run's thread.
struct TStatusBox {
  // Guards Text and Changed, which the status callback writes and the run's waiting loop reads.
  QMutex Mutex;
  QString Text;
  bool Changed = false;
};

// The volume a snapshot of path is made of: the btrfs subvolume that holds
// it, else its drive (which then has no snapshot and says why).
QString SnapshotDriveOf(const QString& path)
{
  const TSnapshotVolume v = SnapshotVolumeOf(path);
  return v.Provider != TSnapshotProvider::None ? v.Root : ExtractFileDrive(path);
}

}  // namespace

// Gathers the distinct volumes of the selected entries, then takes their snapshots one after
// another. A volume that fails does not stop the run: its files are read live, and the log says
// why.
void TBackupRun::MakeSnapshots()
{
  // What a crashed run left goes at the next start: its mounts always, its
  // snapshot volumes when this run makes snapshots too.
  RemoveStaleSnapshots(kSnapshotTimeoutMs, FTask.UseVss);
  if (!FTask.UseVss)
    return;
  // One snapshot per source volume; a volume without one is named in the log.
  QStringList drives;
  for (int i = 0; i < FTask.Entries.Count(); ++i)
    if (FTask.Entries[i].Selected) {
      // Two entries whose paths resolve to the same root share one snapshot: if both give /home,
      // the list holds /home once.
      const QString drive = SnapshotDriveOf(GetResolvedVolumePath(FTask.Entries[i].SPath, false));
      if (!drive.isEmpty() && !drives.contains(drive))
        drives.append(drive);
    }
  FObs.SetContinuous(true);
  for (const QString& drive : drives) {
    const QString creating = SafeFormat(_("Creating a Volume Shadow Copy for drive %s"), {drive});
    WriteLine(TLogLevel::Short, TLogMarker::Program + creating);
    FObs.SetDestination(FBaseDest);
    FObs.SetPrompt(creating);
    const TSnapshotResult r = CreateSnapshot(drive);
    if (r.Created) {
      // Keeps the first volume that got a snapshot; later ones do not replace it.
      if (FSnapshotDrive.isEmpty())
        FSnapshotDrive = drive;
      WriteLine(TLogLevel::Short,
                TLogMarker::Program + SafeFormat(_("Volume Shadow Copy was created: %s"), {r.Device}));
    } else {
      WriteLine(TLogLevel::Short,
                TLogMarker::Error + SafeFormat(_("Creating of Volume Shadow Copy for drive %s failed!"), {drive}));
      WriteLine(TLogLevel::Short, TLogMarker::Detail +
                                      SafeFormat(_("Files on %s are read without a snapshot: %s"), {drive, r.Error}));
    }
  }
  FObs.SetContinuous(false);
}

// Runs the snapshot on its own thread and polls it, so that the observer is still served
// meanwhile. On success the thread object moves to FSnapshots and stays there until
// DeleteSnapshot; on failure it is freed on return.
TSnapshotResult TBackupRun::CreateSnapshot(const QString& drive)
{
  std::unique_ptr<TVssThread> thread = CreateVssThread(drive, true);
  thread->SetLogFileName(GetLogDir() + QStringLiteral("TnVss.log"));
  thread->SetWriteLog(FEnv.Settings.OtherSettings.VssLog);
  thread->SetHookDirs(DefaultSnapshotHookDirs(FEnv.LockDir));
  thread->SetTimeoutMs(kSnapshotTimeoutMs);
  // Shared, because the callback can outlive this call: after a success the thread object that was
  // given it lives on in FSnapshots.
  auto status = std::make_shared<TStatusBox>();
  thread->SetOnStatusMessage([status](const QString& text) {
    QMutexLocker lock(&status->Mutex);
    status->Text = text;
    status->Changed = true;
  });
  thread->Start();
  // A line that cannot be written to the snapshot log must not fail the snapshot.
  try {
    thread->WriteLineToLog(QStringLiteral("Tarnwick is creating a Volume Shadow Copy: ") + TimeStampToStr(NowDateTime()));
  } catch (const Exception&) {
  }
  while (!thread->Done()) {
    {
      // Only the latest text is shown; messages that arrive between two polls overwrite each
      // other.
      QMutexLocker lock(&status->Mutex);
      if (status->Changed) {
        FObs.SetPrompt(status->Text);
        status->Changed = false;
      }
    }
    FObs.Idle();
    QThread::msleep(1);
  }
  if (!thread->Success()) {
    try {
      thread->WriteLineToLog(QStringLiteral("\r\nSnapshot creation failed"));
    } catch (const Exception&) {
    }
    return {false, {}, thread->ErrorText()};  // freeing the thread releases what it made
  }
  // The document is saved once, from the first snapshot where that works. The name is set only
  // after the save, so after a failure it is still empty and the next volume tries again.
  if (FSnapshotDocument.isEmpty()) {
    try {
      thread->SaveBackupComponentsDocument(GetProgramTempDir() + VssDocFileName);
      FSnapshotDocument = GetProgramTempDir() + VssDocFileName;
    } catch (const Exception& e) {
      WriteLine(TLogLevel::Long, TLogMarker::Detail + e.Message(), false);
    }
  }
  // Name and root are read before the move below, which leaves the local pointer null.
  const QString device = thread->ShadowDeviceName();
  // Stored as root=device, for example /home=/mnt/s; SnapshotReplacementFor splits it at the first
  // equals sign.
  FSnapshotReplacements.append(thread->VolumeRoot() + u'=' + device);
  FSnapshots.push_back(std::move(thread));
  return {true, device, {}};
}

// Drops the replacements first, so that no later lookup leads to a released snapshot. An error
// with one snapshot is logged and the others are still released. Steps that copy the document must
// come before this, as they skip a file that no longer exists.
void TBackupRun::DeleteSnapshot()
{
  FSnapshotReplacements.clear();
  for (std::unique_ptr<TVssThread>& thread : FSnapshots) {
    try {
      thread->DeleteShadowCopy();
    } catch (const Exception& e) {
      WriteLine(TLogLevel::Short, TLogMarker::Error + e.Message(), false);
    }
    thread.reset();
  }
  FSnapshots.clear();
  if (!FSnapshotDocument.isEmpty())
    QFile::remove(FSnapshotDocument);
}

void TBackupRun::CopySnapshotDocument()
{
  if (FSnapshotDocument.isEmpty() || !FTask.UseVss || FTask.DestMode == DestModes::OneZip ||
      !QFile::exists(FSnapshotDocument))
    return;
  // FLastEntryRoot comes from the last entry that BackupLocalEntry got going. The base folder
  // serves when no entry got that far, and for ZipPerRootDir.
  const QString dir = FLastEntryRoot.isEmpty() || FTask.DestMode == DestModes::ZipPerRootDir ? FBaseDir : FLastEntryRoot;
  if (FTask.BuFtp) {
    QFile doc(FSnapshotDocument);
    // A broken run starts no further upload.
    if (FBuStatus == TBuStatus::bsBroken || !doc.open(QIODevice::ReadOnly))
      return;
    TMemoryStream data(doc.readAll());
    PutFtpFile(dir, VssDocFileName, data);
    return;
  }
  try {
    XlCopyFile(FSnapshotDocument, AddPathDelimiter(dir) + VssDocFileName, 0, 0);
  } catch (const ECopyError& e) {
    WriteError(TLogGroup::Backup, e.Message(), 0);
  }
}

// A zip error is logged and not passed on, so the caller can go on with the archive without the
// document.
void TBackupRun::AddSnapshotDocumentTo(TZipWrite& zip)
{
  if (FSnapshotDocument.isEmpty() || !FTask.UseVss || !QFile::exists(FSnapshotDocument))
    return;
  try {
    zip.AddFile(FSnapshotDocument, VssDocFileName, true);
  } catch (const EZipError& e) {
    WriteError(TLogGroup::Backup, SafeFormat(QStringLiteral("%s: %s"), {VssDocFileName, e.Message()}), 0);
  }
}

// Picks the deepest root that holds the path, or returns an empty string. With / and /home as
// roots, /home/u matches both and /home wins with length 5 against 1. /homes does not match /home,
// because a slash must follow the root.
QString TBackupRun::SnapshotReplacementFor(const QString& path) const
{
  QString best;
  qsizetype bestLength = -1;
  for (const QString& replacement : FSnapshotReplacements) {
    const QString root = replacement.left(replacement.indexOf(u'='));
    const bool below = root == u"/" || path == root || path.startsWith(root + u'/');
    if (below && root.size() > bestLength) {
      best = replacement;
      bestLength = root.size();
    }
  }
  return best;
}
