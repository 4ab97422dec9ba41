#pragma once
// Reading a backup: a reader walks what a backup run wrote and hands every
// folder and stored file to a visitor, in the shape of the backup walk's
// destinations (enter a folder, one file after the other, finish the
// folder's files, leave the folder after everything below it). The scans of
// the three layouts are visitors; the readers know only where the stored
// data lies:
//
//   TLocalFolderReader  a folder tree on a local or mounted drive (the
//                       separate files of layout 0, the folders with their
//                       archives of layout 1)
//   TZipMemberReader    the members of one zip archive (layouts 1 and 2)
//
// An FTP reader walks a server folder the same way.
//
// Guarantees: a reader never follows a link inside the backup (a folder
// that is a link is handed over as such, with IsLink, and never entered),
// never writes, and hands names over as they are stored: the visitor
// decides what is safe. Readers and visitors run on the run's thread.

#include "foundation/DateTimeUtils.h"
#include "restore/OwnFiles.h"
#include "transfer/ZipRecords.h"

#include <QList>
#include <QString>

class TZipRead;
struct TGzFileInfo;
enum class TCopyProbe;

// A folder of the backup.
struct TStoredFolder {
  QString SubDir;             // below the top, "/" between names; empty at the top
  QString Path;               // where it lies (full path), the top's for members
  TDateTime TimeStamp = 0;    // last write, local time
  int Attr = 0;
  bool IsLink = false;        // a link in the backup: never entered
};

// One stored file (or member) of a folder.
struct TStoredFile {
  QString Name;               // as stored: a file name, a member's relative name
  QString Source;             // what the list keeps as FSource: full path or member name
  qint64 Size = 0;            // stored bytes
  qint64 USize = 0;           // unpacked bytes (members), else Size
  qint64 UnixTime = 0;        // last write, Unix seconds UTC
  TDateTime TimeStamp = 0;    // the list's time: UTC for files, local for members
  int Attr = 0;
  int Index = 0;              // member index in the central directory
  bool Compressed = false;    // a member stored with compression
  bool Encrypted = false;     // a member stored encrypted
  // Why a member is listed but can never be extracted (a copy result
  // code: a name that leads outside, a method the suite does not read,
  // damage); 0 for a sound one.
  int Fault = 0;
  TZipUnixFields Unix;        // a member made on Unix: mode, owner, exact time
  bool MadeOnUnix = false;    // a member whose "\" is a character of its name
};

class TBackupVisitor {
public:
  virtual ~TBackupVisitor() = default;
  // A folder the walk reaches (the top first). False leaves it out with
  // everything below it, LeaveFolder included.
  virtual bool EnterFolder(const TStoredFolder& folder) = 0;
  // A file of the folder entered last.
  virtual void File(const TStoredFolder& folder, const TStoredFile& file) = 0;
  // A folder entry of an archive (its name ends with "/"), in directory order.
  virtual void FolderEntry(const TStoredFolder& folder, const TStoredFile& entry)
  {
    (void)folder;
    (void)entry;
  }
  // An entry of the folder that is a symbolic link to anything but a
  // folder, or to nothing: never read (name as listed).
  virtual void SkippedLink(const TStoredFolder& folder, const QString& name)
  {
    (void)folder;
    (void)name;
  }
  // Every file of the folder was handed over; its subfolders follow.
  virtual void FinishFolder(const TStoredFolder& folder) = 0;
  // The folder and everything below it are done.
  virtual void LeaveFolder(const TStoredFolder& folder) { (void)folder; }
  // Asked between entries: true ends the walk where it is.
  virtual bool Stopped() const = 0;
};

class TBackupReader {
public:
  virtual ~TBackupReader() = default;
  // Walks the backup from its top. 0, or the error that kept the top from
  // being read (a folder that is missing or a link); what cannot be read
  // further down is left out.
  virtual int Walk(TBackupVisitor& visitor) = 0;

  // The headers of the packed per-file forms, read without unpacking;
  // false (2 for the zip copy: not one) where the reader cannot read file
  // contents or the header is damaged.
  virtual bool ReadGzHeader(const TStoredFile& file, TGzFileInfo& info) const;
  virtual int ReadZipCopyHeader(const TStoredFile& file, TGzFileInfo& info) const;
  // What a file with a gzip, single-file zip or ".enc" copy's ending is,
  // for a restore that unpacks it (TCopyProbe of transfer/ExtFileTools.h).
  // Here from the headers above, and an ".enc" by its name with the
  // listing's time and size: a reader that cannot read contents knows no
  // damage (the download looks at the content).
  virtual TCopyProbe ProbeGzCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const;
  virtual TCopyProbe ProbeZipCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const;
  virtual TCopyProbe ProbeEncCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const;
  // What the file is among the suite's own (restore/OwnFiles.h); atRoot: it
  // lies in the top folder. A reader that cannot read contents answers by
  // the name (OwnFileCandidate): the content is looked at when it is
  // fetched. The scan asks here for link descriptors.
  virtual TOwnFile OwnFile(const TStoredFile& file, bool atRoot, TGzFileInfo& info) const;
};

// The folder tree below top, files and subfolders of each folder in name
// order (the order of the bytes of the names), so that a scan lists the
// same backup the same way every time.
class TLocalFolderReader : public TBackupReader {
public:
  // withAttributes false: every file reads as faNormal (a verification
  // compares contents only and spares the second look at each file).
  explicit TLocalFolderReader(QString top, bool withAttributes = true)
      : FTop(std::move(top)), FWithAttributes(withAttributes)
  {
  }

  int Walk(TBackupVisitor& visitor) override;
  bool ReadGzHeader(const TStoredFile& file, TGzFileInfo& info) const override;
  int ReadZipCopyHeader(const TStoredFile& file, TGzFileInfo& info) const override;
  TCopyProbe ProbeGzCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const override;
  TCopyProbe ProbeZipCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const override;
  TCopyProbe ProbeEncCopy(const TStoredFile& file, TGzFileInfo& info, QString& reason) const override;
  TOwnFile OwnFile(const TStoredFile& file, bool atRoot, TGzFileInfo& info) const override;

private:
  // Hands the files of folder over and returns its subfolders.
  QList<TStoredFolder> WalkFiles(TBackupVisitor& visitor, const TStoredFolder& folder);
  void WalkFolder(TBackupVisitor& visitor, const TStoredFolder& folder);

  QString FTop;
  bool FWithAttributes = true;
};

// The members of an archive whose directory was read, in directory order,
// as files of one folder (the archive's); folder entries go to FolderEntry.
class TZipMemberReader : public TBackupReader {
public:
  // archive: its full path; zip stays the caller's.
  TZipMemberReader(const TZipRead& zip, QString archive) : FZip(zip), FArchive(std::move(archive)) {}

  int Walk(TBackupVisitor& visitor) override;

private:
  const TZipRead& FZip;
  QString FArchive;
};
