#include "foundation/DurableBatch.h"

#include "foundation/SafeFile.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct TBatchFile {
  int Fd = -1;
  QString TempPath;  // empty for an unnamed file, which keeps Fd open
  QString Target;
  bool Replace = true;
  bool HasDevice = false;  // Device is known (from the stat when it was added)
  dev_t Device = 0;
  int Code = SysErr::Success;  // of the flush

  bool Unnamed() const { return TempPath.isEmpty(); }
};

// Closes the descriptor after the flush; an unnamed file keeps it for its link.
int CloseFlushed(TBatchFile& f)
{
  if (f.Unnamed())
    return SysErr::Success;
  const int code = CloseHandle(f.Fd);
  f.Fd = -1;
  return code;
}

// Opens a file again whose descriptor was closed; false (with its Code) when that fails.
bool Reopen(TBatchFile& f)
{
  if (f.Fd >= 0)
    return true;
  if (f.Unnamed()) {
    f.Code = SysErr::InvalidHandle;
    return false;
  }
  int code = SysErr::Success;
  f.Fd = OpenPath(f.TempPath, TOpenMode::Read, 0, &code);
  f.Code = code;
  return f.Fd >= 0;
}

// Flushes one file's data.
void FlushFile(TBatchFile& f)
{
  if (!Reopen(f))
    return;
  f.Code = SyncHandle(f.Fd);
  const int closeCode = CloseFlushed(f);
  if (f.Code == SysErr::Success)
    f.Code = closeCode;
}

// One syncfs per file system flushes many new files in one journal commit
// where each fdatasync would force one of its own. It needs one descriptor
// per file system: a file whose device is known is not opened again.
void SyncFileSystems(std::vector<TBatchFile>& files)
{
  QVector<dev_t> done;
  for (TBatchFile& f : files) {
    if (f.HasDevice && done.contains(f.Device))
      continue;
    if (!Reopen(f))
      continue;
    TStatInfo info;
    f.Code = StatHandle(f.Fd, &info);
    if (f.Code == SysErr::Success && !done.contains(info.Device)) {
      f.Code = SyncFileSystem(f.Fd);
      // A failed flush may have lost any file of that file system.
      if (f.Code != SysErr::Success)
        break;
      done.append(info.Device);
    }
  }
  int failed = SysErr::Success;
  for (TBatchFile& f : files) {
    if (f.Code != SysErr::Success)
      failed = f.Code;
  }
  for (TBatchFile& f : files) {
    const int closeCode = CloseFlushed(f);
    if (f.Code == SysErr::Success)
      f.Code = failed != SysErr::Success ? failed : closeCode;
  }
}

// Gives the flushed file its final name; 0 or the error. An unnamed file is
// linked, through a temporary name where it replaces a file.
int PutInPlace(TBatchFile& f)
{
  if (!f.Unnamed())
    return f.Replace ? RenamePath(f.TempPath, f.Target) : RenameNoReplace(f.TempPath, f.Target);
  int code = LinkUnnamedFile(f.Fd, f.Target);
  if (code == SysErr::AlreadyExists && f.Replace) {
    code = LinkUnderTempName(f.Fd, f.Target, &f.TempPath);
    if (code == SysErr::Success)
      code = RenamePath(f.TempPath, f.Target);
  }
  return code;
}

// Lets go of a file that is in place or failed: its descriptor, and a
// temporary name that is left.
void Release(TBatchFile& f, bool placed)
{
  CloseHandle(f.Fd);
  f.Fd = -1;
  if (!placed && !f.TempPath.isEmpty())
    RemoveFile(f.TempPath);
}

// From this many files on, one flush of their file system is cheaper than
// a flush of each.
constexpr size_t kSyncFsFiles = 32;
// The same for the folders renamed in.
constexpr size_t kSyncFsFolders = 4;
// Files from this size on start their writeback when they are added.
constexpr qint64 kWritebackFrom = qint64(1) << 20;

// Flushes all files: their file systems, or each on up to threads threads.
void FlushAll(std::vector<TBatchFile>& files, int threads)
{
  if (files.size() >= kSyncFsFiles) {
    SyncFileSystems(files);
    return;
  }
  const int n = std::max(1, std::min<int>(threads, int(files.size())));
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < files.size();)
      FlushFile(files[i]);
  };
  std::vector<std::thread> helpers;
  for (int i = 1; i < n; ++i)
    helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers)
    t.join();
}

}  // namespace

struct TDurableBatch::TState {
  int Threads = 1;
  mutable std::mutex Mutex;
  std::vector<TBatchFile> Pending;
  QSet<QString> Folders;  // renamed in, not yet flushed
  std::thread Background;  // a commit started by StartCommit()
  std::atomic<bool> Committing{false};  // Background has not ended yet
  QVector<TBatchFailure> BackgroundFailures;

  void JoinBackground()
  {
    if (Background.joinable())
      Background.join();
  }
};

TDurableBatch::TDurableBatch(int flushThreads) : FState(std::make_unique<TState>())
{
  // Flushes wait on the device, not the processor: more threads than cores
  // let the file system join them into fewer journal commits.
  FState->Threads = flushThreads > 0 ? flushThreads : std::clamp(int(std::thread::hardware_concurrency()) * 2, 4, 32);
}

TDurableBatch::~TDurableBatch()
{
  FState->JoinBackground();
  Discard();
  SyncFolders();
}

void TDurableBatch::Add(int fd, const QString& tempPath, const QString& target, bool replace)
{
  // The device starts on the data of a large file while the run goes on.
  // Small files wait for the flush, which writes them together: one
  // submission each costs more than it saves.
  TStatInfo info;
  const bool known = fd >= 0 && StatHandle(fd, &info) == SysErr::Success;
  if (known && info.Size >= kWritebackFrom)
    StartWriteback(fd);
  std::lock_guard lock(FState->Mutex);
  if (fd >= 0 && FState->Pending.size() >= size_t(MaxOpenFiles)) {
    CloseHandle(fd);
    fd = -1;
  }
  FState->Pending.push_back(TBatchFile{fd, tempPath, target, replace, known, known ? info.Device : dev_t(0)});
}

void TDurableBatch::AddUnnamed(int fd, const QString& target, bool replace)
{
  TStatInfo info;
  const bool known = fd >= 0 && StatHandle(fd, &info) == SysErr::Success;
  if (known && info.Size >= kWritebackFrom)
    StartWriteback(fd);
  TBatchFile f{fd, QString(), target, replace, known, known ? info.Device : dev_t(0)};
  if (fd < 0)
    f.Code = SysErr::InvalidHandle;
  std::lock_guard lock(FState->Mutex);
  if (fd >= 0 && FState->Pending.size() >= size_t(MaxOpenFiles)) {
    // Too many open: it waits under a name, as a named file does.
    f.Code = LinkUnderTempName(fd, target, &f.TempPath);
    CloseHandle(fd);
    f.Fd = -1;
  }
  FState->Pending.push_back(std::move(f));
}

qsizetype TDurableBatch::Pending() const
{
  std::lock_guard lock(FState->Mutex);
  return qsizetype(FState->Pending.size());
}

bool TDurableBatch::Committing() const
{
  return FState->Committing.load();
}

QVector<TBatchFailure> TDurableBatch::StartCommit()
{
  FState->JoinBackground();
  QVector<TBatchFailure> failures;
  {
    std::lock_guard lock(FState->Mutex);
    failures.swap(FState->BackgroundFailures);
  }
  FState->Committing = true;
  FState->Background = std::thread([this] {
    QVector<TBatchFailure> failures = CommitPending();
    std::lock_guard lock(FState->Mutex);
    FState->BackgroundFailures += failures;
    FState->Committing = false;
  });
  return failures;
}

QVector<TBatchFailure> TDurableBatch::Commit()
{
  FState->JoinBackground();
  QVector<TBatchFailure> failures = CommitPending();
  std::lock_guard lock(FState->Mutex);
  failures = FState->BackgroundFailures + failures;
  FState->BackgroundFailures.clear();
  return failures;
}

QVector<TBatchFailure> TDurableBatch::CommitPending()
{
  std::vector<TBatchFile> files;
  {
    std::lock_guard lock(FState->Mutex);
    files.swap(FState->Pending);
  }
  QVector<TBatchFailure> failures;
  if (files.empty())
    return failures;
  FlushAll(files, FState->Threads);
  // Only durable data gets its final name.
  QSet<QString> folders;
  for (TBatchFile& f : files) {
    int code = f.Code;
    if (code == SysErr::Success)
      code = PutInPlace(f);
    Release(f, code == SysErr::Success);
    if (code != SysErr::Success) {
      failures.append(TBatchFailure{f.Target, code});
      continue;
    }
    folders.insert(QFileInfo(f.Target).absolutePath());
  }
  std::lock_guard lock(FState->Mutex);
  FState->Folders.unite(folders);
  return failures;
}

void TDurableBatch::SyncFolders() noexcept
{
  QSet<QString> folders;
  {
    std::lock_guard lock(FState->Mutex);
    folders.swap(FState->Folders);
  }
  if (folders.size() < qsizetype(kSyncFsFolders)) {
    for (const QString& dir : folders)
      SyncDir(dir);
    return;
  }
  // Many folders: one flush of each file system they are on.
  QVector<dev_t> done;
  for (const QString& dir : folders) {
    TStatInfo info;
    if (StatPath(dir, true, &info) != SysErr::Success || done.contains(info.Device))
      continue;
    int code = SysErr::Success;
    const int fd = OpenPath(dir, TOpenMode::Read, 0, &code);
    if (fd < 0 || SyncFileSystem(fd) != SysErr::Success)
      SyncDir(dir);
    else
      done.append(info.Device);
    CloseHandle(fd);
  }
}

QVector<TBatchFailure> TDurableBatch::Finish()
{
  QVector<TBatchFailure> failures = Commit();
  SyncFolders();
  return failures;
}

void TDurableBatch::Discard() noexcept
{
  FState->JoinBackground();
  std::vector<TBatchFile> files;
  {
    std::lock_guard lock(FState->Mutex);
    files.swap(FState->Pending);
  }
  for (TBatchFile& f : files)
    Release(f, false);
}
