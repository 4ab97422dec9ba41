#pragma once
// The user's service manager (systemd --user), reached through systemctl:
// whether it answers, and the few commands the scheduler gives it. Units
// live in the user's unit folder as plain files; where no manager runs
// (containers, build machines) the files still stand and take effect at the
// user's next login with a manager.
//
// Every command is a program with an argument list and a bounded wait.
// Results are suite error numbers; the tool's message goes to *error.
// Blocks the calling thread; any thread.

#include <QString>

class TUserManager {
public:
  virtual ~TUserManager() = default;
  // The manager answers now.
  virtual bool IsRunning();
  // Reads the unit files again.
  virtual int Reload(QString* error);
  // Starts a unit, or restarts it when it runs (a timer reads its calendar again).
  virtual int Restart(const QString& unit, QString* error);
  virtual int Stop(const QString& unit, QString* error);
};

// The manager of this user; tests install another one (nullptr: the real one again).
TUserManager& UserManager();
void SetUserManagerForTesting(TUserManager* manager);

// $XDG_CONFIG_HOME/systemd/user/ (~/.config/systemd/user/), with "/".
QString UserUnitDir();
// A unit name part made of text as systemd-escape makes it: letters,
// digits, ":", "_" and "." stay (a leading "." does not), "/" becomes "-",
// every other byte of the UTF-8 form "\xNN".
QString EscapeUnitNamePart(const QString& text);
