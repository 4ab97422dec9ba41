#pragma once
// The raw Linux file calls under the foundation's file layer.
//
// Every function takes a path as QString, reports through its result (0 or
// the suite error number of platform/SysErrors.h) and never raises. Times
// are struct timespec as the kernel keeps them; the foundation converts them
// to its own units. Links are followed only where an argument says so.
// Stateless; any thread may call these.

#include "platform/FileHandle.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <ctime>
#include <sys/types.h>

QByteArray NativePath(const QString& path);

// What statx tells about one entry.
struct TStatInfo {
  mode_t Mode = 0;
  dev_t Device = 0;
  ino_t Inode = 0;
  qint64 Size = 0;
  qint64 Blocks = 0;  // 512-byte units allocated: fewer than the size needs means holes
  uid_t Owner = 0;
  gid_t Group = 0;
  timespec AccessTime{};
  timespec WriteTime{};
  timespec ChangeTime{};
  timespec BirthTime{};  // the earlier of write and change time where the file system keeps none
  bool HasBirthTime = false;

  bool IsDir() const;
  bool IsLink() const;
  bool IsRegular() const;
  bool OwnerWritable() const;
};

// statx of path; followLink false describes a symbolic link itself.
int StatPath(const QString& path, bool followLink, TStatInfo* info);
int StatHandle(int fd, TStatInfo* info);
// statx of name relative to an open folder (dirFd); one call, no path joined.
int StatAt(int dirFd, const char* name, bool followLink, TStatInfo* info);

// How a file is opened: an existing one for reading, writing or both,
// created (an existing one emptied in place), or created new for reading and
// writing (refused with AlreadyExists when anything, a link too, carries the
// name), an existing file opened for appending only (a symbolic link
// refused), or an existing one for reading or for both, a symbolic link
// refused (the NoFollow forms).
enum class TOpenMode {
  Read, Write, ReadWrite, CreateTruncate, CreateNew, Append, ReadNoFollow, ReadWriteNoFollow,
  OpenOrCreateNoFollow,  // read and write, made when missing, never through a link
  ReadRegularNoFollow    // a regular file for reading; a link, fifo or device refused (InvalidFunction) without waiting
};

// A descriptor (closed on exec), or -1 with the error in *error. mode is the
// permission set of a created file, less the umask.
int OpenPath(const QString& path, TOpenMode how, mode_t mode, int* error);
// A file without a name in folder dir, for reading and writing, gone with
// its last descriptor (O_TMPFILE). mode as for OpenPath. -1 with the error
// in *error: NotSupported where the file system has no unnamed files
// (foundation/SafeFile.h falls back to a temporary name then).
int CreateUnnamedFile(const QString& dir, mode_t mode, int* error);
// An unnamed file in folder dir as CreateUnnamedFile makes it, that
// LinkUnnamedFile can give a name later; the same results.
int CreateLinkableFile(const QString& dir, mode_t mode, int* error);
// Gives the unnamed file open at fd the name target, only while nothing
// carries that name (AlreadyExists then); 0 or the error.
int LinkUnnamedFile(int fd, const QString& target);
// The name by which the file open at fd is reached, "/proc/self/fd/N"
// (where /proc is mounted).
QString ProcFdPath(int fd);
// A lock through the open file description, without waiting: exclusive
// (the descriptor open for writing) or shared (open for reading), on length
// bytes from start, where a length of 0 reaches to the end of the file
// however it grows. 0, or SharingViolation while another opening of the
// file (in this process or another) holds a lock that conflicts. Closing
// the last descriptor of the opening releases it.
int TryLockHandle(int fd, bool exclusive = true, qint64 start = 0, qint64 length = 0);
// An exclusive flock of the whole file, without waiting: 0, or
// SharingViolation while another opening holds it. It lasts while any
// descriptor of the opening stays open, and ends with the process.
int TryFlockHandle(int fd);
// The longest name in bytes that the file system of folder dir takes for a
// file in it (255 where it does not say).
int MaxFileNameBytes(const QString& dir);
// Whether another opening of the file holds a lock that would conflict with
// one of this kind, without taking or waiting for any: 0 with *locked set,
// or the error.
int TestLockHandle(int fd, bool exclusive, qint64 start, qint64 length, bool* locked);
// CloseHandle and the descriptor owner TFileHandle: see FileHandle.h.
// lseek: origin 0 from the start, 1 from the position, 2 from the end.
qint64 SeekHandle(int fd, qint64 offset, int origin);

// Reads until count bytes are in or the file ends: a short result means the
// end. Returns 0 or the error; *done holds the bytes read either way.
int ReadFull(int fd, char* buffer, qint64 count, qint64* done);
// Writes all bytes or fails; a device that takes no more gives DiskFull.
int WriteFull(int fd, const char* buffer, qint64 count, qint64* done);
int WriteFull(int fd, const QByteArray& data);
// Reads from the position to the end of the file into *data (empty on
// failure). Returns 0 or the error.
int ReadToEnd(int fd, QByteArray* data);

// Which side of a data copy failed.
enum class TCopySide { None, Read, Write };

// Copies the rest of in to out: copy_file_range where both files allow it,
// else through a buffer of at least 1 MiB. Reads go on to the end of the
// file. Returns 0 or the error, with the failing side in *side.
int CopyHandleData(int in, int out, qint64 bufSize, TCopySide* side);

// Copies up to count bytes from the position of in to that of out: in the
// kernel where both files allow it (copy_file_range), else through buffer
// (bufSize bytes, at least 1). Ends early only at the end of in. Returns 0
// or the error, with *done the bytes copied and the failing side in *side.
int CopyHandleRange(int in, int out, qint64 count, char* buffer, qint64 bufSize, qint64* done,
                    TCopySide* side);

// Copies the bytes [pos, pos + count) of in to the same offsets of out,
// writing only the data extents (SEEK_DATA / SEEK_HOLE): holes of in stay
// holes in out, which the caller finally sizes with TruncateHandle.
// *dataEnd caches where the current data extent ends (start with -1). Ends
// early only at the end of in. Returns 0 or the error, with *done the bytes
// of the range covered (data and holes) and the failing side in *side.
int CopyHandleSparse(int in, int out, qint64 pos, qint64 count, char* buffer, qint64 bufSize, qint64* dataEnd,
                     qint64* done, TCopySide* side);

// Sets access and write time; a null pointer leaves that time unchanged.
int SetPathTimes(const QString& path, const timespec* access, const timespec* write, bool followLink);
int SetHandleTimes(int fd, const timespec* access, const timespec* write);

// Owner write bit on (writable) or off; links are followed.
int SetOwnerWritable(const QString& path, bool writable);
int SetHandleOwnerWritable(int fd, bool writable);
// fchmod and fchown of an open file.
int SetHandleMode(int fd, mode_t mode);
int SetHandleOwner(int fd, uid_t owner, gid_t group);
// chmod; links are followed.
int SetPathMode(const QString& path, mode_t mode);

// Cuts or extends (with zeros) an open file to size.
int TruncateHandle(int fd, qint64 size);
// Flushes the data of an open file to the device (fdatasync).
int SyncHandle(int fd);
// Starts writing the dirty pages of fd to the device without waiting, so a
// later flush finds less to do (sync_file_range).
void StartWriteback(int fd);
// Flushes every file system buffer of the file system that holds fd (syncfs).
int SyncFileSystem(int fd);
// Flushes the data and the metadata (mode, owner) of an open file (fsync).
int SyncHandleAndMetadata(int fd);
// Flushes a folder's entries, so that a rename inside it lasts.
int SyncDir(const QString& dir);
// Tells the kernel that fd is read from start to end.
void AdviseSequential(int fd);
// Drops the cached pages of fd, which must be flushed: a later read
// comes from the device.
void DropCachedPages(int fd);

int RemoveFile(const QString& path);     // unlink; never follows a link
int RemoveDir(const QString& path);      // rmdir
int RenamePath(const QString& from, const QString& to);
// Renames only when nothing carries the name to yet (AlreadyExists then),
// also on file systems without an atomic no-replace rename.
int RenameNoReplace(const QString& from, const QString& to);
int MakeDir(const QString& path, mode_t mode);
// Creates every missing level (mode less the umask); 0 when the folder
// exists afterwards.
int MakeDirs(const QString& path, mode_t mode = 0777);
int MakeSymLink(const QString& target, const QString& link);
// The target text of a symbolic link as stored.
int ReadSymLink(const QString& link, QString* target);

// One entry of a folder as readdir gives it, "." and ".." left out.
enum class TEntryType { Unknown, File, Dir, Link, Other };
struct TDirEntry {
  QString Name;
  TEntryType Type = TEntryType::Unknown;  // Unknown where the file system gives none
};
int ListDir(const QString& dir, QVector<TDirEntry>* entries);

// Removes every entry below dir, and dir itself when removeRoot, without
// ever following a symbolic link: a link is removed as the link. Entries
// that cannot be removed stay with the folders above them. Returns true
// when nothing failed; a root that does not exist is no failure. With a
// tally, what went (folders, files and links) and what failed is counted.
struct TRemoveTally {
  int Dirs = 0;
  int Files = 0;
  int Errors = 0;
};
bool RemoveTreeNoFollow(const QString& dir, bool removeRoot, TRemoveTally* tally = nullptr);
