#pragma once
// The programs a task runs before and after a backup: their command lines
// expanded, the program file found, started through the process runner
// (services/processes), waited for, and the exit code judged against the
// task's limits, with the log lines and questions of the run.
//
// A command line is split into program and arguments once, before anything
// is expanded; each word then expands on its own, so a placeholder's value
// (a file name holding "; rm -rf ~" or "$(...)") stays inside its one
// argument, and no value is ever expanded again. No shell is involved.
//
// "%password%" never reaches the command line (where every local user can
// read it): the password asked for goes to the program's standard input (one
// line) and to its environment as TARNWICK_PASSWORD; the placeholder itself
// expands to nothing, and a word that was only the placeholder is dropped.
//
// Run-thread only.

#include "backup/RunObserver.h"
#include "foundation/MsgTypes.h"
#include "foundation/PlaceHolders.h"

#include <QString>
#include <QStringList>

#include <functional>

struct TExternalProg;

// How one program's run ended.
struct TExtProgResult {
  // 0 not run (not enabled or no command), 1 success or an accepted error,
  // 2 failed to run, timed out or no password, 3 an exit code that counts as
  // an error, 4 program file not found.
  int Status = 0;
  // The exit code for status 1 and 3; the runner's result for status 2.
  int Code = 0;
};

namespace ExtProgStatus {
inline constexpr int NotRun = 0;
inline constexpr int Success = 1;
inline constexpr int Failed = 2;
inline constexpr int ErrorLevel = 3;
inline constexpr int NotFound = 4;
}  // namespace ExtProgStatus

// The environment variable that carries the password to the program.
inline const QString ExtProgPasswordVariable = QStringLiteral("TARNWICK_PASSWORD");
// What "%password%" shows as in texts.
inline const QString PasswordPromptText = QStringLiteral("<password prompt>");

// What a program's run needs of the run around it.
struct TExtProgContext {
  TExtProgValues Values;  // Status and Password are filled by ExecuteExtProg
  QString TaskFolder;     // working folder, and where scripts are looked up
  QString ProgramFolder;  // where a program named without a folder is looked up first
  bool Hidden = false;    // the command is stored enciphered: never shown
  bool ShowErrors = false;
  std::function<void(int level, const QString& line)> Log;
  std::function<TJobAnswer(const TPasswordQuestion& question, QString& password)> AskPassword;
  std::function<TModalResult(const TJobQuestion& question)> Ask;
  // Closes (true) and reopens (false) the run's log for a program that reads it.
  std::function<void(bool release)> ReleaseLog;
};

// Runs the program. status is -1 before the backup, the run's result code
// after it (the text of "%status%").
TExtProgResult ExecuteExtProg(const TExternalProg& prog, int status, const TExtProgContext& context);

// The placeholders of one word of a command, the environment variables and
// the date and time tokens, in one pass over the word: values are never
// scanned again. "%password%" gives passwordText.
QString ExpandCommandWord(const QString& word, const TExtProgValues& values, const QString& passwordText);
// The command as texts show it: placeholders expanded, "%password%" as
// "<password prompt>", environment variables left as they are.
QString ReplaceCmdPlaceholders(const QString& command, const TExtProgValues& values);
// The text that stands for a hidden command: "Hidden command line" and a
// short hash, so that runs of different commands can be told apart.
QString HiddenCommandText(const QString& command);

// The program file and arguments of a command after expansion.
struct TResolvedProg {
  bool Found = false;
  bool Console = false;
  int Kind = 0;  // 0 program, 1 shell script (".sh"), 3 PowerShell script (".ps1")
  QString Program;
  QStringList Arguments;
};
// words: the expanded command, program first. A name without a folder is
// looked up in the program folder, then in PATH; a script or a relative
// path in the task folder.
TResolvedProg ResolveExtProg(const QStringList& words, const QString& taskFolder, const QString& programFolder);
