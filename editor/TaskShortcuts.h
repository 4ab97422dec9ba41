#pragma once
// Desktop shortcuts that start backup tasks: the options a shortcut passes
// to the main program, read from and written to their option text, and
// the shortcut files themselves (freedesktop desktop entries in the XDG
// desktop folder, written through the shell services of foundation/DesktopUtils.h,
// which quote the Exec line by the desktop entry rules).
//
// Every option the shortcut dialog shows is read into its field, so that
// editing a shortcut's options never passes one through twice; options the
// dialog does not know are kept as they are, after the known ones.
//
// An option text is a command-line text: arguments separated by blanks,
// double quotes around an argument that holds a blank or a quote (a quote
// inside quotes written three times), each argument preceded by a blank.
//
// Widget-free; the dialog is DesktopIconDlg.h. Any thread.

#include <QString>
#include <QStringList>

// The end actions of the dialog, in the order of its radio buttons.
enum class TShortcutAction { None, Standby, Hibernate, Logoff, Restart, Shutdown, LockDown, Hybrid };

struct TShortcutOptions {
  int StatusIndex = 1;                 // "Status window": quiet, delay, wait, error, silent
  bool Parallel = false;
  bool NoSplash = true;                // "/hide"
  bool ActionChangeable = true;        // without it (and without parallel processing) "/noaction"
  TShortcutAction Action = TShortcutAction::None;
  int ErrActions = 0;                  // error mask of the end action, 0 none
  QStringList Others;                  // option words the dialog does not show, as given ("/x:1")
  bool operator==(const TShortcutOptions&) const = default;
};

// The arguments of an option or task text (blanks separate, double quotes group).
QStringList SplitShortcutWords(const QString& text);
// The text of arguments: each preceded by a blank, quoted where needed.
QString JoinShortcutWords(const QStringList& words);

// The dialog's start state with the options of text read into it. Words
// that are no options (no leading "/" or "-") are dropped.
TShortcutOptions ParseShortcutOptions(const QString& text);
// The option words in their order: prompt, parallel, hide, noaction, end
// action, erractions, then the others.
QStringList ShortcutOptionWords(const TShortcutOptions& options);
QString ShortcutOptionText(const TShortcutOptions& options);

// Proposals for a task file: "Tn-Bu-" and "Backup: " with its name.
QString ProposedShortcutName(const QString& taskFile);
QString ProposedShortcutDescription(const QString& taskFile);

// The desktop entry that stands for a shortcut name in the desktop folder:
// the name with "/" replaced and ".desktop" added when it has no extension.
QString DesktopShortcutFile(const QString& desktopDir, const QString& name);

// Argument texts from this length on go into a response file.
inline constexpr int MaxShortcutArgumentsLength = 1024;

struct TShortcutTarget {
  QString LinkFile;      // the desktop entry to write
  QString Program;       // the main program
  QStringList Arguments; // what it is started with
  QString WorkDir;       // the task folder
  QString Description;
  bool RunAsAdmin = false;
};

// The arguments of a shortcut for one task (or an automatic slot: autoTask
// >= 0 gives "#n"): target, "/force", the option words.
QStringList SingleTaskArguments(const QString& taskFile, int autoTask, const QStringList& optionWords);
// For several tasks (quoted paths separated by blanks): the tasks, "/f",
// the option words. When their text reaches MaxShortcutArgumentsLength the
// words are written one per line into responseFile (".scopt" added when it
// has no extension) and the arguments become "@" + its path; error tells
// why it could not be written.
QStringList MultiTaskArguments(const QString& taskNames, const QStringList& optionWords,
                               const QString& responseFile, QString* error);

// Writes the desktop entry; 0 or the suite's error number (negated as the
// shell services give it). The desktop folder is made when missing.
int WriteTaskShortcut(const TShortcutTarget& target);
