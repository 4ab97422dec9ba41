/*
 * Moves the watchdog's settings between the ini file, a plain TSentrelConfig and the running
 * monitor. Two row tables name the keys, one for [Config] and one for an entry's section. The
 * "Count" row of [Config] runs the entry table once per entry, so a single pass over [Config]
 * carries the entries along. LoadEntries and StoredEntries convert between those stored entries
 * and the monitor's own. The remaining functions take values from the main program's settings,
 * parse the command line and translate the interval between seconds and its controls.
 */
#include "programs/sentrel/SentrelSettings.h"

#include "foundation/DriveUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/sentrel/MonTask.h"
#include "programs/sentrel/Monitor.h"

#include <QFileInfo>

namespace sentrel {

namespace {

const QString Config = QStringLiteral("Config");

// Zero-padded to two digits: index 3 gives "Monitor03". Reading, erasing and writing share this
// name, so a change here orphans the sections of existing files.
QString MonitorSection(int index)
{
  return QStringLiteral("Monitor%1").arg(index, 2, 10, QChar('0'));
}

// The width of 3 is a minimum: 7 gives "File007", 1000 gives "File1000".
QString FileKey(int index)
{
  return QStringLiteral("File%1").arg(index, 3, 10, QChar('0'));
}

namespace R = SettingRows;
using E = TStoredEntry;
using TEntryRow = TSettingRow<E>;

// "Count" and the waiting files "File000" ...
void ReadFiles(const TSettingSource& in, const TRowPlace& at, E& e)
{
  // A missing or negative count reads no files.
  const int count = in.Number(at.Section, at.Key, 0);
  for (int j = 0; j < count; ++j) {
    const QString file = in.Text(at.Section, FileKey(j), QString());
    // A gap in the numbering is skipped, and the next write closes it because WriteFiles numbers
    // by list position.
    if (!file.isEmpty())
      e.Files << file;
  }
}

void WriteFiles(const TSettingSink& out, const TRowPlace& at, const E& e)
{
  out.Number(at.Section, at.Key, int(e.Files.size()));
  for (int j = 0; j < e.Files.size(); ++j)
    out.Text(at.Section, FileKey(j), e.Files[j]);
}

// In UTC; written only while monitoring has listed the folder.
void ReadListedUntil(const TSettingSource& in, const TRowPlace& at, E& e)
{
  // A missing or malformed text gives an invalid QDateTime, which stands for "not listed".
  e.ListedUntil = QDateTime::fromString(in.Text(at.Section, at.Key, QString()), Qt::ISODateWithMs);
  if (e.ListedUntil.isValid())
    e.ListedUntil = e.ListedUntil.toUTC();
}

void WriteListedUntil(const TSettingSink& out, const TRowPlace& at, const E& e)
{
  // An invalid moment writes no key. An old one cannot linger, because WriteEntries erases the
  // section first.
  if (e.ListedUntil.isValid())
    out.Text(at.Section, at.Key, e.ListedUntil.toUTC().toString(Qt::ISODateWithMs));
}

// The keys of an entry's section "Monitor00" ... in the order they are written.
const std::vector<TEntryRow>& EntryRows()
{
  // Built on the first call and shared afterwards. "Count" also covers the "File" keys, which have
  // no rows of their own.
  static const std::vector<TEntryRow> rows{
      R::Text<TEntryRow>(QStringLiteral("BackupTask"), &E::BackupTask),
      R::Text<TEntryRow>(QStringLiteral("Directory"), &E::Directory),
      R::Number<TEntryRow, &E::RetainBak>(QStringLiteral("RetainBak"), 0),
      R::Flag<TEntryRow>(QStringLiteral("Enabled"), &E::Enabled, true),
      R::Custom<TEntryRow>(QStringLiteral("Count"), ReadFiles, WriteFiles),
      R::Custom<TEntryRow>(QStringLiteral("ListedUntil"), ReadListedUntil, WriteListedUntil),
  };
  return rows;
}

using C = TSentrelConfig;
using TConfigRow = TSettingRow<C>;

// Never below the designed height, which the start gives.
void ReadHeight(const TSettingSource& in, const TRowPlace& at, C& c)
{
  // c.Height serves as both default and lower bound, so it must hold the designed height before
  // the rows are read: with 400 set, a stored 300 gives 400 and a stored 500 stays.
  c.Height = std::max(in.Number(at.Section, at.Key, c.Height), c.Height);
}

void WriteHeight(const TSettingSink& out, const TRowPlace& at, const C& c)
{
  out.Number(at.Section, at.Key, c.Height);
}

// Seconds; -1: no periodic backups.
void ReadInterval(const TSettingSource& in, const TRowPlace& at, C& c)
{
  // A missing key means 1800 s, while a stored 0 or less means no periodic backups.
  c.Interval = in.Number(at.Section, at.Key, DefaultInterval);
  if (c.Interval < 1)
    c.Interval = -1;
}

void WriteInterval(const TSettingSink& out, const TRowPlace& at, const C& c)
{
  out.Number(at.Section, at.Key, c.Interval < 1 ? -1 : c.Interval);
}

// The count of entries and their sections; an entry whose task file is gone is dropped.
void ReadEntries(const TSettingSource& in, const TRowPlace& at, C& c)
{
  // The upper limit keeps a damaged count from reading past "Monitor24"; a negative one reads
  // nothing.
  const int count = std::min(in.Number(at.Section, at.Key, 0), MaxMonitorEntries);
  for (int i = 0; i < count; ++i) {
    TStoredEntry e;
    ReadSettingRows(EntryRows(), in, MonitorSection(i), e);
    // Dropping an entry moves the later ones up. If the file of "Monitor01" is gone, "Monitor02"
    // becomes the second entry and is written back as "Monitor01".
    if (!e.BackupTask.isEmpty() && QFileInfo(e.BackupTask).isFile())
      c.Entries.push_back(std::move(e));
  }
}

void WriteEntries(const TSettingSink& out, const TRowPlace& at, const C& c)
{
  const int stored = std::min(int(c.Entries.size()), MaxMonitorEntries);
  out.Number(at.Section, at.Key, stored);
  // The whole range is erased, not just the sections about to be written. Otherwise a list shrunk
  // from 5 to 3 would leave two old sections, and a shorter file list its surplus "File" keys.
  for (int i = 0; i < MaxMonitorEntries; ++i)
    out.Out.EraseSection(MonitorSection(i));
  for (int i = 0; i < stored; ++i)
    WriteSettingRows(EntryRows(), out, MonitorSection(i), c.Entries[size_t(i)]);
}

// The keys of [Config] in the order they are written; the window's place
// and size and the job folder keep what the start gives when missing.
const std::vector<TConfigRow>& ConfigRows()
{
  static const std::vector<TConfigRow> rows{
      R::Kept(R::Number<TConfigRow, &C::Top>(QStringLiteral("Top"), 0)),
      R::Kept(R::Number<TConfigRow, &C::Left>(QStringLiteral("Left"), 0)),
      R::Custom<TConfigRow>(QStringLiteral("Height"), ReadHeight, WriteHeight),
      R::Kept(R::Number<TConfigRow, &C::Width>(QStringLiteral("Width"), 0)),
      R::Kept(R::Text<TConfigRow>(QStringLiteral("JobDir"), &C::JobDir)),
      R::Custom<TConfigRow>(QStringLiteral("Interval"), ReadInterval, WriteInterval),
      R::Flag<TConfigRow>(QStringLiteral("SysTray"), &C::SysTray, false),
      R::Flag<TConfigRow>(QStringLiteral("WriteLog"), &C::WriteLog, false),
      R::Custom<TConfigRow>(QStringLiteral("Count"), ReadEntries, WriteEntries),
  };
  return rows;
}

}  // namespace

TSentrelConfig ReadSentrelConfig(const TMemIniFile& ini, const TSentrelDefaults& d)
{
  // These values go in before the rows are read, because the Kept rows and ReadHeight fall back on
  // what c already holds.
  TSentrelConfig c;
  c.Top = d.Position.y();
  c.Left = d.Position.x();
  c.Height = d.ClientSize.height();
  c.Width = d.ClientSize.width();
  // The inner call joins the two parts, the outer one ends the path with a delimiter.
  c.JobDir = AddPathDelimiter(AddPathDelimiter(d.DocumentsDir) + QStringLiteral("Tarnwick"));
  ReadSettingRows(ConfigRows(), TIniSettingSource(ini), Config, c);
  return c;
}

void WriteSentrelConfig(TMemIniFile& ini, const TSentrelConfig& c)
{
  ini.EraseSection(QStringLiteral("Global"));
  WriteSettingRows(ConfigRows(), TSettingSink(ini), Config, c);
}

// Each entry is filled completely before AddEntry takes ownership of it. The first refusal ends
// the loop, so the remaining stored entries are not loaded.
void LoadEntries(TSentrelMonitor& monitor, const std::vector<TStoredEntry>& entries)
{
  for (const TStoredEntry& stored : entries) {
    auto e = std::make_unique<TMonTask>(stored.BackupTask, stored.Directory);
    e->RetainBak = stored.RetainBak;
    e->MonStatus = stored.Enabled ? TMonTaskStatus::mtEnabled : TMonTaskStatus::mtDisabled;
    for (const QString& file : stored.Files) {
      e->FileList.Add(file);
      // The same names go into both lists: FileList makes them wait, CompareFirst marks them for
      // comparison before copying.
      e->CompareFirst.Add(file);
    }
    e->ListedUntil = stored.ListedUntil;
    if (!monitor.AddEntry(std::move(e)))
      break;
  }
}

std::vector<TStoredEntry> StoredEntries(const TSentrelMonitor& monitor)
{
  std::vector<TStoredEntry> entries;
  for (int i = 0; i < monitor.Count(); ++i) {
    const TMonTask& e = monitor.Entry(i);
    // The braces fill TStoredEntry by position, so their order must follow its field declarations.
    // A state other than mtEnabled is stored as switched off.
    entries.push_back(
        {e.BuTask, e.Dir, e.RetainBak, e.MonStatus == TMonTaskStatus::mtEnabled, e.PendingFiles(), e.ListedUntil});
  }
  return entries;
}

TMainProgramValues ReadMainProgramValues(const QString& settingsFolder)
{
  TMainProgramValues v;
  // The fallback when the main program's file is missing or cannot be read; NoCompress then stays
  // empty.
  v.DriveId = GetDriveFolderMask();
  const QString name = MainProgramIniName(settingsFolder);
  if (QFileInfo(name).isFile()) {
    try {
      // Read as the main program reads them.
      const TMemIniFile ini(name);
      // Reading goes into a local first. An exception on the way leaves v with its fallbacks
      // instead of a half-read mixture.
      TTnSettings main;
      DefaultSettings(main);
      ReadTnSettings(ini, main);
      v.DriveId = main.OtherSettings.DefDriveId;
      v.NoCompress = main.CopySettings.NoCompress;
      v.LogDir = main.Directories.LogDir;
    } catch (const std::exception&) {
      // an unreadable file counts as missing
    }
  }
  // Checked after the try block, so one test covers a missing file, a failed read and a log folder
  // that no longer exists.
  if (v.LogDir.isEmpty() || !QFileInfo(v.LogDir).isDir())
    v.LogDir = settingsFolder;
  v.LogDir = AddPathDelimiter(v.LogDir);
  return v;
}

TSentrelOptions ReadSentrelCommandLine(const QStringList& args)
{
  TSentrelOptions o;
  TArgumentClassifier classifier;
  for (const QString& arg : args) {
    QString word;
    // Skips arguments that are not options, and options without a word.
    if (classifier.Classify(arg, word) != TArgKind::Option || word.isEmpty())
      continue;
    if (MatchesOption(word, QStringLiteral("hide")))
      o.Hide = true;
    else if (MatchesOption(word, QStringLiteral("dark")))
      o.Dark = true;
    else if (MatchesOption(word, QStringLiteral("force")))
      o.Force = true;
  }
  return o;
}

// Rounds first, then picks the largest unit that divides the result evenly. 9000 s becomes 7200
// and shows as 2 hours; 7199 s becomes 7140 and shows as 119 minutes; 90 s stays 90 seconds.
TIntervalControls IntervalControlsOf(int seconds)
{
  TIntervalControls c;
  c.Periodic = seconds > 0;
  if (!c.Periodic)
    return c;
  if (seconds > 7199)
    seconds -= seconds % 3600;
  else if (seconds > 299)
    seconds -= seconds % 60;
  // Hours are tested before minutes because a multiple of 3600 is also one of 60: 3600 s shows as
  // 1 hour, not as 60 minutes.
  if (seconds % 3600 == 0)
    c = {true, TIntervalUnit::Hours, seconds / 3600, 1, 12, 1};
  else if (seconds % 60 != 0)
    c = {true, TIntervalUnit::Seconds, seconds, 5, 295, 5};
  else
    c = {true, TIntervalUnit::Minutes, seconds / 60, 1, 360, 1};
  return c;
}

// The way back from the controls. It cannot restore what IntervalControlsOf rounded off: 9000 s
// shown as 2 hours returns 7200.
int IntervalSeconds(bool periodic, TIntervalUnit unit, int value)
{
  if (!periodic || value < 1)
    return -1;
  switch (unit) {
  case TIntervalUnit::Seconds: return value;
  case TIntervalUnit::Minutes: return value * 60;
  case TIntervalUnit::Hours: return value * 3600;
  }
  // Reached only with a unit outside the enumeration.
  return -1;
}

}  // namespace sentrel
