#pragma once
// The zip layouts of the directory walk: the files of a source entry go
// into zip archives instead of separate files. Layouts 4 (one zip) and 5
// (zip by root directory) add folders and files to the archive the run
// opened around the walk; layouts 6 and 7 (zip by drive and subdirectory,
// by subdirectory) write one archive per source folder, opened here when
// the folder's files are scanned and finished when the folder ends.
//
// Files are added in batches: a batch is announced to a prepacker, which
// deflates its small files on several threads while the writer adds them
// in order, so the archive is the same as one written file by file.
//
// Guarantees: an archive takes its final name only once it is complete
// (and verified, with the task's verification), by a rename over an older
// archive of that name; every segment of a split one stays under a hidden
// temporary name until then, so a failed, cancelled or killed run leaves
// the older archive whole. Member names are the source's names relative to
// the archive's base folder, never the case-changed destination names.
//
// Run-thread only.

#include "backup/PendingCopy.h"
#include "backup/WalkDestination.h"
#include "transfer/ZipPrepack.h"
#include "foundation/CBFunctions.h"
#include "foundation/FileUtils.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TFtpArchiveUpload;
class TRunControl;
class TZipWrite;

// How the run's archives are made.
struct TZipArchiveSetup {
  qint64 MaxSize = 0;     // segment size, 0: not split
  QByteArray Password;    // the cipher's bytes, empty: not encrypted
  int KeyMode = 0;        // 1 AES-128, 3 AES-256, 0 by the password
  int BufferSize = 0;     // bytes, 0: the writer's default
  bool EncryptNames = false;
  bool Verify = false;
  QString TempDir;        // the run's private staging folder
  TRunControl* Control = nullptr;
  // Called while a worker moves data (owner thread): progress and events.
  std::function<void()> OnIdle;
};

// A writer for finalName with member names relative to baseDir, set up as
// the run's archives are: staging folder, enciphered names, cancel and
// pause through the run's control, no speed limit. placeByRename: the
// archive takes its name only from RenameZipFile. Raises EZipError.
std::unique_ptr<TZipWrite> OpenZipArchive(const QString& finalName, const QString& baseDir,
                                          const TZipArchiveSetup& setup, bool placeByRename = false);

// " (1.2 MB)", or " (1.2 MB - 3 segments)" for a split archive.
QString ZipSizeText(int segments, qint64 size);

// One selected file the walk hands over.
struct TZipFileJob {
  QString Source;    // full path
  QString ReadPath;  // where it is read (a snapshot's path), else Source
  QString RelName;   // relative to the entry's root, for the log
  TFileInfo Info;
  TFileTimestamps Times;
  TStatInfo Stat;    // the walk's status of the file (mode and owner)
  bool Compress = false;
};

class TZipLayout : public TWalkDestination {
public:
  // runArchive: the run's archive of layouts 4 and 5 (not owned), nullptr
  // for layouts 6 and 7, which make one named zipName in each folder.
  TZipLayout(int destMode, const TZipArchiveSetup& setup, TZipWrite* runArchive, const QString& zipName);
  ~TZipLayout();
  TZipLayout(const TZipLayout&) = delete;
  TZipLayout& operator=(const TZipLayout&) = delete;

  bool PerDirectory() const { return FRunArchive == nullptr; }
  // Layouts 6 and 7 to an FTP server: each folder's archive is made in the
  // staging folder and put by upload into the server directory that
  // serverFolders (the FTP destination) enters for the folder (not owned).
  void SetFtpUpload(TFtpArchiveUpload* upload, TWalkDestination* serverFolders)
  {
    FFtpUpload = upload;
    FServerFolders = serverFolders;
  }

  // Layouts 4 and 5: the folder entry (the top folder only without "delete
  // empty directories"); false when it cannot be added. Layouts 6 and 7:
  // the folder's server directory entered, or the local one swept of what
  // killed runs left.
  bool EnterFolder(TWalkContext& walk, TWalkFolder& folder) override;
  // Layouts 6 and 7: makes the destination folder and opens its archive,
  // with member names relative to the source folder. False: the folder's
  // files are skipped.
  bool OpenFiles(TWalkContext& walk, TWalkFolder& folder) override;
  // To a server: the listing of the folder's server directory.
  bool BeginScan(TWalkContext& walk, TWalkFolder& folder) override;
  // One selected file, added with the batch it joins; false ends the walk.
  bool OneFile(TWalkContext& walk, TWalkFolder& folder, const TWalkFile& file) override;
  // Adds what waits of the batch where the folder needs it; false ends the walk.
  bool EndScan(TWalkContext& walk, TWalkFolder& folder) override;
  // An empty folder entry taken back (layouts 4 and 5, with "delete empty
  // directories"), the folder's archive finished and put in place or
  // dropped when empty (layouts 6 and 7).
  void LeaveFolder(TWalkContext& walk, TWalkFolder& folder) override;
  void FinishFolder(TWalkContext& walk, const TWalkFolderEnd& folder) override;
  // The end of the walk: adds what waits; false when the walk stopped. The
  // files of a folder's archive that was never finished are no copies.
  bool EndWalk(TWalkContext& walk);

private:
  bool EnterDirectory(TWalkContext& walk, const QString& srcDir, bool top);
  bool OpenDirectory(TWalkContext& walk, const QString& srcDir, const QString& subPath, const QString& dstDir);
  // The folder's archive at path; a failure is an error of the walk.
  bool OpenDirArchive(TWalkContext& walk, const QString& path, const QString& srcDir);
  bool AddFile(TWalkContext& walk, TZipFileJob job);
  bool EndFiles(TWalkContext& walk);
  void FinishDirectory(TWalkContext& walk, const QString& subPath, const QString& dstDir);
  TZipWrite* Current() const;
  bool AddBatch(TWalkContext& walk);
  // 0 go on, 1 stop the walk.
  int AddOne(TWalkContext& walk, const TZipFileJob& job);
  void FinishDirArchive(TWalkContext& walk, const QString& subPath, const QString& dstDir, int added);
  // The folder's complete archive in place of the older one, which becomes
  // an old version when the task keeps them; raises EZipError.
  // False when the archive did not take its name.
  bool PlaceDirArchive(TWalkContext& walk, TZipWrite& zip, const QString& finalName, const QString& shown);
  // The folder's complete archive onto the server: logged and counted;
  // false when it is not on the server under its name.
  bool UploadDirArchive(TWalkContext& walk, std::unique_ptr<TZipWrite> zip);
  QString ShownName(const QString& subPath) const;
  // The folder archive's held lines once it took its name (placed) or did not.
  void ReleaseHeld(TWalkContext& walk, bool placed);
  // The members of outcome no longer count as copied.
  static void DropHeldCopies(TWalkContext& walk, const THeldOutcome& outcome);

  int FDestMode;
  TZipArchiveSetup FSetup;
  TZipWrite* FRunArchive;
  QString FZipName;
  std::unique_ptr<TZipWrite> FDirArchive;
  TFtpArchiveUpload* FFtpUpload = nullptr;
  TWalkDestination* FServerFolders = nullptr;
  TZipPrepacker FPrepacker;
  std::vector<TZipFileJob> FBatch;
  int FAdded = 0;  // files added since the last folder ended
  QVector<THeldCopy> FHeld;  // the "Copied" lines of the folder's archive
};
