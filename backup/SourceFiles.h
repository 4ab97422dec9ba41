#pragma once
// How a run reads the files and folders of a source entry before its
// selection decides on them: which folders are taken in, which listed names
// are files, and the record the file tests see. The walk of a run and the
// editor's count both read a tree through these, so that the editor counts
// exactly what a run selects.
//
// Any thread; stateless.

#include "backup/FileSelection.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"

#include <QString>

class TExtensionList;

// Whether the folder dir (full path with a trailing "/") of the entry's tree
// is taken in. In "Tagged only" a folder below a tagged one is taken in too:
// parentSel carries that down the tree.
bool SelectSourceDir(const TExtensionList& entry, const QString& dir, bool& parentSel);

// What the file tests of an entry read beyond size and write time.
struct TSourceFileNeeds {
  bool Attrs = false;       // extended attributes (archive, system bits)
  bool LocalTimes = false;  // local write and creation times (a time slot)
};
TSourceFileNeeds SourceFileNeeds(const TExtensionList& entry, const TSelectionContext& context, bool archiveBit);

// What a listed entry is to the file pass of a folder.
enum class TSourceEntry {
  File,        // a regular file, or a link to one
  NotFile,     // a folder, a link to one, or a link whose end cannot be looked at
  Dangling,    // a link to nothing
  Special,     // a fifo, socket or device: never read
  LinkLoop,    // a link that leads round in a circle
  Unreadable,  // its record cannot be read
  TempFile     // a temporary file of a backup run (foundation/TempNames.h)
};
// The listed entry into st (a link to a file as the file it names) and its
// name; with Unreadable the suite error in *error.
TSourceEntry ClassifySourceEntry(const TDirScan& scan, TStatInfo& st, QString& name, int* error);
// The listed entry as a file to select (ClassifySourceEntry gives File).
bool StatSourceFile(const TDirScan& scan, TStatInfo& st, QString& name);

// The listed entry as a folder (a link to a folder as the folder it names,
// with isLink set) into st; false for files, dangling links and the like.
bool StatSourceDir(const TDirScan& scan, TStatInfo& st, bool& isLink);

// The record of a file at dir (with a trailing "/") that the tests see.
TFileInfo SourceFileInfo(const QString& dir, const QString& name, const TStatInfo& st, TSourceFileNeeds needs);

// 100-ns ticks since 1601 of a kernel time.
inline FILETIME KernelToFileTime(const timespec& ts)
{
  return (qint64(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100;
}
