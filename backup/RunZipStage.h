#pragma once
// The zip stage of a backup run: the archives the run owns in the zip
// layouts 4 ("All files into one zip archive") and 5 ("Separated by root
// directory"), opened before an entry's walk, finished after the entry
// (layout 5) or after the last entry (layout 4).
//
// Guarantees: an archive takes its final name only complete and verified,
// by a rename over the older one (see ZipRun.h), so a run stopped at any
// moment leaves the older archive whole; the held "Copied" lines and, in
// move mode, the removal of the sources wait until the archive took its
// name, and count as errors when it did not.
//
// Run-thread only.

#include "backup/RunContext.h"

#include <QString>

class TZipWrite;
struct TFtpArchiveSetup;
struct TZipArchiveSetup;

class TRunZipStage {
public:
  explicit TRunZipStage(TRunContext& run);

  // Opens the run's archive for the entry at source (layout 4: once);
  // false when it cannot be made (reported, the entries end).
  bool OpenRunArchive(const QString& source);
  // Finishes the archive of an entry of layout 5.
  void FinishEntryArchive();
  // Finishes the single archive of layout 4 after the last entry, and drops
  // what the archives of the run still hold.
  void Finish();
  // The set-up of the run's archives and of the walk's per-folder ones.
  TZipArchiveSetup ZipSetup();
  // How the run's archives go onto its FTP server.
  TFtpArchiveSetup FtpArchiveSetup(bool keepVersions);

private:
  TRunZip& RunZip();
  QString RunArchiveName(const QString& source) const;
  // Writes the directory and verifies: 0 or the failing code, logged.
  int CompleteRunArchive();
  // The complete archive takes its final name; with keepVersions the older
  // one is kept as version 1 first. False when it could not.
  bool PutRunArchiveInPlace(bool keepVersions);
  // The complete run archive onto the FTP server (layouts 4 and 5).
  bool UploadRunArchive(bool keepVersions);
  void AbandonRunArchive();
  // Move mode: the sources of the run archive's entries go once it took
  // its name (placed), else they stay.
  void MoveArchivedSources(bool placed);
  // The held "Copied" lines of the run's archive once it took its name
  // (placed) or did not: then each member is an error (logFailures) or,
  // in a stopped run, silently no copy.
  void ReleaseHeldCopies(bool placed, bool logFailures);
  // The snapshot's backup document into the run's archive.
  void AddSnapshotDocumentTo(TZipWrite& zip);

  TRunContext& FRun;
};
