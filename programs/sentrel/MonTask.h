#pragma once
// A monitored entry: one source directory of one backup task, the settings
// it takes from that task (destination, layout, compression, the source
// entry's filters) and the changed files that wait for the next copy.
//
// The task file is read by MonTaskFile.h; the entry only holds what was
// read. It owns its watch while monitoring runs and its copy thread while
// one exists; destroying it stops the watch and waits for the thread.
// Owner (GUI) thread only.

#include "foundation/TextFilter.h"
#include "programs/sentrel/WatchTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>

class TBackupThread;
class TDirectoryWatch;

enum class TMonTaskStatus { mtEnabled, mtDisabled, mtInvalid };
enum class TRunStatus { rsOff, rsWatch, rsBackup, rsNone };

// A list of names kept sorted without regard to case, without duplicates.
// Names compare by the sensitivity given: without case for file types,
// with case for paths (two files whose names differ in case are two files);
// the order stays caseless either way.
class TMatchList {
public:
  explicit TMatchList(Qt::CaseSensitivity names = Qt::CaseInsensitive);

  // False when the name is in the list already.
  bool Add(const QString& name);
  bool Remove(const QString& name);
  bool Contains(const QString& name) const;
  // Removes every name that begins with prefix (a folder's names); their number.
  int RemoveBelow(const QString& prefix);
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  QStringList Items() const;
  // The non-empty items of a comma list, added.
  void AddCommaText(const QString& commaText);

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  struct TLess {
    Qt::CaseSensitivity Names;
    bool operator()(const QString& a, const QString& b) const;
  };
  std::set<QString, TLess> FItems;
};

// The filters of the source directory, as the task gives them.
struct TMonFilter {
  // True: a changed file must lie in a tagged folder (listed, or matching
  // the folder filter); false: it must not.
  bool IncludeSubDirs = false;
  // True: the file's type must be in ExtList; false: it must not.
  bool IncludeExts = false;
  TMatchList SubDirList{Qt::CaseSensitive};  // relative to the watched folder, without "/" at the end
  TMatchList ExtList{Qt::CaseInsensitive};   // types without the dot; "<ohne>" for none
  TTextFilter SubDirFilter{false, true};     // folder names
  TTextFilter FileFilter{true, true};        // file names
};

// The folder part d ("sub/deep/", "" for the watched folder itself) lies in
// a listed subdirectory or below one.
bool MatchesSubDirList(const TMonFilter& filter, const QString& d);
// One folder name of d passes the folder filter.
bool MatchesDirFilter(const TMonFilter& filter, const QString& d);
// The filter test: the changed file name (relative to the watched folder)
// belongs to the entry.
bool AcceptsChangedFile(const TMonFilter& filter, const QString& name);

class TMonTask {
public:
  TMonTask(const QString& task, const QString& dir);
  ~TMonTask();
  TMonTask(const TMonTask&) = delete;
  TMonTask& operator=(const TMonTask&) = delete;

  TRunStatus RunStatus() const;
  // The waiting files and those a running copy thread has still to
  // finish: what must outlive the program (the settings file keeps them).
  QStringList PendingFiles() const;

  TMonTaskStatus MonStatus = TMonTaskStatus::mtEnabled;
  QString BuTask;           // the backup task file
  QString Dir;              // the watched source directory
  QString DestDir;          // with "/"; may hold "%hour%" and begin with ":label:"
  QString DrvId;            // drive-folder mask for separate drive folders, else empty
  QString NoCompCommaText;  // types never compressed
  int ErrCount = 0;         // backup times in a row without the destination
  int DestMode = 0;         // 0 separate directories for drives, 1 full original structure
  int Compress = 0;         // 0 plain, 1 gzip, 2 zip
  int RetainBak = 0;        // older versions kept
  TMonFilter MonFilter;
  TMatchList FileList{Qt::CaseSensitive};  // waiting files, relative to Dir
  // Waiting files whose copy may be current already (kept from an earlier
  // run of the program, or found by a look through the tree): their copy
  // is compared with them first, so it is not made, nor a version pushed
  // out, a second time.
  TMatchList CompareFirst{Qt::CaseSensitive};
  // Every change made before then is in FileList or copied; while it is
  // set, later ones may be missing (monitoring did not stop in order, the
  // program was killed), and the next start looks for them by their times.
  QDateTime ListedUntil;
  TWatchOptions Watches{TWatchOption::woFileName, TWatchOption::woDirName, TWatchOption::woSize,
                        TWatchOption::woLastWrite, TWatchOption::woCreation};
  std::unique_ptr<TDirectoryWatch> DirWatch;
  std::unique_ptr<TBackupThread> BuThread;
};
