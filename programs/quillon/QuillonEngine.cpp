/*
 * Runs backups, restores and folder moves for one mail profile at a time, by writing a task file
 * and having the main program execute it. MakeSetup works out the folders. ReadProfiles then fills
 * the profile list, LoadSettings picks a name from it, and UseProfile derives the folder, task
 * file names and task options that the commands rely on, so the calls belong in that order.
 * Commands report through FPrompts and return 0, -1 for a cancelled restore, or an error code.
 * MailDir, Profiles and the task names are shared state, which a move or a restore to another
 * folder updates after the files are in place.
 */
#include "programs/quillon/QuillonEngine.h"

#include "backup/TaskDefaults.h"
#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "foundation/Translation.h"
#include "platform/LoginSessions.h"
#include "programs/quillon/MailMove.h"

#include <QDir>
#include <QFileInfo>

namespace quillon {

// The down mode takes precedence: suspendMode is looked at only when downMode is dmNone. With both
// at none, nothing is requested, error stays untouched and the result is true.
bool PerformEndAction(TDownMode downMode, TSuspendMode suspendMode, QString& error)
{
  const QString mark = QStringLiteral("  *** ");
  if (downMode != TDownMode::dmNone) {
    // Whatever is neither log off nor restart ends as PowerOff, so dmShutdown and dmPowerOff have
    // the same effect here.
    const TPowerAction action = downMode == TDownMode::dmLogOff    ? TPowerAction::LogOff
                                : downMode == TDownMode::dmRestart ? TPowerAction::Reboot
                                                                   : TPowerAction::PowerOff;
    if (!LogindPowerAction(action, false, &error)) {
      // The text LogindPowerAction left in error is placed inside the new message before error is
      // overwritten with it.
      error = mark + SafeFormat(_("Error on shutting down or logging off!\r\n%s"), {error});
      return false;
    }
  } else if (suspendMode != TSuspendMode::smNone) {
    const TPowerAction action =
        suspendMode == TSuspendMode::smHibernate ? TPowerAction::Hibernate : TPowerAction::Suspend;
    if (!LogindPowerAction(action, false, &error)) {
      error = mark + SafeFormat(_("Error on suspending system!\r\n%s"), {error});
      return false;
    }
  }
  return true;
}

// Besides returning the setup, this changes global state: IniFolder, and the log folder in
// TnSettings when the main program's settings name one. Call it before anything that depends on
// those.
TQuillonSetup MakeSetup(const TQuillonOptions& options, const QString& iniDir, const QString& documents,
                        const QString& home, const QString& tnPath)
{
  TQuillonSetup s;
  s.IniDir = AddPathDelimiter(iniDir);
  s.UserPath = AddPathDelimiter(documents);
  s.MainIniName = s.IniDir + QStringLiteral("Tarnwick.ini");
  s.IniName = QuillonIniName(options.IniOption, s.IniDir);
  s.TnPath = tnPath;
  s.TbApp = FindThunderbirdFolder(home);
  // Placeholders are expanded before the path is tested for being relative. An empty option stays
  // empty, so the check below sends it to the fallback.
  QString job = options.JobDir.isEmpty() ? QString() : AddPathDelimiter(ExpandIfRelative(ExpandPathPlaceholders(options.JobDir)));
  // A "taskdir:" folder that does not exist counts as not given. With documents
  // "/home/u/Documents" the fallback is "/home/u/Documents/Tarnwick/", unless Tarnwick.ini names a
  // JobDir that exists. A usable option folder skips this whole block, including the look at
  // ProtDir.
  if (job.isEmpty() || !QFileInfo(job).isDir()) {
    job = s.UserPath + QStringLiteral("Tarnwick/");
    if (QFileInfo(s.MainIniName).isFile()) {
      const QString mainJob = ReadIniString(s.MainIniName, QStringLiteral("Config"), QStringLiteral("JobDir"), QString());
      if (!mainJob.isEmpty() && QFileInfo(mainJob).isDir())
        job = AddPathDelimiter(mainJob);
      const QString prot = ReadIniString(s.MainIniName, QStringLiteral("Config"), QStringLiteral("ProtDir"), QString());
      // Unlike JobDir, this folder is taken without testing that it exists.
      if (!prot.isEmpty()) {
        TnSettings.Directories.LogDir = AddPathDelimiter(prot);
        TnSettings.Directories.UseLogDir = true;
      }
    }
  }
  s.JobDir = ExpandIfRelative(job);
  // The main program writes its run logs there unless its preferences name a log folder.
  IniFolder = s.IniDir;
  return s;
}

// FPrompts is kept as a reference, so the prompts object must outlive the engine. Profiles and
// settings are not read here; the caller does that with ReadProfiles and LoadSettings.
TQuillon::TQuillon(TQuillonSetup setup, TQuillonOptions options, TQuillonPrompts& prompts)
    : Setup(std::move(setup)), Options(std::move(options)), FPrompts(prompts)
{
  Task.DriveId = GetDriveFolderMask();
  ResetMailData(Task.MailData);
}

bool TQuillon::ReadProfiles()
{
  // The free function fills a local list, so the outcome of a failed read does not reach Profiles,
  // which is cleared instead. ProfileEncoding is remembered because UpdateProfileEntry needs it
  // when an entry is written back.
  TProfileList list;
  ProfFound = quillon::ReadProfiles(Setup.TbApp, list, &ProfileEncoding);
  if (ProfFound)
    Profiles = list;
  else
    Profiles.Clear();
  return ProfFound;
}

// Unlike UseProfile, this leaves Task and the task file names alone, so options changed but not
// yet written survive the re-read. Only the list and MailDir are renewed.
bool TQuillon::RefreshProfile()
{
  if (!ReadProfiles()) {
    FPrompts.ShowError(_("No Thunderbird profiles found!"));
    return false;
  }
  if (!Profiles.IsInList(MailProfile)) {
    FPrompts.ShowError(SafeFormat(_("Profile \"%s\" not found!"), {MailProfile}));
    return false;
  }
  MailDir = Profiles.GetFullPath(MailProfile);
  return true;
}

void TQuillon::UseProfile(const QString& name)
{
  // A listed name is replaced by the list's own entry, so that the task file name is formed from
  // that spelling. An unlisted name is kept as given.
  MailProfile = Profiles.IsInList(name) ? Profiles.Item(Profiles.IndexOf(name)).Name : name;
  MailDir = Profiles.GetFullPath(MailProfile);
  BuTaskName = GetTaskFileName(Setup.JobDir, MailProfile);
  ReTaskName = RestoreTaskName(BuTaskName);
  // The options come from the profile's backup task, which is why BuTaskName has to be set first.
  // Changed is reset because Task now matches what was loaded.
  LoadTaskSettings(BuTaskName, Task, Setup.Key);
  Changed = false;
}

// Relies on ProfFound from an earlier ReadProfiles and does not read the list itself. The task
// folder is created last, so nothing is created when the profiles or the main program are absent.
bool TQuillon::CheckPreconditions()
{
  if (!ProfFound) {
    FPrompts.ShowError(_("No Thunderbird profiles found!"));
    return false;
  }
  if (Setup.TnPath.isEmpty()) {
    FPrompts.ShowError(SafeFormat(_("\"%s\" not found on this system!"), {QStringLiteral("tarnwick")}));
    return false;
  }
  if (QDir().mkpath(Setup.JobDir))
    return true;
  FPrompts.ShowError(SafeFormat(_("Error accessing directory: \"%s\""), {Setup.JobDir}));
  return false;
}

bool TQuillon::ClientRunning() const
{
  // ProfileInUse is replaceable and may be empty; an empty function, like an empty MailDir, counts
  // as not running.
  return !MailDir.isEmpty() && ProfileInUse && ProfileInUse(MailDir);
}

// Needs the profile list, since the saved name is checked against it. It sets MailProfile alone;
// MailDir and the task names follow with UseProfile.
void TQuillon::LoadSettings()
{
  Settings = LoadQuillonSettings(Setup.IniName);
  SetDestDir(Settings.BackupDirectory);
  Task.Calendar = Settings.BackupCalendar;
  WaitSeconds = Settings.WaitTime;
  StatusChoice = Settings.StatusWindow;
  QString name = Options.MailProfile;
  // A name from the command line wins, even when it is not in the list; RunForce rejects it later.
  // Without one, a forced run takes the default profile and ignores the saved name, while a normal
  // run uses the saved name if it is still listed.
  if (name.isEmpty())
    name = Options.Force || !Profiles.IsInList(Settings.MailProfile) ? Profiles.DefaultProfile() : Settings.MailProfile;
  MailProfile = name;
}

// Copies the working values back into Settings first, the reverse of LoadSettings. A value added
// to one of the two methods must be added to the other.
bool TQuillon::SaveSettings()
{
  Settings.BackupDirectory = FDestDir;
  Settings.MailProfile = MailProfile;
  Settings.BackupCalendar = Task.Calendar;
  Settings.WaitTime = WaitSeconds;
  Settings.StatusWindow = StatusChoice;
  QString error;
  if (SaveQuillonSettings(Setup.IniName, Settings, Setup.Version, &error))
    return true;
  FPrompts.ShowError(error);
  return false;
}

void TQuillon::SetDestDir(const QString& dir)
{
  // Two forms of the same folder are kept: the one as entered goes to the settings and task files,
  // the resolved one is for this program's own access. Set them only together. FRealDir may still
  // hold date placeholders, which are expanded at each use.
  FDestDir = dir;
  FRealDir = GetResolvedVolumePath(dir, false);
}

// Gathered afresh for each task written, so a changed MailDir or destination takes effect without
// further steps. DestDir is passed as entered, not resolved or expanded.
TTaskContext TQuillon::Context() const
{
  TTaskContext c;
  c.MailDir = MailDir;
  c.DestDir = FDestDir;
  c.BuDir = Options.BuDir;
  c.LogDir = Options.LogDir;
  c.LogMode = Options.LogMode;
  c.ExcludedFiles = Settings.ExcludedFiles;
  c.ExcludedTypes = Settings.ExcludedTypes;
  c.ExcludedDirs = Options.ExcludedDirs;
  c.Version = Setup.Version;
  c.Key = Setup.Key;
  return c;
}

// BuTaskName must have been set by UseProfile or RestoreLostProfile. Changed stays as it was when
// writing fails, so the unsaved state is not forgotten.
bool TQuillon::WriteBackupTask(bool batch)
{
  QString error;
  if (!quillon::WriteBackupTask(BuTaskName, Task, Context(), batch, &error)) {
    FPrompts.ShowError(error);
    return false;
  }
  Changed = false;
  return true;
}

QString TQuillon::BackupFolder(bool batch) const
{
  // A "backupdir:" folder counts in an unattended run only. If it was given but the backup is
  // started interactively, FRealDir is used.
  const QString dir = batch && !Options.BuDir.isEmpty() ? GetResolvedVolumePath(Options.BuDir, false) : FRealDir;
  return ExpandDatePlaceholders(dir, Task.BackupCount);
}

QStringList TQuillon::StartArguments(const QStringList& promptOptions) const
{
  // The name goes first because ReadQuillonCommandLine takes the first plain word as the profile.
  return QStringList{MailProfile} + promptOptions;
}

// The question is put once: after Continue the client is checked a second time, and if it still
// runs the call fails with an error. Cancel fails silently.
bool TQuillon::WaitForClient(const QString& action, const QString& refused)
{
  if (!ClientRunning())
    return true;
  bool none = false;
  if (FPrompts.Select(_("Backup and restore Thunderbird mail data"),
                      _("Please close the running Thunderbird application\r\nand then click \"Continue\" ") + action,
                      {_("Continue")}, -1, QString(), none) != 0)
    return false;
  if (!ClientRunning())
    return true;
  FPrompts.ShowError(_("Thunderbird is still running - ") + refused);
  return false;
}

// Each step must succeed before the next: destination folder, closed client, task file. The one
// exception is the profile information, whose failure is reported but does not stop the backup.
int TQuillon::StartBackup(bool batch)
{
  const QString dest = BackupFolder(batch);
  if (dest.isEmpty()) {
    FPrompts.ShowError(_("Destination") + QStringLiteral(": ") + _("No directory specified!"));
    return ExitQuillonError;
  }
  if (!QDir().mkpath(dest)) {
    FPrompts.ShowError(SafeFormat(_("Could not create directory:\r\n\"%s\""), {dest}));
    return ExitQuillonError;
  }
  // A profile the client has open changes while it is copied.
  if (batch ? ClientRunning() : !WaitForClient(_("to start the backup!"), _("backup aborted!"))) {
    if (batch)
      FPrompts.ShowError(_("Thunderbird is still running - ") + _("backup aborted!"));
    return ExitQuillonError;
  }
  if (!WriteBackupTask(batch))
    return ExitQuillonError;
  QString error;
  // FindRestoreSource later looks up the profile in this record. Without it, a restore has to ask
  // for the backup directory by hand.
  if (!WriteProfileInfo(dest, MailProfile, MailDir, &error))
    FPrompts.ShowError(error);
  // An unattended run takes its status options from the command line, an interactive one from the
  // window's choices.
  const QStringList prompt = batch ? GetPromptOptions(Options.StatusPrompt, Options.WaitDelay, false)
                                   : GetPromptOptions(StatusChoice, WaitSeconds, StatusOnTop);
  const int r = RunMainProgram(Setup.TnPath, BackupArguments(BuTaskName, prompt), &error);
  if (r != 0)
    FPrompts.ShowError(error);
  return r;
}

// Expects ReadProfiles and LoadSettings to have run, as it uses their ProfFound and MailProfile.
// The name is checked before UseProfile, which would accept an unlisted one.
int TQuillon::RunForce()
{
  if (!CheckPreconditions())
    return ExitQuillonError;
  if (!Profiles.IsInList(MailProfile)) {
    FPrompts.ShowError(SafeFormat(_("Profile \"%s\" not found!"), {Profiles.GetProfileName(MailProfile)}));
    return ExitQuillonError;
  }
  UseProfile(MailProfile);
  return StartBackup(true);
}

// Repeats until a folder with a recognised backup is chosen or the user cancels. dir is the
// starting folder on entry and changes only on success.
bool TQuillon::SelectRestoreSource(QString& dir)
{
  for (;;) {
    const QString chosen = FPrompts.ChooseDirectory(_("Select directory from which to restore files"), dir);
    if (chosen.isEmpty())
      return false;
    if (GetBackupKind(chosen) >= 0) {
      dir = chosen;
      return true;
    }
    FPrompts.ShowError(SafeFormat(_("No Thunderbird data found in \"%s\"!"), {chosen}));
  }
}

// base must end with a delimiter, as the file name is appended directly. The result is either the
// expected backup folder or one the user picks; false means the user declined or cancelled, which
// RestoreProfile turns into -1.
bool TQuillon::FindRestoreSource(const QString& base, QString& source)
{
  const QString info = base + ProfileInfoName;
  QString last = info;
  bool manual = false;
  if (QFileInfo(info).isFile()) {
    const QString recorded = ReadProfileInfo(info, MailProfile);
    if (recorded.isEmpty()) {
      if (!FPrompts.Confirm(SafeFormat(_("No matching profile found for \"%s\" in the backup!\r\nSelect a backup directory manually?"),
                                       {Profiles.GetProfileName(MailProfile)})))
        return false;
      manual = true;
    } else {
      // The profile's folder differs from the one recorded at backup time, so overwriting it needs
      // the user's consent.
      if (!IsSamePath(recorded, MailDir) &&
          !FPrompts.Confirm(SafeFormat(_("Thunderbird configuration was changed since last backup!\r\nRestore data of profile \"%s\" anyway?"),
                                       {Profiles.GetProfileName(MailProfile)})))
        return false;
      const QString expected = ExpectedBackupFolder(base, Task.DriveId, MailDir);
      last = expected;
      if (QFileInfo(expected).isDir()) {
        source = ExcludeTrailingPathDelimiter(expected);
        return true;
      }
      if (!FPrompts.Confirm(SafeFormat(_("Could not find backup directory \"%s\"!\r\nRestore from another directory?"),
                                       {expected})))
        return false;
      manual = true;
    }
  } else {
    if (!FPrompts.Confirm(_("Could not find backup information for selected profile!\r\nSelect backup directory manually?")))
      return false;
    manual = true;
  }
  if (!manual)
    return false;
  // The manual choice starts near the place last looked at: for a missing information file that is
  // the folder base. FRealDir serves as the start when no existing folder results.
  QString start = GetExistingDir(QFileInfo(last).absolutePath(), QString());
  if (start.isEmpty())
    start = GetFixedPathPart(FRealDir);
  if (!SelectRestoreSource(start))
    return false;
  source = start;
  return true;
}

int TQuillon::Restore()
{
  // The list is read again so that profile changes made since the last read are noticed before
  // anything is overwritten.
  if (!RefreshProfile())
    return ExitQuillonError;
  return RestoreProfile();
}

QVector<TMailProfile> TQuillon::LostProfiles() const
{
  QVector<TMailProfile> lost = Profiles.Lost;
  // The backup's record is consulted only if the list has neither lost nor present profiles.
  if (!lost.isEmpty() || Profiles.Count() > 0)
    return lost;
  const QString info = AddPathDelimiter(ExpandDatePlaceholders(FRealDir, Task.BackupCount)) + ProfileInfoName;
  if (FRealDir.isEmpty() || !QFileInfo(info).isFile())
    return lost;
  // An unreadable record is not an error: the profiles collected up to that point are returned,
  // possibly none.
  try {
    const TUnicodeIniFile ini(info, TIniOpen::ForRead);
    for (const QString& name : ini.ReadSections()) {
      const QString path = ProfileInfoPath(ini, name);
      // Entries without an absolute path are skipped, as are those whose folder still exists,
      // since they are not lost.
      if (name.compare(QStringLiteral("Unicode"), Qt::CaseInsensitive) == 0 || !IsAbsolutePath(path) ||
          QFileInfo(path).isDir())
        continue;
      TMailProfile p;
      p.Name = p.ProfileName = name;
      p.FullPath = p.Path = ExcludeTrailingPathDelimiter(path);
      p.Relative = false;
      // RestoreLostProfile recognises by this value that the profile has no section in
      // profiles.ini.
      p.Section = -1;
      lost << p;
    }
  } catch (const Exception&) {
  }
  return lost;
}

int TQuillon::RestoreLostProfile(const TMailProfile& lost)
{
  const bool listed = lost.Section >= 0;
  // Example: with Profile0 and Profile1 present, the search below gives 2. If Profile0 to Profile9
  // are all taken, section stays -1 and the offer to add the profile is not made.
  int section = lost.Section;
  if (!listed) {
    // A profile known only from the backup gets the first free section.
    try {
      const TMemIniFile ini(Setup.TbApp + QStringLiteral("profiles.ini"));
      for (int n = 0; section < 0 && n <= 9; ++n)
        if (!ini.SectionExists(QStringLiteral("Profile") + QString::number(n)))
          section = n;
    } catch (const Exception&) {
    }
  }
  if (!Profiles.IsInList(lost.Name))
    Profiles.AddProfile(lost.Name, lost.Path, lost.FullPath, lost.Relative, lost.Default || Profiles.Count() == 0,
                        qMax(section, 0));
  MailProfile = lost.Name;
  MailDir = lost.FullPath;
  BuTaskName = GetTaskFileName(Setup.JobDir, MailProfile);
  ReTaskName = RestoreTaskName(BuTaskName);
  LoadTaskSettings(BuTaskName, Task, Setup.Key);
  // RestoreProfile is called directly, because Restore would read the list again and replace the
  // entry just added in memory.
  const int r = RestoreProfile();
  TProfileList now;
  // Read anew, since RestoreProfile may already have written the entry after a restore to another
  // directory. In that case the question below is left out.
  quillon::ReadProfiles(Setup.TbApp, now);
  if (r == 0 && !listed && section >= 0 && !now.IsInList(lost.Name) &&
      FPrompts.Confirm(SafeFormat(_("Add profile \"%s\" to Thunderbird's profile list?"), {lost.Name}))) {
    QString error;
    Profiles.SetFolder(MailProfile, MailDir, Setup.TbApp);
    if (!UpdateProfileEntry(Setup.TbApp, Profiles, MailProfile, ProfileEncoding, &error))
      FPrompts.ShowError(error);
  }
  return r;
}

// Three outcomes: the task's fixed password, an empty one when neither the task nor the source is
// encrypted, or the user's answer. An empty answer counts as Cancel. asked tells the caller to
// remove the password from the restore task afterwards.
bool TQuillon::RestorePassword(const QString& source, QString& password, bool& asked)
{
  asked = false;
  password.clear();
  if (Task.Encrypt && Task.FixPwd && !Task.CryptPwd.isEmpty()) {
    password = Task.CryptPwd;
    return true;
  }
  if (!Task.Encrypt && !BackupIsEncrypted(source))
    return true;
  asked = true;
  TPasswordQuestion question;
  question.Title = _("Password of the encrypted backup");
  return FPrompts.AskPassword(question, password) == TJobAnswer::Ok && !password.isEmpty();
}

// Expects MailProfile, MailDir and ReTaskName to be set. Nothing is written to disk before the
// source and target are settled, so cancelling in the first questions leaves everything as it was.
int TQuillon::RestoreProfile()
{
  const QString expandedReal = ExpandDatePlaceholders(FRealDir, Task.BackupCount);
  const QString base = AddPathDelimiter(expandedReal);
  QString target = MailDir;
  bool otherTarget = false;
  QString source;
  if (!FindRestoreSource(base, source))
    return -1;
  const int kind = GetBackupKind(source);
  const QString title = _("Restore mail data from: ") + expandedReal;
  // Clearing the profile is the user's explicit choice, never the default.
  bool clear = false;
  const int choice = FPrompts.Select(
      title,
      SafeFormat(_("Restoring mail data to \"%s\" will overwrite all existing mails of profile \"%s\"!"),
                 {target, Profiles.GetProfileName(MailProfile)}),
      {_("Other directory"), _("Continue")}, 1, _("Clear mail profile completely prior to restoring"), clear);
  if (choice < 0)
    return -1;
  // Made only when chosen: a lost profile's folder that appeared empty would pass for the profile.
  if (choice == 1 && !QDir().mkpath(target)) {
    FPrompts.ShowError(SafeFormat(_("Could not create directory:\r\n\"%s\""), {target}));
    return ExitQuillonError;
  }
  // The option box of the first question has no effect on this path: clear is set anew for each
  // directory chosen.
  if (choice == 0) {
    for (;;) {
      target = FPrompts.ChooseDirectory(_("Select directory to which to restore files"), Setup.UserPath);
      if (target.isEmpty())
        return -1;
      target = ExcludeTrailingPathDelimiter(target);
      otherTarget = true;
      if (QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        clear = false;
        break;
      }
      // For a directory with content the box starts ticked, but "Other directory" is the default
      // button, so continuing takes a deliberate click. Hidden and system entries count as
      // content.
      clear = true;
      const int again = FPrompts.Select(title, SafeFormat(_("The selected directory \"%s\" is not empty!"), {target}),
                                        {_("Other directory"), _("Continue")}, 0,
                                        _("Clear directory completely prior to restoring?"), clear);
      if (again < 0)
        return -1;
      if (again == 1)
        break;
    }
  }
  TRestoreTaskValues v;
  v.Source = source;
  v.DestDir = target;
  v.UnCompress = UnCompressOfKind(kind);
  v.ClearDest = clear;
  v.LogChoice = Task.LogChoice;
  v.LogDir = Options.LogDir;
  v.DriveId = Task.DriveId;
  v.Version = Setup.Version;
  v.Key = Setup.Key;
  bool asked = false;
  if (!RestorePassword(source, v.Password, asked))
    return -1;
  QString error;
  if (!WriteRestoreTask(ReTaskName, v, &error)) {
    FPrompts.ShowError(error);
    return ExitQuillonError;
  }
  // A password asked for serves this restore only.
  const auto forget = [&] {
    QString why;
    if (asked && !ForgetRestorePassword(ReTaskName, &why))
      FPrompts.ShowError(why);
  };
  if (!WaitForClient(_("to start the restore!"), _("restore aborted!"))) {
    forget();
    return -1;
  }
  const int r = RunMainProgram(Setup.TnPath, RestoreArguments(ReTaskName), &error, TMainRun::Restore);
  forget();
  if (r != 0) {
    FPrompts.ShowError(error);
    return r;
  }
  // Only a complete restore may become the profile's folder.
  if (otherTarget && FPrompts.Confirm(_("Adjust Thunderbird profile?"))) {
    Profiles.SetFolder(MailProfile, target, Setup.TbApp);
    MailDir = Profiles.GetFullPath(MailProfile);
    Changed = true;
    if (!UpdateProfileEntry(Setup.TbApp, Profiles, MailProfile, ProfileEncoding, &error))
      FPrompts.ShowError(error);
  }
  return 0;
}

// The profile list is switched to the new folder only if the whole move succeeds; until then
// MailDir and Profiles keep the old location.
bool TQuillon::MoveMailData()
{
  if (!FPrompts.Confirm(_("Move mail data of the selected profile to a different location?")))
    return false;
  if (!WaitForClient(_("to move mail data!"), _("cannot move mail data!")))
    return false;
  QString proposed = Setup.UserPath + QStringLiteral("Mail");
  if (IsSamePath(proposed, MailDir))
    proposed = Setup.UserPath;
  const bool existed = QFileInfo(proposed).isDir();
  if (!existed && !QDir().mkpath(proposed))
    proposed = Setup.UserPath;
  // Remembers that the proposed folder was made just for the dialog, so it can be removed if it is
  // not chosen. rmdir removes empty folders only, so one that has received content stays.
  const bool created = !existed && QFileInfo(proposed).isDir() && proposed != Setup.UserPath;
  QString chosen = FPrompts.ChooseDirectory(_("Select new mail folder"), proposed);
  if (chosen.isEmpty()) {
    if (created)
      QDir().rmdir(proposed);
    return false;
  }
  if (created && !IsSamePath(chosen, proposed))
    QDir().rmdir(proposed);
  chosen = ExcludeTrailingPathDelimiter(chosen);
  if (!QDir().mkpath(chosen)) {
    FPrompts.ShowError(SafeFormat(_("Could not create directory:\r\n\"%s\""), {chosen}));
    return false;
  }
  if (IsSamePath(chosen, MailDir)) {
    FPrompts.ShowError(_("The source directory is the same as the destination directory") + QStringLiteral(":\n") + chosen);
    return false;
  }
  const QString oldDir = MailDir;
  // The new folder is entered in a copy. Commit writes that copy's entry to the client's list
  // during the move, and a failure leaves the engine's own list unchanged.
  TProfileList moved = Profiles;
  moved.SetFolder(MailProfile, chosen, Setup.TbApp);
  TMoveHooks hooks;
  hooks.Commit = [&](QString* error) {
    return UpdateProfileEntry(Setup.TbApp, moved, MailProfile, ProfileEncoding, error);
  };
  hooks.Progress = MoveProgress;
  QString error;
  if (!MoveFolderContents(oldDir, chosen, hooks, &error)) {
    FPrompts.ShowError(SafeFormat(_("Error moving mail data from \"%s\"\r\nto \"%s\""), {oldDir, chosen}) + u'\n' + error);
    return false;
  }
  Profiles = moved;
  MailDir = Profiles.GetFullPath(MailProfile);
  Changed = true;
  FPrompts.ShowInfo(SafeFormat(_("Mail data successfully moved to:\r\n\"%s\""), {Profiles.GetPathName(MailProfile)}));
  return true;
}

}  // namespace quillon
