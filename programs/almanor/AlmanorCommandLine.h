#pragma once
// The planner's command line. Options, tested in this order by any leading
// part of their name without regard to case: "ini:<file>" (the settings
// file), "delay:<seconds>" (how long information windows stay; not a
// number: 5), "interactive" (a second run on one day may repeat the day's
// step), "dark". "ini" and "delay" match only when written with ":", so
// "/d" is "dark" and "/de:3" is "delay". Every other option is handed on
// to the main program as it was given; a word that is no option names the
// schedule (the last one counts). Arguments follow the suite's rule
// (foundation/ProgUtils.h), under which a lone "/" or "-" is skipped.

#include <QString>
#include <QStringList>

namespace almanor {

inline constexpr int DefaultWait = 5;

struct TAlmanorOptions {
  QString SchedName;
  QString IniOption;  // the value of "ini:" as given
  int Wait = DefaultWait;
  bool IntAct = false;
  bool UseDarkMode = false;
  QStringList OtherOptions;  // for the main program, each as given

  bool UseAltIni() const { return !IniOption.isEmpty(); }
  bool operator==(const TAlmanorOptions&) const = default;
};

TAlmanorOptions ReadAlmanorCommandLine(const QStringList& args);

// The settings file an "ini:" value names: its placeholders expanded, then
// ".ini" added when its file name has no extension, and a relative name
// placed in appPath.
QString AlternativeIniName(const QString& iniOption, const QString& appPath);

// The options every step hands the main program unless the command line
// gave its own: /hide, /logmode:1 and, for a settings file given with
// "ini:", /ini: with its folder (the main program's own file there).
QStringList DefaultMainOptions(bool useAltIni, const QString& iniName);

}  // namespace almanor
