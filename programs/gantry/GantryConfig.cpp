/*
 * Moves the device copier's settings and device tasks between ini files and their structs, and
 * turns the command line into options. Tables of rows tie a key to its reader and writer; one
 * table describes the processing, filter and time-slot config, and both the settings table and the
 * task table hold it as a single nested row, so the config is stored alike in both files. Reading
 * fills a struct that already holds values, so what a missing key means depends on what the caller
 * put there. The row order is part of the logic, since some readers look at fields that earlier
 * rows have set.
 */
#include "programs/gantry/GantryConfig.h"

#include "backup/TaskDates.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"

#include <QDate>

#include <cmath>

namespace gantry {

// Has to be sorted and free of duplicates as written here, because a new config takes it without
// passing it through NormalizedTypes. A type added out of place would make the default list differ
// from the same list after a save and a load.
const QStringList DefaultNoCompTypes = CommaTextToList(QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx"));

namespace {

namespace S {
const QString Config = QStringLiteral("Config");
const QString FileFilter = QStringLiteral("FileFilter");
const QString TimeSlot = QStringLiteral("TimeSlot");
// In the settings file this is the section of the destination history; a task file has a key of
// the same name in its Config section instead.
const QString Destination = QStringLiteral("Destination");
const QString Directories = QStringLiteral("Directories");
const QString FolderDevices = QStringLiteral("FolderDevices");
}  // namespace S

// A TDateTime counts days from 30 December 1899, so 1 January 2000 is 36526. The result is a whole
// number, midnight of the local date.
TDateTime Today()
{
  return double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

}  // namespace

// The dates are worked out on each call, so default configs made on different days carry different
// dates.
TTimePeriod TGantryConfig::InitialTimePeriod()
{
  TTimePeriod p;
  p.Mode = TTimeMode::tmAll;
  p.TmRef = TTimeRef::trModify;
  p.Dat2 = Today();
  // addMonths falls back to the last day of a shorter month: from 29 February 2024 it gives 28
  // February 2023.
  p.Dat1 = double(QDate(1899, 12, 30).daysTo(QDate::currentDate().addMonths(-12)));
  // A quarter of a day, 06:00.
  p.DayTime = 0.25;
  p.Days = 7;
  return p;
}

// The first spelling of a type wins and keeps its case: " ZIP", "zip", "7z", "" becomes "7z",
// "ZIP".
QStringList NormalizedTypes(const QStringList& types)
{
  QStringList out;
  for (const QString& t : types) {
    const QString s = t.trimmed();
    if (s.isEmpty())
      continue;
    if (!out.contains(s, Qt::CaseInsensitive))
      out << s;
  }
  // No two entries left are equal without regard to case, so the order is fully determined
  // although std::sort is not stable.
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return out;
}

namespace {

namespace R = SettingRows;
using C = TGantryConfig;
using TConfigRow = TSettingRow<C>;

// "as zip" only together with compression.
void ReadAsZip(const TSettingSource& in, const TRowPlace& at, C& c)
{
  // Compress must have been read by now. A missing key keeps the present value, yet the result is
  // still false when Compress is off.
  c.CompressAsZip = c.Compress && in.Flag(at.Section, at.Key, c.CompressAsZip);
}

void WriteAsZip(const TSettingSink& out, const TRowPlace& at, const C& c)
{
  out.Flag(at.Section, at.Key, c.Compress && c.CompressAsZip);
}

// "#": no types; missing or empty: the list stays.
void ReadTypes(const TSettingSource& in, const TRowPlace& at, C& c)
{
  const QString types = in.Text(at.Section, at.Key, QString());
  if (types == u"#")
    c.NoCompTypes.clear();
  else if (!types.isEmpty())
    c.NoCompTypes = NormalizedTypes(CommaTextToList(types));
}

// An empty list needs the mark "#": stored as an empty text it would look like a missing key to
// ReadTypes, and the previous list would come back.
void WriteTypes(const TSettingSink& out, const TRowPlace& at, const C& c)
{
  out.Text(at.Section, at.Key, c.NoCompTypes.isEmpty() ? QStringLiteral("#") : ListToCommaText(c.NoCompTypes));
}

// "*.*" is every file; an invalid stored expression is ignored; masks that
// let every name through switch the filter off.
void ReadFilter(const TSettingSource& in, const TRowPlace& at, C& c)
{
  // The expression is tried on a throwaway filter, so a bad one never reaches the config. Regular
  // is set on it first, because the text must be judged as the kind of expression the config uses.
  TTextFilter probe(true, true);
  probe.SetRegular(c.Regular);
  // A missing key yields the match-all text here, not the filter the config held before.
  QString filter = in.Text(at.Section, at.Key, probe.MatchAll());
  if (filter == u"*.*")
    filter = probe.MatchAll();
  try {
    // Throws on an invalid expression, so the assignment has to come after it.
    probe.SetFilter(filter);
    c.Filter = filter;
  } catch (const Exception&) {
    // An invalid stored expression is ignored.
  }
  // Works on the filter finally in force, including an old one kept after an invalid text.
  // FilterMode must be read before this row, or the stored mode would overwrite fmOff.
  if (!c.Regular && c.Filter == u"*")
    c.FilterMode = TFilterMode::fmOff;
}

void WriteFilter(const TSettingSink& out, const TRowPlace& at, const C& c)
{
  out.Text(at.Section, at.Key, c.Filter);
}

// The time of day and the two dates; a text that does not parse selects
// "All" and ends the reading.
const QString DateFromKey = QStringLiteral("DateFrom");
const QString DateToKey = QStringLiteral("DateTo");

void ReadTimes(const TSettingSource& in, const TRowPlace& at, C& c)
{
  TTimePeriod& p = c.TmPeriod;
  const struct {
    const QString& Key;
    TDateTime* Value;
    bool Time;
  } parts[] = {{at.Key, &p.DayTime, true}, {DateFromKey, &p.Dat1, false}, {DateToKey, &p.Dat2, false}};
  // A bad text stops the loop but undoes nothing: with a bad DateFrom the new time of day stays
  // and DateTo is not looked at. An empty or missing text only leaves its own value alone.
  for (const auto& part : parts) {
    const QString text = in.Text(at.Section, part.Key, QString());
    if (text.isEmpty())
      continue;
    // The time keeps only the fraction of the day and a date only its whole days: 45000.75 gives
    // 0.75 as a time and 45000 as a date.
    TDateTime v = 0;
    if (!(part.Time ? TryParseTaskTime(text, v) : TryParseTaskDate(text, v))) {
      // Overrides the mode read from TimeMode, which is why that row stands before this one.
      p.Mode = TTimeMode::tmAll;
      break;
    }
    *part.Value = part.Time ? v - std::floor(v) : std::floor(v);
  }
}

void WriteTimes(const TSettingSink& out, const TRowPlace& at, const C& c)
{
  // Five characters hold the hours and minutes, so 0.25 is stored as 06:00 and seconds are lost.
  out.Text(at.Section, at.Key, TaskTimeText(c.TmPeriod.DayTime).left(5));
  out.Text(at.Section, DateFromKey, TaskDateText(c.TmPeriod.Dat1));
  out.Text(at.Section, DateToKey, TaskDateText(c.TmPeriod.Dat2));
}

// The keys of the processing, the filter and the time slot, in the order
// they are written; a missing key keeps the config's value.
const std::vector<TConfigRow>& ConfigRows()
{
  using P = TTimePeriod;
  // Three custom rows must stay behind the rows they depend on: CompressAsZip behind Compress,
  // Filter behind Regular and FilterMode, DayTime behind TimeMode.
  static const std::vector<TConfigRow> rows{
      R::Kept(R::InRange<TConfigRow, &C::Overwrite>(QStringLiteral("Overwrite"), 0, 0, 2)),
      R::Kept(R::Flag<TConfigRow>(QStringLiteral("ArchBit"), &C::ArchBit, false)),
      R::Kept(R::Flag<TConfigRow>(QStringLiteral("Compress"), &C::Compress, false)),
      R::Custom<TConfigRow>(QStringLiteral("CompressAsZip"), ReadAsZip, WriteAsZip),
      R::Custom<TConfigRow>(QStringLiteral("NoCompTypes"), ReadTypes, WriteTypes),
      R::InSection(R::Kept(R::Flag<TConfigRow>(QStringLiteral("Regular"), &C::Regular, false)), S::FileFilter),
      R::InSection(R::Kept(R::InRange<TConfigRow, &C::FilterMode>(QStringLiteral("FilterMode"), TFilterMode::fmOff,
                                                                  TFilterMode::fmOff, TFilterMode::fmExclude)),
                   S::FileFilter),
      R::InSection(R::Custom<TConfigRow>(QStringLiteral("Filter"), ReadFilter, WriteFilter), S::FileFilter),
      R::InSection(R::Kept(R::InRange<TConfigRow, &C::TmPeriod, &P::Mode>(
                       QStringLiteral("TimeMode"), TTimeMode::tmAll, TTimeMode::tmAll, TTimeMode::tmPrevDays)),
                   S::TimeSlot),
      R::InSection(R::Kept(R::Number<TConfigRow, &C::TmPeriod, &P::Days>(QStringLiteral("Days"), 0)), S::TimeSlot),
      R::InSection(R::Custom<TConfigRow>(QStringLiteral("DayTime"), ReadTimes, WriteTimes), S::TimeSlot),
  };
  return rows;
}

// The config's rows where a file's rows hold them.
template <class Owner, class In = TSettingSource>
void ReadConfigRows(const In& in, const TRowPlace& at, Owner& o)
{
  // Only the section is passed on; the key "[Config]" of the enclosing row is a label that is not
  // looked up. Config rows with a section of their own go there instead.
  ReadSettingRows(ConfigRows(), in, at.Section, o.Config);
}

template <class Owner>
void WriteConfigRows(const TSettingSink& out, const TRowPlace& at, const Owner& o)
{
  WriteSettingRows(ConfigRows(), out, at.Section, o.Config);
}

using G = TGantrySettings;
// Read from a plain ini file, whose sections the folder devices list.
using TSettingsRow = TSettingRow<G, TIniSettingSource>;

// The destination history, newest first: "History0" ..., written anew.
QString HistoryKey(int i)
{
  return QStringLiteral("History%1").arg(i);
}

void ReadHistory(const TIniSettingSource& in, const TRowPlace& at, G& s)
{
  // All slots are tried, so a gap does not end the list, and of equal entries the newest stays: A,
  // empty, A, B is read as A, B. The comparison respects case, as paths may differ by it alone.
  for (int i = 0; i < DestHistoryCount; ++i) {
    const QString v = in.Text(at.Section, HistoryKey(i), QString());
    if (!v.isEmpty() && !s.DestHistory.contains(v))
      s.DestHistory << v;
  }
}

void WriteHistory(const TSettingSink& out, const TRowPlace& at, const G& s)
{
  // Without this a list that became shorter would leave its old tail behind, to be read back next
  // time.
  out.Out.EraseSection(at.Section);
  for (int i = 0; i < s.DestHistory.size() && i < DestHistoryCount; ++i)
    out.Text(at.Section, HistoryKey(i), s.DestHistory[i]);
}

// Each key is a device's name, its value the folder; SaveFolderDevice adds one.
void ReadFolderDevices(const TIniSettingSource& in, const TRowPlace& at, G& s)
{
  // The keys are device names not known beforehand, so the section itself has to be listed; this
  // is why these rows need an ini source.
  for (const QString& name : in.Ini().ReadSection(at.Section)) {
    const QString folder = in.Text(at.Section, name, QString());
    if (!name.isEmpty() && !folder.isEmpty())
      s.FolderDevices.append({name, folder});
  }
}

// The keys of the settings file in the order they are written.
const std::vector<TSettingsRow>& SettingsRows()
{
  // The folder devices are only read and have no writer: changing FolderDevices in the struct and
  // writing the settings does not alter the stored section.
  static const std::vector<TSettingsRow> rows{
      R::Number<TSettingsRow, &G::Top>(QStringLiteral("Top"), -1),
      R::Number<TSettingsRow, &G::Left>(QStringLiteral("Left"), -1),
      R::Custom<TSettingsRow>(QStringLiteral("[Config]"), ReadConfigRows<G, TIniSettingSource>, WriteConfigRows<G>),
      R::InSection(R::Custom<TSettingsRow>(QStringLiteral("[Destination]"), ReadHistory, WriteHistory),
                   S::Destination),
      R::OnlyRead(R::InSection(R::Custom<TSettingsRow>(QStringLiteral("[FolderDevices]"), ReadFolderDevices, nullptr),
                               S::FolderDevices)),
  };
  return rows;
}

// The program that wrote the settings file.
struct TProgramStamp {
  QString Program;
  QString Version;
};

using TStampRow = TSettingRow<TProgramStamp>;

const std::vector<TStampRow>& StampRows()
{
  static const std::vector<TStampRow> rows{R::Text<TStampRow>(QStringLiteral("Program"), &TProgramStamp::Program),
                                           R::Text<TStampRow>(QStringLiteral("Version"), &TProgramStamp::Version)};
  return rows;
}

using D = TDeviceTask;
using TTaskRow = TSettingRow<D>;

// The device's folders "Dir00" ... in [Directories]; their count is written after them.
QString DirKey(int i)
{
  // Two digits are the least width, not a limit: 7 gives "Dir07", 100 gives "Dir100".
  return QStringLiteral("Dir%1").arg(i, 2, 10, QChar(u'0'));
}

void ReadDirs(const TSettingSource& in, const TRowPlace& at, D& t)
{
  // Folders are never inherited from the caller's task, even when the count is missing and nothing
  // is read.
  t.Dirs.clear();
  const int count = in.Number(at.Section, at.Key, 0);
  for (int i = 0; i < count; ++i) {
    // A missing or empty entry is skipped without ending the loop: a count of 3 with no "Dir01"
    // gives two folders.
    const QString dir = in.Text(S::Directories, DirKey(i), QString());
    if (!dir.isEmpty())
      t.Dirs << dir;
  }
}

void WriteDirs(const TSettingSink& out, const TRowPlace& at, const D& t)
{
  // Old entries are not erased here; SaveDeviceTask starts from an empty file, and ReadDirs goes
  // no further than the count.
  for (int i = 0; i < t.Dirs.size(); ++i)
    out.Text(S::Directories, DirKey(i), t.Dirs[i]);
  out.Number(at.Section, at.Key, int(t.Dirs.size()));
}

// The keys of a task file in the order they are written; the destination
// keeps the window's when missing.
const std::vector<TTaskRow>& TaskRows()
{
  static const std::vector<TTaskRow> rows{
      R::Text<TTaskRow>(QStringLiteral("DeviceName"), &D::DeviceName),
      R::Kept(R::Text<TTaskRow>(QStringLiteral("Destination"), &D::Destination)),
      R::Custom<TTaskRow>(QStringLiteral("[Config]"), ReadConfigRows<D>, WriteConfigRows<D>),
      R::Custom<TTaskRow>(QStringLiteral("DirCount"), ReadDirs, WriteDirs),
  };
  return rows;
}

}  // namespace

void ReadConfigKeys(const TMemIniFile& ini, TGantryConfig& c)
{
  ReadSettingRows(ConfigRows(), TIniSettingSource(ini), S::Config, c);
}

void WriteConfigKeys(TMemIniFile& ini, const TGantryConfig& c)
{
  WriteSettingRows(ConfigRows(), TSettingSink(ini), S::Config, c);
}

TGantrySettings ReadGantrySettings(const TMemIniFile& ini)
{
  // Starts from the defaults, so a missing key gives the default value, whereas LoadDeviceTask
  // fills the struct its caller passes in.
  TGantrySettings s;
  ReadSettingRows(SettingsRows(), TIniSettingSource(ini), S::Config, s);
  return s;
}

void SaveFolderDevice(const QString& iniName, const TFolderDevice& device)
{
  // The false keeps the file's present content, where SaveDeviceTask passes true to begin anew.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  // The device's name is its key (ReadFolderDevices).
  TSettingSink(ini).Text(S::FolderDevices, device.Name, device.Folder);
  ini.Save();
}

// Changes only the ini object; saving it to disk is left to the caller.
void WriteGantrySettings(TMemIniFile& ini, const TGantrySettings& s, const QString& programName,
                         const QString& version)
{
  WriteSettingRows(StampRows(), TSettingSink(ini), QStringLiteral("Unicode"), TProgramStamp{programName, version});
  WriteSettingRows(SettingsRows(), TSettingSink(ini), S::Config, s);
}

void SaveDeviceTask(const QString& fileName, const TDeviceTask& task, const QString& programName,
                    const QString& version)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
  ini.WriteProgramInfo(QStringLiteral("Program"), programName);
  ini.WriteProgramInfo(QStringLiteral("Version"), version);
  WriteSettingRows(TaskRows(), TSettingSink(ini), S::Config, task);
  ini.Save();
}

void LoadDeviceTask(const QString& fileName, TDeviceTask& task)
{
  // Opened before task is touched, so a file that cannot be read leaves task as it was.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
  ReadSettingRows(TaskRows(), TIniSettingSource(ini), S::Config, task);
}

TGantryOptions ReadGantryCommandLine(const QStringList& args, const QString& taskDir)
{
  // The positions are the case numbers in the switch below, and the first match wins, so a new
  // keyword belongs at the end together with its own case.
  static const QStringList keywords = {QStringLiteral("dark"), QStringLiteral("close"), QStringLiteral("force")};
  const auto match = [](const QString& word) {
    if (word.isEmpty())
      return -1;  // a bare "/" selects nothing
    for (int i = 0; i < keywords.size(); ++i) {
      if (MatchesOption(word, keywords[i]))
        return i;
    }
    return -1;
  };
  TGantryOptions r;
  TArgumentClassifier classifier([&](const QString& word) { return match(word) >= 0; });
  for (const QString& arg : args) {
    QString word;
    switch (classifier.Classify(arg, word)) {
    case TArgKind::Skip: break;
    case TArgKind::Option:
      switch (match(word)) {
      case 0: r.UseDarkMode = true; break;
      case 1: r.CloseProg = true; break;
      case 2: r.ForceTask = true; break;
      default: break;
      }
      break;
    case TArgKind::Response:
    case TArgKind::Word: {
      // Placeholders are expanded first, since the expanded text decides whether the path is still
      // relative. With the folder /tasks, "photos" becomes /tasks/photos.dbj.
      QString name = MakeAbsolutePath(taskDir, ExpandPathPlaceholders(arg));
      // Another extension is not replaced: "a.txt" becomes "a.txt.dbj", while "a.DBJ" stays.
      if (!name.endsWith(QStringLiteral(".dbj"), Qt::CaseInsensitive))
        name += QStringLiteral(".dbj");
      r.TaskName = name;
      break;
    }
    }
  }
  return r;
}

}  // namespace gantry
