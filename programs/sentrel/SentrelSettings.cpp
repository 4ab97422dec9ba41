#include "programs/sentrel/SentrelSettings.h"

#include "foundation/BuConsts.h"
#include "foundation/DriveUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/sentrel/MonTask.h"
#include "programs/sentrel/Monitor.h"

#include <QFileInfo>

namespace sentrel {

namespace {

const QString Config = QStringLiteral("Config");
const QString ListedUntilKey = QStringLiteral("ListedUntil");

QString MonitorSection(int index)
{
  return QStringLiteral("Monitor%1").arg(index, 2, 10, QChar('0'));
}

QString FileKey(int index)
{
  return QStringLiteral("File%1").arg(index, 3, 10, QChar('0'));
}

TStoredEntry ReadEntry(const TMemIniFile& ini, const QString& section)
{
  TStoredEntry e;
  e.BackupTask = ini.ReadString(section, QStringLiteral("BackupTask"), QString());
  e.Directory = ini.ReadString(section, QStringLiteral("Directory"), QString());
  e.RetainBak = ini.ReadInteger(section, QStringLiteral("RetainBak"), 0);
  e.Enabled = ini.ReadBool(section, QStringLiteral("Enabled"), true);
  e.ListedUntil = QDateTime::fromString(ini.ReadString(section, ListedUntilKey, QString()), Qt::ISODateWithMs);
  if (e.ListedUntil.isValid())
    e.ListedUntil = e.ListedUntil.toUTC();
  const int count = ini.ReadInteger(section, QStringLiteral("Count"), 0);
  for (int j = 0; j < count; ++j) {
    const QString file = ini.ReadString(section, FileKey(j), QString());
    if (!file.isEmpty())
      e.Files << file;
  }
  return e;
}

void WriteEntry(TMemIniFile& ini, const QString& section, const TStoredEntry& e)
{
  ini.WriteString(section, QStringLiteral("BackupTask"), e.BackupTask);
  ini.WriteString(section, QStringLiteral("Directory"), e.Directory);
  ini.WriteInteger(section, QStringLiteral("RetainBak"), e.RetainBak);
  ini.WriteBool(section, QStringLiteral("Enabled"), e.Enabled);
  ini.WriteInteger(section, QStringLiteral("Count"), int(e.Files.size()));
  for (int j = 0; j < e.Files.size(); ++j)
    ini.WriteString(section, FileKey(j), e.Files[j]);
  if (e.ListedUntil.isValid())
    ini.WriteString(section, ListedUntilKey, e.ListedUntil.toUTC().toString(Qt::ISODateWithMs));
}

}  // namespace

TSentrelConfig ReadSentrelConfig(const TMemIniFile& ini, const TSentrelDefaults& d)
{
  TSentrelConfig c;
  c.Top = ini.ReadInteger(Config, QStringLiteral("Top"), d.Position.y());
  c.Left = ini.ReadInteger(Config, QStringLiteral("Left"), d.Position.x());
  c.Height = std::max(ini.ReadInteger(Config, QStringLiteral("Height"), d.ClientSize.height()),
                      d.ClientSize.height());
  c.Width = ini.ReadInteger(Config, QStringLiteral("Width"), d.ClientSize.width());
  c.JobDir = ini.ReadString(Config, QStringLiteral("JobDir"),
                            AddPathDelimiter(AddPathDelimiter(d.DocumentsDir) + QStringLiteral("Tarnwick")));
  c.Interval = ini.ReadInteger(Config, QStringLiteral("Interval"), DefaultInterval);
  if (c.Interval < 1)
    c.Interval = -1;
  c.SysTray = ini.ReadBool(Config, QStringLiteral("SysTray"), false);
  c.WriteLog = ini.ReadBool(Config, QStringLiteral("WriteLog"), false);
  const int count = std::min(ini.ReadInteger(Config, QStringLiteral("Count"), 0), MaxMonitorEntries);
  for (int i = 0; i < count; ++i) {
    TStoredEntry e = ReadEntry(ini, MonitorSection(i));
    if (!e.BackupTask.isEmpty() && QFileInfo(e.BackupTask).isFile())
      c.Entries.push_back(std::move(e));
  }
  return c;
}

void WriteSentrelConfig(TMemIniFile& ini, const TSentrelConfig& c)
{
  ini.EraseSection(QStringLiteral("Global"));
  ini.WriteInteger(Config, QStringLiteral("Top"), c.Top);
  ini.WriteInteger(Config, QStringLiteral("Left"), c.Left);
  ini.WriteInteger(Config, QStringLiteral("Height"), c.Height);
  ini.WriteInteger(Config, QStringLiteral("Width"), c.Width);
  ini.WriteString(Config, QStringLiteral("JobDir"), c.JobDir);
  ini.WriteInteger(Config, QStringLiteral("Interval"), c.Interval < 1 ? -1 : c.Interval);
  ini.WriteBool(Config, QStringLiteral("SysTray"), c.SysTray);
  ini.WriteBool(Config, QStringLiteral("WriteLog"), c.WriteLog);
  const int stored = std::min(int(c.Entries.size()), MaxMonitorEntries);
  ini.WriteInteger(Config, QStringLiteral("Count"), stored);
  for (int i = 0; i < MaxMonitorEntries; ++i)
    ini.EraseSection(MonitorSection(i));
  for (int i = 0; i < stored; ++i)
    WriteEntry(ini, MonitorSection(i), c.Entries[size_t(i)]);
}

void LoadEntries(TSentrelMonitor& monitor, const std::vector<TStoredEntry>& entries)
{
  for (const TStoredEntry& stored : entries) {
    auto e = std::make_unique<TMonTask>(stored.BackupTask, stored.Directory);
    e->RetainBak = stored.RetainBak;
    e->MonStatus = stored.Enabled ? TMonTaskStatus::mtEnabled : TMonTaskStatus::mtDisabled;
    for (const QString& file : stored.Files) {
      e->FileList.Add(file);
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
    entries.push_back(
        {e.BuTask, e.Dir, e.RetainBak, e.MonStatus == TMonTaskStatus::mtEnabled, e.PendingFiles(), e.ListedUntil});
  }
  return entries;
}

TMainProgramValues ReadMainProgramValues(const QString& settingsFolder)
{
  TMainProgramValues v;
  v.DriveId = GetDriveFolderMask();
  const QString name = MainProgramIniName(settingsFolder);
  if (QFileInfo(name).isFile()) {
    try {
      const TMemIniFile ini(name);
      v.DriveId = ini.ReadString(Config, QStringLiteral("DriveId"), v.DriveId);
      const QString own = ini.ReadString(Config, QStringLiteral("NoCompress"), QString());
      v.NoCompress = SortCommaText(own.isEmpty() ? DefaultNoCompress : own + QLatin1Char(',') + DefaultNoCompress);
      v.LogDir = ini.ReadString(Config, QStringLiteral("ProtDir"), QString());
    } catch (const std::exception&) {
      // an unreadable file counts as missing
    }
  }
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
  if (seconds % 3600 == 0)
    c = {true, TIntervalUnit::Hours, seconds / 3600, 1, 12, 1};
  else if (seconds % 60 != 0)
    c = {true, TIntervalUnit::Seconds, seconds, 5, 295, 5};
  else
    c = {true, TIntervalUnit::Minutes, seconds / 60, 1, 360, 1};
  return c;
}

int IntervalSeconds(bool periodic, TIntervalUnit unit, int value)
{
  if (!periodic || value < 1)
    return -1;
  switch (unit) {
  case TIntervalUnit::Seconds: return value;
  case TIntervalUnit::Minutes: return value * 60;
  case TIntervalUnit::Hours: return value * 3600;
  }
  return -1;
}

}  // namespace sentrel
