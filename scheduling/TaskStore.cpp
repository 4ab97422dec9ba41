/*
 * Maps the scheduler's backslash paths to folders and files below one root and does the reading,
 * writing, listing and deleting there. FolderDir and TaskBase turn a path into a file system path
 * and check every name on the way; the file methods build on them. The object keeps nothing but
 * the root, so each call sees the disk as it is at that moment. Apart from DeleteFolder and the
 * Stored... lookups, methods use names exactly as spelled, so a caller with a name typed by the
 * user resolves it with StoredTaskPath or StoredTaskName first.
 */
#include "scheduling/TaskStore.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/SettingRows.h"
#include "foundation/Translation.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TaskXml.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kTaskExt = QStringLiteral(".xml");
const QString kStateExt = QStringLiteral(".state");
const QString kLockExt = QStringLiteral(".lock");
const QString kState = QStringLiteral("State");

[[noreturn]] void RaiseSys(int code, const QString& detail)
{
  RaiseSchedError(SchedResult::FromSysError(code), detail);
}

[[noreturn]] void RaiseInvalidName(const QString& name)
{
  throw ETaskSchedulerError(SafeFormat(_("\"%s\" is not a valid name of a task or task folder"), {name}),
                            SchedResult::FromSysError(SysErr::InvalidName));
}

// The collator gives the order of the user's locale; ignoring case keeps "backup" beside "Backup"
// instead of behind all capitals.
void SortNames(QStringList& names)
{
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

// Returns the stored spelling, not the one asked for, because a file system that heeds case opens
// the file only under that spelling. The first match wins.
QString FindWithoutCase(const QStringList& names, const QString& name)
{
  for (const QString& n : names)
    if (n.compare(name, Qt::CaseInsensitive) == 0)
      return n;
  return QString();
}

}  // namespace

QString JoinTaskPath(const QString& folderPath, const QString& name)
{
  // "\" and "Daily" give "\Daily", "\Backups" and "Daily" give "\Backups\Daily": the root already
  // ends in the separator, so none is added.
  if (folderPath.isEmpty())
    return name;
  return folderPath.endsWith(u'\\') ? folderPath + name : folderPath + u'\\' + name;
}

void SplitTaskPath(const QString& taskPath, QString& folderPath, QString& name)
{
  const qsizetype slash = taskPath.lastIndexOf(u'\\');
  if (slash < 0) {
    folderPath = QStringLiteral("\\");
    name = taskPath;
    return;
  }
  // For "\Daily" the slash is at 0 and left(0) would be empty, so the root is named outright.
  // "\Backups\Daily" gives "\Backups" and "Daily".
  folderPath = slash == 0 ? QStringLiteral("\\") : taskPath.left(slash);
  name = taskPath.mid(slash + 1);
}

// The two dot names would lead FolderDir to the same or the parent folder, and so out of the root.
bool IsValidTaskName(const QString& name)
{
  return !name.isEmpty() && name != u"." && name != u".." && IsValidFileName(name);
}

TTaskStore::TTaskStore(const QString& rootDir) : FRoot(AddPathDelimiter(rootDir)) {}

QString TTaskStore::FolderDir(const QString& folderPath) const
{
  QString dir = FRoot;
  // Skipping empty parts makes "\" and an empty path both mean the root folder. "\A\B" becomes the
  // root followed by "A/B/"; the closing slash lets callers append a file name directly.
  for (const QString& part : folderPath.split(u'\\', Qt::SkipEmptyParts)) {
    if (!IsValidTaskName(part))
      RaiseInvalidName(folderPath);
    dir += part + u'/';
  }
  return dir;
}

bool TTaskStore::FolderExists(const QString& folderPath) const
{
  return QFileInfo(FolderDir(folderPath)).isDir();
}

void TTaskStore::EnsureRoot() const
{
  // mkpath also succeeds when the folder is already there, so this may be called at every start.
  if (!QDir().mkpath(FRoot) || !QFileInfo(FRoot).isDir())
    RaiseSys(SysErr::PathNotFound, FRoot);
}

QStringList TTaskStore::TaskNames(const QString& folderPath) const
{
  QStringList names;
  const QDir dir(FolderDir(folderPath));
  // Hidden is needed for tasks whose name begins with a dot. State and lock files do not match the
  // pattern, and a missing folder gives an empty list.
  for (const QString& file : dir.entryList({u'*' + kTaskExt}, QDir::Files | QDir::Hidden))
    names << file.chopped(kTaskExt.size());
  SortNames(names);
  return names;
}

QStringList TTaskStore::FolderNames(const QString& folderPath) const
{
  QStringList names = QDir(FolderDir(folderPath)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  SortNames(names);
  return names;
}

QString TTaskStore::StoredTaskName(const QString& folderPath, const QString& name) const
{
  return FindWithoutCase(TaskNames(folderPath), name);
}

QString TTaskStore::StoredFolderName(const QString& folderPath, const QString& name) const
{
  return FindWithoutCase(FolderNames(folderPath), name);
}

void TTaskStore::CreateFolder(const QString& folderPath, const QString& name) const
{
  if (!IsValidTaskName(name))
    RaiseInvalidName(name);
  if (!FolderExists(folderPath))
    RaiseSys(SysErr::PathNotFound, folderPath);
  // Looked up without regard to case, since mkdir alone would accept "backups" beside "Backups"
  // where the file system tells them apart, and lookups could then reach only one of them.
  if (!StoredFolderName(folderPath, name).isEmpty())
    RaiseSys(SysErr::AlreadyExists, JoinTaskPath(folderPath, name));
  if (!QDir().mkdir(FolderDir(folderPath) + name))
    RaiseSys(SysErr::AccessDenied, FolderDir(folderPath) + name);
}

void TTaskStore::DeleteFolder(const QString& folderPath, const QString& name) const
{
  const QString stored = StoredFolderName(folderPath, name);
  if (stored.isEmpty())
    RaiseSys(SysErr::FileNotFound, JoinTaskPath(folderPath, name));
  const QString path = JoinTaskPath(folderPath, stored);
  // Both lists must be empty before anything is removed, so a refused call leaves the folder as it
  // was.
  if (!TaskNames(path).isEmpty() || !FolderNames(path).isEmpty())
    RaiseSys(SysErr::DirNotEmpty, path);
  // What is left are state and lock files of deleted tasks.
  QDir dir(FolderDir(path));
  for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden))
    dir.remove(file);
  // rmdir removes only an empty directory. A file that could not be removed above, or one that
  // appeared since, makes it fail here, which is why the loop need not check its results.
  if (!QDir().rmdir(FolderDir(path)))
    RaiseSys(SysErr::AccessDenied, FolderDir(path));
}

// The common stem of a task's three files: "\Backups\Daily" becomes the root followed by
// "Backups/Daily", and the callers append their extension.
QString TTaskStore::TaskBase(const QString& taskPath) const
{
  QString folder, name;
  SplitTaskPath(taskPath, folder, name);
  if (!IsValidTaskName(name))
    RaiseInvalidName(taskPath);
  return FolderDir(folder) + name;
}

QString TTaskStore::TaskFileName(const QString& taskPath) const
{
  return TaskBase(taskPath) + kTaskExt;
}

QString TTaskStore::StateFileName(const QString& taskPath) const
{
  return TaskBase(taskPath) + kStateExt;
}

// Walks down from the root and replaces each part by its stored spelling, so "\backups\DAILY"
// becomes "\Backups\Daily". An invalid name gives an empty result here instead of an exception,
// because the validity test comes before any call that would raise.
QString TTaskStore::StoredTaskPath(const QString& taskPath) const
{
  QString folder, name;
  SplitTaskPath(taskPath, folder, name);
  QString stored = QStringLiteral("\\");
  for (const QString& part : folder.split(u'\\', Qt::SkipEmptyParts)) {
    if (!IsValidTaskName(part) || !FolderExists(stored))
      return QString();
    const QString found = StoredFolderName(stored, part);
    if (found.isEmpty())
      return QString();
    stored = JoinTaskPath(stored, found);
  }
  if (!IsValidTaskName(name) || !FolderExists(stored))
    return QString();
  const QString found = StoredTaskName(stored, name);
  return found.isEmpty() ? QString() : JoinTaskPath(stored, found);
}

QString TTaskStore::LockFileName(const QString& taskPath) const
{
  return TaskBase(taskPath) + kLockExt;
}

TTaskDefinitionData TTaskStore::ReadTask(const QString& taskPath) const
{
  const QString file = TaskFileName(taskPath);
  QByteArray bytes;
  if (const int error = ReadWholeFile(file, &bytes))
    RaiseSys(error, file);
  try {
    return TaskDefinitionFromXmlBytes(bytes);
  } catch (const ETaskSchedulerError& e) {
    // Raised again only to put the file name before the text; the parser's code is kept.
    throw ETaskSchedulerError(file + QStringLiteral(": ") + e.Message(), e.ErrorCode());
  }
}

void TTaskStore::WriteTask(const QString& taskPath, const TTaskDefinitionData& definition) const
{
  const QString file = TaskFileName(taskPath);
  // The XML is complete before the file is opened, so a definition that cannot be converted leaves
  // the stored task alone.
  const QByteArray bytes = TaskDefinitionToXml(definition).toUtf8();
  try {
    // Mode 0600 lets only the owner read or change the definition.
    TSafeFile f(file, 0600);
    f.Write(bytes);
    f.Commit();
  } catch (const EStreamError& e) {
    RaiseSys(e.ErrorCode(), file);
  }
}

void TTaskStore::DeleteTask(const QString& taskPath) const
{
  const QString base = TaskBase(taskPath);
  // The definition goes first, because it alone makes the task exist for TaskNames. If it cannot
  // be removed, the state and lock stay too.
  if (!QFile::remove(base + kTaskExt))
    RaiseSys(QFileInfo::exists(base + kTaskExt) ? SysErr::AccessDenied : SysErr::FileNotFound, base + kTaskExt);
  // Results are ignored: a task that never ran may have neither file, and DeleteFolder clears
  // leftovers.
  QFile::remove(base + kStateExt);
  QFile::remove(base + kLockExt);
}

namespace {

using TStateRow = TSettingRow<TTaskRunState>;

// In ISO form with the zone; empty for a task that never ran.
void ReadLastRun(const TSettingSource& in, const TRowPlace& at, TTaskRunState& state)
{
  state.LastRunTime = IsoTextToDateTime(in.Text(at.Section, at.Key, QString()));
}

void WriteLastRun(const TSettingSink& out, const TRowPlace& at, const TTaskRunState& state)
{
  out.Text(at.Section, at.Key, DateTimeToIsoText(state.LastRunTime, true));
}

// The exit code may be any 32-bit value.
void ReadLastResult(const TSettingSource& in, const TRowPlace& at, TTaskRunState& state)
{
  // Read with 64 bits and then cut to 32, so a code written as unsigned, such as 4294967295,
  // arrives as -1 instead of failing the range.
  state.LastResult = qint32(in.Int64(at.Section, at.Key, 0));
}

void WriteLastResult(const TSettingSink& out, const TRowPlace& at, const TTaskRunState& state)
{
  out.Int64(at.Section, at.Key, state.LastResult);
}

void ReadPid(const TSettingSource& in, const TRowPlace& at, TTaskRunState& state)
{
  state.Pid = in.Int64(at.Section, at.Key, 0);
}

void WritePid(const TSettingSink& out, const TRowPlace& at, const TTaskRunState& state)
{
  out.Int64(at.Section, at.Key, state.Pid);
}

// The state file's keys in the order they are written.
const std::vector<TStateRow>& StateRows()
{
  namespace R = SettingRows;
  using S = TTaskRunState;
  // One table serves both ReadState and WriteState, so a key added here is loaded and saved alike.
  // Renaming a key loses the value in existing state files.
  static const std::vector<TStateRow> rows{
      R::Custom<TStateRow>(QStringLiteral("LastRunTime"), ReadLastRun, WriteLastRun),
      R::Custom<TStateRow>(QStringLiteral("LastResult"), ReadLastResult, WriteLastResult),
      R::Text<TStateRow>(QStringLiteral("LastScheduled"), &S::LastScheduled),
      R::Number<TStateRow, &S::MissedRuns>(QStringLiteral("MissedRuns"), 0),
      R::Custom<TStateRow>(QStringLiteral("Pid"), ReadPid, WritePid),
  };
  return rows;
}

}  // namespace

TTaskRunState TTaskStore::ReadState(const QString& taskPath) const
{
  const QString file = StateFileName(taskPath);
  TTaskRunState state;
  // No state file is the normal case before the first run and gives the defaults, not an error.
  if (!QFileInfo::exists(file))
    return state;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
    ReadSettingRows(StateRows(), TIniSettingSource(ini), kState, state);
  } catch (const Exception& e) {
    // An exception without a code of its own would otherwise be raised with 0, which reads as
    // success.
    RaiseSys(e.ErrorCode() ? e.ErrorCode() : SysErr::InvalidData, file);
  }
  return state;
}

void TTaskStore::WriteState(const QString& taskPath, const TTaskRunState& state) const
{
  const QString file = StateFileName(taskPath);
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
    WriteSettingRows(StateRows(), TSettingSink(ini), kState, state);
    ini.Save();
  } catch (const Exception& e) {
    RaiseSys(e.ErrorCode() ? e.ErrorCode() : SysErr::AccessDenied, file);
  }
}

bool TTaskStore::IsRunning(const QString& taskPath) const
{
  int error = 0;
  // Opened for reading only, so the question creates no lock file. A file that is missing or
  // cannot be opened counts as not running.
  TFileHandle fd(OpenPath(LockFileName(taskPath), TOpenMode::Read, 0600, &error));
  if (!fd.IsOpen())
    return false;
  bool locked = false;
  // The lock decides, not the Pid in the state file, so an entry left by a killed run does not
  // make the task look busy. A failed test also answers false.
  return TestLockHandle(fd.Get(), true, 0, 0, &locked) == 0 && locked;
}
