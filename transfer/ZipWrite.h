#pragma once
// TZipWrite: writes a zip archive of directories, files and streams,
// stored, deflated or AES-encrypted (with enciphered names on request),
// optionally split into segments of a maximum size, with zip64 records
// where sizes, offsets or the entry count need them; then its central
// directory, and on request verifies every entry it wrote.
//
// Calling order: construct, set TempDir, EncryptNames, ResetChangedMark,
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
  // maxSize of 1 or more splits the archive into segments of that size.
  // Raises EZipError "Error creating ..." (257) when the file cannot be made.
  TZipWrite(const QString& zipName, const QString& basicDirectory, qint64 maxSize, const QByteArray& password,
            int keyMode, int bufSize);
  TZipWrite(const QString& zipName, const QString& basicDirectory, const QByteArray& password, int keyMode,
            int bufSize);
  ~TZipWrite() override;

  TFileProgressEvent OnVerifyProgress() const { return FOnVerifyProgress; }
  void SetOnVerifyProgress(TFileProgressEvent handler) { FOnVerifyProgress = std::move(handler); }
  // Asked before a new segment when the folder may be too full for it;
  // true ends the add with low disk space (7).
  void SetOnFullDisk(TConfirmEvent handler) { FOnFullDisk = std::move(handler); }
  bool ResetChangedMark() const { return FResetChanged; }
  void SetResetChangedMark(bool v) { FResetChanged = v; }
  // Only an encrypted archive enciphers names.
  bool EncryptNames() const { return FEncNames; }
  void SetEncryptNames(bool v) { FEncNames = v && FEncrypt; }
  qint64 MaxSize() const { return FMaxSize; }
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
  void AddDir(const QString& dirName);
  // When the last entry is a folder: removes it from the archive and returns
  // its name; else an empty text.
  QString RemLastDir();

  // The core add: sourceName's data as entry fileName, with size and time
  // from fileData. ratio: per mille of the packed size, -1 when not packed
  // smaller or not compressed.
  void AddFile(const QString& sourceName, const QString& fileName, const TFileData& fileData, int& ratio,
               bool compress);
  void AddFile(const QString& sourceName, const QString& fileName, int& ratio, bool compress);
  void AddFile(const QString& sourceName, const QString& fileName, bool compress);
  // The entry name is sourceName relative to the base directory.
  void AddFile(const QString& sourceName, int& ratio, bool compress);
  void AddFile(const QString& sourceName, bool compress);
  void AddFile(const QString& sourceName, const TFileData& fileData, bool compress);
  // Reads sourceName (a snapshot's file, say) and names the entry after
  // filePath relative to the base directory.
  void AddFileFrom(const QString& sourceName, const QString& filePath, const TFileData& fileData, int& ratio,
                   bool compress);
  // Every file of directory that matches a mask of filter (";" between
  // masks, the first empty one ends the list), named subDir/name. Failures
  // go to errList (when given) and the search goes on.
  void AddFiles(const QString& directory, const QString& filter, const QString& subDir, int& count,
                QStringList* errList);
  // The whole of sourceStream as entry name (encrypted in an encrypted archive).
  // The stream is consumed, also when the add fails.
  void AddStream(std::unique_ptr<TStream> sourceStream, const QString& name, bool compress);

  void WriteDirectory();
  void Verify();

  void DeleteZipFile();
  // A complete archive that has not taken its name yet (VerifyFirst) takes
  // newName at once.
  void RenameZipFile(const QString& newName);

  // Closes the current segment and starts the next: 0, 7 (the handler of
  // OnFullDisk answered true; no segment is open then) or 31.
  int NewSegment();
  bool CheckSegment(qint64 space) const;

  void Cancel();
  void Suspend();
  void Resume();

private:
  struct TEntryPlan;
  struct TEntrySource;

  // Steps of an add return 0 or a step value (class and number), with the
  // system's or inner text in SysText.
  void AddEntry(TEntryPlan& plan, TEntrySource& source, int& ratio);
  TEntryPlan PlanEntry(const QString& fileName, qint64 uSize, const TZipUnixFields& unixFields, bool compress,
                       bool dir);
  int WriteLocalHeader(TEntryPlan& plan, QString& sysText);
  std::unique_ptr<TZipWriteThread> MakePacker(TEntrySource& source, TStream& dest, bool compress);
  int RunPacker(TZipWriteThread& worker, TEntryPlan& plan, QString& sysText);
  int PackUnsplit(TEntryPlan& plan, TEntrySource& source, QString& sysText);
  // The data deflated ahead, when there is: true with value set.
  bool WritePrepacked(TEntryPlan& plan, const TEntrySource& source, int& value, QString& sysText);
  int PackSplit(TEntryPlan& plan, TEntrySource& source, QString& sysText);
  int CopyStoredSplit(TEntryPlan& plan, TEntrySource& source, QString& sysText);
  int CopyInParts(TStream& data, qint64 length, QString& sysText);
  int PatchLocalHeader(const TEntryPlan& plan, QString& sysText);
  void CutBack(const TEntryPlan& plan);
  QString EntryNameFor(const QString& fileName) const;
  void RequireOpen() const;

  int VerifyEntry(const TPkHeader& entry, QString& sysText);
  void WriteEndRecords(qint64 dirOffset, int dirDisk, qint64 dirSize, qint64 firstInLast);
  // Where the data of segment index is now (its temporary file until the
  // archive is in place).
  QString SegmentPath(int index) const;
  // Moves the segments, then the last one, to the names of givenTarget; then
  // removes the older archive's segments that none replaced. Raises.
  void PutInPlace(const QString& givenTarget);
  void RemoveTemporarySegments() noexcept;

  TFileProgressEvent FOnVerifyProgress;
  TConfirmEvent FOnFullDisk;
  bool FResetChanged = false;
  std::atomic<bool> FCanceled{false};
  qint64 FMaxSize = 0;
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
