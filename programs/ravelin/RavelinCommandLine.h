#pragma once
// The command line of the restore program: options and backup files that
// set the window's state at start.
//
// Options, matched in this order by any leading part ("/d" is "dir", "/da"
// "dark"), without regard to case: "dir" (whole directory), "sched" (files
// from schedule), "zip" (the zip page), "path:<folder>" (the folder of
// relative names, and the start folder when no file is given), "dark".
// Arguments follow the suite's rule (foundation/ProgUtils.h); unknown
// options are ignored; every other argument names a backup file. Relative
// names are taken below the "path:" folder, else the current folder.
//
// Any argument starts the directory page in "selected files" mode instead
// of the stored mode; the first file decides the page: a ".zip" archive
// opens the zip page, any other file its folder with the files given
// selected. The main program passes the name pattern of a task's archive
// after "zip", which it completes with ".zip" as the backup does.

#include <QString>
#include <QStringList>

namespace ravelin {

struct TStartState {
  int Mode = 0;                 // as "Mode" of the settings file
  bool ZipMode = false;         // start on the zip page
  bool UseDarkMode = false;
  QString Source;               // the folder shown at start, with "/"
  QStringList FileList;         // names without folder, to be selected
  bool ZipFileMode = false;     // the command line chose the single-archive mode
  QString ZipArchive;           // and this archive (or "<folder>/*.zip")
};

// Applies the arguments to state, which holds the stored values.
// currentDir: where relative names are taken without "path:".
void ReadRavelinCommandLine(const QStringList& args, const QString& currentDir, TStartState& state);

}  // namespace ravelin
