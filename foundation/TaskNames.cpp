/*
 * Turns a few keys of task files, along with preferences and plain numbers, into log file names
 * and short display texts. Task files named by path are opened through ReadTaskFile, which answers
 * a missing or unreadable file with an empty optional; the callers then fall back to an empty name
 * or the default log. Tables of setting rows tie the keys to the fields of small structs, which
 * the text and name functions then evaluate. Log name patterns have their placeholders expanded
 * first, and only then is a relative result put in the log folder, because the expansion can make
 * it absolute.
 */
#include "foundation/TaskNames.h"

#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LogCategories.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

const QString TaskNameToken = QStringLiteral("%taskname%");
const QString DestToken = QStringLiteral("%dest%");
const QString Crlf = QStringLiteral("\r\n");

// Indexed by the layout number 0 to 7, so the order is fixed. Layouts 3 and 5 share a text; the
// group name that GetDestModeText puts in front tells them apart.
const char* const LayoutTexts[] = {
    N_("Separate directories for drives"), N_("Full original directory structure"),
    N_("One directory without full path"), N_("Separated by root directory"),
    N_("All files into one zip archive"),  N_("Separated by root directory"),
    N_("Separated by drive and subdirectory"), N_("Separated by subdirectory")};

std::optional<TMemIniFile> ReadTaskFile(const QString& taskFile)
{
  if (taskFile.isEmpty() || !QFileInfo(taskFile).isFile())
    return std::nullopt;
  // The constructor may throw while it reads the file; the error ends here as a warning in the
  // log, so the name functions need no handling of their own.
  try {
    return std::optional<TMemIniFile>(std::in_place, taskFile);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << e.Message();
    return std::nullopt;
  }
}

// "%taskname%" of a log name, expanded in the same pass as the others, so
// that a task named "%date%" keeps its name.
QVector<TPlaceholderValue> TaskNameValue(const QString& taskFile)
{
  return {{TaskNameToken, SafePathComponent(TaskNameOf(taskFile))}};
}

QString InLogFolder(const QString& name)
{
  // An absolute name is returned unchanged, so a task can place its log outside the log folder.
  return IsAbsolutePath(name) ? name : AddPathDelimiter(GetLogDir()) + name;
}

QString BackupModeName(int mode)
{
  switch (mode) {
  case 1: return _("Full (new)");
  case 2: return _("Differential");
  case 3: return _("Incremental");
  default: return _("Update");
  }
}

QString SyncModeName(int mode)
{
  switch (mode) {
  case 1: return _("All files");
  case 2: return _("Selected files, retain other");
  case 3: return _("Selected files, delete other");
  default: return _("Off");
  }
}

}  // namespace

QString DirSectionName(int index)
{
  // Index 7 gives "Dir007". The padding is part of the section name, so reading with another width
  // would miss the entries.
  return TaskKeys::DirSectionPrefix + IntToZeroPaddedStr(index, 3);
}

bool IsToolTaskFile(const QString& fileName)
{
  // ExtractFileExt keeps the dot, which mid(1) drops, as the extension constants have none.
  const QString ext = ExtractFileExt(fileName).mid(1);
  return ext.compare(RestoreTaskExt, Qt::CaseInsensitive) == 0 || ext.compare(VerifyTaskExt, Qt::CaseInsensitive) == 0 ||
         ext.compare(CleanupTaskExt, Qt::CaseInsensitive) == 0;
}

QString TaskNameOf(const QString& taskFile)
{
  return RemoveFileExt(ExtractFileName(taskFile));
}

// ---------------------------------------------------------------- log names

namespace {

namespace R = SettingRows;

// The keys a backup task's log name is made of.
struct TLogKeys {
  QString LogName;
  QString Destination;
  int BackupCount = 1;
  QString Volume;  // of the first entry
};
using TLogRow = TSettingRow<TLogKeys>;

const TLogRow& LogNameRow()
{
  // Kept as a row of its own because GetTaskLogFileName reads just this key from a section its
  // caller names, while LogRows includes it for backup tasks. Both thus share one definition.
  static const TLogRow row = R::Text<TLogRow>(TaskKeys::LogName, &TLogKeys::LogName);
  return row;
}

const std::vector<TLogRow>& LogRows()
{
  // The rows are read from the section given to ReadSettingRows, except Volume, which is tied to
  // "Dir000", the first source entry. A local static is built on the first call, when the global
  // key names it copies are ready.
  static const std::vector<TLogRow> rows{
      LogNameRow(),
      R::Text<TLogRow>(TaskKeys::Destination, &TLogKeys::Destination),
      R::Number<TLogRow, &TLogKeys::BackupCount>(TaskKeys::BackupCount, 1),
      R::InSection(R::Text<TLogRow>(TaskKeys::Volume, &TLogKeys::Volume), DirSectionName(0)),
  };
  return rows;
}

// The keys of an entry the summary of the sources shows.
struct TEntrySummary {
  bool Enabled = false;
  QString Source;
  QString Volume;
  int FileCount = 0;
  qint64 Bytes = 0;
};
using TEntrySummaryRow = TSettingRow<TEntrySummary>;

const std::vector<TEntrySummaryRow>& EntrySummaryRows()
{
  static const std::vector<TEntrySummaryRow> rows{
      R::Flag<TEntrySummaryRow>(TaskKeys::Enabled, &TEntrySummary::Enabled, false),
      R::Text<TEntrySummaryRow>(TaskKeys::Source, &TEntrySummary::Source),
      R::Text<TEntrySummaryRow>(TaskKeys::Volume, &TEntrySummary::Volume),
      R::Number<TEntrySummaryRow, &TEntrySummary::FileCount>(TaskKeys::FileCount, 0),
      // The bytes in two 32-bit halves, each read as unsigned.
      R::Custom<TEntrySummaryRow>(TaskKeys::ByteCountH,
                                  [](const TSettingSource& in, const TRowPlace& at, TEntrySummary& e) {
                                    // Each half passes through quint32 so that a low half stored
                                    // as a negative number does not spread its sign into the high
                                    // one. High 1 and low -2147483648 give 4294967296 + 2147483648
                                    // = 6442450944 bytes.
                                    const quint64 high = quint32(in.Int64(at.Section, at.Key, 0));
                                    const quint64 low = quint32(in.Int64(at.Section, TaskKeys::ByteCountL, 0));
                                    e.Bytes = static_cast<qint64>(high << 32 | low);
                                  },
                                  nullptr),
  };
  return rows;
}

struct TEntryCount {
  int Count = 0;
};
using TEntryCountRow = TSettingRow<TEntryCount>;

const TEntryCountRow& DirCountRow()
{
  static const TEntryCountRow row = R::Number<TEntryCountRow, &TEntryCount::Count>(TaskKeys::DirCount, 0);
  return row;
}

// The keys of [Global] that make the backup mode.
struct TModeKeys {
  bool ClearDest = false;
  bool UseArch = false;
  bool ArchBit = false;
  int SyncMode = 0;
};
using TModeRow = TSettingRow<TModeKeys>;

const std::vector<TModeRow>& ModeRows()
{
  static const std::vector<TModeRow> rows{
      R::Flag<TModeRow>(TaskKeys::ClearDest, &TModeKeys::ClearDest, false),
      R::Flag<TModeRow>(TaskKeys::UseArch, &TModeKeys::UseArch, false),
      R::Flag<TModeRow>(TaskKeys::ArchBit, &TModeKeys::ArchBit, false),
      R::Number<TModeRow, &TModeKeys::SyncMode>(TaskKeys::SyncMode, 0),
  };
  return rows;
}

}  // namespace

QString ExpandBackupLogName(const QString& taskFile)
{
  const std::optional<TMemIniFile> ini = ReadTaskFile(taskFile);
  if (!ini)
    return QString();
  TLogKeys keys;
  ReadSettingRows(LogRows(), TIniSettingSource(*ini), TaskKeys::Global, keys);
  if (keys.LogName.isEmpty())
    return QString();
  // Taken once and used for both the destination and the log name, so the two cannot show
  // different times when the clock moves on between the expansions.
  const QDateTime now = PlaceholderNow();
  // Only a name that begins with "%dest%" on an available volume needs the real folder, with the
  // destination's own placeholders expanded first. In the other cases the destination is passed on
  // as the task file has it.
  if (keys.LogName.startsWith(DestToken, Qt::CaseInsensitive) && IsVolumePathAvailable(keys.Destination)) {
    const QString expanded =
        ExpandVolumePlaceholders(GetResolvedVolumePath(keys.Destination, false), keys.Volume, keys.BackupCount, now);
    return ExpandLogPlaceholders(keys.LogName, expanded, now, TaskNameValue(taskFile));
  }
  return ExpandLogPlaceholders(keys.LogName, keys.Destination, now, TaskNameValue(taskFile));
}

QString GetBackupLogFileName(const QString& taskFile)
{
  const QString name = ExpandBackupLogName(taskFile);
  return name.isEmpty() ? DefLogName : InLogFolder(name);
}

QString GetTaskLogFileName(const QString& section, const QString& taskFile)
{
  const std::optional<TMemIniFile> ini = ReadTaskFile(taskFile);
  if (!ini)
    return DefLogName;
  TLogKeys keys;
  ReadSettingRow(LogNameRow(), TIniSettingSource(*ini), section, keys);
  if (keys.LogName.isEmpty())
    return DefLogName;
  // No destination is passed, as these tasks are read for their log name alone.
  return InLogFolder(ExpandLogPlaceholders(keys.LogName, QString(), PlaceholderNow(), TaskNameValue(taskFile)));
}

QString MakeLogFileName(const QString& logName, const QString& taskFile, const QString& dest, bool inLogDir)
{
  if (logName.isEmpty())
    return QString();
  // Without a task file there is no value for "%taskname%", so no name is returned rather than one
  // with a gap. Patterns without that placeholder still work.
  if (taskFile.isEmpty() && logName.contains(TaskNameToken, Qt::CaseInsensitive))
    return QString();
  const QVector<TPlaceholderValue> task = taskFile.isEmpty() ? QVector<TPlaceholderValue>() : TaskNameValue(taskFile);
  QString r;
  if (!logName.startsWith(DestToken, Qt::CaseInsensitive))
    r = ExpandLogPlaceholders(logName, dest, PlaceholderNow(), task);
  else if (IsVolumePathAvailable(dest))
    r = ExpandLogPlaceholders(logName, GetResolvedVolumePath(dest, false), PlaceholderNow(), task);
  else
    r = DefLogName;
  // The default log name takes this path too, so inLogDir also applies to it. The empty check
  // keeps an empty result from turning into the bare log folder.
  return inLogDir && !r.isEmpty() ? InLogFolder(r) : r;
}

QString MakeJobLogFileName(const QString& logName, const QString& taskFile)
{
  return MakeLogFileName(logName, taskFile, QString(), false);
}

QString MakeBackupLogFileName(const QString& logName, const QString& taskFile, const QString& dest)
{
  return MakeLogFileName(logName, taskFile, dest, false);
}

QString MakeLogFilePath(const QString& logName, const QString& taskFile, bool inLogDir)
{
  return MakeLogFileName(logName, taskFile, QString(), inLogDir);
}

// -------------------------------------------------------------------- texts

QString GetTaskTypeName(const QString& taskList)
{
  // Only the part before the first comma counts, trimmed and in lower case to match the constants.
  // An empty list or an unknown extension ends as a backup task.
  const QString ext = ExtractExtNoDot(taskList.section(u',', 0, 0).trimmed()).toLower();
  if (ext == VerifyTaskExt)
    return _("Verify task");
  if (ext == RestoreTaskExt)
    return _("Restore task");
  if (ext == CleanupTaskExt)
    return _("Cleanup task");
  return _("Backup task");
}

QString GetCommaItemAt(const QString& list, int givenPos)
{
  const qsizetype pos = std::clamp<qsizetype>(givenPos, 0, list.size());
  // Searching from pos - 1 lets a comma belong to the item before it: in "ab,cd", offset 2 gives
  // "ab" and offset 3 gives "cd". Offset 0 is handled apart because lastIndexOf takes -1 as the
  // end of the list and would find the last comma.
  const qsizetype start = pos == 0 ? 0 : list.lastIndexOf(u',', pos - 1) + 1;
  qsizetype end = list.indexOf(u',', pos);
  if (end < 0)
    end = list.size();
  return list.mid(start, end - start);
}

QString GetDestModeText(int destMode, qint64 splitSize)
{
  // Guards the index into LayoutTexts, which has eight entries.
  if (destMode < 0 || destMode > 7)
    return QString();
  const QString group = destMode < 4 ? _("Separate files") : _("Zip archive(s)");
  QString text = group + QStringLiteral(" - ") + _(LayoutTexts[destMode]);
  if (destMode >= 4 && splitSize > 0)
    text += QStringLiteral(" (<= ") + FileSizeToStr(splitSize, false) + u')';
  return text;
}

QString GetSourceDirsText(const TMemIniFile& taskIni)
{
  const TIniSettingSource in(taskIni);
  TEntryCount dirs;
  ReadSettingRow(DirCountRow(), in, TaskKeys::Global, dirs);
  const int n = dirs.Count;
  if (n <= 0)
    return _("No directory specified!");
  QStringList lines;
  qint64 files = 0;
  qint64 bytes = 0;
  for (int i = 0; i < n; ++i) {
    TEntrySummary entry;
    // An entry whose section is absent keeps the default Enabled = false and is skipped, so a
    // DirCount that is too high adds no lines. Disabled entries count neither in the lines nor in
    // the totals.
    ReadSettingRows(EntrySummaryRows(), in, DirSectionName(i), entry);
    if (!entry.Enabled)
      continue;
    lines << QStringLiteral("  ") + ExcludeTrailingPathDelimiter(SetVolumeInPath(entry.Source, entry.Volume));
    files += entry.FileCount;
    bytes += entry.Bytes;
  }
  QString text = lines.join(Crlf);
  if (!lines.isEmpty())
    text += Crlf;
  // The sum is kept in 64 bits and limited only here, so many large counts stop at INT32_MAX
  // instead of wrapping to a negative number.
  const qint32 count = static_cast<qint32>(std::clamp<qint64>(files, 0, INT32_MAX));
  return text + QStringLiteral("  ") + FilesTotalingText(count, bytes);
}

QString GetBackupModeText(const TMemIniFile& taskIni)
{
  TModeKeys keys;
  ReadSettingRows(ModeRows(), TIniSettingSource(taskIni), TaskKeys::Global, keys);
  // ClearDest takes precedence: when it is set, SyncMode has no influence on the text.
  if (keys.ClearDest) {
    const bool useArch = keys.UseArch;
    const bool archBit = keys.ArchBit;
    // Both flags give 3 (incremental), UseArch alone 2 (differential), ArchBit alone 1 (full), and
    // neither 0, which BackupModeName shows as "Update".
    const int mode = useArch && archBit ? 3 : useArch ? 2 : archBit ? 1 : 0;
    return _("Backup mode") + QStringLiteral(": ") + BackupModeName(mode);
  }
  const int sync = keys.SyncMode;
  if (sync != 0)
    return _("Update") + u'/' + _("Synchronize") + QStringLiteral(" - ") + SyncModeName(sync);
  return _("Backup mode") + QStringLiteral(": ") + _("Update");
}

QString GetLogModeText(int flags)
{
  const int level = flags & 3;
  if (level == 0)
    return _("Off");
  // Letters are put in front of one another, so the last one tested comes first. Flags 0xC6 have
  // level 2 with 0x80, 0x40 and 4: "P" becomes "EP", then "SEP", and the text is "Long (SEP)".
  // Level 3 ignores flag 4, and level 0 has already returned "Off" whatever the flags.
  QString letters = flags & 0x40 ? _("P") : QString();
  if (flags & 0x80)
    letters.prepend(_("E"));
  QString text;
  switch (level) {
  case 2:
    text = _("Long");
    if (flags & 4)
      letters.prepend(_("S"));
    break;
  case 1:
    text = _("Short");
    if (flags & 4)
      letters.prepend(_("W"));
    break;
  default: text = _("Verbose"); break;
  }
  if (!letters.isEmpty())
    text += QStringLiteral(" (") + letters + u')';
  return text;
}

int GetLogModeFlags(const TTnSettings& settings, int mask)
{
  const int mode = settings.LogSettings.LogMode;
  // 0x47 keeps the level bits (3) and the flags 4 and 0x40 but drops 0x80, so GetLogModeText shows
  // no "E" for this result. The mask is tested against the full mode: mode 0xC6 with mask 2 gives
  // 0x46, with mask 1 it gives 0.
  return (mode & mask) != 0 ? mode & 0x47 : 0;
}

QString GetLogIndent(int kind)
{
  return kind == 3 ? QStringLiteral("     -> ") : QStringLiteral("      ");
}

bool IsInternalFile(bool check, const QString& fileName)
{
  // Whole names are compared, so the caller must pass a file name without its folder.
  return check && (fileName.compare(TimeStampFileName, Qt::CaseInsensitive) == 0 ||
                   fileName.compare(VssDocFileName, Qt::CaseInsensitive) == 0);
}

bool IsLinkFile(const QString& fileName)
{
  return ExtractExtNoDot(fileName).compare(LinkFileExt, Qt::CaseInsensitive) == 0;
}

int GetCryptMode(const QString& password)
{
  if (password.isEmpty())
    return 0;
  // size() counts UTF-16 units, so a character outside the basic plane counts as two. 15 units
  // still give mode 1, 16 give mode 3.
  return password.size() <= 15 ? 1 : 3;
}
