#include "foundation/DurableBatch.h"

#include "foundation/SafeFile.h"
#include "platform/FileSys.h"
#include "platform/ProcessLimits.h"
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
  bool Held = false;  // came with its descriptor, counted in the batch's open files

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

// Gives the flushed file its final name; 0 or the error.
int PutInPlace(TBatchFile& f)
{
  if (f.Unnamed())
    return LinkInPlace(f.Fd, f.Target, f.Replace, &f.TempPath);
  return f.Replace ? RenamePath(f.TempPath, f.Target) : RenameNoReplace(f.TempPath, f.Target);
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

// A file as the batch takes it over: the device starts writing its data at
// once, while the run goes on, so that the commit's flush finds little left
// and the copies never wait for the whole batch to be written at once. Its
// device tells the flush which file system to flush.
TBatchFile Received(int fd, const QString& tempPath, const QString& target, bool replace)
{
  TStatInfo info;
  const bool known = fd >= 0 && StatHandle(fd, &info) == SysErr::Success;
  if (known)
    StartWriteback(fd);
  return TBatchFile{fd, tempPath, target, replace, known, known ? info.Device : dev_t(0)};
}

// Calls work(i) for every i below count on up to threads threads, this one included.
template <class F>
void OnThreads(size_t count, int threads, const F& work)
{
  const int n = std::max(1, std::min<int>(threads, int(count)));
  std::atomic<size_t> next{0};
  const auto loop = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;)
      work(i);
  };
  std::vector<std::thread> helpers;
  for (int i = 1; i < n; ++i)
    helpers.emplace_back(loop);
  loop();
  for (std::thread& t : helpers)
    t.join();
}

// Flushes all files: their file systems, or each on up to threads threads.
void FlushAll(std::vector<TBatchFile>& files, int threads)
{
  if (files.size() >= kSyncFsFiles) {
    SyncFileSystems(files);
    return;
  }
  OnThreads(files.size(), threads, [&](size_t i) { FlushFile(files[i]); });
}

// Two files of the batch for one target: their renames must keep their order.
bool SharesTarget(const std::vector<TBatchFile>& files)
{
  QSet<QString> seen;
  seen.reserve(qsizetype(files.size()));
  for (const TBatchFile& f : files) {
    const qsizetype before = seen.size();
    seen.insert(f.Target);
    if (seen.size() == before)
      return true;
  }
  return false;
}

// The folders renamed in and not yet flushed, each held by a descriptor of
// its own: a path the caller gave may lead elsewhere by the time they are
// flushed (one through a descriptor that was closed and used again). Up to
// kSyncFsFolders each is flushed; from there on one folder per file system
// stands for all, whose file system is flushed.
class THeldFolders {
public:
  THeldFolders() = default;
  THeldFolders(THeldFolders&& other) noexcept : FHeld(std::move(other.FHeld)), FMany(other.FMany)
  {
    other.FHeld.clear();
    other.FMany = false;
  }
  THeldFolders& operator=(THeldFolders&& other) noexcept
  {
    std::swap(FHeld, other.FHeld);
    std::swap(FMany, other.FMany);
    return *this;
  }
  ~THeldFolders() { Close(); }

  // Holds the folder dir (opened here) unless it or, with many folders,
  // its file system is held already.
  void Add(const QString& dir)
  {
    int code = SysErr::Success;
    const int fd = OpenPath(dir, TOpenMode::Read, 0, &code);
    TStatInfo info;
    if (fd < 0 || StatHandle(fd, &info) != SysErr::Success) {
      CloseHandle(fd);
      return;
    }
    for (const THeld& h : FHeld) {
      if (h.Device == info.Device && (FMany || h.Inode == info.Inode)) {
        CloseHandle(fd);
        return;
      }
    }
    FHeld.push_back(THeld{fd, info.Device, info.Inode});
    if (!FMany && FHeld.size() >= kSyncFsFolders)
      KeepOnePerDevice();
  }
  // Moves what other holds into this set.
  void Take(THeldFolders& other)
  {
    if (other.FMany && !FMany && !FHeld.empty()) {
      FMany = true;
      KeepOnePerDevice();
    }
    for (THeld& h : other.FHeld) {
      const bool held = std::any_of(FHeld.begin(), FHeld.end(), [&](const THeld& mine) {
        return mine.Device == h.Device && (FMany || other.FMany || mine.Inode == h.Inode);
      });
      if (held)
        CloseHandle(h.Fd);
      else
        FHeld.push_back(h);
    }
    FMany = FMany || other.FMany;
    other.FHeld.clear();
    other.FMany = false;
    if (!FMany && FHeld.size() >= kSyncFsFolders)
      KeepOnePerDevice();
  }
  // Flushes every folder (or file system) held, and lets go of them.
  void Sync() noexcept
  {
    for (const THeld& h : FHeld) {
      if (FMany && SyncFileSystem(h.Fd) == SysErr::Success)
        continue;
      SyncHandleAndMetadata(h.Fd);
    }
    Close();
  }

private:
  struct THeld {
    int Fd;
    dev_t Device;
    ino_t Inode;
  };

  void KeepOnePerDevice()
  {
    FMany = true;
    std::vector<THeld> kept;
    for (const THeld& h : FHeld) {
      if (std::any_of(kept.begin(), kept.end(), [&](const THeld& k) { return k.Device == h.Device; }))
        CloseHandle(h.Fd);
      else
        kept.push_back(h);
    }
    FHeld = std::move(kept);
  }
  void Close() noexcept
  {
    for (const THeld& h : FHeld)
      CloseHandle(h.Fd);
    FHeld.clear();
    FMany = false;
  }

  std::vector<THeld> FHeld;
  bool FMany = false;  // one folder per file system stands for all
};

}  // namespace

struct TDurableBatch::TState {
  int Threads = 1;
  mutable std::mutex Mutex;
  std::vector<TBatchFile> Pending;
  int MaxOpen = 0;
  int Held = 0;  // descriptors of pending and committing files
  THeldFolders Folders;  // renamed in, not yet flushed

  // Counts f's descriptor as held, if the batch can hold one more.
  bool Hold(TBatchFile& f)
  {
    if (f.Fd < 0 || Held >= MaxOpen)
      return false;
    ++Held;
    f.Held = true;
    return true;
  }
  // Files whose descriptors are closed now.
  void LetGo(const std::vector<TBatchFile>& files)
  {
    std::lock_guard lock(Mutex);
    for (const TBatchFile& f : files)
      Held -= f.Held ? 1 : 0;
  }
  std::thread Background;  // a commit started by StartCommit()
  std::atomic<bool> Committing{false};  // Background has not ended yet
  QVector<TBatchFailure> BackgroundFailures;

  void JoinBackground()
  {
    if (Background.joinable())
      Background.join();
  }
};

TDurableBatch::TDurableBatch(int flushThreads, int maxOpen) : FState(std::make_unique<TState>())
{
  FState->MaxOpen = maxOpen > 0 ? maxOpen : MaxOpenFiles();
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
  TBatchFile f = Received(fd, tempPath, target, replace);
  std::lock_guard lock(FState->Mutex);
  if (fd >= 0 && !FState->Hold(f)) {
    CloseHandle(fd);
    f.Fd = -1;
  }
  FState->Pending.push_back(std::move(f));
}

void TDurableBatch::AddUnnamed(int fd, const QString& target, bool replace)
{
  TBatchFile f = Received(fd, QString(), target, replace);
  if (fd < 0)
    f.Code = SysErr::InvalidHandle;
  std::lock_guard lock(FState->Mutex);
  if (fd >= 0 && !FState->Hold(f)) {
    // Too many open: it waits under a name, as a named file does.
    f.Code = LinkUnderTempName(fd, target, &f.TempPath);
    CloseHandle(fd);
    f.Fd = -1;
  }
  FState->Pending.push_back(std::move(f));
}

int TDurableBatch::MaxOpenFiles()
{
  static const int max = [] {
    const long limit = OpenFileLimit();
    return limit > 0 ? int(std::clamp(limit / 2, 256L, 8192L)) : 8192;
  }();
  return max;
}

qsizetype TDurableBatch::Held() const
{
  std::lock_guard lock(FState->Mutex);
  return FState->Held;
}

int TDurableBatch::OpenLimit() const
{
  return FState->MaxOpen;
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
  // Only durable data gets its final name. A rename over an old copy frees
  // that copy's blocks, which may wait on the file system for milliseconds:
  // several renames run at once, each file still old or new on its own.
  const auto place = [&](size_t i) {
    TBatchFile& f = files[i];
    if (f.Code == SysErr::Success)
      f.Code = PutInPlace(f);
    Release(f, f.Code == SysErr::Success);
  };
  if (files.size() < 2 || SharesTarget(files)) {
    for (size_t i = 0; i < files.size(); ++i)
      place(i);
  } else {
    OnThreads(files.size(), FState->Threads, place);
  }
  THeldFolders folders;
  QString lastFolder;
  for (TBatchFile& f : files) {
    const int code = f.Code;
    if (code != SysErr::Success) {
      failures.append(TBatchFailure{f.Target, code});
      continue;
    }
    QString folder = QFileInfo(f.Target).absolutePath();
    if (folder != lastFolder)
      folders.Add(folder);
    lastFolder = std::move(folder);
  }
  FState->LetGo(files);
  std::lock_guard lock(FState->Mutex);
  FState->Folders.Take(folders);
  return failures;
}

void TDurableBatch::SyncFolders() noexcept
{
  THeldFolders folders;
  {
    std::lock_guard lock(FState->Mutex);
    folders = std::move(FState->Folders);
  }
  folders.Sync();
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
  FState->LetGo(files);
}
