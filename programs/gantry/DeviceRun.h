#pragma once
// The device copy run: every selected folder of a device, subfolders
// first, into the destination, each file through the filter, the time slot
// and the overwrite rule, copied by one copy worker at a time, plain,
// gzipped or as a one-file zip. The device is touched only on the calling
// thread, except the content stream that the worker reads while the caller
// waits (the observer's Idle keeps a window alive meanwhile).
//
// Copies land under their final name only when complete, with the device's
// time; a failed copy leaves the older copy (or nothing) in place, so the
// next run copies the file again. Device names become file names only
// cleaned (SafeObjectFileName), so no name leads outside the destination.

#include "foundation/JobObserver.h"
#include "programs/gantry/GantryConfig.h"
#include "programs/gantry/PortableDeviceUtils.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace gantry {

// The job interface as the device copy uses it: log lines (LogLine), the
// folder being copied (its device path, CurrentItem); the copy asks nothing.
class TDeviceRunObserver : public TJobObserver {
public:
  // A log line indented by indent blanks.
  void AddLogLine(const QString& text, int indent) { LogLine(QString(indent, u' ') + text, TJobLevel::Short); }
  // Called while a worker copies.
  virtual void Idle() {}
};

struct TDeviceRunResult {
  int FilesCopied = 0;  // over all folders
  int Errors = 0;       // files that failed, a refused destination, a stop
  bool Stopped = false;
};

class TDeviceCopyRun {
public:
  TDeviceCopyRun(TPortableDevice& device, const TGantryConfig& config, TDeviceRunObserver& observer);

  // Copies the folders of the object indices, in order, below destination
  // (placeholders unexpanded). An empty destination is refused.
  TDeviceRunResult RunBackup(const QList<int>& objectIndices, const QString& destination);

  // The clock of the run's "today" and of the placeholders (tests set it).
  void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }
  // Asked before every file and while a worker copies: true ends the run
  // there, the file being copied left as it was (an interrupt by default).
  void SetStop(std::function<bool()> stop) { FStop = std::move(stop); }

  // Whether a file's local time lies in the slot; today is the local date.
  static bool InTimeSlot(const TTimePeriod& period, TDateTime localTime, TDateTime today);
  // "%device%" (cleaned to a file name) and the date tokens of now.
  static QString ExpandDevicePlaceholders(const QString& text, const QString& deviceName, const QDateTime& now);

private:
  void CopyFolder(int objectIndex, const QString& destRoot, const QString& subDir);
  void CopyFile(TPortableDeviceObject& file, const QString& targetFolder);
  void Error(const QString& text);
  bool StopNow();

  TPortableDevice& FDevice;
  TGantryConfig FConfig;
  TDeviceRunObserver& FObserver;
  TTextFilter FFilter{true, true};
  std::function<QDateTime()> FClock;
  std::function<bool()> FStop;
  TDateTime FToday = 0;
  int FFileCount = 0;
  TDeviceRunResult FResult;
};

// Lists the attached devices into the log ("Loading device list" and the
// count line); header first when not empty.
int LogDeviceList(TPortableDeviceManager& manager, const QString& header, TDeviceRunObserver& observer);
// Opens the named device (case ignored) and reads its content, with the
// log lines of a task load; nullptr when it is not attached or holds
// nothing but itself (not ready), or the read was stopped.
TPortableDevice* ReadTaskDevice(TPortableDeviceManager& manager, const QString& deviceName,
                                TDeviceRunObserver& observer, const TFindObjects& progress = {},
                                const std::atomic<bool>* stop = nullptr);
// The object indices of the stored folders that the device holds; the
// stored folders it lacks go into missing.
QList<int> FindTaskFolders(const TPortableDeviceContent& content, const QStringList& dirs,
                           QStringList* missing = nullptr);
// The error line of a stored folder the device lacks.
QString MissingFolderLine(const QString& dir);

// Exit codes of an unattended run.
inline constexpr int ExitOk = 0;
inline constexpr int ExitErrors = 1;     // some files failed
inline constexpr int ExitNotReady = 2;   // task unreadable, device not ready, nothing copied

struct TUnattendedRun {
  QString TaskName;
  QString Header;        // the log's first line, or empty
  TGantryConfig Config;  // the values a task file leaves unset
  std::function<QDateTime()> Clock;
};
// Loads the task, copies its folders and ends with the error count; never
// asks anything: a missing task file, a device that is not ready or stored
// folders that are all gone are logged and end the run with ExitNotReady;
// an interrupt stops it (ExitErrors).
int RunTaskUnattended(TPortableDeviceManager& manager, const TUnattendedRun& run, TDeviceRunObserver& observer);

// "db-" + the task's name with ".log", in the settings folder.
QString TaskLogName(const QString& settingsFolder, const QString& taskName);
// Writes the lines as UTF-8 with a byte-order mark, replacing the file;
// raises EWriteError.
void SaveLogLines(const QString& fileName, const QStringList& lines);

}  // namespace gantry
