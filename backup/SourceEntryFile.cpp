#include "backup/SourceEntryFile.h"

#include "backup/TaskDates.h"
#include "backup/TaskEnums.h"
#include "backup/TaskIniReader.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"

namespace {

const QString GlobalSection = QStringLiteral("Global");
const QString DirFilterSection = QStringLiteral("DirFilter");

namespace Keys {
const QString Enabled = QStringLiteral("Enabled");
const QString Source = QStringLiteral("Source");
const QString Volume = QStringLiteral("Volume");
const QString FileMode = QStringLiteral("FileMode");
const QString Regular = QStringLiteral("Regular");
const QString FilterMode = QStringLiteral("FilterMode");
const QString Filter = QStringLiteral("Filter");
const QString ExtRegular = QStringLiteral("ExtRegular");
const QString ExtFilterMode = QStringLiteral("ExtFilterMode");
const QString ExtFilter = QStringLiteral("ExtFilter");
const QString TimeMode = QStringLiteral("TimeMode");
const QString UseCreationTime = QStringLiteral("UseCreationTime");
const QString Days = QStringLiteral("Days");
const QString DayTime = QStringLiteral("DayTime");
const QString DateFrom = QStringLiteral("DateFrom");
const QString DateTo = QStringLiteral("DateTo");
const QString SizeMode = QStringLiteral("SizeMode");
const QString MinSize = QStringLiteral("MinSize");
const QString MaxSize = QStringLiteral("MaxSize");
const QString Attributes = QStringLiteral("Attributes");
const QString FileCount = QStringLiteral("FileCount");
const QString ByteCountH = QStringLiteral("ByteCountH");
const QString ByteCountL = QStringLiteral("ByteCountL");
const QString SyncCount = QStringLiteral("SyncCount");
const QString BackupMode = QStringLiteral("BackupMode");
const QString Include = QStringLiteral("Include");
const QString Exclude = QStringLiteral("Exclude");
const QString DirFilter = QStringLiteral("DirFilter");
const QString IncludeDirs = QStringLiteral("IncludeDirs");
const QString SubDir = QStringLiteral("SubDir");
const QString SubCount = QStringLiteral("SubCount");
const QString Count = QStringLiteral("Count");
const QString Mask = QStringLiteral("Mask");
}  // namespace Keys

QString NumberedKey(const QString& prefix, int n)
{
  return prefix + IntToZeroPaddedStr(n, 3);
}

// A value in double quotes loses them, and doubled quotes inside become one.
QString Unquote(const QString& value)
{
  if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
    return value.mid(1, value.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return value;
}

QString QuoteIfBlank(const QString& value)
{
  return value.contains(u' ') ? QuoteIfContains(value, QStringLiteral(" ")) : value;
}

// Sets a filter from its stored keys; a text that does not compile leaves
// the filter's fallback and a note.
void ReadFilter(const TTaskIniReader& in, const QString& section, TTextFilter& filter, const QString& regularKey,
                const QString& modeKey, const QString& filterKey, int defaultMode, bool offForMatchAll)
{
  filter.SetRegular(in.Bool(section, regularKey, false));
  const int mode = in.Integer(section, modeKey, defaultMode);
  if (mode > int(TFilterMode::fmExclude))
    in.Warn(section, modeKey, _("%1 is no known value, %2 is taken").arg(mode).arg(int(TFilterMode::fmInclude)));
  const bool known = mode >= 0 && mode <= int(TFilterMode::fmExclude);
  filter.SetMode(known ? static_cast<TFilterMode>(mode) : TFilterMode::fmInclude);
  QString text = in.String(section, filterKey, filter.MatchAll());
  if (text == QStringLiteral("*.*"))
    text = filter.MatchAll();
  try {
    filter.SetFilter(text);
  } catch (const EFilterError& e) {
    in.Warn(section, filterKey, e.Message());
  }
  const bool matchAll = filter.Filter() == QStringLiteral("*");
  if (offForMatchAll && !filter.Regular() && matchAll)
    filter.SetMode(TFilterMode::fmOff);
}

// Reads the time slot; a date or time that does not convert switches the
// slot to tmAll (the values converted before it stay).
void ReadTimeSlot(const TTaskIniReader& in, const QString& section, TTimePeriod& period)
{
  period.Days = in.Bounded(section, Keys::Days, 1, 0, 9999);
  period.Mode = in.Enum(section, Keys::TimeMode, TTimeMode::tmAll, TTimeMode::tmUpdate);
  period.TmRef = in.Enum(section, Keys::UseCreationTime, TTimeRef::trModify, TTimeRef::trBoth);
  TDateTime value = 0;
  if (!TryParseTaskTime(in.String(section, Keys::DayTime, QStringLiteral("06:00")), value)) {
    period.Mode = TTimeMode::tmAll;
    return;
  }
  period.DayTime = value;
  if (!TryParseTaskDate(in.String(section, Keys::DateFrom), value)) {
    period.Mode = TTimeMode::tmAll;
    return;
  }
  period.Dat1 = value;
  if (!TryParseTaskDate(in.String(section, Keys::DateTo), value)) {
    period.Mode = TTimeMode::tmAll;
    return;
  }
  period.Dat2 = value;
}

qint64 ReadSize(const TTaskIniReader& in, const QString& section, const QString& key, qint64 current)
{
  const qint64 size = IntBeforeChar(in.String(section, key), u'|', current);
  if (size >= 0)
    return size;
  in.Warn(section, key, _("a negative size is taken as 0"));
  return 0;
}

QStringList ReadTypeNames(const TTaskIniReader& in, const QString& section, const QString& key)
{
  QStringList names = CommaTextToList(in.String(section, key));
  names.removeAll(QString());
  return names;
}

// A tagged subdirectory from outside: relative to the entry, never leading
// out of it.
void ReadSubDirs(const TTaskIniReader& in, const QString& section, TExtensionList& entry)
{
  const int count = in.Count(section, Keys::SubCount, TInputLimits::MaxEntrySubDirs);
  if (count <= 0)
    return;
  entry.SubDirList.Clear();
  for (int k = 0; k < count; ++k) {
    const QString key = NumberedKey(Keys::SubDir, k);
    const QString value = Unquote(in.String(section, key));
    if (value.isEmpty() || IsAbsolutePath(value))
      continue;
    if (value.split(u'/').contains(QStringLiteral(".."))) {
      in.Warn(section, key, _("\"%1\" leads outside the source directory and is dropped").arg(value));
      continue;
    }
    entry.SubDirList.Add(AddPathDelimiter(JoinPath(entry.SPath, RemoveTrailingChars(value, u'/'))));
  }
}

}  // namespace

QString EntrySectionName(int n)
{
  return NumberedKey(TaskKeys::DirSectionPrefix, n);
}

QStringList ReadDirFilter(const TTaskIniReader& in)
{
  QStringList masks;
  const int count = in.Count(DirFilterSection, Keys::Count, TInputLimits::MaxTaskMasks);
  for (int k = 0; k < count; ++k) {
    const QString value = Unquote(in.String(DirFilterSection, NumberedKey(Keys::Mask, k)));
    const qsizetype bar = value.indexOf(u'|');
    masks << ((bar >= 0 && bar + 1 < value.size()) ? value.mid(bar + 1) : value);
  }
  return masks;
}

void WriteDirFilter(TMemIniFile& ini, const QStringList& masks)
{
  QStringList written = masks;
  written.removeAll(QString());
  // The stored form: Count first, then the masks.
  ini.WriteInteger(DirFilterSection, Keys::Count, int(written.size()));
  for (int n = 0; n < written.size(); ++n)
    ini.WriteString(DirFilterSection, NumberedKey(Keys::Mask, n), QuoteIfBlank(written[n]));
}

void ReadEntryCounts(const TTaskIniReader& in, const QString& section, int& files, qint64& bytes, quint32& sync)
{
  files = in.Bounded(section, Keys::FileCount, -1, -1, INT_MAX);
  const qint64 high = in.Integer(section, Keys::ByteCountH, -1);
  const quint32 low = quint32(in.Integer(section, Keys::ByteCountL, -1));
  bytes = qint64(quint64(high) << 32 | low);
  sync = quint32(in.Integer(section, Keys::SyncCount, 0));
}

void ReadSourceEntryKeys(const TTaskIniReader& in, const QString& section, TExtensionList& entry)
{
  entry.Selected = in.Bool(section, Keys::Enabled, true);
  ReadFilter(in, section, entry.FFilter, Keys::Regular, Keys::FilterMode, Keys::Filter, -1, true);
  ReadFilter(in, section, entry.EFilter, Keys::ExtRegular, Keys::ExtFilterMode, Keys::ExtFilter, 0, false);
  ReadTimeSlot(in, section, entry.TmPeriod);

  entry.SizeLimits.Mode = in.Enum(section, Keys::SizeMode, TSizeMode::szAll, TSizeMode::szBetween);
  entry.SizeLimits.MinSize = ReadSize(in, section, Keys::MinSize, entry.SizeLimits.MinSize);
  entry.SizeLimits.MaxSize = ReadSize(in, section, Keys::MaxSize, entry.SizeLimits.MaxSize);
  entry.Attributes = AttributesFromInt(in.Integer(section, Keys::Attributes, 0));
  entry.InclMode = (in.Integer(section, Keys::BackupMode, 0) & 1) ? TIncludeMode::buExclude : TIncludeMode::buInclude;
  entry.Include.SetNames(ReadTypeNames(in, section, Keys::Include));
  entry.Exclude.SetNames(ReadTypeNames(in, section, Keys::Exclude));
  ReadEntryCounts(in, section, entry.ICount, entry.IBytes, entry.SyncCount);
  entry.DirMask = CommaTextToList(in.String(section, Keys::DirFilter));
  entry.IncludeDirs = in.Bool(section, Keys::IncludeDirs, false);
  ReadSubDirs(in, section, entry);
}

bool ReadSourceEntries(const TTaskIniReader& in, int dirCount, const TEntryReadOptions& options,
                       TSourceEntryList& entries)
{
  const bool replace = !options.ReplSourceDir.isEmpty();
  const int count = replace ? std::min(dirCount, 1) : dirCount;
  const bool prompt = ShowsErrors(options.Interaction);
  bool recount = false;
  for (int i = 0; i < count; ++i) {
    const QString section = EntrySectionName(i);
    if (!in.SectionExists(section) || in.String(section, Keys::Source).isEmpty())
      continue;
    TExtensionList entry(options.NewPeriod,
                         in.Enum(section, Keys::FileMode, TSubDirMode::sdmNormal, TSubDirMode::sdmPortable));
    entry.VPath = replace ? options.ReplSourceDir : in.String(section, Keys::Source);
    entry.VName = replace ? QString() : in.String(section, Keys::Volume);
    // Every path placeholder begins with "%".
    entry.SPath = entry.VPath.contains(u'%') ? ExpandPathPlaceholders(entry.VPath) : entry.VPath;
    if (!entry.VName.isEmpty() && !IsRemovableDrive(entry.SPath))
      entry.VName.clear();

    QString dir = entry.SPath;
    int resolved = 0;
    if (options.Resolver) {
      resolved = options.Resolver(dir, entry.VName, prompt);
    } else {
      TSourceDir found;
      resolved = ResolveSourceDir(entry.SPath, entry.VName, prompt, options.DirOptions, found);
      dir = found.Dir;
    }
    ReadSourceEntryKeys(in, section, entry);
    if (resolved == TSourceDirResult::Cancelled) {
      entries.Add(std::move(entry));
      return false;
    }
    int listError = 0;
    entry.IsAvailable = resolved == 0 && CanListDirectory(dir, listError);
    if (!entry.IsAvailable)
      entry.Problem = resolved == TSourceDirResult::Skipped ? _("Skipped")
                      : resolved == TSourceDirResult::NotAvailable
                          ? SafeFormat(_("Drive not available: \"%s\""), {entry.SPath})
                          : SafeFormat(GetDirErrorText(resolved ? resolved : listError), {dir});
    recount = recount || entry.CountsUnknown();
    entry.DoUpdate = recount || replace;
    entries.Add(std::move(entry));
  }
  return true;
}

void WriteSourceEntry(TMemIniFile& ini, const QString& s, const TExtensionList& e)
{
  ini.EraseSection(s);
  ini.WriteBool(s, Keys::Enabled, e.Selected);
  ini.WriteString(s, Keys::Source, e.VPath);
  ini.WriteString(s, Keys::Volume, e.VName);
  ini.WriteInteger(s, Keys::FileMode, int(e.SubDirMode));
  ini.WriteBool(s, Keys::Regular, e.FFilter.Regular());
  ini.WriteInteger(s, Keys::FilterMode, int(e.FFilter.Mode()));
  ini.WriteString(s, Keys::Filter, e.FFilter.Filter());
  ini.WriteBool(s, Keys::ExtRegular, e.EFilter.Regular());
  ini.WriteInteger(s, Keys::ExtFilterMode, int(e.EFilter.Mode()));
  ini.WriteString(s, Keys::ExtFilter, e.EFilter.Filter());
  ini.WriteInteger(s, Keys::TimeMode, int(e.TmPeriod.Mode));
  ini.WriteInteger(s, Keys::UseCreationTime, int(e.TmPeriod.TmRef));
  ini.WriteInteger(s, Keys::Days, e.TmPeriod.Days);
  ini.WriteString(s, Keys::DayTime, TaskTimeText(e.TmPeriod.DayTime));
  ini.WriteString(s, Keys::DateFrom, TaskDateText(e.TmPeriod.Dat1));
  ini.WriteString(s, Keys::DateTo, TaskDateText(e.TmPeriod.Dat2));
  ini.WriteInteger(s, Keys::SizeMode, int(e.SizeLimits.Mode));
  ini.WriteInt64(s, Keys::MinSize, e.SizeLimits.MinSize);
  ini.WriteInt64(s, Keys::MaxSize, e.SizeLimits.MaxSize);
  ini.WriteInteger(s, Keys::Attributes, AttributesToInt(e.Attributes));
  ini.WriteInteger(s, Keys::FileCount, e.ICount);
  ini.WriteInteger(s, Keys::ByteCountH, int(e.IBytes >> 32));
  ini.WriteInteger(s, Keys::ByteCountL, int(quint32(quint64(e.IBytes) & 0xFFFFFFFFu)));
  ini.WriteInteger(s, Keys::SyncCount, int(e.SyncCount));
  ini.WriteInteger(s, Keys::BackupMode, int(e.InclMode));
  if (e.InclMode == TIncludeMode::buExclude) {
    ini.WriteString(s, Keys::Exclude, ListToCommaText(e.Exclude.Names()));
    ini.DeleteKey(s, Keys::Include);
  } else {
    ini.WriteString(s, Keys::Include, ListToCommaText(e.Include.Names()));
    ini.DeleteKey(s, Keys::Exclude);
  }
  ini.WriteString(s, Keys::DirFilter, ListToCommaText(e.DirMask));
  ini.WriteBool(s, Keys::IncludeDirs, e.IncludeDirs);
  int m = 0;
  for (int k = 0; k < e.SubDirList.Count(); ++k) {
    const TSubDirList::TItem& item = e.SubDirList.Item(k);
    const QString dir = RemoveTrailingChars(item.Path, u'/');
    if (item.FromMask || !DirectoryExists(dir, true))
      continue;
    ini.WriteString(s, NumberedKey(Keys::SubDir, m++), QuoteIfBlank(MakeRelativePath(e.SPath, dir)));
  }
  ini.WriteInteger(s, Keys::SubCount, m);
}

void WriteSourceEntries(TMemIniFile& ini, const TSourceEntryList& entries, const QVector<int>& order)
{
  QVector<int> indexes = order;
  if (indexes.isEmpty())
    for (int i = 0; i < entries.Count(); ++i)
      indexes << i;
  indexes.removeIf([&](int i) { return i < 0 || i >= entries.Count(); });
  ini.WriteInteger(GlobalSection, TaskKeys::DirCount, int(indexes.size()));
  for (int n = 0; n < indexes.size(); ++n)
    WriteSourceEntry(ini, EntrySectionName(n), entries[indexes[n]]);
}
