/*
 * Turns a stored task into the files that start it: a systemd service and timer for its calendar
 * triggers, and a desktop autostart entry for its logon triggers. SyncTaskUnits derives the file
 * names from the task path, lets TaskTimerText decide whether there is anything to time, writes or
 * removes the files and only then tells the user manager. An empty timer text is the signal that
 * service, timer and wants link have to go. A TTaskUnitFiles must be built before SyncTaskUnits
 * runs, because it captures the files as they stand at that moment and Restore returns to that
 * state.
 */
#include "scheduling/TaskUnits.h"

#include "foundation/Exceptions.h"
#include "foundation/InitProg.h"
#include "foundation/ProgramState.h"
#include "foundation/SafeFile.h"
#include "foundation/SystemUtils.h"
#include "foundation/DesktopUtils.h"
#include "platform/UserManager.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TriggerCalendar.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

const QString kPrefix = QStringLiteral("tarnwick-task-");
// systemd refuses longer unit names.
constexpr int MaxUnitName = 255;

// "%" starts a specifier in every value of a unit file.
QString UnitValue(const QString& text)
{
  // A line break would end the value and start a new line of the unit, so it becomes a blank:
  // "50%", a line break and "x" give "50%% x".
  QString value = text;
  return value.replace(u'%', QStringLiteral("%%")).replace(u'\n', u' ');
}

void WriteTextFile(const QString& path, const QString& text, unsigned mode)
{
  // Callers see one kind of error: the system code of the file error is carried over, and a code
  // of 0 is reported as access denied.
  try {
    TSafeFile f(path, mode);
    f.Write(text.toUtf8());
    f.Commit();
  } catch (const ECodedError& e) {
    RaiseSchedError(SchedResult::FromSysError(e.ErrorCode() ? e.ErrorCode() : SysErr::AccessDenied), path);
  }
}

void MakeFolder(const QString& dir)
{
  if (!QDir().mkpath(dir))
    RaiseSchedError(SchedResult::FromSysError(SysErr::PathNotFound), dir);
}

void RemoveFile(const QString& path)
{
  // exists() follows links and is false for a link whose target is gone, so isSymLink is asked as
  // well. A file that is not there counts as removed.
  const QFileInfo info(path);
  if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
    RaiseSchedError(SchedResult::FromSysError(SysErr::AccessDenied), path);
}

bool HasEnabledLogonTrigger(const TTaskDefinitionData& task)
{
  for (const auto& t : task.Triggers)
    if (t->Enabled && t->Type == TriggerKind::Logon)
      return true;
  return false;
}

// The link by which timers.target pulls the timer in.
void EnableTimer(const QString& unitDir, const QString& timer)
{
  // The link text is relative to the wants folder, so "../" leads back to the timer in UnitDir.
  // QFile::link does not replace an existing name, hence the removal first.
  const QString wants = unitDir + QStringLiteral("timers.target.wants/");
  MakeFolder(wants);
  RemoveFile(wants + timer);
  if (!QFile::link(QStringLiteral("../") + timer, wants + timer))
    RaiseSchedError(SchedResult::FromSysError(SysErr::AccessDenied), wants + timer);
}

TUnitSync TellManager(const QString& timer, bool timerWanted, bool timerExisted)
{
  TUnitSync sync;
  TUserManager& manager = UserManager();
  if (!manager.IsRunning())
    return sync;
  // The reload comes first so that the manager knows the new files before it is asked about the
  // timer. Restart makes a timer that is already active take up a changed calendar; stop is asked
  // only for a timer that had a file before this change.
  QString error;
  int code = manager.Reload(&error);
  if (code == 0 && timerWanted)
    code = manager.Restart(timer, &error);
  else if (code == 0 && timerExisted)
    code = manager.Stop(timer, &error);
  sync.ManagerRunning = code == 0;
  sync.Problem = error;
  return sync;
}

}  // namespace

TSchedulerPaths DefaultSchedulerPaths()
{
  TSchedulerPaths paths;
  const QString settings = IniFolder.isEmpty() ? GetAppDataSubDir(SettingsSubDir, false) : IniFolder;
  paths.StoreDir = settings + QStringLiteral("Scheduler/");
  paths.UnitDir = UserUnitDir();
  paths.AutostartDir = GetStartupFolder() + u'/';
  const QString beside = ProgPath() + QStringLiteral("tarnwick");
  // Without an executable "tarnwick" beside it, the running program itself becomes the runner.
  paths.RunnerProgram = QFileInfo(beside).isExecutable() ? beside : QCoreApplication::applicationFilePath();
  return paths;
}

bool IsOtherAccount(const QString& user)
{
  if (user.isEmpty())
    return false;
  const QString name = user.mid(user.lastIndexOf(u'\\') + 1);
  return name.compare(GetCurrentUserName(), Qt::CaseInsensitive) != 0;
}

TTaskUnitNames TaskUnitNames(const QString& taskPath)
{
  QString path = taskPath;
  while (path.startsWith(u'\\'))
    path.remove(0, 1);
  QString base = kPrefix + EscapeUnitNamePart(path.replace(u'\\', u'/'));
  // The 8 is the length of ".service" and ".desktop", the longest suffixes, so a base of up to 247
  // characters is kept. A longer one is replaced by the prefix and 64 hex digits, 78 characters in
  // all.
  if (base.size() + 8 > MaxUnitName)
    base = kPrefix + QString::fromLatin1(QCryptographicHash::hash(taskPath.toUtf8(), QCryptographicHash::Sha256).toHex());
  return {base + QStringLiteral(".service"), base + QStringLiteral(".timer"), base + QStringLiteral(".desktop")};
}

QStringList SchedRunArguments(const TSchedulerPaths& paths, const QString& taskPath, const QString& trigger)
{
  // Option and task path form one argument, so a path with blanks stays whole as long as each
  // caller quotes the elements for its own format.
  QStringList args{u'/' + SchedRunOption + u':' + taskPath};
  if (!trigger.isEmpty())
    args << u'/' + SchedTriggerOption + u':' + trigger;
  return args + paths.RunnerOptions;
}

QString SystemdExecWord(const QString& word)
{
  // Each character is looked at once, so an added backslash is not escaped again. The word a\b 5%
  // becomes "a\\b 5%%", and a tab becomes \x09. The quotes also keep an empty word as an argument.
  QString out = QStringLiteral("\"");
  for (const QChar c : word) {
    switch (c.unicode()) {
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'"': out += QStringLiteral("\\\""); break;
      case u'%': out += QStringLiteral("%%"); break;
      case u'$': out += QStringLiteral("$$"); break;
      default:
        if (c.unicode() < 0x20)
          out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
          out += c;
    }
  }
  return out + u'"';
}

QString TaskServiceText(const TSchedulerPaths& paths, const QString& taskPath)
{
  // A oneshot service counts as starting until its program ends, so a start timeout would cut off
  // a long task; infinity rules that out.
  QStringList exec{SystemdExecWord(paths.RunnerProgram)};
  for (const QString& arg : SchedRunArguments(paths, taskPath, QStringLiteral("timer")))
    exec << SystemdExecWord(arg);
  // Both values go into one arg call, which fills the places in a single pass; a "%2" that came
  // with the task path is not taken for a place.
  return QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nType=oneshot\nTimeoutStartSec=infinity\nExecStart=%2\n")
      .arg(UnitValue(QStringLiteral("Tarnwick scheduled task ") + taskPath), exec.join(u' '));
}

QString TaskTimerText(const QString& taskPath, const TTaskDefinitionData& task)
{
  QStringList calendar;
  qint64 randomDelay = 0;
  for (const auto& t : task.Triggers) {
    const QStringList lines = TriggerCalendarSpec(*t).Lines;
    calendar << lines;
    // A timer has one random delay for all its calendar lines, so the longest wins: PT5M and PT30M
    // give 1800 seconds. A trigger without calendar lines has no say in it.
    if (!lines.isEmpty())
      randomDelay = qMax(randomDelay, IsoDurationToSeconds(t->RandomDelay));
  }
  calendar.removeDuplicates();
  if (calendar.isEmpty())
    return QString();
  QString text = QStringLiteral("[Unit]\nDescription=%1\n\n[Timer]\n")
                     .arg(UnitValue(QStringLiteral("Timer of Tarnwick scheduled task ") + taskPath));
  for (const QString& line : calendar)
    text += QStringLiteral("OnCalendar=") + line + u'\n';
  // The runner compares the moment with its schedule: the timer must not be late.
  text += QStringLiteral("AccuracySec=1s\n");
  if (randomDelay > 0)
    text += QStringLiteral("RandomizedDelaySec=%1\n").arg(randomDelay);
  if (task.Settings.StartWhenAvailable)
    text += QStringLiteral("Persistent=true\n");
  if (task.Settings.WakeToRun)
    text += QStringLiteral("WakeSystem=true\n");
  text += QStringLiteral("Unit=%1\n\n[Install]\nWantedBy=timers.target\n").arg(TaskUnitNames(taskPath).Service);
  return text;
}

TUnitSync SyncTaskUnits(const TSchedulerPaths& paths, const QString& taskPath, const TTaskDefinitionData* task)
{
  const TTaskUnitNames names = TaskUnitNames(taskPath);
  const bool enabled = task && task->Settings.Enabled;
  // A null task and a disabled one both leave this text empty, which leads to the removal branch
  // below.
  const QString timerText = enabled ? TaskTimerText(taskPath, *task) : QString();
  const QString timerFile = paths.UnitDir + names.Timer;
  // Asked before the files change, since afterwards nothing would show that the manager may still
  // hold a timer that has to be stopped.
  const bool timerExisted = QFileInfo::exists(timerFile);
  if (!timerText.isEmpty()) {
    MakeFolder(paths.UnitDir);
    // The service is written before the timer that names it, and the link that enables the timer
    // comes last. The removal below starts with the link, so a failure in between leaves no link
    // to a deleted timer.
    WriteTextFile(paths.UnitDir + names.Service, TaskServiceText(paths, taskPath), 0644);
    WriteTextFile(timerFile, timerText, 0644);
    EnableTimer(paths.UnitDir, names.Timer);
  } else {
    RemoveFile(paths.UnitDir + QStringLiteral("timers.target.wants/") + names.Timer);
    RemoveFile(timerFile);
    RemoveFile(paths.UnitDir + names.Service);
  }
  const QString autostart = paths.AutostartDir + names.Autostart;
  // Independent of the timer: a task with only logon triggers has an autostart entry and no units.
  if (enabled && HasEnabledLogonTrigger(*task)) {
    MakeFolder(paths.AutostartDir);
    const int code = CreateShellLink(autostart, paths.RunnerProgram,
                                     JoinShellLinkArguments(SchedRunArguments(paths, taskPath, QStringLiteral("logon"))),
                                     QString(), QStringLiteral("Tarnwick scheduled task ") + taskPath, false);
    if (code != 0)
      RaiseSchedError(SchedResult::FromSysError(code < 0 ? -code : code), autostart);
  } else {
    RemoveFile(autostart);
  }
  return TellManager(names.Timer, !timerText.isEmpty(), timerExisted);
}

TTaskUnitFiles::TTaskUnitFiles(const TSchedulerPaths& paths, const QString& taskPath)
{
  const TTaskUnitNames names = TaskUnitNames(taskPath);
  for (const QString& path : {paths.UnitDir + names.Service, paths.UnitDir + names.Timer,
                              paths.UnitDir + QStringLiteral("timers.target.wants/") + names.Timer,
                              paths.AutostartDir + names.Autostart}) {
    TFile file;
    file.Path = path;
    std::error_code error;
    const std::filesystem::path native(path.toStdString());
    // symlink_status looks at the link itself, so the wants link is recorded by its text and not
    // by the content of the timer it points to.
    const auto status = std::filesystem::symlink_status(native, error);
    file.Existed = !error && std::filesystem::exists(status);
    if (file.Existed && std::filesystem::is_symlink(status)) {
      file.LinkTarget = QString::fromStdString(std::filesystem::read_symlink(native, error).string());
    } else if (file.Existed) {
      file.Mode = unsigned(status.permissions()) & 07777;
      // A file that cannot be read is left as it will be, never emptied.
      file.Unknown = ReadWholeFile(path, &file.Data) != 0;
    }
    FFiles.push_back(file);
  }
}

void TTaskUnitFiles::Restore() const
{
  // The manager was not told of the failed change, so the files alone
  // decide what it finds at its next reload.
  for (const TFile& file : FFiles) {
    if (file.Unknown)
      continue;
    // Each file has its own try, so one that cannot be put back is logged and the others still get
    // their turn.
    try {
      // Whatever stands there now goes first, since a link cannot be made over an existing name.
      const QFileInfo now(file.Path);
      if (now.exists() || now.isSymLink())
        RemoveFile(file.Path);
      if (!file.Existed)
        continue;
      if (!file.LinkTarget.isEmpty()) {
        if (!QFile::link(file.LinkTarget, file.Path))
          RaiseSchedError(SchedResult::FromSysError(SysErr::AccessDenied), file.Path);
      } else {
        TSafeFile f(file.Path, file.Mode);
        f.Write(file.Data);
        f.Commit();
      }
    } catch (const Exception& e) {
      qCWarning(lcScheduling) << "not put back:" << file.Path << e.Message();
    }
  }
}
