// The directories, listings, names and times of TExtFtp.

#include "foundation/FileActions.h"
#include "foundation/PathUtils.h"
#include "services/ftp/FtpUtils.h"

#include <QThread>

namespace {

// ReadCurrentDir sleeps this long after a failed PWD, and ChangeToDir before it connects anew.
constexpr int PauseMs = 200;

// The directory a reply names: the quoted part, else the rest from the first "/".
QString DirFromReply(const QString& line)
{
  // A quoted path ends at the first single quote, and a doubled quote stands for one: 257 "/a""b"
  // created gives /a"b. Whatever follows the closing quote is ignored.
  const qsizetype quote = line.indexOf(u'"');
  if (quote >= 0) {
    QString out;
    for (qsizetype i = quote + 1; i < line.size(); ++i) {
      if (line[i] == u'"') {
        if (i + 1 < line.size() && line[i + 1] == u'"') {
          out += u'"';
          ++i;
          continue;
        }
        break;
      }
      out += line[i];
    }
    return out.trimmed();
  }
  // Without quotes, "250 Changed to /backup" gives "/backup". A line with no slash gives an empty
  // string, which callers take as "the reply names no directory".
  const qsizetype slash = line.indexOf(u'/');
  return slash >= 0 ? line.mid(slash).trimmed() : QString();
}

}  // namespace

// --- listings

bool TExtFtp::FetchListing(QList<TFtpListItem>& items)
{
  // A valid cache answers without server traffic. Code that moves to another directory must
  // therefore call DropListing first, or it would get the entries of the old one.
  if (FCache.Valid()) {
    items = FCache.Items();
    return true;
  }
  // From here on the cache is replaced, so FList no longer stands for it. GetFileList sets the
  // flag again once it has filled FList.
  FListMirrors = false;
  // Servers announce machine listings under the feature name MLST, and MLSD belongs to it, so
  // either name allows the command.
  const bool mlsd = FSession.HasFeature("MLSD") || FSession.HasFeature("MLST");
  bool ok = false;
  for (int attempt = 0; !ok; ++attempt) {
    if (FSession.IsOpen()) {
      QByteArray data;
      if (FSession.List(mlsd ? QByteArrayLiteral("MLSD") : QByteArrayLiteral("LIST -a"), data)) {
        FCache.Set(ParseListing(data, mlsd));
        ok = true;
        break;
      }
      SetIndyError(FSession.LastError());
      // A refusal on a live control connection ends the loop. A lost connection or a failed data
      // connection goes on to ReconnectAfter and another attempt.
      if (!LostConnection() && FSession.Failure() != TFtpFailure::DataConnection)
        break;
    } else {
      SetIndyError(QStringLiteral("FTP connection lost!"));
    }
    if (!MayRepeat(attempt) || !ReconnectAfter(FCurrentDir, false))
      break;
  }
  if (ok)
    items = FCache.Items();
  return ok;
}

namespace {

// A UTC time of 12:00 on a machine two hours ahead is stored as 12:00 GMT and 14:00 local. A time
// without a known zone goes unchanged into both fields, and a missing one leaves both at 0, which
// means unknown.
TFtpFileInfo InfoOf(const QString& name, const TFtpListItem& item)
{
  TFtpFileInfo info;
  info.FileName = name;
  info.Size = item.Size;
  if (item.Modified.isValid()) {
    if (item.ModifiedIsUtc) {
      info.ModifiedDateGMT = DateTimeFromQt(item.Modified);
      info.ModifiedDate = DateTimeFromQt(item.Modified.toLocalTime());
    } else {
      info.ModifiedDate = DateTimeFromQt(item.Modified);
      info.ModifiedDateGMT = info.ModifiedDate;
    }
  }
  return info;
}

}  // namespace

bool TExtFtp::ListEntries(TFtpNameList& list, bool directories)
{
  QList<TFtpListItem> items;
  if (!FetchListing(items))
    return false;
  // Cleared only after the fetch succeeded, so a failure leaves the caller's list as it was.
  list.Clear();
  for (const TFtpListItem& item : items) {
    const QString name = FromWire(item.Name);
    if ((item.Type == TFtpItemType::Directory) != directories || !SafeListedName(name))
      continue;
    // The key is the local form, while FileName in the entry keeps the server's. Lookups have to
    // bring their name into the same local form first, through RetrieveName(ModifyName(name)).
    list.Add(RetrieveName(name), InfoOf(name, item));
  }
  return true;
}

bool TExtFtp::GetFileList(TFileList& list)
{
  // The client's own list follows the listing's changes itself.
  if (&list == &FList && FListMirrors && FCache.Valid())
    return true;
  const bool ok = ListEntries(list, false);
  // Only FList may be marked as the mirror of the cache. Another list is a plain copy and does not
  // set the flag.
  if (&list == &FList)
    FListMirrors = ok;
  return ok;
}

void TExtFtp::RestoreListing(const TSavedListing& saved)
{
  // The copy counts only for the directory it was taken in, compared by exact text. In any other
  // directory the call does nothing, and the present listing stays.
  if (!saved.Listing.Valid() || saved.Dir.isEmpty() || saved.Dir != FCurrentDir)
    return;
  FCache = saved.Listing;
  FList = saved.Files;
  FListMirrors = saved.Mirrors;
}

bool TExtFtp::GetDirList(TDirectoryList& list)
{
  return ListEntries(list, true);
}

bool TExtFtp::FtpFileExists(const QString& name)
{
  // False also covers a listing that could not be read, so it does not prove that the name is
  // free.
  return GetFileList() && FList.IndexOf(RetrieveName(ModifyName(name))) >= 0;
}

bool TExtFtp::FtpDirExists(const QString& name)
{
  TDirectoryList dirs;
  return GetDirList(dirs) && dirs.IndexOf(RetrieveName(ModifyName(name))) >= 0;
}

// Counts the files of dir and everything below it, depth first: three files and a subfolder with
// two give 5. Both lists are local, because each recursive call replaces the cached listing. An
// empty dir means the current directory, which is not left at the end; a folder that cannot be
// entered counts as 0.
int TExtFtp::DirFiles(const QString& dir)
{
  if (!dir.isEmpty() && !FtpChangeDir(dir))
    return 0;
  int count = 0;
  TFileList files;
  if (GetFileList(files))
    count = files.Count();
  TDirectoryList dirs;
  if (GetDirList(dirs))
    for (int i = 0; i < dirs.Count(); ++i)
      count += DirFiles(dirs.Name(i));
  if (!dir.isEmpty())
    ChangeOneDirUp();
  return count;
}

// --- current directory

bool TExtFtp::ReadCurrentDir(QString& dir)
{
  // On failure dir keeps its old value, so callers have to look at the result.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (FSession.Command("PWD") && FSession.Reply().Code == 257) {
      dir = RetrieveName(DirFromReply(FromWire(FSession.Reply().First())));
      return true;
    }
    SetIndyError(FSession.IsOpen() ? ReplyLine() : FSession.LastError());
    QThread::msleep(PauseMs);
    if (!LostConnection())
      break;
  }
  return false;
}

QString TExtFtp::GetCurrentDir()
{
  QString dir;
  if (ReadCurrentDir(dir))
    return dir;
  // One reconnect is tried, then the result is empty. DeleteTree relies on this: it does not
  // delete in a subfolder when the starting directory is unknown.
  if (ReconnectAfter(FCurrentDir, true) && ReadCurrentDir(dir))
    return dir;
  return {};
}

// --- changing directories

QString TExtFtp::ServerPath(const QString& dir) const
{
  // A path that starts with FDir in another letter case gets FDir's own spelling, since server
  // paths may be case-sensitive. With FDir "/Backup", "/backup/daily" becomes "/Backup/daily".
  QString d = ModifyName(dir);
  if (!FDir.isEmpty() && d.startsWith(FDir, Qt::CaseInsensitive))
    d = FDir + d.mid(FDir.size());
  return d;
}

bool TExtFtp::FtpChangeDir(const QString& dir)
{
  // Dropped before the command, so that even a failed change leaves no listing of a doubtful
  // directory. FCurrentDir is not touched here; ChangeToDir is the call that keeps it in step.
  DropListing();
  return CommandOk("CWD " + Wire(MakeQuotedPath(ServerPath(dir))), 2);
}

bool TExtFtp::ChangeToDir(const QString& dir)
{
  if (dir.isEmpty())
    return true;
  bool ok = FtpChangeDir(dir);
  if (!ok && LostConnection()) {
    LogError(QStringLiteral("Trying to reconnect - ") + FError);
    QThread::msleep(PauseMs);
    FSession.Drop();
    if (DoConnect(1, FLastVerify)) {
      // A new session starts in the login directory, so a relative dir only fits after the former
      // directory has been entered again.
      if (!dir.startsWith(u'/') && !FCurrentDir.isEmpty())
        FtpChangeDir(FCurrentDir);
      ok = FtpChangeDir(dir);
    }
  }
  // Kept for failures too, and taken before ReadCurrentDir below can replace the reply with that
  // of PWD.
  FChangeDirResponse = ReplyLine();
  if (!ok)
    return false;
  const int code = FSession.Reply().Code;
  if (code == 250 || code == 200) {
    // The reply's own path comes first, then an absolute dir as given. A relative one with a bare
    // "250 OK" needs a PWD, because joining the strings would miss links and the server's
    // spelling.
    const QString named = DirFromReply(FromWire(FSession.Reply().First()));
    if (!named.isEmpty())
      FCurrentDir = RetrieveName(named);
    else if (dir.startsWith(u'/'))
      FCurrentDir = dir;
    else
      return ReadCurrentDir(FCurrentDir);
  } else {
    LogError(QStringLiteral("Reported error:  - ") + FError);
  }
  return true;
}

bool TExtFtp::ChangeOneDirUp()
{
  DropListing();
  const bool ok = CommandOk("CDUP", 2);
  // Must be saved before GetCurrentDir, whose PWD replaces the reply.
  FChangeDirResponse = ReplyLine();
  // Asked of the server even when CDUP failed, so that FCurrentDir tells where the session really
  // stands.
  FCurrentDir = GetCurrentDir();
  return ok;
}

// Returns 0 when the directory was there or dir is empty, 1 when it was entered after MKD, and -1
// when it could not be entered. Entering is tried first, so an existing directory costs no MKD.
int TExtFtp::ChangeToNewDir(const QString& dir)
{
  if (dir.isEmpty())
    return 0;
  if (ChangeToDir(dir))
    return 0;
  // The failed CWD is expected for a new directory. Its text must go, or as the first error it
  // would hide a real one.
  FError.clear();
  FSession.Command("MKD " + Wire(MakeQuotedPath(ModifyName(dir))));
  FError.clear();
  FChangeDirResponse = ReplyLine();
  QString target = dir;
  const int code = FSession.Reply().Code;
  if (code == 257 || code == 250 || code == 200) {
    // The server may have created the directory under another spelling, and the next CWD must use
    // that. Its name is taken only when quoted, decoded without replacement characters and below
    // FCurrentDir; otherwise the requested name stays.
    const QString line = FromWire(FSession.Reply().First());
    const QString created = line.contains(u'"') ? DirFromReply(line) : QString();
    if (!created.isEmpty() && !created.contains(QChar::ReplacementCharacter) &&
        created.startsWith(FCurrentDir, Qt::CaseInsensitive))
      target = RetrieveName(created);
  } else {
    SetIndyError(ReplyLine());
  }
  // Tried even after a refused MKD: whether the directory can be entered decides, not the reply to
  // MKD.
  return ChangeToDir(target) ? 1 : -1;
}

// Tries the whole path in one step, and only when that fails walks it level by level, creating
// what is missing. FDCount records the depth for ForceDirUp.
bool TExtFtp::ForceDir(const QString& dir)
{
  FDCount = 0;
  bool ok = true;
  if (!dir.isEmpty()) {
    QString d = ModifyName(dir);
    if (FtpChangeDir(dir)) {
      // The first character is skipped so that a leading slash does not count: "/a/b" gives 2 and
      // "a/b/c" gives 3.
      FDCount = int(d.mid(1).count(u'/')) + 1;
    } else {
      bool absolute = false;
      // With FDir "/srv/backup" and "/srv/backup/a/b" only "a" and "b" are walked, so the levels
      // above FDir are neither entered singly nor created. An FDir of "/" is too short for this
      // and falls to the next branch.
      if (FDir.size() >= 2 && d.startsWith(FDir, Qt::CaseInsensitive) && CommandOk("CWD " + Wire(MakeQuotedPath(FDir)), 2)) {
        d = d.mid(FDir.size());
        absolute = true;
      } else if (d.startsWith(u'/')) {
        // An absolute path: from the root, level by level.
        absolute = true;
        ok = CommandOk("CWD /", 2);
      }
      // ChangeToNewDir compares created paths with FCurrentDir, so it has to be right before the
      // first level.
      FCurrentDir = absolute ? GetCurrentDir() : FCurrentDir;
      for (const QString& part : d.split(u'/', Qt::SkipEmptyParts)) {
        if (!ok)
          break;
        // ModifyName was applied once already.
        ok = ChangeToNewDir(RetrieveName(part)) >= 0;
        if (ok)
          ++FDCount;
      }
      if (absolute)
        FDCount = 0;
    }
  }
  FCurrentDir = GetCurrentDir();
  return ok;
}

bool TExtFtp::ForceDirUp()
{
  DropListing();
  for (int i = 0; i < FDCount; ++i)
    if (!CommandOk("CDUP", 2))
      return false;
  // Cleared so that a second call does not climb further.
  FDCount = 0;
  FCurrentDir = GetCurrentDir();
  return true;
}

bool TExtFtp::SetRemoteDir(const QString& dir)
{
  const bool ok = ForceDir(dir);
  DropListing();
  return ok;
}

// --- removing directories

bool TExtFtp::DeleteDir(const QString& dir)
{
  if (!CommandOk("RMD " + Wire(MakeQuotedPath(ModifyName(dir))), 2)) {
    // After a failure it is open whether the server still removed the directory, so the listing
    // has to be read again.
    DropListing();
    return false;
  }
  NoteRemoved(dir);
  return true;
}

// Deletes the files, then each subfolder by recursion, and removes dir last, since servers refuse
// RMD on a folder with contents. Each level checks its own position again before it deletes
// anything.
bool TExtFtp::DeleteTree(const QString& dir, bool delRoot, int& fileCount)
{
  DropListing();
  const QString back = GetCurrentDir();
  if (!dir.isEmpty()) {
    // Only a directory right below this one: a server that leads elsewhere
    // (a link it follows) gets nothing deleted there.
    QString now;
    const QString parent = IncludeTrailingSlash(back);
    const bool entered = FtpChangeDir(dir) && ReadCurrentDir(now);
    // From "/srv", entering "old" must lead to "/srv/old". "/data/old" fails the prefix, and
    // "/srv/x/old" still has a slash after it. An empty back would make any path fit, so it is
    // refused as well.
    if (!entered || back.isEmpty() || !now.startsWith(parent) || now.size() == parent.size() ||
        now.mid(parent.size()).contains(u'/')) {
      FtpChangeDir(back);
      return false;
    }
  }
  QList<TFtpListItem> items;
  if (!FetchListing(items)) {
    if (!dir.isEmpty())
      FtpChangeDir(back);
    return false;
  }
  // The DELE commands below do not update the listing. The loops work on items, which is a
  // separate copy.
  DropListing();
  // Every failure counts, and the rest is still deleted.
  bool ok = true;
  for (const TFtpListItem& item : items) {
    const QString name = FromWire(item.Name);
    if (item.Type == TFtpItemType::Directory || !SafeListedName(name))
      continue;
    if (CommandOk("DELE " + Wire(MakeQuotedPath(name)), 2))
      ++fileCount;
    else
      ok = false;
  }
  for (const TFtpListItem& item : items) {
    const QString name = FromWire(item.Name);
    // The recursive call stands left of && so that it also runs when ok is already false.
    if (item.Type == TFtpItemType::Directory && SafeListedName(name))
      ok = DeleteTree(RetrieveName(name), true, fileCount) && ok;
  }
  if (!dir.isEmpty()) {
    DropListing();
    ok = FtpChangeDir(back) && ok;
    // RMD is sent from the parent directory, and only when everything below was deleted.
    if (ok && delRoot)
      ok = DeleteDir(dir);
  }
  return ok;
}

// Subfolders go first, so a folder that held nothing but empty folders is empty itself when its
// turn comes.
bool TExtFtp::DeleteEmptyDirs(const QString& dir, bool delRoot, int& dirCount, const std::function<bool()>& wasCanceled)
{
  DropListing();
  const QString back = GetCurrentDir();
  if (!dir.isEmpty() && !FtpChangeDir(dir)) {
    FtpChangeDir(back);
    return false;
  }
  TDirectoryList subs;
  bool ok = GetDirList(subs);
  for (int i = 0; ok && i < subs.Count(); ++i)
    ok = DeleteEmptyDirs(subs.Name(i), true, dirCount, wasCanceled);
  if (wasCanceled)
    ok = !wasCanceled();
  if (!dir.isEmpty()) {
    // -1 marks a listing that could not be read, so such a folder is not taken for empty. The
    // count uses the raw entries, because one that ListEntries leaves out still fills the folder.
    int entries = -1;
    QList<TFtpListItem> items;
    DropListing();
    if (ok && FetchListing(items))
      entries = int(items.size());
    DropListing();
    // Sent whatever happened before, so that the caller is back in the parent directory.
    ok = CommandOk("CDUP", 2) && ok;
    if (ok && entries == 0 && delRoot) {
      ok = DeleteDir(dir);
      if (ok)
        ++dirCount;
    }
  }
  GetFileList();
  return ok;
}

// --- files

// initListing: the listing follows the deletion (it is kept current, not read again).
bool TExtFtp::DeleteFile(const QString& name, bool initListing)
{
  (void)initListing;
  for (int attempt = 0;; ++attempt) {
    if (CommandOk("DELE " + Wire(MakeQuotedPath(ModifyName(name))), 2)) {
      NoteRemoved(name);
      return true;
    }
    DropListing();
    if (!LostConnection() || !MayRepeat(attempt) || !ReconnectAfter(FCurrentDir, true))
      return false;
  }
}

// 1 deleted, 0 not in the listing, -1 not deleted.
int TExtFtp::DeleteExistingFile(const QString& name)
{
  if (!FtpFileExists(name))
    return 0;
  return DeleteFile(name, true) ? 1 : -1;
}

// 1 deleted, 2 not in the folder's listing, 0 when the folder, its listing or the deletion failed.
int TExtFtp::DeleteSubDirFile(const QString& dir, const QString& name)
{
  if (!FtpChangeDir(dir))
    return 0;
  TFileList files;
  int result = 0;
  if (GetFileList(files)) {
    if (files.IndexOf(RetrieveName(ModifyName(name))) < 0)
      result = 2;
    else
      result = CommandOk("DELE " + Wire(MakeQuotedPath(ModifyName(name))), 2) ? 1 : 0;
  }
  ChangeOneDirUp();
  return result;
}

int TExtFtp::DeleteMatchingFiles(const QString& mask)
{
  // Names are collected first because DeleteFile changes the list being walked. FList is used as
  // it stands, so the caller must have read it; the result counts matches.
  QStringList names;
  for (int i = 0; i < FList.Count(); ++i)
    if (FileMatchesMask(mask.toLower(), FList.Name(i).toLower()))
      names += FList.Name(i);
  for (const QString& name : names)
    DeleteFile(name, true);
  return int(names.size());
}

bool TExtFtp::RenameFile(const QString& oldName, const QString& newName, bool initListing)
{
  (void)initListing;
  for (int attempt = 0;; ++attempt) {
    // RNTO is valid only directly after an RNFR answered with 350, so a repetition starts with
    // RNFR again.
    if (CommandOk("RNFR " + Wire(MakeQuotedPath(ModifyName(oldName))), 350) &&
        CommandOk("RNTO " + Wire(MakeQuotedPath(ModifyName(newName))), 2)) {
      NoteRenamed(oldName, newName);
      return true;
    }
    DropListing();
    if (!LostConnection() || !MayRepeat(attempt) || !ReconnectAfter(FCurrentDir, true))
      return false;
    // The connection may have broken after the server renamed the file but before its reply came.
    // The new name in the listing is then taken as success, as a second RNFR would find no old
    // name.
    if (FtpFileExists(newName))
      return true;
  }
}

// --- sizes and times

qint64 TExtFtp::GetSize(const TFileList& list, const QString& name) const
{
  const int i = list.IndexOf(RetrieveName(ModifyName(name)));
  // An absent name gives 0, the same as an empty file.
  return i < 0 ? 0 : list.Info(i).Size;
}

// Decides whether GetModTime converts an MDTM time to local time or takes it as local already.
bool TExtFtp::UsesUtcTimes() const
{
  if (FSession.HasFeature("MFMT"))
    return true;
  for (const QByteArray& f : FSession.Features())
    if (f.startsWith("MDTM YYYYMMDDHHMMSS[+-TZ]"))
      return true;
  return FSession.Greeting().contains("Serv-U ") || FSession.Greeting().contains("BPFTP Server ");
}

TDateTime TExtFtp::GetModTime(const QString& serverPath, bool asGmt)
{
  if (!FSession.Command("MDTM " + Wire(serverPath)) || FSession.Reply().Code != 213)
    return 0;
  const QDateTime sent = ParseFtpTime(FSession.Reply().First().trimmed());
  if (!sent.isValid())
    return 0;
  if (asGmt)
    return DateTimeFromQt(sent);
  if (UsesUtcTimes())
    return DateTimeFromQt(sent.toLocalTime());
  return DateTimeFromQt(sent);
}

TDateTime TExtFtp::GetTimeStamp(const TFileList& list, const QString& name, bool asGmt)
{
  const int i = list.IndexOf(RetrieveName(ModifyName(name)));
  if (i < 0)
    return 0;
  const TDateTime listed = asGmt ? list.Info(i).ModifiedDateGMT : list.Info(i).ModifiedDate;
  const bool machineListing = FSession.HasFeature("MLSD") || FSession.HasFeature("MLST");
  // Plain LIST times are coarse and often lack the year, so they are replaced by an MDTM request.
  // A machine listing's time is used directly unless it is missing.
  if (!machineListing || listed < 1)
    return GetModTime(MakeQuotedPath(ModifyName(name)), asGmt);
  return listed;
}

int TExtFtp::CheckTimeStamp(const QString& name, TDateTime tm, int delta, TDateTime& fdt, bool asGmt)
{
  fdt = GetTimeStamp(name, asGmt);
  if (fdt <= 1)
    return 0;
  // Times are in days, so the seconds are divided by 86400. With delta 2, a copy 3 seconds older
  // gives 1, one 2 seconds newer gives 2, and one 3 seconds newer gives 3.
  const double d = delta / 86400.0;
  // A millisecond of slack for the rounding of day fractions.
  const double eps = 1.0 / MSecsPerDay;
  if (fdt < tm - d - eps)
    return 1;
  if (fdt > tm + d + eps)
    return 3;
  return 2;
}

bool TExtFtp::SetTimeStamp(const QString& name, TDateTime time, bool useGmt)
{
  const QByteArray path = Wire(MakeQuotedPath(ModifyName(name)));
  // TimeOffset is in minutes, so 90 adds 0.0625 day. It applies to local times only, before the
  // conversion to UTC.
  const QDateTime utc = useGmt ? UtcQtFromDateTime(time) : LocalQtFromDateTime(time + TimeOffset / 1440.0).toUTC();
  const QByteArray stamp = FormatFtpTime(utc);
  const bool ok = CommandOk((FSession.HasFeature("MFMT") ? "MFMT " : "MDTM ") + stamp + ' ' + path, 2);
  // The time is parsed back from the stamp, so the listing holds what was sent to the server.
  if (ok)
    NoteModified(name, ParseFtpTime(stamp));
  else
    DropListing();
  return ok;
}

bool TExtFtp::SetTimeStampFromFile(const QString& sourceFile, const QString& name, bool checkTime)
{
  TDateTime t = FileAgeOr(sourceFile, 0);
  const TDateTime now = NowDateTime();
  // One day of tolerance; a file time further in the future is replaced by the present time.
  if (checkTime && t > now + 1)
    t = now;
  return SetTimeStamp(name, t, false);
}
