#pragma once
// The reader of a backup on an FTP server: walks a server folder tree the
// way TLocalFolderReader walks a local one (files and subfolders of each
// folder in the order of the bytes of their names), over a connected
// client. Every folder is entered by its absolute server path, so a walk
// never depends on where the client stood before, and a folder that cannot
// be entered is left out with everything below it. Sources are absolute
// server paths ("/backup/sub/a.txt.gz"), names the client's local form.
//
// Times come from the listing (its UTC time, else its local time turned
// into UTC). File contents are never read: a packed copy is known by its
// ending, and its header is answered from the listing (the name without the
// ending, the listed time), which is what the backup run wrote into it.
//
// The client has already left out listed names that could lead elsewhere
// ("..", names with "/"); the visitors check names again as they do for
// local backups. Run-thread only; the client is used by nothing else
// during the walk.

#include "restore/BackupReader.h"

#include <QStringList>

class TExtFtp;
struct TFtpFileInfo;

class TFtpFolderReader : public TBackupReader {
public:
  // top: an absolute server path.
  TFtpFolderReader(TExtFtp& ftp, QString top) : FFtp(ftp), FTop(std::move(top)) {}

  int Walk(TBackupVisitor& visitor) override;
  bool ReadGzHeader(const TStoredFile& file, TGzFileInfo& info) const override;
  int ReadZipCopyHeader(const TStoredFile& file, TGzFileInfo& info) const override;

  // Folders that could not be entered or listed (absolute paths).
  const QStringList& Unreadable() const { return FUnreadable; }

private:
  void WalkFolder(TBackupVisitor& visitor, const TStoredFolder& folder);

  TExtFtp& FFtp;
  QString FTop;
  QStringList FUnreadable;
};

// Unix seconds (UTC) of a listed entry: its UTC time, else its local time.
qint64 FtpListedUnixTime(const TFtpFileInfo& info);
