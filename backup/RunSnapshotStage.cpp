// The snapshot step of a run: one snapshot per source volume, read through
// the walk's drive replacement, released when the run closes.

#include "backup/RunSnapshotStage.h"

#include "backup/RunDestinationStage.h"

#include "backup/BackupTask.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Streams.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "platform/Snapshots.h"
#include "services/snapshots/VssThread.h"

#include <QFile>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

// The bound of each snapshot tool and hook: past it the snapshot has failed.
constexpr int kSnapshotTimeoutMs = 120000;

// The latest status text of the snapshot thread, for the run's thread.
struct TStatusBox {
  // The status callback and the polling loop of CreateSnapshot share the box, so Text and Changed
  // are touched only under this lock. Texts set between two polls replace each other, and the last
  // one is shown.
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

TRunSnapshotStage::TRunSnapshotStage(TRunContext& run, TRunDestinationStage& destination)
    : FRun(run), FDestination(destination)
{
}

// Defined here because FThreads destroys TVssThread objects, a type the header only declares.
TRunSnapshotStage::~TRunSnapshotStage() = default;

// Make sets Snapshots.Drive at the first snapshot it gets, so the name doubles as the mark that
// there is something to release. Clearing it makes a second call do nothing.
void TRunSnapshotStage::Release()
{
  if (FRun.Snapshots.Drive.isEmpty())
    return;
  FRun.WriteLine(
      TLogLevel::Short,
      TLogMarker::Program + SafeFormat(_("Deleting Volume Shadow Copy for drive %s"), {FRun.Snapshots.Drive}), false);
  DeleteSnapshot();
  FRun.Snapshots.Drive.clear();
}

void TRunSnapshotStage::Make()
{
  // What a crashed run left goes at the next start: its mounts always, its
  // snapshot volumes when this run makes snapshots too.
  RemoveStaleSnapshots(kSnapshotTimeoutMs, FRun.Task.UseVss);
  if (!FRun.Task.UseVss)
    return;
  // One snapshot per source volume; a volume without one is named in the log.
  QStringList drives;
  for (int i = 0; i < FRun.Task.Entries.Count(); ++i)
    if (FRun.Task.Entries[i].Selected) {
      // Two entries on the same volume share one snapshot: the list holds each volume once, and an
      // entry that yields no volume name is left out.
      const QString drive = SnapshotDriveOf(GetResolvedVolumePath(FRun.Task.Entries[i].SPath, false));
      if (!drive.isEmpty() && !drives.contains(drive))
        drives.append(drive);
    }
  FRun.Obs.SetContinuous(true);
  for (const QString& drive : drives) {
    const QString creating = SafeFormat(_("Creating a Volume Shadow Copy for drive %s"), {drive});
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Program + creating);
    FRun.Obs.SetDestination(FRun.BaseDest);
    FRun.Obs.SetPrompt(creating);
    const TSnapshotResult r = CreateSnapshot(drive);
    if (r.Created) {
      if (FRun.Snapshots.Drive.isEmpty())
        FRun.Snapshots.Drive = drive;
      FRun.WriteLine(TLogLevel::Short,
                     TLogMarker::Program + SafeFormat(_("Volume Shadow Copy was created: %s"), {r.Device}));
    } else {
      FRun.WriteLine(TLogLevel::Short,
                     TLogMarker::Error + SafeFormat(_("Creating of Volume Shadow Copy for drive %s failed!"), {drive}));
      FRun.WriteLine(TLogLevel::Short, TLogMarker::Detail + SafeFormat(_("Files on %s are read without a snapshot: %s"),
                                                                       {drive, r.Error}));
    }
  }
  FRun.Obs.SetContinuous(false);
}

// Blocks the run's thread until the snapshot thread is done, while still serving the observer. On
// success the thread object moves into FThreads and the replacement is registered; on failure
// nothing is registered and the error text goes back to Make for the log.
TSnapshotResult TRunSnapshotStage::CreateSnapshot(const QString& drive)
{
  if (FRun.Seams.CreateSnapshot)
    return FRun.Seams.CreateSnapshot(drive);
  std::unique_ptr<TVssThread> thread = CreateVssThread(drive, true);
  thread->SetLogFileName(GetLogDir() + QStringLiteral("TnVss.log"));
  thread->SetWriteLog(FRun.Env.Settings.OtherSettings.VssLog);
  thread->SetHookDirs(DefaultSnapshotHookDirs(FRun.Env.LockDir));
  thread->SetTimeoutMs(kSnapshotTimeoutMs);
  // Shared with the callback by value, since the thread outlives this call in FThreads and its
  // callback must still find the box.
  auto status = std::make_shared<TStatusBox>();
  thread->SetOnStatusMessage([status](const QString& text) {
    QMutexLocker lock(&status->Mutex);
    status->Text = text;
    status->Changed = true;
  });
  thread->Start();
  try {
    // The thread's log is an aid only: failing to write it must not cost the snapshot.
    thread->WriteLineToLog(QStringLiteral("Tarnwick is creating a Volume Shadow Copy: ") +
                           TimeStampToStr(NowDateTime()));
  } catch (const Exception&) {
  }
  while (!thread->Done()) {
    {
      QMutexLocker lock(&status->Mutex);
      if (status->Changed) {
        FRun.Obs.SetPrompt(status->Text);
        status->Changed = false;
      }
    }
    // Called without the lock, so a slow observer does not hold up the status callback here. The
    // loop has no time limit of its own and relies on the thread to finish.
    FRun.Obs.Idle();
    QThread::msleep(1);
  }
  if (!thread->Success()) {
    try {
      thread->WriteLineToLog(QStringLiteral("\r\nSnapshot creation failed"));
    } catch (const Exception&) {
    }
    return {false, {}, thread->ErrorText()};  // freeing the thread releases what it made
  }
  // One document serves the whole run. Its name is stored only after saving worked, so after a
  // failed save the next volume's snapshot tries again, and the failure costs the document but not
  // the snapshot.
  if (FRun.Snapshots.Document.isEmpty()) {
    try {
      thread->SaveBackupComponentsDocument(GetProgramTempDir() + VssDocFileName);
      FRun.Snapshots.Document = GetProgramTempDir() + VssDocFileName;
    } catch (const Exception& e) {
      FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + e.Message(), false);
    }
  }
  const QString device = thread->ShadowDeviceName();
  FRun.Snapshots.Replacements.append(thread->VolumeRoot() + u'=' + device);
  FThreads.push_back(std::move(thread));
  return {true, device, {}};
}

void TRunSnapshotStage::DeleteSnapshot()
{
  if (FRun.Seams.DeleteSnapshot)
    return FRun.Seams.DeleteSnapshot();
  // The replacements go first, so that no path is still led to a device about to vanish.
  FRun.Snapshots.Replacements.clear();
  for (std::unique_ptr<TVssThread>& thread : FThreads) {
    // Each thread has its own try: a snapshot that cannot be deleted is logged and the others are
    // still released.
    try {
      thread->DeleteShadowCopy();
    } catch (const Exception& e) {
      FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + e.Message(), false);
    }
    thread.reset();
  }
  FThreads.clear();
  if (!FRun.Snapshots.Document.isEmpty())
    QFile::remove(FRun.Snapshots.Document);
}

// Has to run before Release, which deletes the saved file; afterwards the exists test ends the
// call without a word.
void TRunSnapshotStage::CopyDocument()
{
  if (FRun.Snapshots.Document.isEmpty() || !FRun.Task.UseVss || FRun.Task.DestMode == DestModes::OneZip ||
      !QFile::exists(FRun.Snapshots.Document))
    return;
  // With one archive per root directory the document goes to the base directory, as it does when
  // no entry root is known.
  const QString dir = FRun.LastEntryRoot.isEmpty() || FRun.Task.DestMode == DestModes::ZipPerRootDir
                          ? FRun.BaseDir
                          : FRun.LastEntryRoot;
  if (FRun.Task.BuFtp) {
    QFile doc(FRun.Snapshots.Document);
    if (FRun.BuStatus == TBuStatus::bsBroken || !doc.open(QIODevice::ReadOnly))
      return;
    TMemoryStream data(doc.readAll());
    FDestination.PutFtpFile(dir, VssDocFileName, data);
    return;
  }
  try {
    CopyFileChecked(FRun.Snapshots.Document, AddPathDelimiter(dir) + VssDocFileName, 0, 0);
  } catch (const ECopyError& e) {
    FRun.WriteError(TLogGroup::Backup, e.Message(), 0);
  }
}
