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

#include "programs/gantry/GantryConfig.h"
#include "programs/gantry/PortableDeviceUtils.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace gantry {

class TDeviceRunObserver {
public:
  virtual ~TDeviceRunObserver() = default;
  virtual void AddLogLine(const QString& text, int indent) = 0;
  // The folder being copied (device path).
  virtual void ShowFolder(const QString&) {}
  // Called while a worker copies.
  virtual void Idle() {}
};

struct TDeviceRunResult {
  int FilesCopied = 0;  // over all folders
  int Errors = 0;       // files that failed, and a refused destination
};

class TDeviceCopyRun {
public:
  TDeviceCopyRun(TPortableDevice& device, const TGantryConfig& config, TDeviceRunObserver& observer);

  // Copies the folders of the object indices, in order, below destination
  // (placeholders unexpanded). An empty destination is refused.
  TDeviceRunResult RunBackup(const QList<int>& objectIndices, const QString& destination);

  // The clock of the run's "today" and of the placeholders (tests set it).
  void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

  // Whether a file's local time lies in the slot; today is the local date.
  static bool InTimeSlot(const TTimePeriod& period, TDateTime localTime, TDateTime today);
  // "%device%" (cleaned to a file name) and the date tokens of now.
  static QString ExpandDevicePlaceholders(const QString& text, const QString& deviceName, const QDateTime& now);

private:
  void CopyFolder(int objectIndex, const QString& destRoot, const QString& subDir);
  void CopyFile(TPortableDeviceObject& file, const QString& targetFolder);
  void Error(const QString& text);

  TPortableDevice& FDevice;
  TGantryConfig FConfig;
  TDeviceRunObserver& FObserver;
  TTextFilter FFilter{true, true};
  std::function<QDateTime()> FClock;
  TDateTime FToday = 0;
  int FFileCount = 0;
  TDeviceRunResult FResult;
};

}  // namespace gantry
