#pragma once
// What makes the triggers of a stored task fire: a service and a timer unit
// of the user's service manager for its time triggers, and an autostart
// entry of the desktop for its logon triggers. Both start the suite's
// runner as an argument list:
//   <runner> /schedrun:<task path> /schedtrigger:timer   (the service)
//   <runner> /schedrun:<task path> /schedtrigger:logon   (the autostart entry)
// and the runner decides from the stored task whether a run is due
// (SchedRun.h). Units are named "tarnwick-task-" and the task path escaped
// as systemd-escape does, and enabled by their link in timers.target.wants,
// which the manager reads at its next start; a manager that runs now is
// told at once.
//
// Files are written atomically; a failure raises ETaskSchedulerError.
// Whether the manager took the change is reported, never raised: the store
// is the truth, and the units follow it.
//
// Any thread.

#include "scheduling/TaskDefinitionData.h"

#include <QString>
#include <QStringList>

#include <vector>

inline const QString SchedRunOption = QStringLiteral("schedrun");
inline const QString SchedTriggerOption = QStringLiteral("schedtrigger");

// Where the scheduler keeps things and what it starts.
struct TSchedulerPaths {
  QString StoreDir;       // the task store, with "/"
  QString UnitDir;        // the user's unit folder, with "/"
  QString AutostartDir;   // the desktop's autostart folder, with "/"
  QString RunnerProgram;  // the program that carries out /schedrun
  QStringList RunnerOptions;  // further arguments of every start (a settings file of its own)
};
// <settings>/Scheduler/, the user's unit and autostart folders, and the
// main program beside the running one (or the running one itself).
TSchedulerPaths DefaultSchedulerPaths();

struct TTaskUnitNames {
  QString Service;    // "tarnwick-task-<path>.service"
  QString Timer;      // "tarnwick-task-<path>.timer"
  QString Autostart;  // "tarnwick-task-<path>.desktop"
};
TTaskUnitNames TaskUnitNames(const QString& taskPath);

// The arguments with which the runner starts: for a trigger ("timer",
// "logon"), or on demand (trigger empty).
QStringList SchedRunArguments(const TSchedulerPaths& paths, const QString& taskPath, const QString& trigger);

// A user other than the one this program runs as ("domain\user" compares
// by its user part); a task of such an account runs only where the store
// is the administrator's.
bool IsOtherAccount(const QString& user);

// One word of an ExecStart= line: quoted, with "\" and """ escaped and "%"
// and "$" doubled, so systemd hands it over as it stands.
QString SystemdExecWord(const QString& word);
// The unit texts; the timer's is empty when no time trigger of the task
// can run.
QString TaskServiceText(const TSchedulerPaths& paths, const QString& taskPath);
QString TaskTimerText(const QString& taskPath, const TTaskDefinitionData& task);

struct TUnitSync {
  bool ManagerRunning = false;  // the manager answered and took the change
  QString Problem;              // what the manager said when it did not
};
// Writes, replaces or (task nullptr, or disabled) removes the units and
// the autostart entry of a task.
TUnitSync SyncTaskUnits(const TSchedulerPaths& paths, const QString& taskPath, const TTaskDefinitionData* task);

// The files that make a task's triggers fire (service, timer, the timer's
// link in timers.target.wants, autostart entry) as they are now, so that a
// registration that fails half-way puts every one of them back: a file
// that was not there is removed again. Restore never raises; what it could
// not put back it logs.
class TTaskUnitFiles {
public:
  TTaskUnitFiles(const TSchedulerPaths& paths, const QString& taskPath);
  void Restore() const;

private:
  struct TFile {
    QString Path;
    bool Existed = false;
    QString LinkTarget;  // the link's text when it was one
    QByteArray Data;
    unsigned Mode = 0644;
    bool Unknown = false;  // could not be read: left alone
  };
  std::vector<TFile> FFiles;
};
