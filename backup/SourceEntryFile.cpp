/*
 * Turns the source entries and directory masks of a backup task into ini keys and back. Reading
 * goes through ReadSourceEntries, which builds an entry, sets its paths, lets ReadSourceEntryKeys
 * fill in the rest and then records whether the directory can be listed. Writing is driven by row
 * tables that pair a key with a getter; WriteSourceEntry runs through them in order. Reading does
 * not use these tables, so a new key needs both a row and a line in ReadSourceEntryKeys.
 * Subdirectories are stored relative to the entry's SPath, which must therefore be set before the
 * keys are read.
 */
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
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"

namespace {

const QString GlobalSection = QStringLiteral("Global");
const QString DirFilterSection = QStringLiteral("DirFilter");

namespace Keys {
// These strings are the stored format itself: with a changed one, the setting in task files
// already written is no longer found.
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

// Prefix and number without a separator, the number padded with zeros: prefix "Mask" and 7 give
// "Mask007". Reader and writer both form their key names here, so they cannot drift apart.
QString NumberedKey(const QString& prefix, int n)
{
  return prefix + IntToZeroPaddedStr(n, 3);
}

// A value in double quotes loses them, and doubled quotes inside become one.
QString Unquote(const QString& value)
{
  // The length test keeps a single quote character from being taken as both the opening and the
  // closing one. The value "a ""b""" with its outer quotes becomes a "b".
  if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
    return value.mid(1, value.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return value;
}

// The writing side of Unquote; a value without a blank is stored bare.
QString QuoteIfBlank(const QString& value)
{
  return value.contains(u' ') ? QuoteIfContains(value, QStringLiteral(" ")) : value;
}

// Sets a filter from its stored keys; a text that does not compile leaves
// the filter's fallback and a note.
void ReadFilter(const TTaskIniReader& in, const QString& section, TTextFilter& filter, const QString& regularKey,
                const QString& modeKey, const QString& filterKey, int defaultMode, bool offForMatchAll)
{
  // The kind of the filter is set first, because the match-all text asked for below and the
  // compiling of the text come from the same filter object.
  filter.SetRegular(in.Bool(section, regularKey, false));
  // A mode above fmExclude is reported, a negative one is not: the file filter passes -1 as its
  // default, so a missing key silently ends as fmInclude. If the text then turns out to be "*",
  // the last step of this function may still switch the filter off.
  const int mode = in.Integer(section, modeKey, defaultMode);
  if (mode > int(TFilterMode::fmExclude))
    in.Warn(section, modeKey, _("%1 is no known value, %2 is taken").arg(mode).arg(int(TFilterMode::fmInclude)));
  const bool known = mode >= 0 && mode <= int(TFilterMode::fmExclude);
  filter.SetMode(known ? static_cast<TFilterMode>(mode) : TFilterMode::fmInclude);
  QString text = in.String(section, filterKey, filter.MatchAll());
  // The older spelling "*.*" is treated as the filter's own match-all text, so names without a dot
  // match as well.
  if (text == QStringLiteral("*.*"))
    text = filter.MatchAll();
  try {
    filter.SetFilter(text);
  } catch (const EFilterError& e) {
    in.Warn(section, filterKey, e.Message());
  }
  // Asked of the filter and not of the text read, so a fallback after a failed SetFilter is judged
  // too. A plain "*" selects everything and the filter can be off; a regular expression is left as
  // it is. The type filter passes false for offForMatchAll and keeps its mode.
  const bool matchAll = filter.Filter() == QStringLiteral("*");
  if (offForMatchAll && !filter.Regular() && matchAll)
    filter.SetMode(TFilterMode::fmOff);
}

// Reads the time slot; a date or time that does not convert switches the
// slot to tmAll (the values converted before it stay).
void ReadTimeSlot(const TTaskIniReader& in, const QString& section, TTimePeriod& period)
{
  // Mode is read before the times on purpose: a failed conversion further down overwrites it with
  // tmAll. Each early return also leaves the later fields as the caller had them, so a bad
  // DateFrom keeps both Dat1 and Dat2 unchanged.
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

// The number in front of a "|" is what counts. A negative result is reported and becomes 0, so the
// limits stored by ReadSourceEntryKeys are never below 0.
qint64 ReadSize(const TTaskIniReader& in, const QString& section, const QString& key, qint64 current)
{
  const qint64 size = IntBeforeChar(in.String(section, key), u'|', current);
  if (size >= 0)
    return size;
  in.Warn(section, key, _("a negative size is taken as 0"));
  return 0;
}

// Empty names, as between two commas in a row, are removed before the list reaches SetNames.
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
  // Without a positive count the list of the entry stays as it is; it is cleared only when there
  // is something to read.
  const int count = in.Count(section, Keys::SubCount, TInputLimits::MaxEntrySubDirs);
  if (count <= 0)
    return;
  entry.SubDirList.Clear();
  for (int k = 0; k < count; ++k) {
    const QString key = NumberedKey(Keys::SubDir, k);
    const QString value = Unquote(in.String(section, key));
    // A missing number in the sequence reads as empty and is passed over, the reading goes on with
    // the next one.
    if (value.isEmpty() || IsAbsolutePath(value))
      continue;
    // The test is made on whole path parts: "a/../b" is dropped, while a folder named "a..b" is
    // kept.
    if (value.split(u'/').contains(QStringLiteral(".."))) {
      in.Warn(section, key, _("\"%1\" leads outside the source directory and is dropped").arg(value));
      continue;
    }
    // Trailing slashes are cut and one is put back, since the lookups in SubDirList are made with
    // full paths ending in "/". With SPath "/home/x" the value "docs//" becomes "/home/x/docs/".
    entry.SubDirList.Add(AddPathDelimiter(JoinPath(entry.SPath, RemoveTrailingChars(value, u'/'))));
  }
}

namespace R = SettingRows;
using E = TExtensionList;
using TEntryRow = TSettingRow<E>;

// The getters are plain function pointers, so the lambdas given to FlagOf and NumberOf must not
// capture anything.
TEntryRow FlagOf(const QString& key, bool (*stored)(const E&))
{
  TEntryRow row{.Key = key, .Kind = TRowKind::Flag};
  row.Stored = stored;
  return row;
}

TEntryRow NumberOf(const QString& key, int (*get)(const E&))
{
  return {.Key = key, .Kind = TRowKind::Number, .Get = get};
}

// The counts of the last run; the bytes in two 32-bit halves.
const std::vector<TEntryRow>& EntryCountRows()
{
  static const std::vector<TEntryRow> rows{
      NumberOf(Keys::FileCount, [](const E& e) { return e.ICount; }),
      NumberOf(Keys::ByteCountH, [](const E& e) { return int(e.IBytes >> 32); }),
      NumberOf(Keys::ByteCountL, [](const E& e) { return int(quint32(quint64(e.IBytes) & 0xFFFFFFFFu)); }),
      NumberOf(Keys::SyncCount, [](const E& e) { return int(e.SyncCount); }),
  };
  return rows;
}

// The types of the entry's mode stand under their key; the other list's key goes.
void WriteTypeLists(const TSettingSink& out, const TRowPlace& at, const E& e)
{
  // The key comes from the mode and not from at.Key, although the row is registered under Exclude.
  // Names in the list that the mode does not use are not stored.
  const bool exclude = e.InclMode == TIncludeMode::buExclude;
  out.Text(at.Section, exclude ? Keys::Exclude : Keys::Include,
           ListToCommaText(exclude ? e.Exclude.Names() : e.Include.Names()));
  out.Out.DeleteKey(at.Section, exclude ? Keys::Include : Keys::Exclude);
}

// The chosen subfolders that exist, relative to the source, then their count.
void WriteSubDirs(const TSettingSink& out, const TRowPlace& at, const E& e)
{
  // m counts what is written, k what is looked at, so the numbers have no gaps. With three items
  // of which the second comes from a mask, SubDir000 and SubDir001 are written and the count is 2.
  // ReadSubDirs runs from 0 to the count and depends on this.
  int m = 0;
  for (int k = 0; k < e.SubDirList.Count(); ++k) {
    const TSubDirList::TItem& item = e.SubDirList.Item(k);
    const QString dir = RemoveTrailingChars(item.Path, u'/');
    if (item.FromMask || !DirectoryExists(dir, true))
      continue;
    out.Text(at.Section, NumberedKey(Keys::SubDir, m++), QuoteIfBlank(MakeRelativePath(e.SPath, dir)));
  }
  // Written last because the number is known only after the loop; at.Key is SubCount here.
  out.Number(at.Section, at.Key, m);
}

// The keys of an entry's section as they are written, in their order.
const std::vector<TEntryRow>& EntryRows()
{
  static const std::vector<TEntryRow> rows = JoinedRows(
      JoinedRows(
          std::vector<TEntryRow>{
              FlagOf(Keys::Enabled, [](const E& e) { return e.Selected; }),
              R::Text<TEntryRow>(Keys::Source, &E::VPath),
              R::Text<TEntryRow>(Keys::Volume, &E::VName),
              NumberOf(Keys::FileMode, [](const E& e) { return int(e.SubDirMode); }),
              FlagOf(Keys::Regular, [](const E& e) { return e.FFilter.Regular(); }),
              NumberOf(Keys::FilterMode, [](const E& e) { return int(e.FFilter.Mode()); }),
              R::Custom<TEntryRow>(Keys::Filter, nullptr,
                                   [](const TSettingSink& out, const TRowPlace& at, const E& e) {
                                     out.Text(at.Section, at.Key, e.FFilter.Filter());
                                   }),
              FlagOf(Keys::ExtRegular, [](const E& e) { return e.EFilter.Regular(); }),
              NumberOf(Keys::ExtFilterMode, [](const E& e) { return int(e.EFilter.Mode()); }),
              R::Custom<TEntryRow>(Keys::ExtFilter, nullptr,
                                   [](const TSettingSink& out, const TRowPlace& at, const E& e) {
                                     out.Text(at.Section, at.Key, e.EFilter.Filter());
                                   }),
              NumberOf(Keys::TimeMode, [](const E& e) { return int(e.TmPeriod.Mode); }),
              NumberOf(Keys::UseCreationTime, [](const E& e) { return int(e.TmPeriod.TmRef); }),
              NumberOf(Keys::Days, [](const E& e) { return int(e.TmPeriod.Days); }),
              R::Custom<TEntryRow>(Keys::DayTime, nullptr,
                                   [](const TSettingSink& out, const TRowPlace& at, const E& e) {
                                     out.Text(at.Section, at.Key, TaskTimeText(e.TmPeriod.DayTime));
                                   }),
              R::Custom<TEntryRow>(Keys::DateFrom, nullptr,
                                   [](const TSettingSink& out, const TRowPlace& at, const E& e) {
                                     out.Text(at.Section, at.Key, TaskDateText(e.TmPeriod.Dat1));
                                   }),
              R::Custom<TEntryRow>(Keys::DateTo, nullptr,
                                   [](const TSettingSink& out, const TRowPlace& at, const E& e) {
                                     out.Text(at.Section, at.Key, TaskDateText(e.TmPeriod.Dat2));
                                   }),
              NumberOf(Keys::SizeMode, [](const E& e) { return int(e.SizeLimits.Mode); }),
              R::Custom<TEntryRow>(Keys::MinSize, nullptr,
                                   [](const TSettingSink& out, const TRowPlace& at, const E& e) {
                                     out.Int64(at.Section, at.Key, e.SizeLimits.MinSize);
                                   }),
              R::Custom<TEntryRow>(Keys::MaxSize, nullptr,
                                   [](const TSettingSink& out, const TRowPlace& at, const E& e) {
                                     out.Int64(at.Section, at.Key, e.SizeLimits.MaxSize);
                                   }),
              NumberOf(Keys::Attributes, [](const E& e) { return AttributesToInt(e.Attributes); }),
          },
          EntryCountRows()),
      std::vector<TEntryRow>{
          NumberOf(Keys::BackupMode, [](const E& e) { return int(e.InclMode); }),
          R::Custom<TEntryRow>(Keys::Exclude, nullptr, WriteTypeLists),
          R::Custom<TEntryRow>(Keys::DirFilter, nullptr,
                               [](const TSettingSink& out, const TRowPlace& at, const E& e) {
                                 out.Text(at.Section, at.Key, ListToCommaText(e.DirMask));
                               }),
          FlagOf(Keys::IncludeDirs, [](const E& e) { return e.IncludeDirs; }),
          R::Custom<TEntryRow>(Keys::SubCount, nullptr, WriteSubDirs),
      });
  return rows;
}

// The folder masks as stored: quoted where blanks would be lost.
struct TStoredMasks {
  // The row writer works on a member of a struct, hence this wrapper around a single list.
  QStringList Masks;
};

// The numbered keys have to come out as NumberedKey forms them, since ReadDirFilter looks them up
// that way.
const TSettingRow<TStoredMasks>& DirFilterRow()
{
  static const auto row = R::TextList<TSettingRow<TStoredMasks>>(Keys::Count, Keys::Mask, &TStoredMasks::Masks, 3);
  return row;
}

// Wraps the number of entries so that DirCount can be written through a row like the other
// settings.
struct TEntryCount {
  int Count = 0;
};

const TSettingRow<TEntryCount>& DirCountRow()
{
  static const auto row = R::Number<TSettingRow<TEntryCount>, &TEntryCount::Count>(TaskKeys::DirCount, 0);
  return row;
}

}  // namespace

QString EntrySectionName(int n)
{
  return NumberedKey(TaskKeys::DirSectionPrefix, n);
}

// "A|*.tmp" gives "*.tmp"; "A|" has nothing behind the bar and is kept whole. An empty value keeps
// its place in the result here, whereas WriteDirFilter leaves empty masks out.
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
  TStoredMasks stored;
  for (const QString& mask : masks)
    if (!mask.isEmpty())
      stored.Masks << QuoteIfBlank(mask);
  WriteSettingRow(DirFilterRow(), TSettingSink(ini), DirFilterSection, stored);
}

// The defaults of -1 make a section without counts come out as unknown.
void ReadEntryCounts(const TTaskIniReader& in, const QString& section, int& files, qint64& bytes, quint32& sync)
{
  files = in.Bounded(section, Keys::FileCount, -1, -1, INT_MAX);
  const qint64 high = in.Integer(section, Keys::ByteCountH, -1);
  const quint32 low = quint32(in.Integer(section, Keys::ByteCountL, -1));
  // The halves are joined as unsigned values so that no sign bit of the low half spills into the
  // high one. High 1 and low 705032704 give 5000000000; -1 and -1 give -1 again.
  bytes = qint64(quint64(high) << 32 | low);
  sync = quint32(in.Integer(section, Keys::SyncCount, 0));
}

// Source, Volume and FileMode are not read here but by ReadSourceEntries. The entry needs its
// SPath beforehand, because ReadSubDirs at the end joins the stored subdirectories to it.
void ReadSourceEntryKeys(const TTaskIniReader& in, const QString& section, TExtensionList& entry)
{
  entry.Selected = in.Bool(section, Keys::Enabled, true);
  ReadFilter(in, section, entry.FFilter, Keys::Regular, Keys::FilterMode, Keys::Filter, -1, true);
  ReadFilter(in, section, entry.EFilter, Keys::ExtRegular, Keys::ExtFilterMode, Keys::ExtFilter, 0, false);
  ReadTimeSlot(in, section, entry.TmPeriod);

  entry.SizeLimits.Mode = in.Enum(section, Keys::SizeMode, TSizeMode::szAll, TSizeMode::szBetween);
  // The present limits of the entry are handed in as the values for the conversion to start from.
  entry.SizeLimits.MinSize = ReadSize(in, section, Keys::MinSize, entry.SizeLimits.MinSize);
  entry.SizeLimits.MaxSize = ReadSize(in, section, Keys::MaxSize, entry.SizeLimits.MaxSize);
  entry.Attributes = AttributesFromInt(in.Integer(section, Keys::Attributes, 0));
  // Bit 0 alone decides: 0 and 2 mean include, 1 and 3 mean exclude.
  entry.InclMode = (in.Integer(section, Keys::BackupMode, 0) & 1) ? TIncludeMode::buExclude : TIncludeMode::buInclude;
  entry.Include.SetNames(ReadTypeNames(in, section, Keys::Include));
  entry.Exclude.SetNames(ReadTypeNames(in, section, Keys::Exclude));
  ReadEntryCounts(in, section, entry.ICount, entry.IBytes, entry.SyncCount);
  entry.DirMask = CommaTextToList(in.String(section, Keys::DirFilter));
  entry.IncludeDirs = in.Bool(section, Keys::IncludeDirs, false);
  ReadSubDirs(in, section, entry);
}

// A section that is missing or names no source is passed over, so the position in the list can
// differ from the section number: without "Dir001", the entry of "Dir002" becomes the second in
// the list and is written as "Dir001" next time.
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
    // The default time slot goes in first; ReadTimeSlot then replaces the parts that can be
    // converted.
    TExtensionList entry(options.NewPeriod,
                         in.Enum(section, Keys::FileMode, TSubDirMode::sdmNormal, TSubDirMode::sdmPortable));
    // VPath keeps the text as stored, for the next write, and SPath holds the expanded path that
    // is worked with. The stored volume label belongs to the stored source, so it is dropped when
    // another source takes its place.
    entry.VPath = replace ? options.ReplSourceDir : in.String(section, Keys::Source);
    entry.VName = replace ? QString() : in.String(section, Keys::Volume);
    // Every path placeholder begins with "%".
    entry.SPath = entry.VPath.contains(u'%') ? ExpandPathPlaceholders(entry.VPath) : entry.VPath;
    if (!entry.VName.isEmpty() && !IsRemovableDrive(entry.SPath))
      entry.VName.clear();

    // The resolver changes this copy; SPath stays as it was. The resolved path serves the listing
    // test and the error text.
    QString dir = entry.SPath;
    int resolved = 0;
    if (options.Resolver) {
      resolved = options.Resolver(dir, entry.VName, prompt);
    } else {
      TSourceDir found;
      resolved = ResolveSourceDir(entry.SPath, entry.VName, prompt, options.DirOptions, found);
      dir = found.Dir;
    }
    // Done before the result is looked at, so that a cancelled or unavailable entry still carries
    // its settings and can be written back.
    ReadSourceEntryKeys(in, section, entry);
    if (resolved == TSourceDirResult::Cancelled) {
      entries.Add(std::move(entry));
      return false;
    }
    int listError = 0;
    // The listing is tried only after a successful resolve, so at most one of the two error codes
    // is set. The text below takes resolved when it is not 0 and listError otherwise.
    entry.IsAvailable = resolved == 0 && CanListDirectory(dir, listError);
    if (!entry.IsAvailable)
      entry.Problem = resolved == TSourceDirResult::Skipped ? _("Skipped")
                      : resolved == TSourceDirResult::NotAvailable
                          ? SafeFormat(_("Drive not available: \"%s\""), {entry.SPath})
                          : SafeFormat(GetDirErrorText(resolved ? resolved : listError), {dir});
    // Once one entry has unknown counts, it and the entries after it are marked for an update: if
    // that is the second of three, DoUpdate is false, true, true. A replaced source is marked in
    // any case, as the stored counts belong to another directory. CountsUnknown needs the counts
    // read above.
    recount = recount || entry.CountsUnknown();
    entry.DoUpdate = recount || replace;
    entries.Add(std::move(entry));
  }
  return true;
}

void WriteEntryCounts(const TSettingSink& out, const QString& section, const TExtensionList& entry)
{
  WriteSettingRows(EntryCountRows(), out, section, entry);
}

void WriteSourceEntry(TMemIniFile& ini, const QString& s, const TExtensionList& e)
{
  // Numbered keys of a longer list would otherwise stay behind: after five subdirectories shrink
  // to two, SubDir002 to SubDir004 would remain.
  ini.EraseSection(s);
  WriteSettingRows(EntryRows(), TSettingSink(ini), s, e);
}

void WriteSourceEntries(TMemIniFile& ini, const TSourceEntryList& entries, const QVector<int>& order)
{
  QVector<int> indexes = order;
  // Whether the order is empty is asked before invalid indexes are removed. An order holding
  // nothing but invalid ones therefore writes no entries, not all of them.
  if (indexes.isEmpty())
    for (int i = 0; i < entries.Count(); ++i)
      indexes << i;
  // Done before the count is written, so that DirCount matches the sections. With three entries
  // and the order 2, 7, 0 the count is 2, Dir000 holds entry 2 and Dir001 entry 0. An index given
  // twice is written twice.
  indexes.removeIf([&](int i) { return i < 0 || i >= entries.Count(); });
  WriteSettingRow(DirCountRow(), TSettingSink(ini), GlobalSection, TEntryCount{int(indexes.size())});
  for (int n = 0; n < indexes.size(); ++n)
    WriteSourceEntry(ini, EntrySectionName(n), entries[indexes[n]]);
}
