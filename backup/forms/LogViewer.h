#pragma once
// Showing, picking and deleting run logs over the suite's text viewer
// (ui/ShowMemo.h): the viewer jumps from header to header of the runs
// (the program's name and " -") and from error to error ("  *** "), and
// its erase button deletes a log only while no run holds it.
//
// GUI thread only.

#include "ui/PrinterSettings.h"
#include "ui/ShowMemo.h"

#include <QPoint>
#include <QString>

#include <functional>

// Deletes a log unless a run holds it; a message says why when it stays.
bool DeleteLogWithMessage(const QString& fileName);

// The answer to "Log file not found ... Show other log file?".
enum class TMissingLogChoice { None, Select, Default };

class TLogViewer {
public:
  QString LastLogFile;     // the log shown by default; kept between runs
  QString DefaultLogFile;  // the program's default log
  QString LogDir;          // where "Load log" starts
  QString ProgramName = QStringLiteral("Tarnwick");
  TPrinterSettings Printer;
  // The viewer is modeless beside a visible editor, modal otherwise.
  bool EditorVisible = false;
  // The "Load log" dialog; an empty name when cancelled. Unset: a file dialog in LogDir.
  std::function<QString()> SelectLogFile;
  // The choice when the last log is missing; unset: the suite's choice box.
  std::function<TMissingLogChoice(const QString& missingFile)> ChooseOtherLog;

  // Shows a log (empty: the default log); false when the file does not exist.
  bool ShowProt(const QString& logName, bool allowEdit);
  // Shows the last log, or offers another when it is missing. With
  // checkMode only while the log of a run is open (runLogOpen).
  void ProtView(bool checkMode, bool allowEdit, bool runLogOpen = false);
  // Deletes the last (or else the default) log after a confirmation at pos.
  void ProtDel(const QPoint& pos);
  // Lets the user pick any log and shows it.
  void ShowOtherLog();

  // What the viewer is opened with for a log.
  TShowTextDialog::TShowArgs ViewerArgs(const QString& fileName, bool allowEdit) const;

private:
  QString AskForLogFile() const;
};
