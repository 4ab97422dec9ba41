#include "main/TaskListPage.h"

#include "backup/TaskDates.h"
#include "backup/TaskSecrets.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QChar CommentMark = u'&';

// The list's lines as stored: comments behind the mark.
struct TStoredLines {
  QStringList Lines;
};
using TLinesRow = TSettingRow<TStoredLines>;
const TLinesRow LinesRow =
    SettingRows::TextList<TLinesRow>(QStringLiteral("Count"), QStringLiteral("Task"), &TStoredLines::Lines);
const QString CrLf = QStringLiteral("\r\n");

bool TaskFileExists(const QString& text)
{
  return QFileInfo(TaskFileOfEntry(text)).isFile();
}

// The archive name of the zip layouts (DestMode 4 and up), else empty.
QString ZipNameOf(const TMemIniFile& ini)
{
  if (ini.ReadInteger(TaskKeys::Global, QStringLiteral("DestMode"), 0) < 4)
    return QString();
  QString name = ini.ReadString(TaskKeys::Global, QStringLiteral("ZipName"), QString());
  return (name.isEmpty() ? GetDefaultZipName() : name) + QStringLiteral(".zip");
}

QString FtpAddressOf(const TMemIniFile& ini)
{
  const QString host = ini.ReadString(QStringLiteral("Ftp"), QStringLiteral("Host"), QString());
  const int port = ini.ReadInteger(QStringLiteral("Ftp"), QStringLiteral("Port"), 21);
  QString dir = ini.ReadString(QStringLiteral("Ftp"), QStringLiteral("SubDir"), QString());
  if (!dir.startsWith(u'/'))
    dir.prepend(u'/');
  return QStringLiteral("ftp://") + host + (port != 21 ? u':' + QString::number(port) : QString()) + dir;
}

TModeIcon ModeIconOf(const TMemIniFile& ini)
{
  const int encrypt = ini.ReadInteger(TaskKeys::Global, QStringLiteral("Encrypt"), 0);
  const bool compress = ini.ReadBool(TaskKeys::Global, QStringLiteral("Compress"), false);
  if (compress)
    return encrypt < 1 ? TModeIcon::Compress : TModeIcon::EncryptCompress;
  return encrypt != 0 ? TModeIcon::Encrypt : TModeIcon::None;
}

QStringList NoteLines(const QString& note)
{
  QStringList lines;
  QString rest = note;
  do
    lines << CutNextQuotedToken(rest, u',', u'"');
  while (!rest.isEmpty());
  return lines;
}

void ReadDestination(const TMemIniFile& ini, TTaskSummary& s)
{
  const QString zip = ZipNameOf(ini);
  s.FtpBackup = ini.ReadBool(TaskKeys::Global, QStringLiteral("FtpBackup"), false);
  if (s.FtpBackup) {
    s.Destination = FtpAddressOf(ini) + (zip.isEmpty() ? QString() : u'/' + zip);
    s.DestTag = 2;
    s.DestInfo = _("Backup destination on FTP server");
    s.DestState = TDestState::Server;
    return;
  }
  const QString dest = ini.ReadString(TaskKeys::Global, TaskKeys::Destination, QString());
  s.Destination = zip.isEmpty() ? dest : AddPathDelimiter(dest) + zip;
  s.DestTag = zip.isEmpty() ? 0 : 1;
  s.DestInfo = GetDestinationInfo(s.Destination, s.DestState);
}

void ReadSchedules(const TAutoTaskList& autoTasks, TTaskSummary& s)
{
  for (int i = autoTasks.IndexOf(s.TaskFile); i >= 0; i = autoTasks.IndexOf(s.TaskFile, i + 1)) {
    s.Schedules << QString::number(s.Schedules.size() + 1) + QStringLiteral(": ") + autoTasks[i].GetModeDesc() +
                       QStringLiteral(" (") + QString::number(i + 1) + u')';
    s.ScheduleSlots << i + 1;
  }
}

}  // namespace

TTaskList LoadTaskList(const TMemIniFile& ini, const QString& section)
{
  TStoredLines stored;
  ReadSettingRow(LinesRow, TIniSettingSource(ini), section, stored, 0);
  TTaskList list;
  for (const QString& value : stored.Lines) {
    if (value.isEmpty())
      continue;
    if (value.startsWith(CommentMark))
      list.append({value.mid(1), true});
    else if (TaskFileExists(value))
      list.append({value, false});
  }
  return list;
}

void SaveTaskList(TMemIniFile& ini, const QString& section, const TTaskList& list)
{
  TStoredLines stored;
  for (const TTaskListEntry& e : list)
    stored.Lines << (e.Comment ? CommentMark + e.Text : e.Text);
  ini.EraseSection(section);
  WriteSettingRow(LinesRow, TSettingSink(ini), section, stored);
}

QString TaskFileOfEntry(const QString& text)
{
  return ExpandTaskFileName(text, BackupTaskExt);
}

QString EntryOfTaskFile(const QString& taskFile)
{
  return MakeRelativePath(TaskFolder, taskFile);
}

int AddTaskToList(TTaskList& list, const QString& taskFile, int at)
{
  const QString file = TaskFileOfEntry(taskFile);
  for (int i = 0; i < list.size(); ++i)
    if (!list[i].Comment && TaskFileOfEntry(list[i].Text) == file)
      return i;
  at = std::clamp(at, 0, int(list.size()));
  list.insert(at, {EntryOfTaskFile(file), false});
  return at;
}

int FindCurrentTask(const TTaskList& list, const QString& taskFile)
{
  const QString file = taskFile.isEmpty() ? QString() : TaskFileOfEntry(taskFile);
  int first = -1;
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].Comment)
      continue;
    if (!file.isEmpty() && TaskFileOfEntry(list[i].Text) == file)
      return i;
    if (first < 0)
      first = i;
  }
  return first;
}

void SortTaskList(TTaskList& list)
{
  auto begin = list.begin();
  while (begin != list.end()) {
    begin = std::find_if(begin, list.end(), [](const TTaskListEntry& e) { return !e.Comment; });
    auto end = std::find_if(begin, list.end(), [](const TTaskListEntry& e) { return e.Comment; });
    std::stable_sort(begin, end, [](const TTaskListEntry& a, const TTaskListEntry& b) {
      return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    begin = end;
  }
}

QVector<int> MoveTaskLines(TTaskList& list, QVector<int> selected, bool up)
{
  std::sort(selected.begin(), selected.end());
  if (!up)
    std::reverse(selected.begin(), selected.end());
  // Lines that reached the limit stay, and the limit moves inward past them.
  int limit = up ? 0 : int(list.size()) - 1;
  QVector<int> moved;
  for (int index : selected) {
    if (index < 0 || index >= list.size())
      continue;
    if (index == limit) {
      moved << index;
      limit += up ? 1 : -1;
      continue;
    }
    const int other = up ? index - 1 : index + 1;
    std::swap(list[index], list[other]);
    moved << other;
  }
  return moved;
}

TTaskSummary ReadTaskSummary(const QString& taskFile, const TAutoTaskList& autoTasks)
{
  TTaskSummary s;
  if (taskFile.isEmpty())
    return s;
  s.TaskFile = TaskFileOfEntry(taskFile);
  if (!QFileInfo(s.TaskFile).isFile()) {
    s.TaskFile.clear();
    return s;
  }
  const std::optional<TMemIniFile> read = [&]() -> std::optional<TMemIniFile> {
    try {
      return std::optional<TMemIniFile>(std::in_place, s.TaskFile);
    } catch (...) {
      return std::nullopt;
    }
  }();
  s.Title = TaskNameOf(s.TaskFile);
  if (!read) {
    s.ReadError = true;
    return s;
  }
  const TMemIniFile& ini = *read;
  const QString& g = TaskKeys::Global;
  s.Shown = true;
  s.Description = NoteLines(UnescapeTaskText(ini.ReadString(g, QStringLiteral("Note"), QString())));
  s.ModeIcon = ModeIconOf(ini);
  s.HasUser = !ini.ReadString(QStringLiteral("User"), QStringLiteral("Username"), QString()).isEmpty();
  s.HasPrograms = ini.ReadInteger(g, QStringLiteral("PreWait"), 0) != 0 || ini.ReadInteger(g, QStringLiteral("PostWait"), 0) != 0;
  s.HasMail = ini.ReadInteger(g, QStringLiteral("SendMail"), 0) > 0;
  s.HasSafety = ini.ReadBool(g, QStringLiteral("SyncFiles"), false) || ini.ReadBool(g, QStringLiteral("BakFiles"), false);
  ReadDestination(ini, s);
  s.SourcesHint = _("Directories to be backed up") + u':' + CrLf + GetSourceDirsText(ini);
  s.LogMode = ini.ReadInteger(g, QStringLiteral("LogFile"), 1);
  s.LogText = _("Log: ") + GetLogModeText(s.LogMode);
  s.Method = _("Method: ") + GetDestModeText(ini.ReadInteger(g, QStringLiteral("DestMode"), 0),
                                            ini.ReadInt64(g, QStringLiteral("ZipSize"), 0));
  s.Sync = GetBackupModeText(ini);
  const QString lastBackup = ini.ReadString(g, QStringLiteral("LastBackup"), QString());
  const QString logName = ini.ReadString(g, TaskKeys::LogName, QString());
  s.LogFile = GetBackupLogFileName(s.TaskFile);
  s.LogHint = s.DestState == TDestState::NotAvailable && logName.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive)
                  ? _("Log not available") + u':' + CrLf + logName
                  : _("Show log file") + u':' + CrLf + s.LogFile;
  s.LastBackup = lastBackup.isEmpty() ? QString() : _("Last backed up:") + u' ' + TaskDateTimeDisplayText(lastBackup);
  ReadSchedules(autoTasks, s);
  return s;
}

QString TaskOptionsText(const TTaskSummary& s)
{
  QStringList marks;
  switch (s.ModeIcon) {
    case TModeIcon::Encrypt: marks << _("Encrypt files"); break;
    case TModeIcon::Compress: marks << _("Compress files"); break;
    case TModeIcon::EncryptCompress: marks << _("Encrypt and compress files"); break;
    case TModeIcon::None: break;
  }
  if (s.HasPrograms)
    marks << _("External programs");
  if (s.HasMail)
    marks << _("Send mail");
  if (s.HasSafety)
    marks << _("Safety copies");
  if (s.HasUser)
    marks << _("Other user");
  return marks.join(QStringLiteral(" \u00b7 "));
}

QStringList TaskStartOptions(const QString& iniName, bool closeAutomatically)
{
  return QStringList{CmdOption(QStringLiteral("force")), CmdOption(QStringLiteral("noaction")),
                     CmdOptionValue(QStringLiteral("prompt"),
                                    closeAutomatically ? QStringLiteral("delay") : QStringLiteral("wait")),
                     CmdOptionValue(QStringLiteral("ini"), iniName), CmdOption(QStringLiteral("hide")),
                     CmdOption(QStringLiteral("showprogress"))};
}

QStringList SequenceArguments(const QString& iniName, bool closeAutomatically, const QStringList& taskFiles)
{
  return TaskStartOptions(iniName, closeAutomatically) + QStringList{QStringLiteral("--")} + taskFiles;
}
