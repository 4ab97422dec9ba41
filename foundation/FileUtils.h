#pragma once
// The file layer under the copy engine and the runs: a file stream whose
// reads and writes return error numbers, the checked file copy, file times
// and their conversions, attributes, deletion and link targets.
//
// Error numbers are the suite's (platform/SysErrors.h). Nothing here raises
// except the stream constructor, the checked copy and CreateUtf8File's later
// writes. Paths are plain POSIX paths. Stateless; any thread may call these.
//
// Attributes keep their classic bit values. On Linux: read-only = the owner
// write bit is off; hidden = the name begins with "."; directory and
// symbolic link (faSymLink, the reparse-point bit) come from the entry's
// type, and a link to a folder has the directory bit too, as a junction has.
// The archive bit is emulated: it is set unless the extended attribute
// "user.tarnwick.archived" holds the file's current write time and size, so
// clearing it writes that attribute. System, temporary, offline and
// not-indexed, which Linux lacks, live in "user.tarnwick.attributes". Where
// the file system has no extended attributes every file counts as changed
// and writing those bits is skipped. A symbolic link itself carries no
// attributes: writing them without following it does nothing.

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "platform/FileHandle.h"

#include <QString>
#include <ctime>
#include <memory>

class TDurableBatch;

// 100-ns ticks since 1601-01-01; UTC unless a name says otherwise.
using FILETIME = qint64;

// Attribute bits.
inline constexpr quint32 faReadOnly = 0x01;
inline constexpr quint32 faHidden = 0x02;
inline constexpr quint32 faSysFile = 0x04;
inline constexpr quint32 faVolumeID = 0x08;
inline constexpr quint32 faDirectory = 0x10;
inline constexpr quint32 faArchive = 0x20;
inline constexpr quint32 faNormal = 0x80;
inline constexpr quint32 faTemporary = 0x100;
inline constexpr quint32 faSymLink = 0x400;
inline constexpr quint32 faOffline = 0x1000;
inline constexpr quint32 faNotContentIndexed = 0x2000;
inline constexpr quint32 faAnyFile = 0x1FF;
// Read-only, hidden, system, archive, normal: files only in a search.
inline constexpr quint32 faFilesOnly = 0xA7;

// Open modes of TExtFileStream.
inline constexpr quint32 fmOpenRead = 0x00;
inline constexpr quint32 fmOpenWrite = 0x01;
inline constexpr quint32 fmOpenReadWrite = 0x02;
inline constexpr quint32 fmShareExclusive = 0x10;
inline constexpr quint32 fmShareDenyWrite = 0x20;
inline constexpr quint32 fmShareDenyNone = 0x40;
inline constexpr quint32 fmCreate = 0xFF00;

// An exception carrying the error number of a failed file operation.
class EExtFileStreamError : public EInOutError {
public:
  EExtFileStreamError(const QString& msg, int error) : EInOutError(msg, error) {}
  // The message is fmt formatted with args by SafeFormat.
  static EExtFileStreamError CreateResFmt(const QString& fmt, TFmtArgs args, int error)
  {
    return EExtFileStreamError(SafeFormat(fmt, args), error);
  }
};

// The only exception of CopyFileChecked.
class ECopyError : public EExtFileStreamError {
public:
  using EExtFileStreamError::EExtFileStreamError;
};

// A file opened or created by name. Reads and writes report error numbers
// instead of raising. Sharing bits of the mode are accepted and ignored
// (Linux has no share modes). Creating (fmCreate) empties an existing file
// in place: callers that replace a file they must not lose use TSafeFile.
// One thread at a time.
class TExtFileStream {
public:
  // Raises EExtFileStreamError ("Cannot open file ..." / "Cannot create
  // file ...") with the error number. Rights are the permission bits of a
  // created file (0: 0666 less the umask).
  TExtFileStream(const QString& fileName, quint32 mode, quint32 rights = 0);
  // Takes over fd, which the caller opened as fileName.
  TExtFileStream(int fd, const QString& fileName) : FHandle(fd), FFileName(fileName) {}

  // Reads until count bytes are in or the file ends; 0 or the error.
  int Read(char* buffer, qint64 count, qint64& readCount);
  // Writes all bytes; a device that takes no more gives DiskFull with
  // writeCount telling how far it got.
  int Write(const char* buffer, qint64 count, qint64& writeCount);
  // origin 0 from the start, 1 from the position, 2 from the end; -1 on failure.
  qint64 Seek(qint64 offset, int origin);
  qint64 Position() { return Seek(0, 1); }
  qint64 Size();

  int Handle() const { return FHandle.Get(); }
  const QString& FileName() const { return FFileName; }

private:
  TFileHandle FHandle;
  QString FFileName;
};

// The three times of a file, UTC.
struct TFileTimestamps {
  bool Valid = false;
  FILETIME CreationTime = 0;
  FILETIME LastAccessTime = 0;
  FILETIME LastWriteTime = 0;

  void Reset();
  // Two local times: creation, and both access and last write.
  void SetTimeStamps(TDateTime cTime, TDateTime mTime);
};

// One directory entry.
struct TFileInfo {
  QString Name;
  TDateTime CreationTime = 0;  // local
  TDateTime DateTime = 0;      // local last write
  FILETIME FileTime = 0;       // last write, UTC
  qint64 Size = 0;
  quint32 Attr = 0;
  quint32 Res = 0;  // the reparse tag of a link (0xA000000C), else 0
};

// Attributes, times and size of one entry.
struct TFileAttrData {
  quint32 FileAttributes = 0;
  FILETIME CreationTime = 0;
  FILETIME LastAccessTime = 0;
  FILETIME LastWriteTime = 0;
  qint64 FileSize = 0;
};

// One found entry as the directory search gives it.
struct TFindData : TFileAttrData {
  quint32 Reserved0 = 0;  // the reparse tag of a link
  QString FileName;
};

struct TFindState;

// A running directory search (FindFirst, FindNext, FindClose).
struct TSearchRec {
  TDateTime TimeStamp = 0;  // local last write
  qint64 Size = 0;
  quint32 Attr = 0;
  QString Name;
  quint32 ExcludeAttr = 0;
  TFindData FindData;
  std::shared_ptr<TFindState> FindHandle;
};

inline constexpr quint32 ReparseTagMountPoint = 0xA0000003;
inline constexpr quint32 ReparseTagSymLink = 0xA000000C;

// --- File stream helpers and copying ---------------------------------------

// Copies source to dest: the data, the last-write time and the attributes
// (givenAttr, or the source's when negative; 16 bits). dest is written under a
// temporary name and renamed over the old file only when complete, so a
// failure leaves the old file as it was. source and dest naming the same
// file (device and inode) do nothing. Raises ECopyError on every failure.
// With a batch the complete copy goes to it (DurableBatch.h), which flushes
// and renames it together with others; its failures come from the batch.
void CopyFileChecked(const QString& source, const QString& dest, int givenAttr, qint64 bufSize,
                     TDurableBatch* batch = nullptr);
// The same copy without times, attributes or exceptions: 0, the error, or
// DiskFull for a device that takes no more.
int CopyStreamData(const QString& source, const QString& dest, qint64 bufSize);
// Creates or empties the file and writes the UTF-8 byte-order mark; 0 or the
// error of the creation; a failing write raises EInOutError.
int CreateUtf8File(const QString& fileName);

// --- Time conversions --------------------------------------------------------

bool TryFileTimeToDateTime(FILETIME ft, TDateTime& dt);
TDateTime FileTimeToDateTime(FILETIME ft);
bool TryFileTimeToLocalDateTime(FILETIME ft, TDateTime& dt);
// 1980-01-01 00:00 when it does not convert.
TDateTime FileTimeToLocalDateTime(FILETIME ft);
FILETIME DateTimeToFileTime(TDateTime dt);
FILETIME LocalDateTimeToFileTime(TDateTime dt);
// DOS date-time of the local time; -1 when it does not fit.
qint32 FileTimeToDosTime(FILETIME ft);
// DOS date-time without a zone change; 0 when it does not fit.
qint32 FileTimeToDosTimeRaw(FILETIME ft);
// Seconds, rounded to the nearest, halves to even.
qint64 DateTimeToUnixTime(TDateTime dt);
TDateTime UnixTimeToDateTime(quint32 seconds);
// Clamped to the 32-bit range.
quint32 FileTimeToUnixTime(FILETIME ft);
FILETIME UnixTimeToFileTime(quint32 seconds);
// 0 when a step fails.
quint32 DosTimeToUnixTime(qint32 dosTime);
// 1980-01-01 when the value is no valid date.
TDateTime SafeFileDateToDateTime(qint32 dosTime);
// "???" when it does not convert.
QString FileTimeToText(FILETIME ft);
inline FILETIME NullFileTime() { return 0; }

// --- Entries, times and sizes ------------------------------------------------

int GetFileAttrData(const QString& fileName, TFileAttrData& data, bool followLink);
FILETIME GetFileWriteTime(const QString& fileName);
TDateTime FileAgeOrZero(const QString& fileName, bool followLink);
qint64 GetFileSizeByName(const QString& fileName);
void GetFileTimestamps(TFileTimestamps& times, const QString& fileName, bool givenIsDir, bool followLink);
void GetDirTimestamps(TFileTimestamps& times, const QString& dir, bool followLink);
void AssignFileTimes(TFileTimestamps& times, const TFileAttrData& data);
bool GetDirLocalTime(const QString& dir, TDateTime& dateTime, bool followLink);
TDateTime GetDirAge(const QString& dir, bool followLink);
bool GetFileInfo(const QString& fileName, TFileInfo& fileInfo, bool allowDir);
TFileInfo SearchRecToFileInfo(const TSearchRec& searchRec);

// The directory search: path is a folder and a mask ("dir/*.txt"); entries
// with hidden, system or directory bits that attr lacks are left out, as
// are "." and "..". 0, NoMoreFiles when nothing (more) matches, or the error.
int FindFirst(const QString& path, quint32 attr, TSearchRec& searchRec);
int FindNext(TSearchRec& searchRec);
void FindClose(TSearchRec& searchRec);

// --- Setting times -----------------------------------------------------------

// The creation time cannot be set on Linux and is left alone.
int ApplyFileTimes(const QString& fileName, const TFileTimestamps& times, bool checkTime, bool allTimes,
                   bool followLink);
// True when an entry with these access and write times has what
// ApplyFileTimes would set (so setting them again changes nothing).
bool FileTimesApplied(const timespec& access, const timespec& write, const TFileTimestamps& times, bool checkTime,
                      bool allTimes);
int SetFileWriteTimeChecked(const QString& fileName, FILETIME writeTime, bool checkTime);
// Whether checkTime replaces ft by now: a time more than a day ahead.
bool FutureTimeReplaced(FILETIME ft);
int DoSetLocalWriteTime(const QString& fileName, FILETIME localFileTime, bool followLink);
int SetFileDosTime(const QString& fileName, qint32 dosDateTime, bool followLink);

// --- Attributes, existence and deletion --------------------------------------

// The attributes of an entry; -1 when it cannot be read.
qint64 FileGetAttr(const QString& fileName, bool followLink);
// 0 or the error; bits that cannot be kept here (hidden, directory) are ignored.
int FileSetAttr(const QString& fileName, quint32 attr, bool followLink);
bool FileExists(const QString& fileName, bool followLink);
bool DirectoryExists(const QString& dir, bool followLink);
bool ForceDirectories(const QString& dir);

int ChangeFileAttr(const QString& fileName, quint32 bits, bool clear, bool followLink);
QString AttrToString(quint32 attr);
inline qint64 AttrDataFileSize(const TFileAttrData& data) { return data.FileSize; }
// The entry itself is removed (a link as the link); true when it is gone.
bool ForceDeleteFile(const QString& fileName);
int DeleteFilesByMask(const QString& dir, const QString& mask);
int DeleteOlderFiles(const QString& dir, const QString& mask, TDateTime date);

// --- Link targets ------------------------------------------------------------

// The target of a symbolic link as stored (a relative target is relative to
// the link's folder); false when linkName is no link.
bool GetSymLinkTarget(const QString& linkName, QString& target);
