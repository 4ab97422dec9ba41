#pragma once
// What the device copier keeps: the processing, filter and time-slot
// settings shared by its settings file "Gantry.ini" and its device task
// files (".dbj"), the command line, and the folder devices it offers beside
// the MTP devices.
//
// Dates and times are written as ISO 8601 (which reads the same after a
// change of locale) and read in that form or in the locale form that older
// files hold. Main thread only.

#include "foundation/TextFilter.h"
#include "foundation/TimePeriod.h"
#include "programs/gantry/DeviceSources.h"

#include <QString>
#include <QStringList>

class TMemIniFile;

namespace gantry {

// The 36 file types that are not compressed unless the user changes the list.
extern const QStringList DefaultNoCompTypes;
// The entry of the no-compression list for files without extension.
inline const QString NoExtensionType = QStringLiteral("<ohne>");

enum class TOverwrite { WhenOlder, All, None };

struct TGantryConfig {
  int Overwrite = 0;  // TOverwrite
  bool ArchBit = false;
  bool Compress = false;
  bool CompressAsZip = false;
  QStringList NoCompTypes = DefaultNoCompTypes;  // sorted, without duplicates (case ignored)
  bool Regular = false;
  TFilterMode FilterMode = TFilterMode::fmOff;
  QString Filter = QStringLiteral("*");
  TTimePeriod TmPeriod = InitialTimePeriod();

  static TTimePeriod InitialTimePeriod();
  bool operator==(const TGantryConfig&) const = default;
};

// The list as stored: sorted without duplicates, case ignored.
QStringList NormalizedTypes(const QStringList& types);

// The settings file: the window's place and the destination history besides.
struct TGantrySettings {
  int Top = -1, Left = -1;  // -1: not stored
  TGantryConfig Config;
  QStringList DestHistory;  // newest first, at most 15
  QList<TFolderDevice> FolderDevices;

  bool operator==(const TGantrySettings&) const = default;
};

inline constexpr int DestHistoryCount = 15;

TGantrySettings ReadGantrySettings(const TMemIniFile& ini);
// Adds a folder device to the settings file iniName at once (the rest of
// the file kept); raises EWriteError.
void SaveFolderDevice(const QString& iniName, const TFolderDevice& device);
// Keeps other keys and sections; writes the keys in their fixed order.
void WriteGantrySettings(TMemIniFile& ini, const TGantrySettings& settings, const QString& programName,
                         const QString& version);

// A device task.
struct TDeviceTask {
  QString DeviceName;
  QString Destination;  // as typed, placeholders unexpanded
  TGantryConfig Config;
  QStringList Dirs;     // device paths ("Internal storage\DCIM")

  bool operator==(const TDeviceTask&) const = default;
};

// Writes the task file anew (nothing of an older file survives); raises
// EWriteError (the old file then stays as it was).
void SaveDeviceTask(const QString& fileName, const TDeviceTask& task, const QString& programName,
                    const QString& version);
// Reads a task file into task: missing keys keep task's values (the
// window's), except the folders. Raises EFOpenError when it cannot be read.
void LoadDeviceTask(const QString& fileName, TDeviceTask& task);

// The config keys of section "Config" from "Overwrite" to "NoCompTypes",
// "FileFilter" and "TimeSlot"; missing keys keep config's values.
void ReadConfigKeys(const TMemIniFile& ini, TGantryConfig& config);
void WriteConfigKeys(TMemIniFile& ini, const TGantryConfig& config);

struct TGantryOptions {
  bool UseDarkMode = false;
  bool CloseProg = false;
  bool ForceTask = false;
  QString TaskName;  // the last task argument, made absolute, with ".dbj"

  bool operator==(const TGantryOptions&) const = default;
};

// Options "dark", "close", "force" (prefix match, case ignored, in this
// order; empty or unknown option words are ignored); every other argument
// names a task file, taken relative to taskDir.
TGantryOptions ReadGantryCommandLine(const QStringList& args, const QString& taskDir);

}  // namespace gantry
