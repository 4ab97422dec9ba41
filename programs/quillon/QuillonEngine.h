#pragma once
// quillon::TQuillon: the mail-profile program without its window. It holds
// the profile being worked on, its task options and the program's folders,
// writes the profile's task files and runs the main program for a backup
// or a restore, and moves the profile's folder. Questions and messages go
// through TQuillonPrompts: the window shows them, an unattended run writes
// errors to standard error and asks nothing.
//
// One thread at a time: the window runs a backup or a restore on a thread of
// its own (the main program is waited for there) and leaves the engine alone
// meanwhile; its prompts then hand their questions to the GUI thread.

#include "foundation/JobObserver.h"
#include "foundation/ShutdownModes.h"
#include "programs/quillon/MailMove.h"
#include "programs/quillon/MailProfiles.h"
#include "programs/quillon/ProfileTasks.h"
#include "programs/quillon/QuillonSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillon {

// Exit code of an unattended run stopped by this program (the main
// program's own codes 1 to 6, 7 and 8 for its start and wait, pass on).
inline constexpr int ExitQuillonError = 9;

// The job interface (errors as ShowError, informations as ShowInfo, Yes or
// No as Confirm, the password of an encrypted backup as AskPassword) and
// the two questions only this program asks.
class TQuillonPrompts : public TJobObserver {
public:
  // A folder, empty on Cancel.
  virtual QString ChooseDirectory(const QString& title, const QString& start) = 0;
  // One of buttons (its index), or -1 for Cancel; option: the state of the
  // option box under optionText (none when empty), in and out.
  virtual int Select(const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
                     const QString& optionText, bool& option) = 0;
};

// The program's folders and files, found at start.
struct TQuillonSetup {
  QString IniDir;       // the suite's settings folder, with "/"
  QString UserPath;     // documents folder, with "/"
  QString IniName;      // Quillon.ini
  QString MainIniName;  // Tarnwick.ini in IniDir (read only)
  QString JobDir;       // task folder, with "/"
  QString TnPath;       // the main program; empty when not found
  QString TbApp;        // the mail client's folder, with "/"
  QString Version;
  QByteArray Key;       // the stored-password key
};

// FormCreate's rules: the settings file (with "ini:"), the task folder
// ("taskdir:", else documents + "Tarnwick/", else the main program's
// "JobDir"; its "ProtDir" becomes the log folder), the client's folder below
// home; the suite's settings folder becomes the log folder of the
// preferences (the main program's run logs). Folders are not created here.
// The end action of an unattended run (logind); false with the message.
bool PerformEndAction(TDownMode downMode, TSuspendMode suspendMode, QString& error);

TQuillonSetup MakeSetup(const TQuillonOptions& options, const QString& iniDir, const QString& documents,
                        const QString& home, const QString& tnPath);

class TQuillon {
public:
  TQuillon(TQuillonSetup setup, TQuillonOptions options, TQuillonPrompts& prompts);

  // ---- profiles
  bool ReadProfiles();
  // ReadProfiles, and the current profile still there ("No Thunderbird
  // profiles found!", "Profile "%s" not found!").
  bool RefreshProfile();
  // The profile becomes current: its folder, its task files, its task's options.
  void UseProfile(const QString& name);
  // No profiles, no main program, or a task folder that cannot be made.
  bool CheckPreconditions();
  // The client has the current profile open.
  bool ClientRunning() const;

  // ---- settings file
  void LoadSettings();
  bool SaveSettings();

  // ---- commands
  // The unattended run of "force": the exit code.
  int RunForce();
  // The backup of the current profile; 0 or the exit code of what failed.
  int StartBackup(bool batch);
  // The restore from the profile's backup folder; 0, -1 when cancelled,
  // else the code of what failed.
  int Restore();
  // Profiles whose folder is gone: those of profiles.ini, or, where it
  // names no profile at all, those the backup's "bu-profiles.ini" records
  // (Section -1).
  QVector<TMailProfile> LostProfiles() const;
  // Restores a lost profile into its recorded folder (or another one), as
  // Restore does; one known only from the backup can then be added to
  // profiles.ini. The codes of Restore.
  int RestoreLostProfile(const TMailProfile& profile);
  // Moves the current profile's folder; true when moved.
  bool MoveMailData();
  // The backup task written for the current profile ("Quit", shortcuts).
  bool WriteBackupTask(bool batch);

  // The backup folder of a run: RealDir, or "backupdir:" when unattended,
  // with its placeholders expanded.
  QString BackupFolder(bool batch) const;
  // The argument list of a shortcut or scheduled task: the profile's name,
  // then the status options.
  QStringList StartArguments(const QStringList& promptOptions) const;

  void SetDestDir(const QString& dir);
  const QString& DestDir() const { return FDestDir; }
  const QString& RealDir() const { return FRealDir; }

  TQuillonSetup Setup;
  TQuillonOptions Options;
  TQuillonSettings Settings;
  TTaskOptions Task;
  TProfileList Profiles;
  TTextEncoding ProfileEncoding = TTextEncoding::Ansi;
  bool ProfFound = false;
  QString MailProfile;
  QString MailDir;
  QString BuTaskName;
  QString ReTaskName;
  bool Changed = false;
  // The window's status choice, seconds and "always on top".
  int StatusChoice = 1;
  int WaitSeconds = 5;
  bool StatusOnTop = false;
  // Replaces the client check in tests of the window.
  std::function<bool(const QString& profileDir)> ProfileInUse = IsProfileInUse;
  // Told of each step of a move (tests cut a move off there).
  std::function<void(TMoveStage stage, int files)> MoveProgress;

private:
  TTaskContext Context() const;
  // Asks until the client has closed the profile; false when cancelled or
  // still running (then with the error "still running - " + tail).
  bool WaitForClient(const QString& action, const QString& refused);
  bool FindRestoreSource(const QString& base, QString& source);
  bool SelectRestoreSource(QString& dir);
  // Restore's steps once the profile is current.
  int RestoreProfile();
  // The password of the backup's encrypted copies: the task's fixed one,
  // else asked for; asked tells which. False on Cancel.
  bool RestorePassword(const QString& source, QString& password, bool& asked);

  TQuillonPrompts& FPrompts;
  QString FDestDir;
  QString FRealDir;
};

}  // namespace quillon
