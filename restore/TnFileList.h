#pragma once
// The working list of a restore or cleanup run: one entry per backup root,
// archive, directory, file, link and target drive found by a scan, in the
// order the scan found them. The order carries meaning: every file belongs
// to the nearest directory entry before it, every archive member to the
// nearest ftZipName entry before it; nothing reorders the list but the two
// sorts, which the cleanup's selections call on lists of their own.
//
// The list owns its entries; an entry lives exactly as long as its line.
// Every look-up by index outside the list answers with the placeholder
// NoItem (kind ftNone, empty paths) instead of failing, so a scan may ask
// for "the entry before" without testing the index first. Destinations and
// sources compare with case: on Linux "A.txt" and "a.txt" are two files.
//
// Plain data, no locking: one thread at a time (the run's thread).

#include "foundation/DateTimeUtils.h"
#include "transfer/ZipRecords.h"

#include <QString>

#include <memory>
#include <vector>

// The kind of an entry. Stored and compared as its ordinal: append only.
enum class TFileType : quint8 {
  ftRoot,      // header of a backup location or scanned directory
  ftZipName,   // a zip archive; members follow up to the next ftZipName
  ftDir,       // a directory
  ftFile,      // a file to restore or delete
  ftZipFile,   // input of AddItem only: stored as ftFile with FromZip
  ftDirUp,     // end of a subdirectory in the FTP scans
  ftEmpty,     // a directory no file entry followed
  ftTarget,    // the drive of origin the following entries go to
  ftLink,      // a link descriptor file
  ftSubRoot,   // header of a subdirectory entered before anything was selected
  ftError,     // an error line; the display string is the message
  ftNone,      // no entry (an index outside the list, a placeholder)
  ftNote,      // a line for the log of the run (what a scan left out and why)
};

// ftFile and ftLink.
bool IsFileType(TFileType kind);
// ftDir, and ftEmpty when withEmpty.
bool IsDirType(TFileType kind, bool withEmpty);

// What a scan knows of one entry: the arguments of the full AddItem.
struct TFileTransferItem {
  TFileType Type = TFileType::ftNone;
  QString Source;
  QString Dest;
  TDateTime TimeStamp = 0;
  int Attr = 0;
  int Index = 0;        // DirIndex
  qint64 USize = 0;
  qint64 FSize = 0;
  bool Compressed = false;
  bool ZipCompressed = false;
  bool Encrypted = false;
  bool Selected = false;
};

class TFileTransferInfo {
public:
  // ftZipFile becomes ftFile with FromZip; FName is the name part of Dest.
  explicit TFileTransferInfo(const TFileTransferItem& item);
  // Not selected, no sizes but fSize, no flags.
  TFileTransferInfo(TFileType type, const QString& source, const QString& dest, TDateTime timeStamp, qint64 fSize,
                    int attr);
  // Selected, no sizes, no flags but compressed.
  static TFileTransferInfo CreateAndSelect(TFileType type, const QString& source, const QString& dest,
                                           TDateTime timeStamp, int attr, bool compressed = false);

  TFileType FType = TFileType::ftNone;
  bool IsSelected = false;
  bool Compressed = false;     // gzip copy, single-file zip copy, or a deflated member
  bool ZipCompressed = false;  // single-file zip copy
  bool Encrypted = false;
  bool FromZip = false;        // member of the archive of the preceding ftZipName
  QString FName;               // file-name part of FDest
  QString FSource;             // in the backup: full path, or the member name
  QString FDest;               // where it goes (for a synchronisation: what is deleted)
  TDateTime FTimeStamp = 0;    // UTC for separate files, local for members and folders
  int DirIndex = 0;            // member index in the central directory
  int FAttr = 0;
  qint64 USize = 0;            // unpacked bytes
  qint64 FSize = 0;            // stored bytes
  TZipUnixFields Unix;         // a folder entry of an archive: mode, owner, exact time
};

class TFileTransferList {
public:
  TFileTransferList();

  int Count() const { return int(FLines.size()); }
  // The display name of an entry: for files the file name, for folders
  // "./" and the relative path, for errors the message.
  const QString& Strings(int index) const;
  void SetString(int index, const QString& name);

  void Clear() { FLines.clear(); }

  // Each returns the index of the new entry.
  int AddItem(const QString& name, const TFileTransferItem& item);
  // Not selected, no size.
  int AddItem(const QString& name, TFileType type, const QString& source, const QString& dest, TDateTime timeStamp,
              int attr);
  // Not selected, no destination, with the stored size.
  int AddItem(const QString& name, TFileType type, const QString& source, TDateTime timeStamp, qint64 fSize, int attr);
  int AddError(const QString& message);
  int AddNote(const QString& message);
  int AddAndSelectItem(const QString& name, TFileType type, const QString& source, const QString& dest,
                       TDateTime timeStamp, int attr, bool compressed = false);

  // A newer version (timeStamp later than the entry's) takes the entry's
  // source, time, attributes, index, sizes and flags; anything else and an
  // index outside the list change nothing.
  void UpdateItem(int index, const TFileTransferItem& item);
  // The entry becomes an error line with the message as display string.
  void SetError(int index, const QString& message);
  void UpdateIndex(int index, int dirIndex);

  // The first entry whose destination (source) equals fileName; -1 when
  // none. IndexOfSourceFile looks below maxCount only, or at all entries
  // for a negative maxCount.
  int IndexOfDestFile(const QString& fileName) const;
  int IndexOfSourceFile(const QString& fileName, int maxCount) const;

  // Oldest first; times equal to the millisecond keep no particular order.
  void SortByDate();
  // Largest stored size first.
  void SortBySize();

  // Outside the list: nothing.
  void RemoveEntry(int index);

  // The entry, or NoItem outside the list.
  TFileTransferInfo& GetFileTransferInfo(int index);
  const TFileTransferInfo& GetFileTransferInfo(int index) const;
  TFileTransferInfo& FileTransferInfo(int index) { return GetFileTransferInfo(index); }
  const TFileTransferInfo& FileTransferInfo(int index) const { return GetFileTransferInfo(index); }
  // ftNone and false outside the list; the setters ignore such an index.
  TFileType GetFileType(int index) const;
  void SetFileType(int index, TFileType type);
  bool GetSelected(int index) const;
  void SetSelected(int index, bool selected);

  // The placeholder answered for indexes outside the list: kind ftNone, made
  // when the list was made.
  const TFileTransferInfo& NoItem() const { return FNoItem; }

private:
  struct TLine {
    QString Name;
    std::unique_ptr<TFileTransferInfo> Info;
  };
  bool Holds(int index) const { return index >= 0 && index < Count(); }
  int Append(const QString& name, TFileTransferInfo info);

  std::vector<TLine> FLines;
  TFileTransferInfo FNoItem;
  // Handed out by reference for an index outside the list, so that a caller
  // writing to it never changes the placeholder itself.
  TFileTransferInfo FScratch;
};
