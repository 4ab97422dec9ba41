#include "foundation/TaskNames.h"

#include "foundation/BuConsts.h"
#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LogCategories.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

const QString TaskNameToken = QStringLiteral("%taskname%");
const QString DestToken = QStringLiteral("%dest%");
const QString Crlf = QStringLiteral("\r\n");

const char* const LayoutTexts[] = {
    N_("Separate directories for drives"), N_("Full original directory structure"),
    N_("One directory without full path"), N_("Separated by root directory"),
    N_("All files into one zip archive"),  N_("Separated by root directory"),
    N_("Separated by drive and subdirectory"), N_("Separated by subdirectory")};

std::optional<TMemIniFile> ReadTaskFile(const QString& taskFile)
{
  if (taskFile.isEmpty() || !QFileInfo(taskFile).isFile())
    return std::nullopt;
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

QString DirSectionName(int Index)
{
  return TaskKeys::DirSectionPrefix + IntToZeroPaddedStr(Index, 3);
}

QString TaskNameOf(const QString& TaskFile)
{
  return RemoveFileExt(ExtractFileName(TaskFile));
}

// ---------------------------------------------------------------- log names

QString GetBackupLogFileName(const QString& TaskFile)
{
  const std::optional<TMemIniFile> ini = ReadTaskFile(TaskFile);
  if (!ini)
    return DefLogName;
  QString logName = ini->ReadString(TaskKeys::Global, TaskKeys::LogName, QString());
  if (logName.isEmpty())
    return DefLogName;
  const QString dest = ini->ReadString(TaskKeys::Global, TaskKeys::Destination, QString());
  const QDateTime now = PlaceholderNow();
  QString result;
  if (logName.startsWith(DestToken, Qt::CaseInsensitive) && IsVolumePathAvailable(dest)) {
    const int count = ini->ReadInteger(TaskKeys::Global, TaskKeys::BackupCount, 1);
    const QString volume = ini->ReadString(DirSectionName(0), TaskKeys::Volume, QString());
    const QString expanded = ExpandVolumePlaceholders(GetResolvedVolumePath(dest, false), volume, count, now);
    result = ExpandLogPlaceholders(logName, expanded, now, TaskNameValue(TaskFile));
  } else {
    result = ExpandLogPlaceholders(logName, dest, now, TaskNameValue(TaskFile));
  }
  return InLogFolder(result);
}

QString GetTaskLogFileName(const QString& Section, const QString& TaskFile)
{
  const std::optional<TMemIniFile> ini = ReadTaskFile(TaskFile);
  if (!ini)
    return DefLogName;
  const QString logName = ini->ReadString(Section, TaskKeys::LogName, QString());
  if (logName.isEmpty())
    return DefLogName;
  return InLogFolder(ExpandLogPlaceholders(logName, QString(), PlaceholderNow(), TaskNameValue(TaskFile)));
}

QString MakeLogFileName(const QString& LogName, const QString& TaskFile, const QString& Dest, bool InLogDir)
{
  if (LogName.isEmpty())
    return QString();
  if (TaskFile.isEmpty() && LogName.contains(TaskNameToken, Qt::CaseInsensitive))
    return QString();
  const QVector<TPlaceholderValue> task = TaskFile.isEmpty() ? QVector<TPlaceholderValue>() : TaskNameValue(TaskFile);
  QString r;
  if (!LogName.startsWith(DestToken, Qt::CaseInsensitive))
    r = ExpandLogPlaceholders(LogName, Dest, PlaceholderNow(), task);
  else if (IsVolumePathAvailable(Dest))
    r = ExpandLogPlaceholders(LogName, GetResolvedVolumePath(Dest, false), PlaceholderNow(), task);
  else
    r = DefLogName;
  return InLogDir && !r.isEmpty() ? InLogFolder(r) : r;
}

QString MakeJobLogFileName(const QString& LogName, const QString& TaskFile)
{
  return MakeLogFileName(LogName, TaskFile, QString(), false);
}

QString MakeBackupLogFileName(const QString& LogName, const QString& TaskFile, const QString& Dest)
{
  return MakeLogFileName(LogName, TaskFile, Dest, false);
}

QString MakeLogFilePath(const QString& LogName, const QString& TaskFile, bool InLogDir)
{
  return MakeLogFileName(LogName, TaskFile, QString(), InLogDir);
}

// -------------------------------------------------------------------- texts

QString GetTaskTypeName(const QString& TaskList)
{
  const QString ext = ExtractExtNoDot(TaskList.section(u',', 0, 0).trimmed()).toLower();
  if (ext == VerifyTaskExt)
    return _("Verify task");
  if (ext == RestoreTaskExt)
    return _("Restore task");
  if (ext == CleanupTaskExt)
    return _("Cleanup task");
  return _("Backup task");
}

QString GetCommaItemAt(const QString& List, int Pos)
{
  const qsizetype pos = std::clamp<qsizetype>(Pos, 0, List.size());
  const qsizetype start = pos == 0 ? 0 : List.lastIndexOf(u',', pos - 1) + 1;
  qsizetype end = List.indexOf(u',', pos);
  if (end < 0)
    end = List.size();
  return List.mid(start, end - start);
}

QString GetDestModeText(int DestMode, qint64 SplitSize)
{
  if (DestMode < 0 || DestMode > 7)
    return QString();
  const QString group = DestMode < 4 ? _("Separate files") : _("Zip archive(s)");
  QString text = group + QStringLiteral(" - ") + _(LayoutTexts[DestMode]);
  if (DestMode >= 4 && SplitSize > 0)
    text += QStringLiteral(" (<= ") + FileSizeToStr(SplitSize, false) + u')';
  return text;
}

QString GetSourceDirsText(const TMemIniFile& TaskIni)
{
  const int n = TaskIni.ReadInteger(TaskKeys::Global, TaskKeys::DirCount, 0);
  if (n <= 0)
    return _("No directory specified!");
  QStringList lines;
  qint64 files = 0;
  qint64 bytes = 0;
  for (int i = 0; i < n; ++i) {
    const QString section = DirSectionName(i);
    if (!TaskIni.ReadBool(section, TaskKeys::Enabled, false))
      continue;
    const QString source = TaskIni.ReadString(section, TaskKeys::Source, QString());
    const QString volume = TaskIni.ReadString(section, TaskKeys::Volume, QString());
    lines << QStringLiteral("  ") + ExcludeTrailingPathDelimiter(SetVolumeInPath(source, volume));
    files += TaskIni.ReadInteger(section, TaskKeys::FileCount, 0);
    const quint64 high = quint32(TaskIni.ReadInt64(section, TaskKeys::ByteCountH, 0));
    const quint64 low = quint32(TaskIni.ReadInt64(section, TaskKeys::ByteCountL, 0));
    bytes += static_cast<qint64>(high << 32 | low);
  }
  QString text = lines.join(Crlf);
  if (!lines.isEmpty())
    text += Crlf;
  const qint32 count = static_cast<qint32>(std::clamp<qint64>(files, 0, INT32_MAX));
  return text + QStringLiteral("  ") + FilesTotalingText(count, bytes);
}

QString GetBackupModeText(const TMemIniFile& TaskIni)
{
  const QString& g = TaskKeys::Global;
  if (TaskIni.ReadBool(g, TaskKeys::ClearDest, false)) {
    const bool useArch = TaskIni.ReadBool(g, TaskKeys::UseArch, false);
    const bool archBit = TaskIni.ReadBool(g, TaskKeys::ArchBit, false);
    const int mode = useArch && archBit ? 3 : useArch ? 2 : archBit ? 1 : 0;
    return _("Backup mode") + QStringLiteral(": ") + BackupModeName(mode);
  }
  const int sync = TaskIni.ReadInteger(g, TaskKeys::SyncMode, 0);
  if (sync != 0)
    return _("Update") + u'/' + _("Synchronize") + QStringLiteral(" - ") + SyncModeName(sync);
  return _("Backup mode") + QStringLiteral(": ") + _("Update");
}

QString GetLogModeText(int Flags)
{
  const int level = Flags & 3;
  if (level == 0)
    return _("Off");
  QString letters = Flags & 0x40 ? _("P") : QString();
  if (Flags & 0x80)
    letters.prepend(_("E"));
  QString text;
  switch (level) {
  case 2:
    text = _("Long");
    if (Flags & 4)
      letters.prepend(_("S"));
    break;
  case 1:
    text = _("Short");
    if (Flags & 4)
      letters.prepend(_("W"));
    break;
  default: text = _("Verbose"); break;
  }
  if (!letters.isEmpty())
    text += QStringLiteral(" (") + letters + u')';
  return text;
}

int GetLogModeFlags(int Mask)
{
  const int mode = TnSettings.LogSettings.LogMode;
  return (mode & Mask) != 0 ? mode & 0x47 : 0;
}

QString GetLogIndent(int Kind)
{
  return Kind == 3 ? QStringLiteral("     -> ") : QStringLiteral("      ");
}

bool IsInternalFile(bool Check, const QString& FileName)
{
  return Check && (FileName.compare(TimeStampFileName, Qt::CaseInsensitive) == 0 ||
                   FileName.compare(VssDocFileName, Qt::CaseInsensitive) == 0);
}

bool IsLinkFile(const QString& FileName)
{
  return ExtractExtNoDot(FileName).compare(LinkFileExt, Qt::CaseInsensitive) == 0;
}

int GetCryptMode(const QString& Password)
{
  if (Password.isEmpty())
    return 0;
  return Password.size() <= 15 ? 1 : 3;
}
