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
  void SetTimeStamps(TDateTime CTime, TDateTime MTime);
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

// Copies Source to Dest: the data, the last-write time and the attributes
// (Attr, or the source's when negative; 16 bits). Dest is written under a
// temporary name and renamed over the old file only when complete, so a
// failure leaves the old file as it was. Source and Dest naming the same
// file (device and inode) do nothing. Raises ECopyError on every failure.
// With a batch the complete copy goes to it (DurableBatch.h), which flushes
// and renames it together with others; its failures come from the batch.
void CopyFileChecked(const QString& Source, const QString& Dest, int Attr, qint64 BufSize,
                     TDurableBatch* Batch = nullptr);
// The same copy without times, attributes or exceptions: 0, the error, or
// DiskFull for a device that takes no more.
int CopyStreamData(const QString& Source, const QString& Dest, qint64 BufSize);
// Creates or empties the file and writes the UTF-8 byte-order mark; 0 or the
// error of the creation; a failing write raises EInOutError.
int CreateUtf8File(const QString& FileName);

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

int GetFileAttrData(const QString& FileName, TFileAttrData& Data, bool FollowLink);
FILETIME GetFileWriteTime(const QString& FileName);
TDateTime GetFileWriteDateTime(const QString& FileName);
TDateTime FileAgeOrZero(const QString& FileName, bool FollowLink);
qint64 GetFileSizeByName(const QString& FileName);
void GetFileTimestamps(TFileTimestamps& Times, const QString& FileName, bool IsDir, bool FollowLink);
void GetDirTimestamps(TFileTimestamps& Times, const QString& Dir, bool FollowLink);
void AssignFileTimes(TFileTimestamps& Times, const TFileAttrData& Data);
bool GetDirLocalTime(const QString& Dir, TDateTime& DateTime, bool FollowLink);
TDateTime GetDirAge(const QString& Dir, bool FollowLink);
qint32 GetDirDosDate(const QString& Dir, bool FollowLink);
bool GetFileInfo(const QString& FileName, TFileInfo& Info, bool AllowDir);
bool GetFileInfoEx(const QString& FileName, qint64& Size, FILETIME& FileTime, quint32& Attr, quint32& Res,
                   bool AllowDir);
TFileInfo SearchRecToFileInfo(const TSearchRec& SearchRec);
// The entry itself; true when found and not a directory.
bool FindFileAttrData(const QString& FileName, TFindData& FindData);

// The directory search: Path is a folder and a mask ("dir/*.txt"); entries
// with hidden, system or directory bits that Attr lacks are left out, as
// are "." and "..". 0, NoMoreFiles when nothing (more) matches, or the error.
int FindFirst(const QString& Path, quint32 Attr, TSearchRec& SearchRec);
int FindNext(TSearchRec& SearchRec);
void FindClose(TSearchRec& SearchRec);

// --- Setting times -----------------------------------------------------------

// The creation time cannot be set on Linux and is left alone.
int ApplyFileTimes(const QString& FileName, const TFileTimestamps& Times, bool CheckTime, bool AllTimes,
                   bool FollowLink);
// True when an entry with these access and write times has what
// ApplyFileTimes would set (so setting them again changes nothing).
bool FileTimesApplied(const timespec& access, const timespec& write, const TFileTimestamps& Times, bool CheckTime,
                      bool AllTimes);
int SetFileWriteTimeChecked(const QString& FileName, FILETIME WriteTime, bool CheckTime);
int SetLocalWriteTime(const QString& Path, FILETIME LocalFileTime, bool FollowLink);
int DoSetLocalWriteTime(const QString& FileName, FILETIME LocalFileTime, bool FollowLink);
int SetFileDosTime(const QString& FileName, qint32 DosDateTime, bool FollowLink);

// --- Attributes, existence and deletion --------------------------------------

// The attributes of an entry; -1 when it cannot be read.
qint64 FileGetAttr(const QString& FileName, bool FollowLink);
// 0 or the error; bits that cannot be kept here (hidden, directory) are ignored.
int FileSetAttr(const QString& FileName, quint32 Attr, bool FollowLink);
bool FileExists(const QString& FileName, bool FollowLink);
bool DirectoryExists(const QString& Dir, bool FollowLink);
bool ForceDirectories(const QString& Dir);

int ChangeFileAttr(const QString& FileName, quint32 Bits, bool Clear, bool FollowLink);
QString AttrToString(quint32 Attr);
inline qint64 AttrDataFileSize(const TFileAttrData& Data) { return Data.FileSize; }
// The entry itself is removed (a link as the link); true when it is gone.
bool ForceDeleteFile(const QString& FileName);
bool DeleteFileIfExists(const QString& FileName);
int DeleteFilesByMask(const QString& Dir, const QString& Mask);
int DeleteOlderFiles(const QString& Dir, const QString& Mask, TDateTime Date);

// --- Link targets ------------------------------------------------------------

// The target of a symbolic link as stored (a relative target is relative to
// the link's folder); false when LinkName is no link.
bool GetSymLinkTarget(const QString& LinkName, QString& Target);
// The path of an open descriptor.
bool GetNameOfHandle(int Handle, QString& Name);
// Linux paths have no device form: the path comes back as it is.
QString DevicePathToDosPath(const QString& DevicePath);
QString GetObjectNameOfHandle(int Handle);
