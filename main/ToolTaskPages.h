#pragma once
// What the restore, verify and cleanup pages of the main window show and
// keep, without widgets: the texts and names of each kind, the list of
// task files of a page (section "MyRestore", "MyVerify" or "MyCleanup"
// of the settings file, with "LastFile" the current task), the summary of
// one task file, and the desktop shortcut that runs it.
//
// Main thread only (names are relative to the program's task folder).

#include <QDate>
#include <QString>
#include <QStringList>

class TMemIniFile;
struct TShortcutTarget;

enum class TToolKind { Restore, Verify, Cleanup };

// The texts and names that set the three pages apart.
struct TToolKindInfo {
  const char* Name;          // "Rest", "Verify", "Clean": part of the control names
  QString Extension;         // "rsj", "vfj", "cuj"
  QString Section;           // the task file's section ("Restore", ...)
  QString ListSection;       // "MyRestore", ...
  QString PageTitle;         // "Restore files", "Verify files", "Delete files"
  int HelpTag;               // 3, 4, 5
  QString ListCaption;       // "My restore tasks"
  QString PaneCaption;       // "Selected restore task:"
  QString OpenTitle;         // "Load restore task"
  QString Filter;            // "Restore tasks|*.rsj|all|*.*"
  QString ShortcutPrefix;    // "Tn-Rest-"
  QString ShortcutDescPrefix;  // "Restore: "
  QString ShortcutOption;    // "/r"
  QString QuestionTitle;     // "Restore task"
};
TToolKindInfo ToolKindInfo(TToolKind kind);

// At most this many names stay in a page's list.
inline constexpr int MaxToolTasks = 25;

// The list as the page keeps it: the order stays, a name listed twice is
// kept at its first place (without regard to case), empty names go, and
// only the first MaxToolTasks remain.
QStringList NormalizeToolList(const QStringList& names);
// The task file of a list entry: placeholders expanded, absolute against
// the task folder, the kind's extension added when it has none; empty for
// an empty name.
QString ToolTaskFileOfEntry(const QString& name, TToolKind kind);
// The list entry of a task file (relative to the task folder below it).
QString ToolEntryOfTaskFile(const QString& taskFile);
// The index of taskFile's entry in names, -1 when it is not listed.
int IndexOfToolTask(const QStringList& names, const QString& taskFile, TToolKind kind);
// Puts taskFile's entry at index unless it is listed (it then stays where
// it is); its index.
int InsertToolTask(QStringList& names, const QString& taskFile, TToolKind kind, int index = 0);

// The list and the current task of a page in the settings file.
struct TToolList {
  QStringList Names;
  QString Current;  // absolute, or empty
};
TToolList LoadToolList(const TMemIniFile& ini, TToolKind kind);
void SaveToolList(TMemIniFile& ini, TToolKind kind, const TToolList& list);

// The summary pane of a task file.
struct TToolSummary {
  bool Valid = false;   // the file exists
  QString TaskFile;     // absolute
  QString Title;        // the file name without folder and extension
  QString From;         // backup (restore, verify) or cleanup folder, or the FTP address
  QString To;           // restore destination or compare folder; none on the cleanup page
  QString FromLabel;    // "Restore separated files from:", ...
  QString Info;         // the information lines, separated by CR LF
  QString LogFile;      // the task's log
};
// The summary of the task file of a list entry; today gives the date
// when the file holds none.
TToolSummary ReadToolSummary(TToolKind kind, const QString& name, const QDate& today = QDate::currentDate());

// The age line of the restore and verify pages ("All files older than 3
// days"); date: the stored text, one year before today when it is no date.
QString ToolAgeText(TToolKind kind, int mode, int count, const QString& date, const QDate& today);
// "matching to "*.txt" (RE)"; empty for mode 0 or less.
QString ToolFilterText(int mode, const QString& filter, bool regular);

// The desktop shortcut of a task file: "Tn-Rest-<name>" on the desktop,
// running program with the task, the kind's option and "/h".
TShortcutTarget ToolShortcut(TToolKind kind, const QString& taskFile, const QString& program,
                             const QString& desktopDir);
