#pragma once
// TZipWrite: writes a zip archive of directories, files and streams,
// stored, deflated or AES-encrypted (with enciphered names on request),
// optionally split into segments of a maximum size, with zip64 records
// where sizes, offsets or the entry count need them; then its central
// directory, and on request verifies every entry it wrote.
//
// Calling order: construct, set TempDir, EncryptNames, ResetArchiveBit,
// IsTemp, ThreadPriority and the callbacks, add entries, WriteDirectory,
// optionally Verify, destroy (or DeleteZipFile / RenameZipFile first).
//
// Guarantees: entry names are relative paths with "/" between folders;
// a name with a ".." component, an absolute name or a NUL is refused and
// never stored. In an encrypted archive every file and stream entry is
// encrypted. A failed add (other than low disk space) cuts the archive back
// to where the entry began, so the archive stays consistent for the next
// add. Every failure raises EZipError with the copy result code (operation
// Zip) and the system's or inner text.
//
// Until it is complete the archive lives under temporary names beside its
// final name, every segment of a split one too: WriteDirectory (or, with
// VerifyFirst, a Verify that passed) moves the segments into place, the last
// one last, and only then removes the segments of an older archive of that
// name that the new one does not replace. A failed, cancelled or killed
// write leaves an older archive whole (a kill leaves hidden temporary files).
//
// Threads: every operation runs on the thread that created the object (the
// owner of the workers), which waits while a worker moves the data and
// keeps its events going; during that wait only Cancel, Suspend and Resume
// may be called, from progress handlers too: any other operation raises
// EZipError there.

#include "transfer/ZipBase.h"
#include "transfer/ZipThreads.h"

#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class TZipPrepacker;

class TZipWrite : public TZip {
public:
  // AMaxSize of 1 or more splits the archive into segments of that size.
  // Raises EZipError "Error creating ..." (257) when the file cannot be made.
  TZipWrite(const QString& ZipName, const QString& BasicDirectory, qint64 AMaxSize, const QByteArray& Password,
            int AKeyMode, int ABufSize);
  TZipWrite(const QString& ZipName, const QString& BasicDirectory, const QByteArray& Password, int AKeyMode,
            int ABufSize);
  ~TZipWrite() override;

  TFileProgressEvent OnVerifyProgress() const { return FOnVerifyProgress; }
  void SetOnVerifyProgress(TFileProgressEvent handler) { FOnVerifyProgress = std::move(handler); }
  // Asked before a new segment when the folder may be too full for it;
  // true ends the add with low disk space (7).
  void SetOnFullDisk(TConfirmEvent handler) { FOnFullDisk = std::move(handler); }
  bool ResetArchiveBit() const { return FResetArchive; }
  void SetResetArchiveBit(bool v) { FResetArchive = v; }
  // Only an encrypted archive enciphers names.
  bool EncryptNames() const { return FEncNames; }
  void SetEncryptNames(bool v) { FEncNames = v && FEncrypt; }
  qint64 MaxSize() const { return fMaxSize; }
  // The archive takes its name only once Verify has passed, not already in
  // WriteDirectory.
  bool VerifyFirst() const { return FVerifyFirst; }
  void SetVerifyFirst(bool v) { FVerifyFirst = v; }
  // The archive takes its name only from RenameZipFile, after WriteDirectory
  // and Verify: for a caller that keeps the older archive as an old version
  // once the new one has verified. A cancelled Verify raises then too.
  bool PlaceByRename() const { return FPlaceByRename; }
  void SetPlaceByRename(bool v) { FPlaceByRename = v; }
  // Files deflated ahead (ZipPrepack.h; not owned, nullptr: none): a
  // deflated entry of an unsplit, unencrypted archive takes its data from
  // there when it is ready. The archive is the same either way.
  void SetPrepacker(TZipPrepacker* prepacker) { FPrepacker = prepacker; }

  // A folder entry named after Dir relative to the base directory; nothing
  // for a missing folder or the base directory itself.
  void AddDir(const QString& DirName);
  // When the last entry is a folder: removes it from the archive and returns
  // its name; else an empty text.
  QString RemLastDir();

  // The core add: SourceName's data as entry FileName, with size and time
  // from FileData. ARatio: per mille of the packed size, -1 when not packed
  // smaller or not compressed.
  void AddFile(const QString& SourceName, const QString& FileName, const TFileData& FileData, int& ARatio,
               bool ACompress);
  void AddFile(const QString& SourceName, const QString& FileName, int& ARatio, bool ACompress);
  void AddFile(const QString& SourceName, const QString& FileName, bool ACompress);
  // The entry name is SourceName relative to the base directory.
  void AddFile(const QString& SourceName, int& ARatio, bool ACompress);
  void AddFile(const QString& SourceName, bool ACompress);
  void AddFile(const QString& SourceName, const TFileData& FileData, bool ACompress);
  // Reads SourceName (a snapshot's file, say) and names the entry after
  // FilePath relative to the base directory.
  void AddFileFrom(const QString& SourceName, const QString& FilePath, const TFileData& FileData, int& ARatio,
                   bool ACompress);
  // Every file of Directory that matches a mask of Filter (";" between
  // masks, the first empty one ends the list), named SubDir/name. Failures
  // go to ErrList (when given) and the search goes on.
  void AddFiles(const QString& Directory, const QString& Filter, const QString& SubDir, int& Count,
                QStringList* ErrList);
  // The whole of ASource as entry AName (encrypted in an encrypted archive).
  // The stream is consumed, also when the add fails.
  void AddStream(std::unique_ptr<TStream> ASource, const QString& AName, bool ACompress);

  void WriteDirectory();
  void Verify();

  void DeleteZipFile();
  // A complete archive that has not taken its name yet (VerifyFirst) takes
  // NewName at once.
  void RenameZipFile(const QString& NewName);

  // Closes the current segment and starts the next: 0, 7 (the handler of
  // OnFullDisk answered true; no segment is open then) or 31.
  int NewSegment();
  bool CheckSegment(qint64 ASpace) const;

  void Cancel();
  void Suspend();
  void Resume();

private:
  struct TEntryPlan;
  struct TEntrySource;

  // Steps of an add return 0 or a step value (class and number), with the
  // system's or inner text in SysText.
  void AddEntry(TEntryPlan& Plan, TEntrySource& Source, int& ARatio);
  TEntryPlan PlanEntry(const QString& FileName, qint64 USize, quint32 DosTime, bool ACompress, bool Dir);
  int WriteLocalHeader(TEntryPlan& Plan, QString& SysText);
  std::unique_ptr<TZipWriteThread> MakePacker(TEntrySource& Source, TStream& Dest, bool Compress);
  int RunPacker(TZipWriteThread& Worker, TEntryPlan& Plan, QString& SysText);
  int PackUnsplit(TEntryPlan& Plan, TEntrySource& Source, QString& SysText);
  // The data deflated ahead, when there is: true with value set.
  bool WritePrepacked(TEntryPlan& Plan, const TEntrySource& Source, int& value, QString& SysText);
  int PackSplit(TEntryPlan& Plan, TEntrySource& Source, QString& SysText);
  int CopyStoredSplit(TEntryPlan& Plan, TEntrySource& Source, QString& SysText);
  int CopyInParts(TStream& Data, qint64 Length, QString& SysText);
  int PatchLocalHeader(const TEntryPlan& Plan, QString& SysText);
  void CutBack(const TEntryPlan& Plan);
  QString EntryNameFor(const QString& FileName) const;
  void RequireOpen() const;

  int VerifyEntry(const TPkHeader& Entry, QString& SysText);
  void WriteEndRecords(qint64 DirOffset, int DirDisk, qint64 DirSize, qint64 FirstInLast);
  // Where the data of segment Index is now (its temporary file until the
  // archive is in place).
  QString SegmentPath(int Index) const;
  // Moves the segments, then the last one, to the names of Target; then
  // removes the older archive's segments that none replaced. Raises.
  void PutInPlace(const QString& Target);
  void RemoveTemporarySegments() noexcept;

  TFileProgressEvent FOnVerifyProgress;
  TConfirmEvent FOnFullDisk;
  bool FResetArchive = false;
  std::atomic<bool> FCanceled{false};
  qint64 fMaxSize = 0;
  // The text of the last failed segment switch.
  QString FSegmentError;
  // The closed segments, in order: their temporary files until the archive
  // is in place, then their final names.
  QStringList FSegmentFiles;
  // Keep the temporary segments in use for the cleaner of killed runs.
  std::vector<TTempFileLock> FSegmentLocks;
  bool FVerifyFirst = false;
  bool FPlaceByRename = false;
  TZipPrepacker* FPrepacker = nullptr;
  // The directory and end records are written.
  bool FComplete = false;
  // The archive carries its name: an older archive of that name is gone.
  bool FCommitted = false;
};
