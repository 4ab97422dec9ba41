#pragma once
// A task that backs up <dir>/src into <dir>/dest, run headless with a
// verbose log, for tests of the steps inside a run. The system bus is
// pointed nowhere, so no test reaches the real login manager.

#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunEnumsFwd.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

// Answers every question with one button, as a user at a display would.
class TAnsweringObserver : public THeadlessObserver {
public:
  explicit TAnsweringObserver(TModalResult answer) : THeadlessObserver(nullptr), FAnswer(answer) {}
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    Questions.append(question.Text);
    button = FAnswer;
    return AnswerOfButton(button);
  }
  bool Unattended() const override { return false; }
  QStringList Questions;

private:
  TModalResult FAnswer;
};

// The folders of a run inside a test's temporary folder: cfg/ (lock file),
// log/ (with the default log Tarnwick.log), tmp/, tasks/.
inline void SandboxRunFolders(const TTempDir& dir, TRunLogSettings& settings, TRunEnvironment& env)
{
  QDir().mkpath(dir.File("cfg"));
  QDir().mkpath(dir.File("log"));
  settings.LogDir = dir.File("log/");
  settings.DefaultLogFile = dir.File("log/Tarnwick.log");
  settings.TempDir = dir.File("tmp/");
  QDir().mkpath(settings.TempDir);
  settings.ProgramName = "Tarnwick";
  env.LockDir = dir.File("cfg/");
  env.TaskFolder = dir.File("tasks/");
}

class TTestRun {
public:
  explicit TTestRun(const TTempDir& dir) : FDir(dir)
  {
    QDir().mkpath(dir.File("src"));
    SandboxRunFolders(dir, Settings, Env);
    Task.Destination = dir.File("dest");
    Task.DestMode = DestModes::FullPath;
    TExtensionList e;
    e.SPath = e.VPath = dir.File("src");
    e.Selected = true;
    Task.Entries.Add(e);
    Options.Interaction = TInteraction::iaQuiet;
  }

  // Runs the task of "tasks/t.buj" (with the steps of Seams a test set);
  // the log's text is in LogText.
  TBuResult Run()
  {
    TRunLog log(Settings);
    log.OpenLogFile(3, FDir.File("log/run.log"), false);
    THeadlessObserver observer(nullptr);
    TBackupRun run(Task, log, observer, Options, Env);
    run.Seams() = Seams;
    const TBuResult result = run.RunBackupTask(0, FDir.File("tasks/t.buj"), Options.Interaction);
    ExitCode = run.ExitCode();
    log.CloseLogFile(false, ExitCode);
    LogText = QString::fromUtf8(FDir.Read("log/run.log"));
    QFile::remove(FDir.File("log/run.log"));
    return result;
  }

  TRunLogSettings Settings;
  TRunEnvironment Env;
  TBackupTask Task;
  TBackupRunOptions Options;
  TRunSeams Seams;
  int ExitCode = -1;
  QString LogText;

private:
  const TTempDir& FDir;
  TEnvVar FNoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
};
