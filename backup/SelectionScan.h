#pragma once
// The count of a source entry's selection (what the editor shows beside each
// entry): every file in the folders the entry takes in (TCount), the files
// that pass its file tests split by their type into backed up (ICount,
// IBytes) and left out (ECount, EBytes), and the type lists with the counts
// of each type.
//
// Folders and files are read as the walk of a run reads them
// (backup/SourceFiles.h) and tested by the run's selection, so the count is
// what a run selects. Links to folders are followed only with the task's
// "use links" option, and a folder is entered once per scan (device, inode),
// so that links pointing at each other end.
//
// A scan works on the entry it is given: the editor scans a copy on a worker
// thread and takes the result over on its own thread.

#include "backup/FileSelection.h"
#include "backup/SourceFiles.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <set>
#include <utility>

class TBackupTask;
class TExtensionList;

// The entries to count: those marked DoUpdate, and with all every checked one.
QList<int> EntriesToScan(const TBackupTask& task, bool all);
// The counted state of a scanned copy into the task's entry.
void TakeScanCounts(const TExtensionList& counted, TExtensionList& entry);

struct TScanSetup {
  TSelectionContext Selection;
  bool UseJunctions = false;  // links to folders are followed
  // Asked often; true ends the scan as cancelled.
  const std::atomic<bool>* Cancel = nullptr;
  // The folder being read (called for every folder, on the scan's thread).
  std::function<void(const QString& dir)> DirEntered;
};

class TSelectionScan {
public:
  explicit TSelectionScan(TScanSetup setup);

  // Counts the entry anew. False when its folder does not exist or the scan
  // was cancelled; the entry then keeps the counts and lists it had.
  bool ScanDirEntry(TExtensionList& entry);
  // Whether the last ScanDirEntry ended by a cancel.
  bool Cancelled() const { return FCancelled; }

private:
  struct TDir;
  // false: cancelled.
  bool CountSelectedFiles(const TDir& dir, TExtensionList& entry);
  bool CountFiles(const QString& dir, TExtensionList& entry);
  void BookFile(TExtensionList& entry, const QString& typeName, bool match, qint64 size);
  bool Stopped();

  TScanSetup FSetup;
  const TFileSelection* FSelection = nullptr;
  TSourceFileNeeds FNeeds;
  std::set<std::pair<quint64, quint64>> FEntered;
  QString FRealTop;  // the entry's folder as a real path, with "/"
  bool FCancelled = false;
};
