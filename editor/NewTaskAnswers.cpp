/*
 * Turns the wizard's answers into a backup task, checks it and writes its file. ApplyWizardAnswers
 * fills the task, CheckNewTask returns the first reason against it, and WriteWizardTaskFile stores
 * it. PrepareWizardTask covers the first two steps for callers that count the entries themselves;
 * WriteWizardTask chains everything. The functions share no state: the task passed by reference
 * carries the result from step to step, so they must run in that order.
 */
#include "editor/NewTaskAnswers.h"

#include "backup/RunValidation.h"
#include "backup/TaskChecks.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"

#include <QFileInfo>

#include <cmath>

namespace {

// New entries of a new task select by no time: four years back to today.
TTimePeriod NewTaskPeriod()
{
  TTimePeriod p;
  p.Mode = TTimeMode::tmAll;
  p.TmRef = TTimeRef::trModify;
  p.Dat2 = std::floor(NowDateTime());
  // 1461 days are 4 * 365 + 1, four years with one leap day. Dat2 has its time of day cut off, so
  // both ends fall on midnight.
  p.Dat1 = p.Dat2 - 1461;
  p.DayTime = 0.25;
  return p;
}

TExtensionList NewSourceEntry(const QString& dir, const TTimePeriod& period)
{
  TExtensionList e(period);
  e.VPath = e.SPath = dir;
  e.Selected = true;
  // A directory that is missing still becomes an entry; it carries the problem text instead of
  // being dropped.
  e.IsAvailable = QFileInfo(dir).isDir();
  // Not counted yet: stored as unknown, so that whoever reads it counts.
  e.ICount = -1;
  e.IBytes = -1;
  e.DoUpdate = true;
  if (!e.IsAvailable)
    e.Problem = SafeFormat(_("Directory not found: \"%s\""), {dir});
  return e;
}

}  // namespace

QStringList WizardSources(const TWizardAnswers& answers)
{
  return CommaTextToList(answers.DirList);
}

void ApplyWizardAnswers(const TWizardAnswers& a, TBackupTask& task, const TTnSettings& settings)
{
  // The defaults come first because the assignments below overwrite parts of them.
  task.SetNewTaskDefaults(settings);
  task.Entries.Clear();
  // Must be set before the loop at the end, which builds every entry from this period.
  task.NewPeriod = NewTaskPeriod();
  task.ActTaskName.clear();
  task.BackupCount = 1;
  task.BuFtp = a.FtpTarget;
  if (a.FtpTarget) {
    task.FtpPar = a.FtpSettings;
    task.TaskBufferSize = settings.CopySettings.FTPBufferSize;
  } else {
    task.Destination = a.TargetDir;
    task.TaskBufferSize = settings.CopySettings.BufferSize;
  }
  task.DestMode = a.TargetMode;
  task.ZipName = a.ZipName;
  // Compress is set for either format and ZipCompress tells them apart: gz gives true and false,
  // zip gives true and true.
  task.Compress = a.Options.Contains(TBackupOption::boGzComp) || a.Options.Contains(TBackupOption::boZipComp);
  task.ZipCompress = a.Options.Contains(TBackupOption::boZipComp);
  task.Encrypt = a.Options.Contains(TBackupOption::boEncrypt);
  task.Verify = a.Options.Contains(TBackupOption::boVerify);
  task.EncKey = TEncKeyChoice::ekAuto;
  task.FixPwd = !a.EncPwd.isEmpty();
  task.CryptPwd = a.EncPwd;
  for (const QString& dir : WizardSources(a))
    task.Entries.Add(NewSourceEntry(dir, task.NewPeriod));
}

TNewTaskCheck CheckNewTask(const TBackupTask& task)
{
  const auto fail = [](TNewTaskError error, const QString& message) { return TNewTaskCheck{error, message}; };
  if (!task.BuFtp && !DestinationNameValid(task.Destination))
    return fail(TNewTaskError::IllegalDestName, _("Illegal character in destination directory!"));
  if (DestOnSourceRoot(task))
    return fail(TNewTaskError::DestOnSourceRoot,
                SafeFormat(_("Your destination is the root directory of the source drive!\r\nSelect another "
                             "destination path or the backup method \"%s\"!"),
                           {_("Separate directories for drives")}));
  if (const TMethodCheck m = CheckMethodSources(task, QString(), QString(), -1); m != TMethodCheck::Ok)
    return fail(TNewTaskError::MethodSources, MethodCheckMessage(m));
  if (task.Entries.IsEmpty())
    return fail(TNewTaskError::NoSources, _("You must select at least one directory for backup!"));
  // The conditional binds weaker than "||": for FTP the test is an empty host or an empty user
  // name, otherwise a blank destination.
  if (task.BuFtp ? task.FtpPar.Host.isEmpty() || task.FtpPar.Username.isEmpty() : task.Destination.trimmed().isEmpty())
    return fail(TNewTaskError::NoDestination, task.BuFtp ? _("Please specify FTP server and username")
                                                         : _("Please select a destination directory for your backup!"));
  if (DestinationOverlapsSources(task))
    return fail(TNewTaskError::Overlap, _("Overlapping of source and destination directories is not allowed!"));
  // An FTP task has no local path to resolve, so the run's checks get an empty one.
  const QString dest = task.BuFtp ? QString() : ResolvedDestination(task.Destination);
  if (const TRunPathVerdict v = CheckRunPaths(TaskRunPathCheck(task, dest, false)); !v.Ok())
    return fail(TNewTaskError::RunPaths, v.Message);
  return {};
}

TWizardTaskResult PrepareWizardTask(const TWizardAnswers& answers, TBackupTask& task, const TTaskFileEnv& env)
{
  TWizardTaskResult result;
  ApplyWizardAnswers(answers, task, *env.Settings);
  // A refused task is reported before a missing name. File.Ok set here means just that the file
  // may be written; the result of the write has to replace it. env.Settings must not be null, as
  // it is dereferenced above.
  result.Check = CheckNewTask(task);
  if (result.Check.Ok() && answers.NewTaskName.isEmpty())
    result.File.Error = _("No name given for the new task file!");
  else
    result.File.Ok = result.Check.Ok();
  return result;
}

TTaskFileResult WriteWizardTaskFile(const TWizardAnswers& answers, TBackupTask& task, const TTaskFileEnv& env)
{
  return WriteTaskFile(answers.NewTaskName, task, TTaskWriteOptions(), env);
}

TWizardTaskResult WriteWizardTask(const TWizardAnswers& answers, TBackupTask& task, const TTaskFileEnv& env,
                                  const std::function<void(TBackupTask&)>& countEntries)
{
  TWizardTaskResult result = PrepareWizardTask(answers, task, env);
  if (!result.Ok())
    return result;
  // Calling an empty std::function would throw, hence the test. Counting comes before the write so
  // that the counts reach the file.
  if (countEntries)
    countEntries(task);
  result.File = WriteWizardTaskFile(answers, task, env);
  return result;
}
