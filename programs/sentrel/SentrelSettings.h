#pragma once
// The watchdog's settings file "Sentrel.ini": section [Config] with the
// window's place, the task folder, the interval and the two check boxes,
// and one section "Monitor00" to "Monitor24" per monitored entry with its
// task file, directory, kept versions, state and waiting files (keys
// "File000" and on) and the moment up to which they are complete, so the
// waiting files survive a restart, also one after a kill. At most
// MaxMonitorEntries entries are stored and read; the entry list refuses more.
//
// Also what the watchdog takes from the main program's settings file
// (read, never written) and its command line, and the interval controls'
// form of an interval. Main thread only.

#include <QDateTime>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class TMemIniFile;
class TSentrelMonitor;

namespace sentrel {

inline constexpr int MaxMonitorEntries = 25;
inline constexpr int DefaultInterval = 1800;

struct TStoredEntry {
  QString BackupTask;
  QString Directory;
  int RetainBak = 0;
  bool Enabled = true;
  QStringList Files;  // waiting, relative to Directory
  // While monitoring runs: changes before then are in Files (or copied);
  // invalid once monitoring stopped in order. Key "ListedUntil", ISO 8601 UTC.
  QDateTime ListedUntil;

  bool operator==(const TStoredEntry&) const = default;
};

struct TSentrelConfig {
  int Top = 0;
  int Left = 0;
  int Height = 0;  // client size
  int Width = 0;
  QString JobDir;
  int Interval = DefaultInterval;  // seconds; -1: no periodic backups
  bool SysTray = false;            // "Keep running in background"
  bool WriteLog = false;           // "Write log to file"
  std::vector<TStoredEntry> Entries;

  bool operator==(const TSentrelConfig&) const = default;
};

struct TSentrelDefaults {
  QPoint Position;      // where the window stands before the settings are read
  QSize ClientSize;     // the designed client size, also the least height
  QString DocumentsDir; // the job folder's default is its "Tarnwick/"
};

// Entries whose task file is not named or does not exist are dropped.
TSentrelConfig ReadSentrelConfig(const TMemIniFile& ini, const TSentrelDefaults& defaults);
// Erases [Global] of older versions and every "MonitorNN" section, then
// writes [Config] and the entries (the first MaxMonitorEntries).
void WriteSentrelConfig(TMemIniFile& ini, const TSentrelConfig& config);

// The stored entries become the monitor's, enabled or switched off, with
// their waiting files (compared with their copies before copying: a copy
// may have been made before the program ended); the monitor's entries the
// stored ones, an invalid entry stored as switched off, with the files its
// copy thread still holds.
void LoadEntries(TSentrelMonitor& monitor, const std::vector<TStoredEntry>& entries);
std::vector<TStoredEntry> StoredEntries(const TSentrelMonitor& monitor);

// From the main program's settings file in the settings folder, when it exists.
struct TMainProgramValues {
  QString DriveId;     // the drive-folder mask
  QString NoCompress;  // its own list and the types that never compress, sorted
  QString LogDir;      // its log folder when that exists, else the settings folder
};
TMainProgramValues ReadMainProgramValues(const QString& settingsFolder);

struct TSentrelOptions {
  bool Hide = false;   // "Keep running in background"
  bool Dark = false;   // the dark style whatever the configuration says
  bool Force = false;  // monitoring starts at once
};
// Options "hide", "dark", "force" by any leading part, without regard to
// case, the first that matches; other arguments are ignored.
TSentrelOptions ReadSentrelCommandLine(const QStringList& args);

// The interval controls: unit, value and range of an interval in seconds.
enum class TIntervalUnit { Seconds, Minutes, Hours };
struct TIntervalControls {
  bool Periodic = false;
  TIntervalUnit Unit = TIntervalUnit::Minutes;
  int Value = 10;
  int Min = 1;
  int Max = 360;
  int Step = 1;
};
// Above 7199 s rounded down to hours, above 299 s to minutes; below 1:
// not periodic, 10 minutes.
TIntervalControls IntervalControlsOf(int seconds);
// -1 when not periodic.
int IntervalSeconds(bool periodic, TIntervalUnit unit, int value);

}  // namespace sentrel
