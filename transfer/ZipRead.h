#pragma once
// TZipRead: opens a zip archive, ours or another writer's, single-file or
// split, lists its entries, extracts them to files or streams and compares
// them with files.
//
// Calling order: construct, ReadDirectory, for encrypted entries (IsEncrypted)
// InitEncryption with the user's password, then extract or compare entry by
// entry, destroy.
//
// Guarantees: the archive is read through bounded parsers; a damaged one
// raises EZipError with a text that says what is wrong and where, never
// reads outside its data. Entry comments and an archive comment are skipped.
// An entry whose name has a ".." component, is absolute or holds a NUL is
// listed under that name but never extracted: ExtractToFile refuses it with
// an error, so nothing is written outside the folder a caller restores
// into. Likewise an entry of a method the suite does not read (bzip2,
// LZMA, ...), one that overlaps another entry, or one whose enciphered name
// is damaged is listed and refused by name (ErrCode), and the others are
// extracted. An end record that counts fewer entries than its directory
// holds is damage. An extracted file is written under a temporary name beside its
// destination and takes its name only when its data is complete and
// checked (CRC, AES authentication code): a failure, a wrong password or a
// cancel leaves an existing destination as it was.
//
// Threads: every operation runs on the thread that created the object,
// which waits while a worker moves the data and keeps its events going;
// during that wait only Cancel may be called.

#include "transfer/ZipBase.h"
#include "transfer/ZipDirectory.h"

#include <functional>

class TDurableBatch;

// Called per entry while the directory is read: its index and display name.
using TDirStat = std::function<void(int n, const QString& s)>;

class TZipRead : public TZip {
public:
  // Opens the archive read-only; raises EZipError "Error opening ..." (258).
  TZipRead(const QString& zipName, const QByteArray& password, int keyMode, int bufSize);
  ~TZipRead() override;

  void SetOnReadDirStatus(TGetNumStrProc handler) { FOnReadDirStatus = std::move(handler); }
  // Extracted files of entries made on Unix get their owner and the set-id
  // and sticky bits too (ApplyZipEntryMode); off: the permission bits only.
  void SetCopyPermissions(bool on) { FCopyPerms = on; }
  qint64 DirectoryOffset() const { return FDirectoryOffset; }

  void ClearFileList();
  // Reads the central directory into the entry list (anew on every call).
  // The display names are relative paths with "/" between folders.
  void ReadDirectory(const TDirStat& callback = {});
  // An empty text / false for an index outside the list.
  QString Filename(int index) const;
  bool IsEncrypted(int index) const;

  // With a batch the complete file (time and attributes set) goes to it,
  // which flushes and renames it with others (foundation/DurableBatch.h).
  void ExtractToFile(const TPkHeader& pkHeader, const QString& destFilename, bool resetChangedMark,
                     TDurableBatch* batch = nullptr);
  void ExtractToFile(int index, const QString& destFilename, bool resetChangedMark, TDurableBatch* batch = nullptr);
  // The stored write time of the last file extracted that was more than a
  // day ahead and got the time of the extraction instead; 0 when none.
  FILETIME ReplacedWriteTime() const { return FReplacedWriteTime; }
  // Extracts an unencrypted entry into sDest (left at position 0); false
  // for an index or a name that is not in the list.
  bool ExtractToStream(int index, TStream& sDest);
  bool ExtractToStream(const QString& filename, TStream& sDest);
  // The password given opens the encrypted entry (its verifier matches);
  // false for an entry that is not encrypted or cannot be read.
  bool PasswordFits(int index);
  void CompareToFile(const TPkHeader& pkHeader, const QString& refFilename);
  // Nothing for an index outside the list.
  void CompareToFile(int index, const QString& destFilename);

  void Cancel();

private:
  struct TEntryData;
  // The entry's data, checked against its local header: info, and the
  // stream positioned at the data. Raises EZipError with text.
  void OpenEntryData(const TPkHeader& entry, const QString& text, TEntryData& data);

  // Gives ErrCode 40 to both entries of every pair that overlap.
  void MarkOverlappingEntries();
  // The text of an entry's ErrCode.
  QString EntryFault(const TPkHeader& entry) const;

  TGetNumStrProc FOnReadDirStatus;
  qint64 FDirectoryOffset = 0;
  int FDirDisk = 0;
  bool FCopyPerms = false;
  FILETIME FReplacedWriteTime = 0;
};

// The mode an entry made on Unix keeps (fields.Mode) onto path, links
// followed: the permission bits; withOwner the owner ids (as far as this
// process may give them away) and the set-id and sticky bits as well, as a
// copy keeps them. 0 or the system error; nothing to do without a mode.
int ApplyZipEntryMode(const QString& path, const TZipUnixFields& fields, bool withOwner);
