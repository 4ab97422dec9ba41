#pragma once
// The zip page's list of archive entries: one archive that holds the whole
// backup with its folders, or the archives of one name that a backup of
// one archive per folder left in every folder of a tree. The list holds,
// in order, a root line, folder lines ("./" + path), archive lines and the
// file entries (restore/TnFileList.h), every folder and file selected;
// TRavelinRestore::RestoreFromZip restores the selected ones.
//
// Names are read as the archive stores them; whether a name may be
// written is decided when it is restored. Main thread only.

#include <QString>
#include <QStringList>

#include <memory>

class TFileTransferList;
class TZipRead;

namespace ravelin {

class TRavelinObserver;

struct TZipLoadResult {
  bool Loaded = false;  // a list was built (it may hold only the archive's lines)
  int Files = 0;
};

// Fills list from fileName (its name may hold wildcards): the first
// archive that matches, or with perDirectory every archive of that name in
// the folder of fileName and below. cryptPwd: the password of enciphered
// names, asked for when needed and kept; a wrong one is asked again.
// Errors are shown through observer.
TZipLoadResult LoadZipArchive(TRavelinObserver& observer, const QString& caption, const QString& fileName,
                              bool perDirectory, QString& cryptPwd, TFileTransferList& list);

// The archive at path with its directory read, a wrong password for its
// names asked again; empty when it cannot be read or the question is
// cancelled. Why it cannot be read goes to reason when given, else it is
// said unless quiet.
std::unique_ptr<TZipRead> OpenZipForList(TRavelinObserver& observer, const QString& caption, const QString& path,
                                         QString& cryptPwd, int keyMode, bool quiet, QString* reason = nullptr);

// The names of the files in the folder inner ("" for the top) of archive,
// sorted; none when it cannot be read without a password.
QStringList ZipFolderFiles(const QString& archive, const QString& inner);

}  // namespace ravelin
