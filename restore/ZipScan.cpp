// Unit BackupScan: the scans of the two zip layouts, the password of an
// archive with enciphered names, and the newest versions of layout 1.

#include "foundation/MsgTypes.h"
#include "restore/BackupScan.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/BackupReader.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreZip.h"
#include "restore/TnFileList.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipRead.h"

#include <QHash>

#include <algorithm>

namespace {

// Keeps the closing slash: "a/b/c.txt" gives "a/b/", and a name without a slash gives an empty
// string. The keys of FFolderEntries have the same form.
QString FolderPart(const QString& member)
{
  const qsizetype slash = member.lastIndexOf(u'/');
  return slash < 0 ? QString() : member.left(slash + 1);
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and returns the whole name.
QString NamePart(const QString& member)
{
  return member.mid(member.lastIndexOf(u'/') + 1);
}

// An empty rel gives the folder itself without a closing delimiter, so the root of an archive and
// the folders below it are written alike.
QString JoinDir(const QString& dir, const QString& rel)
{
  return rel.isEmpty() ? ExcludeTrailingPathDelimiter(dir) : JoinPath(ExcludeTrailingPathDelimiter(dir), rel);
}

// The error entry of a member that is never extracted.
QString MemberFault(const QString& archive, const TStoredFile& member)
{
  if (TCopyResult::Number(member.Fault) == TCopyResult::ExtractFile)
    return SafeFormat(_("The entry \"%s\" of \"%s\" leads outside its folder: not restored"),
                      {member.Name, archive});
  return CopyErrorText(member.Fault, member.Name, archive);
}

// The members of one archive that a scan takes: the selection rules and
// the list entries of both zip layouts. withFolders: member names keep
// their folder part (layout 2), else such members are passed over.
class TMemberScan : public TBackupVisitor {
public:
  TMemberScan(TBackupScan& scan, QString destDir, bool withFolders)
      : FScan(scan), FDestDir(std::move(destDir)), FWithFolders(withFolders)
  {
  }

  bool EnterFolder(const TStoredFolder& folder) override
  {
    // Kept for the error text of members that cannot be taken.
    FArchive = folder.Path;
    return true;
  }
  void File(const TStoredFolder& folder, const TStoredFile& member) override;
  void FolderEntry(const TStoredFolder& folder, const TStoredFile& entry) override;
  void FinishFolder(const TStoredFolder&) override {}
  bool Stopped() const override { return FScan.Context().Stopped(); }
  int Taken() const { return FTaken; }

private:
  // The list entry of a member's folder, with what its folder entry keeps.
  int AddFolderItem(const QString& folder, TFileType type);

  TBackupScan& FScan;
  QString FDestDir;
  bool FWithFolders;
  QString FArchive;
  // No folder part can equal "*", as each is empty or ends in "/". The first file taken therefore
  // gets a folder entry even when it lies in the root of the archive.
  QString FLastFolder = QStringLiteral("*");
  int FLastFolderEntry = -1;  // its list entry, while it is an ftEmpty one
  QHash<QString, TStoredFile> FFolderEntries;  // by folder part ("a/b/")
  // Counts only files put in the list, not folders, errors or files the selection rules leave out.
  int FTaken = 0;
};

// Takes the time and attributes from the folder's own entry in the archive, if that entry has been
// read by now. Otherwise the item keeps the zeros it is added with.
int TMemberScan::AddFolderItem(const QString& folder, TFileType type)
{
  TFileTransferList& list = FScan.List();
  const int index = list.AddAndSelectItem(QStringLiteral("./") + folder, type, folder, JoinDir(FDestDir, folder), 0, 0);
  const auto it = FFolderEntries.constFind(folder);
  if (it != FFolderEntries.cend()) {
    TFileTransferInfo& e = list.FileTransferInfo(index);
    e.FTimeStamp = it->TimeStamp;
    // The item's type already says that it is a folder, so the directory bit is left out.
    e.FAttr = it->Attr & ~int(faDirectory);
    e.Unix = it->Unix;
    // Without a precise write time the Unix time is used. Negative values are raised to 0 first:
    // -1 would turn into 4294967295 as a quint32, a date in 2106.
    if (e.Unix.WriteTime == 0)
      e.Unix.WriteTime = UnixTimeToFileTime(quint32(std::max<qint64>(it->UnixTime, 0)));
  }
  return index;
}

void TMemberScan::FolderEntry(const TStoredFolder&, const TStoredFile& entry)
{
  // Layout 1 keeps folders as folders of the backup; a member with a folder
  // part is passed over there anyway.
  if (!FWithFolders || entry.Fault != 0)
    return;
  // An entry may come without its closing slash; it is added so that the lookup by folder part
  // finds it.
  QString folder = entry.Name;
  if (!folder.endsWith(u'/'))
    folder += u'/';
  // The root has its own entry elsewhere and is no folder of the archive.
  if (folder == u"/")
    return;
  // Stored before AddFolderItem, which looks the entry up to fill the item.
  FFolderEntries.insert(folder, entry);
  // The folder counts as empty until a file taken from it follows. After "a/" the file "a/x.txt"
  // turns this item into ftDir. With "b/" in between, "a/x.txt" adds a second item for "a/" and
  // the first stays ftEmpty.
  FLastFolderEntry = AddFolderItem(folder, TFileType::ftEmpty);
  FLastFolder = folder;
}

void TMemberScan::File(const TStoredFolder&, const TStoredFile& member)
{
  FScan.Context().Observer.Idle();
  if (FScan.Context().OnStoredFile)
    FScan.Context().OnStoredFile();
  QString name = member.Name;
  QString folder = FolderPart(name);
  if (!FWithFolders && !folder.isEmpty()) {
    // An archive of one folder holds no folders: a "/" the writer made from
    // a "\" of the name before it marked entries as made on Unix.
    if (member.MadeOnUnix || member.Fault != 0)
      return;
    // The slash was part of the file name: "a/b.txt" is treated as the one file "a\b.txt" in the
    // folder of the archive.
    name.replace(u'/', u'\\');
    folder.clear();
  }
  TFileTransferList& list = FScan.List();
  // A faulty member is listed as an error and goes no further: it gets no folder item and is not
  // counted as taken.
  if (member.Fault != 0) {
    list.AddError(MemberFault(FArchive, member));
    return;
  }
  const QString dest = JoinDir(FDestDir, name);
  bool ageOk = false;
  // Asked before the folder item is added, so a folder with no accepted file gets no ftDir item.
  if (!FScan.Considered(NamePart(name), member.UnixTime, dest, false, ageOk))
    return;
  // Files follow the item of their folder, so a new one is needed whenever the folder part
  // changes, even back to a folder listed before.
  if (FWithFolders && folder != FLastFolder) {
    AddFolderItem(folder, TFileType::ftDir);
    FLastFolder = folder;
    FLastFolderEntry = -1;
  } else if (FWithFolders && FLastFolderEntry >= 0) {
    list.SetFileType(FLastFolderEntry, TFileType::ftDir);  // the entry's folder has files
    FLastFolderEntry = -1;
  }
  FScan.CountSelected();
  ++FTaken;
  // Source keeps the member's name as the archive has it, while the shown name and Dest use the
  // changed one. NoteDest receives the index of the new item.
  FScan.NoteDest(dest, list.AddItem(NamePart(name), TFileTransferItem{.Type = TFileType::ftZipFile,
                                                                               .Source = member.Name,
                                                                               .Dest = dest,
                                                                               .TimeStamp = member.TimeStamp,
                                                                               .Attr = member.Attr,
                                                                               .Index = member.Index,
                                                                               .USize = member.USize,
                                                                               .FSize = member.Size,
                                                                               .Compressed = member.Compressed,
                                                                               .Encrypted = member.Encrypted,
                                                                               .Selected = true}));
}

// Layout 1: the folders of the backup, each with its archive.
class TZipFoldersScan : public TBackupVisitor {
public:
  TZipFoldersScan(TBackupScan& scan, TArchiveChoice choice, QString destDir)
      : FScan(scan), FChoice(std::move(choice)), FDestDir(std::move(destDir))
  {
  }

  bool EnterFolder(const TStoredFolder& folder) override;
  void File(const TStoredFolder& folder, const TStoredFile& file) override;
  void SkippedLink(const TStoredFolder& folder, const QString& name) override;
  void FinishFolder(const TStoredFolder& folder) override;
  bool Stopped() const override { return FScan.Context().Stopped(); }

private:
  bool BelowFailed(const QString& subDir) const;
  void ReadArchive(const TStoredFolder& folder, const QString& path, TDateTime timeStamp, int attr);

  TBackupScan& FScan;
  TArchiveChoice FChoice;
  QString FDestDir;
  QString FFolderDest;
  // FChosen, FDirEntry, FArchiveFound and FFolderDest belong to one folder at a time, so the files
  // of a folder must arrive before the next folder is entered.
  QString FChosen;      // the archive of the folder entered last
  int FDirEntry = -1;
  // Set as soon as reading is tried, even if the archive then fails to open.
  bool FArchiveFound = false;
  QStringList FFailed;  // folders whose archive could not be read: nothing below them
};

// An empty entry stands for the root of the backup, so everything counts as below it. The added
// slash keeps similar names apart: after "a" failed, "a/b" is below it but "ab" is not.
bool TZipFoldersScan::BelowFailed(const QString& subDir) const
{
  for (const QString& failed : FFailed)
    if (failed.isEmpty() || subDir == failed || subDir.startsWith(failed + u'/'))
      return true;
  return false;
}

bool TZipFoldersScan::EnterFolder(const TStoredFolder& folder)
{
  if (folder.IsLink)
    FScan.List().AddNote(SafeFormat(_("Skipped - symbolic link in the backup: \"%s\""), {folder.Path}));
  if (folder.IsLink || BelowFailed(folder.SubDir))
    return false;
  // As of a moment, a version folder's archives belong to its parent.
  const QString& prefix = FScan.Context().Task.BakSec.DirPrefix;
  // The root of the backup is exempt, whatever its name. An empty prefix is excluded because every
  // name starts with it, and no subfolder would be entered.
  if (FChoice.AsOf && !folder.SubDir.isEmpty() && !prefix.isEmpty() &&
      ExtractFileName(folder.SubDir).startsWith(prefix, Qt::CaseInsensitive))
    return false;
  FFolderDest = JoinDir(FDestDir, folder.SubDir);
  FDirEntry = FScan.AddFolderEntries(folder, FFolderDest);
  FArchiveFound = false;
  // Worked out on entry, as File and SkippedLink compare each name with it.
  FChosen = ChosenArchive(folder.Path, FChoice, FScan.Context().Task.BakSec);
  return true;
}

void TZipFoldersScan::File(const TStoredFolder& folder, const TStoredFile& file)
{
  // Of all the files in the folder only the chosen archive is read. An empty FChosen matches none
  // of them.
  if (file.Source != FChosen || file.Name == TimeStampFileName || BelowFailed(folder.SubDir))
    return;
  ReadArchive(folder, file.Source, file.TimeStamp, file.Attr);
}

void TZipFoldersScan::ReadArchive(const TStoredFolder& folder, const QString& path, TDateTime timeStamp, int attr)
{
  // Set before opening, so that FinishFolder neither reads a failed archive again nor marks its
  // folder as empty.
  FArchiveFound = true;
  TFileTransferList& list = FScan.List();
  const int entry = list.AddItem(path, TFileType::ftZipName, path, FFolderDest, timeStamp, attr);
  TOpenedZip opened = ReadZipArchive(FScan.Context(), path, ExtractFileName(path));
  // The archive's own item becomes the error. Noting the folder keeps EnterFolder from going into
  // anything below it.
  if (!opened.Zip) {
    list.SetError(entry, opened.Line);
    FFailed.append(folder.SubDir);
    return;
  }
  TMemberScan members(FScan, FFolderDest, false);
  TZipMemberReader(*opened.Zip, path).Walk(members);
  // With no file taken, the archive and the item just before it are marked as empty. The folder's
  // item must therefore be added directly ahead of the archive's.
  if (members.Taken() == 0) {
    list.SetFileType(entry, TFileType::ftEmpty);
    list.SetFileType(entry - 1, TFileType::ftEmpty);
  }
}

void TZipFoldersScan::SkippedLink(const TStoredFolder& folder, const QString& name)
{
  // Only a link where the folder's archive would be is worth a line.
  const QString path = folder.Path + u'/' + name;
  if (path == FChosen)
    FScan.List().AddNote(SafeFormat(_("Skipped - symbolic link in the backup: \"%s\""), {path}));
}

// Reads the chosen archive if it lies outside the folder, since File never meets it there, and
// then decides whether the folder is empty.
void TZipFoldersScan::FinishFolder(const TStoredFolder& folder)
{
  // An old version kept in a version folder is no file of this folder.
  if (FChoice.AsOf && !FArchiveFound && !FChosen.isEmpty() && ExtractFileDir(FChosen) != folder.Path &&
      !BelowFailed(folder.SubDir) && !Stopped()) {
    TFileInfo info;
    // If the old version can no longer be found, nothing is added and the folder is treated as one
    // without an archive.
    if (GetFileInfo(FChosen, info, false))
      ReadArchive(folder, FChosen, info.DateTime, int(info.Attr));
  }
  FScan.ShowFound();
  TFileTransferList& list = FScan.List();
  // The folder's item being the last in the list shows that nothing was added after it. The root
  // of the backup is never marked.
  if (!folder.SubDir.isEmpty() && !FArchiveFound && FDirEntry == list.Count() - 1)
    list.SetFileType(FDirEntry, TFileType::ftEmpty);
}

}  // namespace

// Sees to it that a password is at hand before an archive with enciphered names is read. The order
// is the password already in use, the task's fixed one, then the question. The password is not
// tried here.
int TBackupScan::CheckZipPassword(const QString& dir, const QString& zipName)
{
  // Reset first, so that no mode of an earlier archive stays when this one is missing or has plain
  // names.
  FContext.KeyMode = 0;
  const QString archive = JoinPath(ExcludeTrailingPathDelimiter(dir), zipName);
  if (!FileExists(archive, true))
    return TZipCheck::NotFound;
  int keyMode = -1;
  if (!HasEncryptedNames(archive, keyMode))
    return TZipCheck::GoOn;
  // A mode still at -1 was not determined and becomes 0.
  FContext.KeyMode = std::max(keyMode, 0);
  TRestoreTask& t = FContext.Task;
  if (!t.CryptPwd.isEmpty())
    return TZipCheck::GoOn;
  if (!t.DefPwd.isEmpty()) {
    // Copied so that later steps find it in CryptPwd, the same place as a password that was typed
    // in.
    t.CryptPwd = t.DefPwd;
    return TZipCheck::GoOn;
  }
  const QString prompt = SafeFormat(_("The zip archive \"%s\" \r\nhas encrypted filenames and\r\n"
                                      "requires a password to read the directory!"),
                                    {zipName});
  QString password;
  switch (FContext.AskPassword(prompt, false, password)) {
  case TJobAnswer::Ok: t.CryptPwd = password; return TZipCheck::GoOn;
  // With nobody to answer, the list gets an error as the only trace; a cancelled question adds
  // none.
  case TJobAnswer::Nobody:
    FList.AddError(SafeFormat(_("The zip archive \"%s\" has encrypted filenames: no password was given"), {archive}));
    return TZipCheck::Cancelled;
  default: return TZipCheck::Cancelled;
  }
}

void TBackupScan::ScanZipArchive(const QString& dir, const QString& zipName, const QString& destDir)
{
  if (FContext.Stopped())
    return;
  ShowStatus(_("File") + QStringLiteral(": ") + zipName);
  if (CheckZipPassword(dir, zipName) != TZipCheck::GoOn)
    return;
  // Added before the archive is chosen, so the list has its root even if no archive is found.
  FList.AddItem(zipName, TFileType::ftRoot, dir, ExcludeTrailingPathDelimiter(destDir), 0, 0);
  // As of a moment: the archive or the old version that was current then.
  const QString archive = ChosenArchive(dir, ChooseArchives(dir, zipName), FContext.Task.BakSec);
  if (archive.isEmpty()) {
    ShowFound();
    return;
  }
  TFileInfo info;
  GetFileInfo(archive, info, false);
  const int entry = FList.AddItem(QStringLiteral("./"), TFileType::ftZipName, archive, AddPathDelimiter(destDir),
                                  info.DateTime, int(info.Attr));
  TOpenedZip opened = ReadZipArchive(FContext, archive, ExtractFileName(archive));
  if (!opened.Zip) {
    // The archive's entry becomes the error: the restore reports it and
    // never opens the archive again.
    FList.SetError(entry, opened.Line);
    TJobQuestion box;
    box.Type = TMsgDialogType::mdtError;
    box.Text = opened.Error;
    box.DefaultButton = TMsgDlgBtn::mbClose;
    // The answer is not used: the box only tells of the failure, and the scan of this archive ends
    // either way.
    FContext.Observer.Choose(box);
    return;
  }
  // Members keep their folder part here, because one archive holds the whole tree.
  TMemberScan members(*this, destDir, true);
  TZipMemberReader(*opened.Zip, archive).Walk(members);
  ShowFound();
}

void TBackupScan::ScanZipFolders(const QString& backupDir, const QString& zipName, const QString& destDir)
{
  if (FContext.Stopped())
    return;
  TLocalFolderReader reader(backupDir);
  // The choice is made once for the whole backup; the visitor then applies it to each folder it
  // enters.
  TZipFoldersScan visitor(*this, ChooseArchives(backupDir, zipName), destDir);
  reader.Walk(visitor);
}

// Goes through the list group by group, a group being an ftDir item with what follows up to the
// next one. Files of the same name compete only within their group.
void SelectNewestVersions(TFileTransferList& list)
{
  int start = 0;
  while (start < list.Count()) {
    // Starting one past the group's first item skips its own ftDir and makes sure the loop moves
    // on.
    int end = start + 1;
    while (end < list.Count() && list.GetFileType(end) != TFileType::ftDir)
      ++end;
    QHash<QString, int> newest;
    for (int i = start; i < end; ++i) {
      if (!IsFileType(list.GetFileType(i)))
        continue;
      // Earlier selections of files are dropped, and the newest is selected even if it was not
      // before. Items that are no files keep theirs.
      list.SetSelected(i, false);
      // Names are compared exactly, so "a.txt" and "A.txt" are different files. Of two "a.txt"
      // from 10:00 and 12:00 the second wins; with equal times the first one stays.
      const auto it = newest.find(list.Strings(i));
      if (it == newest.end())
        newest.insert(list.Strings(i), i);
      else if (list.FileTransferInfo(i).FTimeStamp > list.FileTransferInfo(*it).FTimeStamp)
        *it = i;
    }
    for (const int i : std::as_const(newest))
      list.SetSelected(i, true);
    start = end;
  }
}
