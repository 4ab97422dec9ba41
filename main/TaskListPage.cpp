/*
 * Holds the logic behind the list of backup tasks and the summary of a single task. The list is
 * loaded from an ini section into a TTaskList, changed in memory by the add, sort and move
 * functions, and stored again as a whole. Task files are read and written through one table of
 * setting rows, GlanceRows, which fills a TTaskGlance; ReadTaskSummary turns that into display
 * texts and adds the destination's state and the slots that run the task. Lines are compared by
 * their expanded file names, not by their text.
 */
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

using TGlance = TTaskGlance;

namespace R = SettingRows;
using TGlanceRow = TSettingRow<TGlance>;
using G = TGlance;

// Ties each key to its field and default; keys belong to the section the caller names unless
// InSection gives another. The table is built on the first call and serves both reading and
// writing. ZipSize has a reader but no writer, so WriteTaskGlanceKeys passes it over. A new field
// of TTaskGlance needs a row here to be read at all.
const std::vector<TGlanceRow>& GlanceRows()
{
  const QString ftp = QStringLiteral("Ftp");
  static const std::vector<TGlanceRow> rows{
      R::Text<TGlanceRow>(QStringLiteral("Note"), &G::Note),
      R::Number<TGlanceRow, &G::Encrypt>(QStringLiteral("Encrypt"), 0),
      R::Flag<TGlanceRow>(QStringLiteral("Compress"), &G::Compress, false),
      R::InSection(R::Text<TGlanceRow>(QStringLiteral("Username"), &G::Username), QStringLiteral("User")),
      R::Number<TGlanceRow, &G::PreWait>(QStringLiteral("PreWait"), 0),
      R::Number<TGlanceRow, &G::PostWait>(QStringLiteral("PostWait"), 0),
      R::Number<TGlanceRow, &G::SendMail>(QStringLiteral("SendMail"), 0),
      R::Flag<TGlanceRow>(QStringLiteral("SyncFiles"), &G::SyncFiles, false),
      R::Flag<TGlanceRow>(QStringLiteral("BakFiles"), &G::BakFiles, false),
      R::Flag<TGlanceRow>(QStringLiteral("FtpBackup"), &G::FtpBackup, false),
      R::Text<TGlanceRow>(TaskKeys::Destination, &G::Destination),
      R::Number<TGlanceRow, &G::DestMode>(QStringLiteral("DestMode"), 0),
      R::Text<TGlanceRow>(QStringLiteral("ZipName"), &G::ZipName),
      R::InSection(R::Text<TGlanceRow>(QStringLiteral("Host"), &G::FtpHost), ftp),
      R::InSection(R::Number<TGlanceRow, &G::FtpPort>(QStringLiteral("Port"), 21), ftp),
      R::InSection(R::Text<TGlanceRow>(QStringLiteral("SubDir"), &G::FtpDir), ftp),
      R::Number<TGlanceRow, &G::LogMode>(QStringLiteral("LogFile"), 1),
      R::Custom<TGlanceRow>(
          QStringLiteral("ZipSize"),
          [](const TSettingSource& in, const TRowPlace& at, G& g) { g.ZipSize = in.Int64(at.Section, at.Key, 0); },
          nullptr),
      R::Text<TGlanceRow>(QStringLiteral("LastBackup"), &G::LastBackup),
      R::Text<TGlanceRow>(TaskKeys::LogName, &G::LogName),
  };
  return rows;
}

// The archive name of the zip layouts (DestMode 4 and up), else empty.
QString ZipNameOf(const TGlance& g)
{
  // With DestMode 4 and the name "docs" the result is "docs.zip"; an empty name takes the default
  // one.
  if (g.DestMode < 4)
    return QString();
  return (g.ZipName.isEmpty() ? GetDefaultZipName() : g.ZipName) + QStringLiteral(".zip");
}

QString FtpAddressOf(const TGlance& g)
{
  QString dir = g.FtpDir;
  if (!dir.startsWith(u'/'))
    dir.prepend(u'/');
  return QStringLiteral("ftp://") + g.FtpHost + (g.FtpPort != 21 ? u':' + QString::number(g.FtpPort) : QString()) + dir;
}

TModeIcon ModeIconOf(const TGlance& g)
{
  if (g.Compress)
    return g.Encrypt < 1 ? TModeIcon::Compress : TModeIcon::EncryptCompress;
  return g.Encrypt != 0 ? TModeIcon::Encrypt : TModeIcon::None;
}

QStringList NoteLines(const QString& note)
{
  QStringList lines;
  QString rest = note;
  // The body runs once even for an empty note, so the result has at least one line.
  do
    lines << CutNextQuotedToken(rest, u',', u'"');
  while (!rest.isEmpty());
  return lines;
}

void ReadDestination(const TGlance& g, TTaskSummary& s)
{
  const QString zip = ZipNameOf(g);
  s.FtpBackup = g.FtpBackup;
  // A server is not probed: its state is set to Server and GetDestinationInfo is called for
  // folders only.
  if (s.FtpBackup) {
    s.Destination = FtpAddressOf(g) + (zip.isEmpty() ? QString() : u'/' + zip);
    s.DestTag = 2;
    s.DestInfo = _("Backup destination on FTP server");
    s.DestState = TDestState::Server;
    return;
  }
  s.Destination = zip.isEmpty() ? g.Destination : AddPathDelimiter(g.Destination) + zip;
  s.DestTag = zip.isEmpty() ? 0 : 1;
  s.DestInfo = GetDestinationInfo(s.Destination, s.DestState);
}

void ReadSchedules(const TAutoTaskList& autoTasks, TTaskSummary& s)
{
  // Each search resumes behind the last hit, so a task used by several slots is listed once per
  // slot. If the first hit is index 2, its text starts with "1: " and ends with "(3)": the running
  // number comes first, the slot number, counted from 1, last.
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
    // Comments are taken before the file check, as they name no file. An empty comment is stored
    // as a lone "&", so the test for empty values above does not drop it.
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
  // Erased first, as a shorter list would leave old entries behind: going from five lines to
  // three, Task3 and Task4 would stay. The change is made in memory; calling UpdateFile is left to
  // the caller.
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
  // Both sides are expanded before comparing, so "docs" and "docs.buj" count as the same task. A
  // task already listed keeps its place, whatever at says.
  const QString file = TaskFileOfEntry(taskFile);
  for (int i = 0; i < list.size(); ++i)
    if (!list[i].Comment && TaskFileOfEntry(list[i].Text) == file)
      return i;
  // In a list of three lines, 99 becomes 3 and appends, -1 becomes 0.
  at = std::clamp(at, 0, int(list.size()));
  list.insert(at, {EntryOfTaskFile(file), false});
  return at;
}

int FindCurrentTask(const TTaskList& list, const QString& taskFile)
{
  // An empty name stays empty instead of being expanded, so it matches no line and the first task
  // line is returned.
  const QString file = taskFile.isEmpty() ? QString() : TaskFileOfEntry(taskFile);
  int first = -1;
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].Comment)
      continue;
    if (!file.isEmpty() && TaskFileOfEntry(list[i].Text) == file)
      return i;
    // Only remembered, since a later line may still be the exact match.
    if (first < 0)
      first = i;
  }
  return first;
}

void SortTaskList(TTaskList& list)
{
  auto begin = list.begin();
  // Each round skips comments, then sorts up to the next one: b, a, &x, d, c becomes a, b, &x, c,
  // d. Behind the last task both searches return the end, which sorts nothing and ends the loop.
  // The stable sort keeps the order of names that differ only in case.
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
  // Lines nearest the target edge go first, so a block moves as one. Moving 1 and 2 up in A B C D
  // gives B A C D, then B C A D; starting with 2 would give C A B D. No index may occur twice,
  // because the second swap would undo the first.
  std::sort(selected.begin(), selected.end());
  if (!up)
    std::reverse(selected.begin(), selected.end());
  // Lines that reached the limit stay, and the limit moves inward past them.
  int limit = up ? 0 : int(list.size()) - 1;
  QVector<int> moved;
  for (int index : selected) {
    if (index < 0 || index >= list.size())
      continue;
    // Moving 0, 1 and 3 up: 0 stays and the limit becomes 1, 1 stays and it becomes 2, then 3
    // swaps with 2. The result is 0, 1, 2.
    if (index == limit) {
      moved << index;
      limit += up ? 1 : -1;
      continue;
    }
    const int other = up ? index - 1 : index + 1;
    std::swap(list[index], list[other]);
    moved << other;
  }
  // In the order of processing, so a move down returns the highest position first.
  return moved;
}

TTaskSummary ReadTaskSummary(const QString& taskFile, const TAutoTaskList& autoTasks)
{
  TTaskSummary s;
  if (taskFile.isEmpty())
    return s;
  s.TaskFile = TaskFileOfEntry(taskFile);
  // A missing file gives the same empty summary as no task: Shown and ReadError both stay false.
  if (!QFileInfo(s.TaskFile).isFile()) {
    s.TaskFile.clear();
    return s;
  }
  // Any exception while loading becomes an empty optional, so an unreadable file does not break
  // the page. The summary then has its title and ReadError, but Shown stays false.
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
  const TTaskGlance g = ReadTaskGlance(ini);
  s.Shown = true;
  // Unescaped before it is split, since the glance holds the note as stored.
  s.Description = NoteLines(UnescapeTaskText(g.Note));
  s.ModeIcon = ModeIconOf(g);
  s.HasUser = !g.Username.isEmpty();
  s.HasPrograms = g.PreWait != 0 || g.PostWait != 0;
  s.HasMail = g.SendMail > 0;
  s.HasSafety = g.SyncFiles || g.BakFiles;
  // Must run before LogHint is built below, which depends on the DestState set here.
  ReadDestination(g, s);
  s.SourcesHint = _("Directories to be backed up") + u':' + CrLf + GetSourceDirsText(ini);
  s.LogMode = g.LogMode;
  s.LogText = _("Log: ") + GetLogModeText(s.LogMode);
  s.Method = _("Method: ") + GetDestModeText(g.DestMode, g.ZipSize);
  s.Sync = GetBackupModeText(ini);
  const QString& lastBackup = g.LastBackup;
  const QString& logName = g.LogName;
  s.LogFile = GetBackupLogFileName(s.TaskFile);
  // A log name that starts with "%dest%" lies at the destination, so the hint shows the stored
  // name instead of a path while the destination is not available.
  s.LogHint = s.DestState == TDestState::NotAvailable && logName.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive)
                  ? _("Log not available") + u':' + CrLf + logName
                  : _("Show log file") + u':' + CrLf + s.LogFile;
  s.LastBackup = lastBackup.isEmpty() ? QString() : _("Last backed up:") + u' ' + TaskDateTimeDisplayText(lastBackup);
  ReadSchedules(autoTasks, s);
  return s;
}

TTaskGlance ReadTaskGlance(const TMemIniFile& ini)
{
  TTaskGlance g;
  // A key that the file lacks gets the default of its row, such as 21 for the FTP port.
  ReadSettingRows(GlanceRows(), TIniSettingSource(ini), TaskKeys::Global, g);
  return g;
}

TTaskGlance ReadTaskGlance(const QString& taskFile)
{
  return ReadTaskGlance(TMemIniFile(taskFile));
}

void WriteTaskGlanceKeys(const QString& taskFile, const TTaskGlance& glance, const QStringList& keys)
{
  // The file is loaded afresh, so keys not named in the list keep what is on disk now, not what
  // the glance holds.
  TMemIniFile ini(taskFile);
  // Names without a row are passed over silently, as is a custom row without a writer.
  for (const QString& key : keys)
    if (const TGlanceRow* row = FindSettingRow(GlanceRows(), key); row && (row->Kind != TRowKind::Custom || row->Write))
      WriteSettingRow(*row, TSettingSink(ini), TaskKeys::Global, glance);
  // Nothing reaches the disk before this call.
  ini.UpdateFile();
}

QString TaskOptionsText(const TTaskSummary& s)
{
  // With no mark at all the joined text is empty, without a separator.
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
  // "force" and "ini" give the new instance flags that RunsBesideOtherInstances accepts, so it can
  // run next to the open main window. "showprogress" must be written in full, because
  // ReadStartOptions compares the whole word.
  return QStringList{CmdOption(QStringLiteral("force")), CmdOption(QStringLiteral("noaction")),
                     CmdOptionValue(QStringLiteral("prompt"),
                                    closeAutomatically ? QStringLiteral("delay") : QStringLiteral("wait")),
                     CmdOptionValue(QStringLiteral("ini"), iniName), CmdOption(QStringLiteral("hide")),
                     CmdOption(QStringLiteral("showprogress"))};
}

QStringList SequenceArguments(const QString& iniName, bool closeAutomatically, const QStringList& taskFiles)
{
  // The "--" sets the files apart from the options, as an absolute path begins with the same "/"
  // as an option does.
  return TaskStartOptions(iniName, closeAutomatically) + QStringList{QStringLiteral("--")} + taskFiles;
}
