#pragma once
// The synchronisation after a restore: the files of a target folder that
// the backup does not hold, listed for deletion, and the folders a
// deletion left empty.
//
// The walks never follow a link: a folder that is a link is neither
// entered nor removed, and only the destination's own files are listed.
// Run-thread only; stopped is asked between entries.

#include <QSet>
#include <QString>

#include <functional>

class TFileTransferList;
class TTextFilter;

struct TSyncScan {
  const TTextFilter& Filter;               // the task's name filter
  std::function<bool()> Stopped;
  std::function<void(const QString&)> ShowPrompt;  // the folder or file being looked at
  // Full paths that stay whatever their names: where the restore's scan
  // put the stored files (their names may differ from the stored ones).
  const QSet<QString>* Keep = nullptr;
};

// Lists below destDir/subDir every file (no link descriptors, passing the
// filter, not kept) of which backupDir/subDir holds no copy (the name, +
// ".enc", ".gz", ".gze", or a single-file zip copy), as selected ftFile
// entries after an ftRoot and the folders' ftDir entries. Returns how many
// it listed.
int ScanForSync(const TSyncScan& scan, const QString& backupDir, const QString& destDir, const QString& subDir,
                TFileTransferList& list);

// Removes the folders below root/subDir (and that folder itself) that hold
// nothing; true when root/subDir is gone or was never there (or is a link,
// which stays). False when stopped or something remains.
bool DeleteEmptyDirs(const QString& root, const QString& subDir, const std::function<bool()>& stopped);
