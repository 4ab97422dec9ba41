#pragma once
// The starter's command line. Options, matched in this order by any
// leading part without regard to case: "force" (batch start), "term"
// (ask the other programs to close first), "logmode:<n>" (batch log on
// unless n is 0; no number counts as on), "prompt" (ask for the end action),
// "lockscreen", "dark", "end:<shutdown|lockdown|logoff|restart|poweroff>",
// "suspend:<standby|hibernate>", "ini:<settings>". An option with a value
// matches only when written with ":", so "/l" is "lockscreen" and "/l:0"
// "logmode:0". Unknown options and empty option words are ignored;
// arguments follow the suite's rule (foundation/ProgUtils.h). Every other
// argument is a group name or a comma list of them.

#include "foundation/ShutdownModes.h"

#include <QString>
#include <QStringList>

namespace brisken {

struct TBriskenOptions {
  bool Force = false;
  bool TermProgs = false;
  bool WriteLog = false;
  bool ActPrompt = false;
  bool LockScreen = false;
  bool UseDarkMode = false;
  TDownMode LogOffMode = TDownMode::dmNone;
  TSuspendMode SuspendMode = TSuspendMode::smNone;
  QString IniPath;     // as given with "ini:"
  QString ConfigList;  // the group arguments joined by ","
  QString LastTask;    // the first name of the first group argument

  bool operator==(const TBriskenOptions&) const = default;
};

TBriskenOptions ReadBriskenCommandLine(const QStringList& args);

// The next group name cut from the front of configList at its first ",",
// without the blanks around it.
QString CutGroupName(QString& configList);

}  // namespace brisken
