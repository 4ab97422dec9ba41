#include "programs/gantry/GantryConfig.h"

#include "backup/TaskDates.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"

#include <QDate>

#include <cmath>

namespace gantry {

const QStringList DefaultNoCompTypes = CommaTextToList(QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx"));

namespace {

namespace S {
const QString Config = QStringLiteral("Config");
const QString FileFilter = QStringLiteral("FileFilter");
const QString TimeSlot = QStringLiteral("TimeSlot");
const QString Destination = QStringLiteral("Destination");
const QString Directories = QStringLiteral("Directories");
const QString FolderDevices = QStringLiteral("FolderDevices");
}  // namespace S

TDateTime Today()
{
  return double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

}  // namespace

TTimePeriod TGantryConfig::InitialTimePeriod()
{
  TTimePeriod p;
  p.Mode = TTimeMode::tmAll;
  p.TmRef = TTimeRef::trModify;
  p.Dat2 = Today();
  p.Dat1 = double(QDate(1899, 12, 30).daysTo(QDate::currentDate().addMonths(-12)));
  p.DayTime = 0.25;
  p.Days = 7;
  return p;
}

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
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return out;
}

void ReadConfigKeys(const TMemIniFile& ini, TGantryConfig& c)
{
  c.Overwrite = ini.ReadInteger(S::Config, QStringLiteral("Overwrite"), c.Overwrite);
  if (c.Overwrite < 0 || c.Overwrite > 2)
    c.Overwrite = 0;
  c.ArchBit = ini.ReadBool(S::Config, QStringLiteral("ArchBit"), c.ArchBit);
  c.Compress = ini.ReadBool(S::Config, QStringLiteral("Compress"), c.Compress);
  // "as zip" only together with compression.
  c.CompressAsZip = c.Compress && ini.ReadBool(S::Config, QStringLiteral("CompressAsZip"), c.CompressAsZip);
  const QString types = ini.ReadString(S::Config, QStringLiteral("NoCompTypes"), QString());
  if (types == u"#")
    c.NoCompTypes.clear();
  else if (!types.isEmpty())
    c.NoCompTypes = NormalizedTypes(CommaTextToList(types));

  c.Regular = ini.ReadBool(S::FileFilter, QStringLiteral("Regular"), c.Regular);
  const int mode = ini.ReadInteger(S::FileFilter, QStringLiteral("FilterMode"), int(c.FilterMode));
  c.FilterMode = mode >= 0 && mode <= 2 ? TFilterMode(mode) : TFilterMode::fmOff;
  TTextFilter probe(true, true);
  probe.SetRegular(c.Regular);
  QString filter = ini.ReadString(S::FileFilter, QStringLiteral("Filter"), probe.MatchAll());
  if (filter == u"*.*")
    filter = probe.MatchAll();
  try {
    probe.SetFilter(filter);
    c.Filter = filter;
  } catch (const Exception&) {
    // An invalid stored expression is ignored.
  }
  if (!c.Regular && c.Filter == u"*")
    c.FilterMode = TFilterMode::fmOff;

  TTimePeriod& p = c.TmPeriod;
  p.Days = ini.ReadInteger(S::TimeSlot, QStringLiteral("Days"), p.Days);
  const int tm = ini.ReadInteger(S::TimeSlot, QStringLiteral("TimeMode"), int(p.Mode));
  p.Mode = tm >= 0 && tm <= 6 ? TTimeMode(tm) : TTimeMode::tmAll;
  // A text that does not parse selects "All" and ends the reading.
  const struct {
    const char* Key;
    TDateTime* Value;
    bool Time;
  } parts[] = {{"DayTime", &p.DayTime, true}, {"DateFrom", &p.Dat1, false}, {"DateTo", &p.Dat2, false}};
  for (const auto& part : parts) {
    const QString text = ini.ReadString(S::TimeSlot, QString::fromLatin1(part.Key), QString());
    if (text.isEmpty())
      continue;
    TDateTime v = 0;
    if (!(part.Time ? TryParseTaskTime(text, v) : TryParseTaskDate(text, v))) {
      p.Mode = TTimeMode::tmAll;
      break;
    }
    *part.Value = part.Time ? v - std::floor(v) : std::floor(v);
  }
}

void WriteConfigKeys(TMemIniFile& ini, const TGantryConfig& c)
{
  ini.WriteInteger(S::Config, QStringLiteral("Overwrite"), c.Overwrite);
  ini.WriteBool(S::Config, QStringLiteral("ArchBit"), c.ArchBit);
  ini.WriteBool(S::Config, QStringLiteral("Compress"), c.Compress);
  ini.WriteBool(S::Config, QStringLiteral("CompressAsZip"), c.Compress && c.CompressAsZip);
  ini.WriteString(S::Config, QStringLiteral("NoCompTypes"),
                  c.NoCompTypes.isEmpty() ? QStringLiteral("#") : ListToCommaText(c.NoCompTypes));
  ini.WriteBool(S::FileFilter, QStringLiteral("Regular"), c.Regular);
  ini.WriteInteger(S::FileFilter, QStringLiteral("FilterMode"), int(c.FilterMode));
  ini.WriteString(S::FileFilter, QStringLiteral("Filter"), c.Filter);
  ini.WriteInteger(S::TimeSlot, QStringLiteral("TimeMode"), int(c.TmPeriod.Mode));
  ini.WriteInteger(S::TimeSlot, QStringLiteral("Days"), c.TmPeriod.Days);
  ini.WriteString(S::TimeSlot, QStringLiteral("DayTime"), TaskTimeText(c.TmPeriod.DayTime).left(5));
  ini.WriteString(S::TimeSlot, QStringLiteral("DateFrom"), TaskDateText(c.TmPeriod.Dat1));
  ini.WriteString(S::TimeSlot, QStringLiteral("DateTo"), TaskDateText(c.TmPeriod.Dat2));
}

TGantrySettings ReadGantrySettings(const TMemIniFile& ini)
{
  TGantrySettings s;
  s.Top = ini.ReadInteger(S::Config, QStringLiteral("Top"), -1);
  s.Left = ini.ReadInteger(S::Config, QStringLiteral("Left"), -1);
  ReadConfigKeys(ini, s.Config);
  for (int i = 0; i < DestHistoryCount; ++i) {
    const QString v = ini.ReadString(S::Destination, QStringLiteral("History%1").arg(i), QString());
    if (!v.isEmpty() && !s.DestHistory.contains(v))
      s.DestHistory << v;
  }
  for (const QString& name : ini.ReadSection(S::FolderDevices)) {
    const QString folder = ini.ReadString(S::FolderDevices, name, QString());
    if (!name.isEmpty() && !folder.isEmpty())
      s.FolderDevices.append({name, folder});
  }
  return s;
}

void SaveFolderDevice(const QString& iniName, const TFolderDevice& device)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  ini.WriteString(S::FolderDevices, device.Name, device.Folder);
  ini.Save();
}

void WriteGantrySettings(TMemIniFile& ini, const TGantrySettings& s, const QString& programName,
                         const QString& version)
{
  ini.WriteString(QStringLiteral("Unicode"), QStringLiteral("Program"), programName);
  ini.WriteString(QStringLiteral("Unicode"), QStringLiteral("Version"), version);
  ini.WriteInteger(S::Config, QStringLiteral("Top"), s.Top);
  ini.WriteInteger(S::Config, QStringLiteral("Left"), s.Left);
  WriteConfigKeys(ini, s.Config);
  ini.EraseSection(S::Destination);
  for (int i = 0; i < s.DestHistory.size() && i < DestHistoryCount; ++i)
    ini.WriteString(S::Destination, QStringLiteral("History%1").arg(i), s.DestHistory[i]);
}

void SaveDeviceTask(const QString& fileName, const TDeviceTask& task, const QString& programName,
                    const QString& version)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
  ini.WriteProgramInfo(QStringLiteral("Program"), programName);
  ini.WriteProgramInfo(QStringLiteral("Version"), version);
  ini.WriteString(S::Config, QStringLiteral("DeviceName"), task.DeviceName);
  ini.WriteString(S::Config, QStringLiteral("Destination"), task.Destination);
  WriteConfigKeys(ini, task.Config);
  for (int i = 0; i < task.Dirs.size(); ++i)
    ini.WriteString(S::Directories, QStringLiteral("Dir%1").arg(i, 2, 10, QChar(u'0')), task.Dirs[i]);
  ini.WriteInteger(S::Config, QStringLiteral("DirCount"), int(task.Dirs.size()));
  ini.Save();
}

void LoadDeviceTask(const QString& fileName, TDeviceTask& task)
{
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
  task.DeviceName = ini.ReadString(S::Config, QStringLiteral("DeviceName"), QString());
  task.Destination = ini.ReadString(S::Config, QStringLiteral("Destination"), task.Destination);
  ReadConfigKeys(ini, task.Config);
  task.Dirs.clear();
  const int count = ini.ReadInteger(S::Config, QStringLiteral("DirCount"), 0);
  for (int i = 0; i < count; ++i) {
    const QString dir = ini.ReadString(S::Directories, QStringLiteral("Dir%1").arg(i, 2, 10, QChar(u'0')), QString());
    if (!dir.isEmpty())
      task.Dirs << dir;
  }
}

TGantryOptions ReadGantryCommandLine(const QStringList& args, const QString& taskDir)
{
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
      QString name = MakeAbsolutePath(taskDir, ExpandPathPlaceholders(arg));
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
