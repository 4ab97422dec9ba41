/*
 * Copies chosen folders of a portable device to a local destination and logs the progress. An
 * unattended run loads the task, reads the device's tree, turns the stored folder paths into
 * object indices and hands these to a TDeviceCopyRun. There RunBackup resets the result and fixes
 * the day for the time slot, CopyFolder walks the tree, and CopyFile decides on and copies a
 * single file. A failed file is logged and counted but does not end the walk; a stop is kept in
 * FResult, which the loops test.
 */
#include "programs/gantry/DeviceRun.h"

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/InterruptSignals.h"
#include "platform/SysErrors.h"
#include "transfer/PackThreads.h"
#include "foundation/TextLocale.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <cmath>

namespace gantry {

namespace {

TDateTime DayOf(const QDate& d)
{
  // TDateTime counts days from 30 December 1899, so 1 January 1900 gives 2.
  return double(QDate(1899, 12, 30).daysTo(d));
}

// A folder's place on the device as folders below the destination, each
// name cleaned; by the names of its parents, since a name may hold the
// path's "\\".
QString LocalPathOf(const TPortableDeviceContent& content, TPortableDeviceObject* obj, bool& ok)
{
  ok = true;
  QStringList parts;
  // Climbs to the device object and prepends each cleaned name: Camera in DCIM in Internal gives
  // "Internal/DCIM/Camera", without the device's own name. A name that cleans to nothing fails the
  // whole path; leaving it out would put the files one level too high.
  for (; obj && obj->ObjectType() != TObjectType::otDevice; obj = content.GetObject(obj->ParentIndex())) {
    const QString name = SafeObjectFileName(obj->DisplayName());
    if (name.isEmpty()) {
      ok = false;
      return QString();
    }
    parts.prepend(name);
  }
  return parts.join(u'/');
}

}  // namespace

// The configuration is copied, so later changes by the caller do not reach this run. Device and
// observer are held by reference and must outlive it.
TDeviceCopyRun::TDeviceCopyRun(TPortableDevice& device, const TGantryConfig& config, TDeviceRunObserver& observer)
    : FDevice(device), FConfig(config), FObserver(observer)
{
  FFilter.SetRegular(config.Regular);
  try {
    FFilter.SetFilter(config.Filter);
    FFilter.SetMode(config.FilterMode);
  } catch (const Exception&) {
    FFilter.Reset();  // an invalid expression selects all files
  }
}

bool TDeviceCopyRun::InTimeSlot(const TTimePeriod& p, TDateTime x, TDateTime today)
{
  switch (p.Mode) {
  case TTimeMode::tmAll: return true;
  case TTimeMode::tmNewer: return x >= p.Dat1;
  case TTimeMode::tmOlder: return x < p.Dat2;
  // Dat2 is a whole day that still belongs to the span: with Dat2 = 45000 a time of 45000.99
  // passes and 45001 does not.
  case TTimeMode::tmSpan: return x >= p.Dat1 && x < p.Dat2 + 1;
  case TTimeMode::tmToday: return x >= today + p.DayTime;
  // Compares whole days, whatever the time of day: with today = 45000 and Days = 2, files from
  // 44998 on pass, which is today and the two days before. tmPrevDays is the exact complement.
  case TTimeMode::tmLastDays: return std::floor(x) >= today - p.Days;
  case TTimeMode::tmPrevDays: return std::floor(x) < today - p.Days;
  default: return false;
  }
}

QString TDeviceCopyRun::ExpandDevicePlaceholders(const QString& text, const QString& deviceName, const QDateTime& now)
{
  QString s = text;
  QString name = SafeObjectFileName(deviceName);
  // Keeps the folder level when the device's name cleans to nothing; otherwise the files would
  // land one folder higher.
  if (name.isEmpty())
    name = QStringLiteral("_");
  s.replace(QStringLiteral("%device%"), name, Qt::CaseInsensitive);
  return ExpandDatePlaceholders(s, 0, now);
}

void TDeviceCopyRun::Error(const QString& text)
{
  // Logged without an indent, so that the line begins with the marker by which the log viewer
  // finds errors.
  FObserver.AddLogLine(QStringLiteral("  *** ") + text, 0);
  ++FResult.Errors;
}

bool TDeviceCopyRun::StopNow()
{
  // Once seen, a stop is kept: the callback is not asked again, and the error is logged and
  // counted once. FStop replaces the check for an interrupt, it does not add to it.
  if (!FResult.Stopped && (FStop ? FStop() : InterruptRequested())) {
    FResult.Stopped = true;
    Error(_("The run was stopped: the files not listed as copied were not copied"));
  }
  return FResult.Stopped;
}

TDeviceRunResult TDeviceCopyRun::RunBackup(const QList<int>& objectIndices, const QString& destination)
{
  FResult = TDeviceRunResult();
  // Taken once for the whole run, so that a run going past midnight keeps its time slot and its
  // dated destination folder.
  const QDateTime now = FClock ? FClock() : QDateTime::currentDateTime();
  FToday = DayOf(now.toLocalTime().date());
  if (objectIndices.isEmpty()) {
    FObserver.AddLogLine(_("No directory selected"), 0);
    return FResult;
  }
  // An empty destination would copy into whatever folder the program runs in.
  const QString dest = ExpandDevicePlaceholders(destination.trimmed(), FDevice.DeviceName(), now);
  if (dest.isEmpty()) {
    Error(_("No destination directory given: nothing was copied"));
    return FResult;
  }
  TPortableDeviceContent* content = FDevice.Content();
  for (const int index : objectIndices) {
    if (StopNow())
      break;
    FFileCount = 0;
    TPortableDeviceObject* obj = content->GetObject(index);
    if (!obj)
      continue;
    bool ok = true;
    // The device itself is copied straight into the destination, any other folder below its
    // parents' names, so that folders of the same name from two storages stay apart.
    const QString below = obj->ObjectType() == TObjectType::otDevice ? QString() : LocalPathOf(*content, obj, ok);
    if (!ok) {
      Error(SafeFormat(_("Invalid folder name on the device: %s"), {obj->Path()}));
      continue;
    }
    const QString folder = below.isEmpty() ? dest : JoinPath(dest, below);
    FObserver.AddLogLine(_("Destination directory") + QStringLiteral(": ") + folder, 2);
    CopyFolder(index, folder, QString());
    FObserver.AddLogLine(FormatCountText(_("No files copied"), _("1 file copied"), _("%u files copied"), FFileCount,
                                         FFileCount > 9999),
                         2);
    // Also reached after a stop, so that the files copied before it are counted.
    FResult.FilesCopied += FFileCount;
  }
  return FResult;
}

void TDeviceCopyRun::CopyFolder(int objectIndex, const QString& destRoot, const QString& subDir)
{
  // destRoot stays the same through the recursion while subDir grows, from "" to "Camera" to
  // "Camera/2024".
  const QString target = subDir.isEmpty() ? destRoot : JoinPath(destRoot, subDir);
  // Comes before any filter, so folders without a matching file are made in the destination too.
  QDir().mkpath(target);
  // What a killed run left in this folder goes first.
  RemoveLeftoverTempFiles(target);
  TPortableDeviceObject* obj = FDevice.Content()->GetObject(objectIndex);
  if (!obj)
    return;
  // Tests just the kept flag; the stop callback is asked in the file loop below and while a worker
  // copies.
  for (int i = 0; i < obj->ChildCount() && !FResult.Stopped; ++i) {
    TPortableDeviceObject* child = obj->Children(i);
    if (!child || child->ObjectType() != TObjectType::otFolder)
      continue;
    const QString name = SafeObjectFileName(child->DisplayName());
    if (name.isEmpty()) {
      Error(SafeFormat(_("Invalid folder name on the device: %s"), {child->Path()}));
      continue;
    }
    CopyFolder(child->Index(), destRoot, subDir.isEmpty() ? name : JoinPath(subDir, name));
  }
  // Reported after the recursion, since the subfolders have set the current item to their own
  // paths meanwhile.
  const QString path = obj->Path();
  FObserver.AddLogLine(_("Subdirectory") + QStringLiteral(": ") + path, 2);
  FObserver.CurrentItem(path);
  for (int i = 0; i < obj->ChildCount() && !StopNow(); ++i) {
    TPortableDeviceObject* child = obj->Children(i);
    if (!child)
      continue;
    if (child->ObjectType() == TObjectType::otFile)
      CopyFile(*child, target);
    else if (child->ObjectType() == TObjectType::otUnknown)
      // A fifo, socket or device node of a folder device: never read, or the run would wait on it.
      FObserver.AddLogLine(QStringLiteral("- ") + _("Skipped") + QStringLiteral(": ") + child->DisplayName() +
                               QStringLiteral(" (") + _("no file that can be copied") + u')',
                           4);
  }
}

// Name, filter, time slot and overwrite rule are tested first, so the device opens a file's
// content only when it is to be copied. Every early return leaves FFileCount as it was.
void TDeviceCopyRun::CopyFile(TPortableDeviceObject& file, const QString& targetFolder)
{
  const QString shown = file.DisplayName();
  const QString name = SafeObjectFileName(shown);
  if (name.isEmpty()) {
    Error(SafeFormat(_("Invalid file name on the device: %s"), {shown}));
    return;
  }
  // Files without an extension get a type of their own, so that NoCompTypes can list them too.
  QString type = ExtractExtNoDot(name);
  if (type.isEmpty())
    type = NoExtensionType;
  // A file whose device time is unknown passes the time slot and is always
  // copied: its copy can never be proven current.
  const std::optional<TDateTime> localTime = file.LastWriteTime();
  if (!FFilter.MatchesFilter(name) || (localTime && !InTimeSlot(FConfig.TmPeriod, *localTime, FToday)))
    return;
  QString target = JoinPath(targetFolder, name);
  // For a type in NoCompTypes, gzip mode leaves photo.jpg as it is, while zip mode still makes
  // photo.jpg.zip, with coZipCompress but without coCompress.
  const bool compress = FConfig.Compress && !FConfig.NoCompTypes.contains(type, Qt::CaseInsensitive);
  if (FConfig.Compress && FConfig.CompressAsZip)
    target += QStringLiteral(".zip");
  else if (compress)
    target += QStringLiteral(".gz");
  // The copy by its own bytes: a device name that is no UTF-8 keeps them (platform/NativeNames.h).
  TStatInfo existing;
  // Needs the finished name with its suffix: after a change from plain to gzip, an older plain
  // copy does not count as existing.
  const bool exists = StatPath(target, true, &existing) == 0;
  bool copy = true;
  switch (TOverwrite(FConfig.Overwrite)) {
  case TOverwrite::WhenOlder:
    if (exists && localTime) {
      // Both in UTC, to the millisecond: equal times do not copy.
      const qint64 fileMs = LocalQtFromDateTime(*localTime).toMSecsSinceEpoch();
      const qint64 copyMs = qint64(existing.WriteTime.tv_sec) * 1000 + existing.WriteTime.tv_nsec / 1000000;
      // Leaves one millisecond for rounding: a copy at 1000 ms stays for a file at 1001 ms and is
      // replaced for one at 1002 ms.
      copy = copyMs + 1 < fileMs;
    }
    break;
  case TOverwrite::All: break;
  case TOverwrite::None: copy = !exists; break;
  }
  if (!copy) {
    FObserver.AddLogLine(QStringLiteral("- ") + _("Skipped") + QStringLiteral(": ") + shown, 4);
    return;
  }
  // Written before the copy is tried, so a file that fails has this line and an error line after
  // it.
  FObserver.AddLogLine(QStringLiteral("+ ") + (exists ? _("Updated") : _("Copied")) + QStringLiteral(": ") + shown, 4);
  FObserver.Idle();
  TFileData data;
  if (const int code = file.GetFileData(data, true)) {
    Error(SafeFormat(_("The device would not open \"%s\": %s"), {shown, SysErrorMessage(ErrnoToSysError(code))}));
    return;
  }
  TCopyOptions options{TCopyOption::coOverwrite};
  // The device's time on the copy is what the next run with WhenOlder compares against.
  if (localTime)
    options.Include(TCopyOption::coTimeStamp);
  if (FConfig.Compress && FConfig.CompressAsZip)
    options.Include(TCopyOption::coZipCompress);
  if (compress)
    options.Include(TCopyOption::coCompress);
  auto worker = std::make_unique<TFileCopyThread>(QString(), target, nullptr, options, 0);
  data.FileName = name;  // the name stored in gzip headers and zip entries
  worker->SetStreamSource(data);
  data.Reset();
  worker->Start();
  bool cancelled = false;
  // Polls instead of blocking, so that the observer gets its Idle calls and a stop is noticed.
  // After a cancel the loop still waits for Done, since the worker may be reading the device's
  // stream until then.
  while (!worker->Done()) {
    FObserver.Idle();
    if (!cancelled && StopNow()) {
      // The worker ends at its next block and takes its temporary file with it.
      worker->CancelThread();
      cancelled = true;
    }
    QThread::msleep(1);
  }
  // StopNow has already logged and counted the stop, so the file gets no error of its own.
  if (cancelled)
    return;
  if (worker->ErrorCode() != 0) {
    Error(worker->SysErrorMsg().isEmpty() ? SafeFormat(_("Error %d copying \"%s\""), {worker->ErrorCode(), shown})
                                          : worker->SysErrorMsg());
    return;
  }
  ++FFileCount;
  if (FConfig.ArchBit)
    FileSetAttr(target, faArchive, true);
}

int LogDeviceList(TPortableDeviceManager& manager, const QString& header, TDeviceRunObserver& observer)
{
  if (!header.isEmpty())
    observer.AddLogLine(header, 0);
  observer.AddLogLine(_("Loading device list"), 2);
  manager.Refresh();
  const int count = manager.DeviceCount();
  observer.AddLogLine(FormatCountText(_("No portable device found"), _("1 portable device found"),
                                      _("%u portable devices found"), count, count > 9999),
                      4);
  return count;
}

TPortableDevice* ReadTaskDevice(TPortableDeviceManager& manager, const QString& deviceName,
                                TDeviceRunObserver& observer, const TFindObjects& progress,
                                const std::atomic<bool>* stop)
{
  TPortableDevice* device = manager.GetDeviceByName(deviceName);
  if (!device)
    return nullptr;
  observer.AddLogLine(_("Selected: ") + device->DeviceName(), 2);
  observer.AddLogLine(_("Reading the directory structure"), 2);
  device->Content()->Refresh(progress, stop);
  TPortableDeviceContent* content = device->Content();
  // Comes before the counts: a partly read tree would make folders of the task look missing. The
  // caller tells a stop from an absent device by its own stop flag, as both give nullptr.
  if (content->Stopped()) {
    manager.CloseDevice();
    return nullptr;
  }
  observer.AddLogLine(QStringLiteral("    ") + SafeFormat(_("%u objects found"), {content->ObjectCount()}), 0);
  observer.AddLogLine(SafeFormat(_("%u directories found"), {content->FolderCount()}), 4);
  if (content->ObjectCount() <= 1) {
    manager.CloseDevice();
    return nullptr;
  }
  return device;
}

QList<int> FindTaskFolders(const TPortableDeviceContent& content, const QStringList& dirs, QStringList* missing)
{
  // Keeps the order of dirs, and two stored paths that lead to the same object give one index, so
  // it is not copied twice. missing is added to, not cleared.
  QList<int> indices;
  for (const QString& dir : dirs) {
    const int index = content.GetObjectIndexByPath(dir);
    if (index < 0 && missing)
      *missing << dir;
    if (index >= 0 && !indices.contains(index))
      indices << index;
  }
  return indices;
}

QString MissingFolderLine(const QString& dir)
{
  // Carries the error marker already, so it is logged as it is; counting it is left to the caller.
  return QStringLiteral("  *** ") + SafeFormat(_("The folder \"%s\" of the task is not on the device"), {dir});
}

int RunTaskUnattended(TPortableDeviceManager& manager, const TUnattendedRun& run, TDeviceRunObserver& observer)
{
  LogDeviceList(manager, run.Header, observer);
  TDeviceTask task;
  task.Config = run.Config;
  if (!QFileInfo(run.TaskName).isFile()) {
    observer.AddLogLine(QStringLiteral("  *** ") + SafeFormat(_("Task file \"%s\" not found"), {run.TaskName}), 0);
    return ExitNotReady;
  }
  try {
    LoadDeviceTask(run.TaskName, task);
  } catch (const Exception& e) {
    observer.AddLogLine(QStringLiteral("  *** ") + e.Message(), 0);
    return ExitNotReady;
  }
  // An interrupt while the tree is read ends the read.
  std::atomic<bool> interrupted{false};
  TPortableDevice* device = ReadTaskDevice(
      manager, task.DeviceName, observer,
      [&interrupted](int, const QString&) {
        if (InterruptRequested())
          interrupted = true;
      },
      &interrupted);
  // Has to come before the test of device: a stopped read gives nullptr too and would be logged as
  // a device that is not ready.
  if (interrupted) {
    observer.AddLogLine(QStringLiteral("  *** ") + _("The run was stopped: nothing was copied"), 0);
    return ExitErrors;
  }
  if (!device) {
    observer.AddLogLine(QStringLiteral("  *** ") +
                            SafeFormat(_("Portable device \"%s\" is not ready: nothing was copied"), {task.DeviceName}),
                        0);
    return ExitNotReady;
  }
  const QDateTime start = run.Clock ? run.Clock() : QDateTime::currentDateTime();
  observer.AddLogLine(QString(25, u'='), 0);
  observer.AddLogLine(QStringLiteral("==> ") + _("Start: ") + TextLocale().toString(start, QLocale::ShortFormat) +
                          QStringLiteral(" - ") + _("Backup task") + QStringLiteral(": ") + ExtractFileName(run.TaskName),
                      0);
  QStringList missing;
  const QList<int> folders = FindTaskFolders(*device->Content(), task.Dirs, &missing);
  for (const QString& dir : missing)
    observer.AddLogLine(MissingFolderLine(dir), 0);
  if (folders.isEmpty()) {
    observer.AddLogLine(task.Dirs.isEmpty() ? _("No directory selected")
                                            : QStringLiteral("  *** ") + _("No folder of the task is on the device: nothing was copied"),
                        0);
    return ExitNotReady;
  }
  TDeviceCopyRun copy(*device, task.Config, observer);
  if (run.Clock)
    copy.SetClock(run.Clock);
  TDeviceRunResult result = copy.RunBackup(folders, task.Destination);
  // RunBackup starts its count at zero, so the folders logged as missing above are added here: two
  // missing folders and one failed file make 3 errors and ExitErrors.
  result.Errors += int(missing.size());
  const QDateTime end = run.Clock ? run.Clock() : QDateTime::currentDateTime();
  // 3725 seconds are shown as 01:02:05; the hours go on past 24.
  const qint64 secs = start.secsTo(end);
  observer.AddLogLine(QStringLiteral("==> ") + _("Backup finished") + QStringLiteral(": ") +
                          TextLocale().toString(end, QLocale::ShortFormat) +
                          QStringLiteral(" (%1:%2:%3)")
                              .arg(secs / 3600, 2, 10, QChar(u'0'))
                              .arg(secs / 60 % 60, 2, 10, QChar(u'0'))
                              .arg(secs % 60, 2, 10, QChar(u'0')),
                      0);
  observer.AddLogLine(FormatCountText(_("No errors"), _("1 error"), _("%u errors"), result.Errors, false), 0);
  return result.Errors > 0 ? ExitErrors : ExitOk;
}

QString TaskLogName(const QString& settingsFolder, const QString& taskName)
{
  return JoinPath(settingsFolder, QStringLiteral("db-") + ReplaceFileExt(ExtractFileName(taskName), QStringLiteral("log")));
}

void SaveLogLines(const QString& fileName, const QStringList& lines)
{
  // An empty list still gives a file, holding just the byte-order mark; the last line ends with a
  // line feed too.
  QByteArray data("\xEF\xBB\xBF");
  for (const QString& line : lines)
    data += line.toUtf8() + "\n";
  TSafeFile writer(fileName);
  writer.Write(data);
  writer.Commit();
}

}  // namespace gantry
