/*
 * Fills a transfer list with the files or top-level folders that a cleanup task would remove, and
 * deletes nothing itself. ScanRoots picks one of three ways: judging top-level folders as a whole,
 * walking the backup against one comparison folder, or walking each drive folder against its own
 * origin. Both kinds of walk, local and FTP, drive the same visitor, which adds a folder entry
 * first, then the files that pass, and takes the entry back if none did. The comparison folder is
 * checked before its walk; a failed check leaves its reason in FOriginProblem, which the caller
 * has to look at even when ScanRoots returns true. ApplyFreeSpace works on the finished list and
 * cuts it down to the oldest files needed.
 */
#include "restore/CleanupScan.h"

#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "foundation/DriveUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/TempNames.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "restore/BackupReader.h"
#include "restore/BackupScan.h"
#include "restore/CleanupTask.h"
#include "restore/FtpFolderReader.h"
#include "restore/TnFileList.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/ExtFileTools.h"
#include "transfer/PackedFormats.h"
#include "foundation/TextLocale.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

constexpr int kShortRoot = 50;
// "yyyy-mm-dd" with its digits masked (written so that no trigraph forms).
const QString kDateMask = QStringLiteral("?" "?" "?" "?-" "?" "?-" "?" "?");
const QString kTimeMask = QStringLiteral("?" "?-" "?" "?-" "?" "?");

// The kinds of folder the walk passes down.
enum class TDirKind { Ordinary, BakCopies, SyncCopies, Expired };

// Both forms are marked with N_ only, since the table is built at compile time;
// CleanupAgeSelection translates them with _ when it builds the text.
struct TUnitText {
  const char* Singular;
  const char* Plural;
};
// The order is fixed: CleanupAgeSelection picks days, weeks, months and years by the indexes 0 to
// 3.
constexpr TUnitText kUnits[] = {{N_("day"), N_("days")}, {N_("week"), N_("weeks")}, {N_("month"), N_("months")},
                                {N_("year"), N_("years")}};

QString DateText(const QDate& date)
{
  return TextLocale().toString(date, QLocale::ShortFormat);
}

QString FoundText(int count)
{
  return _("Found: ") + FormatCountText(_("No files"), _("1 file"), _("%u files"), count, true);
}

// The security settings with only the kinds of the task's selection of
// one record, in the form TSecCopyFilter takes (it builds masks for the
// kinds a selection leaves out).
TSecSettings Inverted(const TSecSettings& sec)
{
  // Each kind is put in exactly when the task lacks it: a task with only ssFiles gives a selection
  // of only ssDirs, so the filter builds masks for files alone.
  TSecSettings s = sec;
  s.Selection = {};
  if (!sec.Selection.Contains(TSecSelection::ssDirs))
    s.Selection.Include(TSecSelection::ssDirs);
  if (!sec.Selection.Contains(TSecSelection::ssFiles))
    s.Selection.Include(TSecSelection::ssFiles);
  return s;
}

TSecSettings NoneOf(const TSecSettings& sec)
{
  // With both kinds selected the filter builds no masks for this record. Paired with Inverted,
  // this keeps FBakMasks and FSyncMasks each to one record, so the walk can tell the two sorts of
  // copies apart.
  TSecSettings s = sec;
  s.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  return s;
}

bool HasMasks(const TSecCopyFilter& f)
{
  return !f.FileMask().isEmpty();
}

// The newest write time below dir (dir's own when it holds nothing), links
// neither followed nor counted.
qint64 NewestTimeIn(const QString& dir, qint64 own, const std::function<bool()>& stopped)
{
  qint64 newest = 0;
  // Tells "nothing counted yet" from a newest time of 0 or below, so that old or odd times are not
  // mistaken for an empty folder.
  bool any = false;
  TDirScan scan;
  if (scan.Open(dir) != SysErr::Success)
    return own;
  while (scan.Next()) {
    TStatInfo st;
    if (scan.Stat(&st) != SysErr::Success || st.IsLink())
      continue;
    const QString path = dir + u'/' + QFile::decodeName(scan.Name());
    qint64 t = st.WriteTime.tv_sec;
    if (st.IsDir()) {
      if (stopped && stopped())
        break;
      // A subfolder's own time goes in only as the fallback: it counts when the subfolder holds
      // nothing, otherwise its contents decide.
      t = NewestTimeIn(path, t, stopped);
    }
    newest = any ? std::max(newest, t) : t;
    any = true;
  }
  return any ? newest : own;
}

}  // namespace

TAgeSelection CleanupAgeSelection(int ageMode, int count, const QDate& date, const QDate& today, bool rootDirs)
{
  // Counts outside the allowed range are pulled to its nearest end, so a zero or negative count
  // can't move the limit to today or into the future.
  const int n = qBound(CleanMinCount, count, CleanMaxCount);
  const QString only = rootDirs ? _("Only root directories ") : _("Only files ");
  // The reference is the start of a local day, not the present hour: 7 days counted from 10 March
  // give the start of 3 March, whatever the time of the run.
  const auto older = [&](const QDate& ref, const QString& what) {
    return TAgeSelection{only + SafeFormat(_("older than %s"), {what}), LocalDayStart(ref), TAgeType::Older};
  };
  const auto units = [&](int unit) { return FormatCountUnit(_(kUnits[unit].Singular), _(kUnits[unit].Plural), n, true); };
  switch (ageMode) {
  case CleanAgeModes::Days: return older(today.addDays(-n), units(0));
  case CleanAgeModes::Weeks: return older(today.addDays(-7LL * n), units(1));
  // addMonths falls back to the last day of a shorter month: one month before 31 March is 28 or 29
  // February.
  case CleanAgeModes::Months: return older(today.addMonths(-n), units(2));
  case CleanAgeModes::Years: return older(today.addMonths(-12 * n), units(3));
  case CleanAgeModes::Before: return older(date, DateText(date));
  case CleanAgeModes::Since:
    return {only + SafeFormat(_("since %s"), {DateText(date)}), LocalDayStart(date), TAgeType::Since};
  default: break;
  }
  // An unknown mode also ends here and selects every age. The reference is the start of tomorrow,
  // so it lies after all of today.
  return {_("All files"), LocalDayStart(today.addDays(1)), TAgeType::All};
}

qint64 SecCopyLimit(int count, int unit, const QDate& today)
{
  // Unit 1 means months and 2 years; any other value counts as weeks. Two weeks counted from 15
  // May give the start of 1 May.
  const int n = qBound(CleanMinCount, count, CleanMaxCount);
  switch (unit) {
  case 1: return LocalDayStart(today.addMonths(-n));
  case 2: return LocalDayStart(today.addMonths(-12 * n));
  default: return LocalDayStart(today.addDays(-7LL * n));
  }
}

QString MaskDigits(const QString& name, int startPos)
{
  QString m = name;
  for (qsizetype i = std::max(startPos, 1) - 1; i < m.size(); ++i)
    if (m[i] >= u'0' && m[i] <= u'9')
      m[i] = u'?';
  return m;
}

bool DateInName(const QString& name, qint64& unixTime)
{
  // Only the first place shaped like a date is tried. In "set-2024-05-17" it is index 4, handed on
  // as 5 because TryGetCopyDateTime is given positions counted from 1.
  const qsizetype d = MaskDigits(name, 1).indexOf(kDateMask);
  TDateTime date = 0;
  if (d < 0 || !TryGetCopyDateTime(name, int(d) + 1, date))
    return false;
  // A time of day in the name is dropped, so copies of one day compare equal. On failure unixTime
  // keeps the caller's value.
  unixTime = LocalDayStart(LocalQtFromDateTime(date).date());
  return true;
}

namespace {

// The date position (0-based) of a security copy under sec in fileName, -1
// when sec names none there.
qsizetype SecCopyDatePos(const QString& fileName, const TSecSettings& sec)
{
  static const QString token = QStringLiteral("%bdate%");
  // Without a date token in the suffix, digits in a file name are no sign of a security copy, so
  // such a record never yields a date.
  if (!sec.Selection.Contains(TSecSelection::ssFiles) || !sec.FileSuffix.contains(token, Qt::CaseInsensitive))
    return -1;
  const QString prefix = sec.FileSuffix.left(sec.FileSuffix.indexOf(token, 0, Qt::CaseInsensitive));
  // The text before the token shows where the suffix may begin. If it is empty or not found, p is
  // -1 and the whole name is masked.
  const qsizetype p = prefix.isEmpty() ? -1 : fileName.indexOf(prefix, 0, Qt::CaseInsensitive);
  const QString m = MaskDigits(fileName, int(p) + 1);
  qsizetype d = m.indexOf(kDateMask + u'.');
  // A date that ends the name.
  if (d < 0 && m.endsWith(kDateMask))
    d = m.size() - 10;
  if (d < 0) {
    // The last form is date, separator, time and a dot; a record without a separator of its own
    // gets "-".
    const QChar sep = sec.BDateSeparator.isNull() ? u'-' : sec.BDateSeparator;
    d = m.indexOf(kDateMask + sep + kTimeMask + u'.');
  }
  return d;
}

}  // namespace

bool IsOldSecCopyFile(const QString& fileName, qint64 secLimit, const TSecSettings& bakSec, const TSecSettings& syncSec)
{
  for (const TSecSettings* sec : {&bakSec, &syncSec}) {
    const qsizetype d = SecCopyDatePos(fileName, *sec);
    TDateTime date = 0;
    // The first record that yields a readable date decides, even when the answer is "not old"; the
    // second is asked only if the first finds none. A copy dated on the limit day itself stays.
    if (d >= 0 && TryGetCopyDateTime(fileName, int(d) + 1, date))
      return LocalDayStart(LocalQtFromDateTime(date).date()) < secLimit;
  }
  return false;
}

bool IsOldSecCopyDir(const QString& dirName, qint64 secLimit)
{
  qint64 t = 0;
  // A folder without a readable date is never old, and one dated on the limit day is kept.
  return DateInName(dirName, t) && t < secLimit;
}

// ------------------------------------------------------------------ the walk

struct TCleanupScan::TWalk : TBackupVisitor {
  TWalk(TCleanupScan& scan, TBackupReader& reader, QString syncRoot)
      : Scan(scan), Reader(reader), SyncRoot(std::move(syncRoot))
  {
  }

  // Without a Stopped hook the walk always runs to its end.
  bool Stopped() const override { return Scan.FHooks.Stopped && Scan.FHooks.Stopped(); }
  bool EnterFolder(const TStoredFolder& folder) override;
  void File(const TStoredFolder& folder, const TStoredFile& file) override;
  void FinishFolder(const TStoredFolder& folder) override;

  // The name a stored file is judged by, and whether it is a packed copy.
  QString JudgedName(const TStoredFile& file, bool& packed, bool& zipped) const;
  bool IsCandidate(TDirKind kind, const TStoredFolder& folder, const TStoredFile& file, const QString& judged) const;
  TDirKind KindOf(TDirKind parent, const QString& name) const;

  TCleanupScan& Scan;
  TBackupReader& Reader;
  QString SyncRoot;
  // EnterFolder looks up the parent's kind here, so a parent has to be entered before its
  // subfolders; a folder not found counts as Ordinary.
  QHash<QString, TDirKind> Kinds;  // by SubDir
  int DirEntry = -1;               // the ftDir entry of the folder whose files come
  // This and DirEntry serve one folder at a time: EnterFolder sets both, so a folder's files must
  // come between its own EnterFolder and FinishFolder.
  int FoundInDir = 0;
};

TDirKind TCleanupScan::TWalk::KindOf(TDirKind parent, const QString& name) const
{
  const TCleanupTask& t = Scan.FTask;
  const bool expiring = t.Subject == CleanSubjects::SecCopies && t.SecAge.Active;
  // A kind passes down unchanged unless a case below replaces it, so everything beneath an Expired
  // folder is Expired too.
  TDirKind kind = parent;
  if (parent == TDirKind::Ordinary) {
    kind = Scan.FBakMasks.ExcludesDir(name)    ? TDirKind::BakCopies
           : Scan.FSyncMasks.ExcludesDir(name) ? TDirKind::SyncCopies
                                               : TDirKind::Ordinary;
    // The date in the version folder's own name can condemn it at once, together with all it
    // holds.
    if (kind != TDirKind::Ordinary && expiring && IsOldSecCopyDir(name, Scan.FSecLimit))
      kind = TDirKind::Expired;
  } else if (parent == TDirKind::SyncCopies && expiring && IsOldSecCopyDir(name, Scan.FSecLimit)) {
    // Below a folder of sync copies each subfolder is tested again by its own name. Folders below
    // BakCopies are not: they keep that kind, and their files are judged one by one.
    kind = TDirKind::Expired;
  }
  return kind;
}

bool TCleanupScan::TWalk::EnterFolder(const TStoredFolder& folder)
{
  if (folder.IsLink)
    return false;
  TFileTransferList& list = Scan.FList;
  TDirKind kind = TDirKind::Ordinary;
  if (folder.SubDir.isEmpty()) {
    // The root gets two entries: a heading with the shortened path, and the folder entry its
    // direct files belong to. Only the second can be taken back by FinishFolder.
    list.AddItem(ShortenPath(folder.Path, kShortRoot), TFileType::ftRoot, folder.Path, QString(), 0, 0);
    DirEntry = list.AddAndSelectItem(ExcludeTrailingPathDelimiter(folder.Path), TFileType::ftDir, folder.Path,
                                     QString(), 0, 0);
  } else {
    // "a/b/c" splits into the parent "a/b" and the name "c"; for a folder at the top the parent is
    // empty, which is the root's key in Kinds.
    const qsizetype slash = folder.SubDir.lastIndexOf(u'/');
    const QString parentSub = slash < 0 ? QString() : folder.SubDir.left(slash);
    kind = KindOf(Kinds.value(parentSub, TDirKind::Ordinary), folder.SubDir.mid(slash + 1));
    // Outside the security-copy subject, version folders keep their contents.
    if (kind != TDirKind::Ordinary && Scan.FTask.Subject != CleanSubjects::SecCopies &&
        Kinds.value(parentSub, TDirKind::Ordinary) == TDirKind::Ordinary)
      return false;
    // Added before it is known whether any file will pass, since the files have to follow their
    // folder in the list.
    DirEntry = list.AddAndSelectItem(QStringLiteral("./") + folder.SubDir, TFileType::ftDir, folder.Path, QString(),
                                     0, 0);
  }
  Kinds.insert(folder.SubDir, kind);
  FoundInDir = 0;
  if (Scan.FHooks.ShowDir)
    Scan.FHooks.ShowDir(folder.Path);
  return true;
}

QString TCleanupScan::TWalk::JudgedName(const TStoredFile& file, bool& packed, bool& zipped) const
{
  const TCleanupTask& t = Scan.FTask;
  packed = zipped = false;
  const QString& name = file.Name;
  // A name from a header is only compared, and joined to the origin's
  // folder only when it can stand as one file name there.
  const auto inner = [&](const QString& stored) {
    // Security copies are judged by the stored name without its packing extension, because the
    // date suffix to be read stands in that name and the header may hold the plain one.
    return Scan.FTask.Subject == CleanSubjects::SecCopies || !IsSafeFileName(stored) ? RemoveFileExt(name) : stored;
  };
  if (t.Unpack) {
    TGzFileInfo info;
    // The extension alone is not enough: the header must be readable and marked as an own copy.
    // Other archives are ordinary files and keep their full name.
    if ((IsGzFile(name) || IsGzeFile(name)) && Reader.ReadGzHeader(file, info) && info.OwnCopy) {
      packed = true;
      return inner(info.Filename.isEmpty() ? RemoveFileExt(name) : info.Filename);
    }
    if (IsZipFile(name) && Reader.ReadZipCopyHeader(file, info) == 0) {
      packed = zipped = true;
      return inner(info.Filename);
    }
  }
  // Reached only when no packed copy was recognised, so at most one layer is taken off a name.
  if (t.ConsiderEnc && IsEncFile(name))
    return RemoveFileExt(name);
  return name;
}

bool TCleanupScan::TWalk::IsCandidate(TDirKind kind, const TStoredFolder& folder, const TStoredFile& file,
                                      const QString& judged) const
{
  const TCleanupTask& t = Scan.FTask;
  // The date of the folder has already decided, so name filter, type list and age are not asked.
  if (kind == TDirKind::Expired)
    return true;
  // The masks are tested on the name as stored, whereas the filter, types and dates below use the
  // judged name.
  const bool bak = Scan.FBakMasks.ExcludesFile(file.Name);
  const bool sync = Scan.FSyncMasks.ExcludesFile(file.Name);
  // A cleanup of ordinary files leaves security copies alone, even those lying beside the
  // originals.
  if (t.Subject == CleanSubjects::Files) {
    if (bak || sync)
      return false;
  } else if (kind == TDirKind::Ordinary) {
    // Outside version folders only the file's own name can show that it is a security copy.
    if (!bak && !sync)
      return false;
  } else if (kind == TDirKind::BakCopies) {
    // Inside a version folder a file needs a matching name only if the record has file masks;
    // without them, lying in the folder is enough.
    if (HasMasks(Scan.FBakMasks) && !bak)
      return false;
  } else if (HasMasks(Scan.FSyncMasks) && !sync) {
    return false;
  }
  if (!t.DFilter.MatchesFilter(judged) || !MatchesAge(Scan.FAge.Type, file.UnixTime, Scan.FAge.Ref))
    return false;
  if (Scan.FTypeMode != 0) {
    const QString ext = ExtractFileExt(judged).mid(1).toUpper();
    // Mode 1 takes only the listed types, any other mode but 0 takes all except those. The
    // extension is compared without its dot and in capitals.
    if (Scan.FTypes.contains(ext) != (Scan.FTypeMode == 1))
      return false;
  }
  // Here the date in the name has the last word and the origin is not looked at, which is why
  // ComparesWithOrigin leaves this case out.
  if (t.Subject == CleanSubjects::SecCopies && t.SecAge.Active)
    return IsOldSecCopyFile(judged, Scan.FSecLimit, t.BakSec, t.SyncSec);
  // With the origin "/home", the file "a.txt" in the subfolder "docs" is looked for as
  // "/home/docs/a.txt". Without an origin nothing counts as orphaned.
  if (t.SyncMode != CleanSyncModes::Off) {
    // Orphaned: no file (links not followed) at the origin.
    const QString origin = JoinPath(SyncRoot.isEmpty() ? QString() : JoinPath(SyncRoot, folder.SubDir), judged);
    TStatInfo st;
    return !SyncRoot.isEmpty() && StatPath(origin, false, &st) != SysErr::Success;
  }
  return true;
}

void TCleanupScan::TWalk::File(const TStoredFolder& folder, const TStoredFile& file)
{
  // The backup's own bookkeeping and the copies a run is still writing.
  if ((folder.SubDir.isEmpty() && file.Name == TimeStampFileName) || IsTempFileName(file.Name))
    return;
  bool packed = false, zipped = false;
  const QString judged = JudgedName(file, packed, zipped);
  if (!IsCandidate(Kinds.value(folder.SubDir, TDirKind::Ordinary), folder, file, judged))
    return;
  TFileTransferItem item;
  item.Type = TFileType::ftFile;
  item.Source = file.Source;
  item.TimeStamp = file.TimeStamp;
  item.Attr = file.Attr;
  // Both sizes take the stored size, also for packed copies: ApplyFreeSpace adds up FSize, and
  // deleting frees what the copy takes up, not its unpacked length.
  item.USize = item.FSize = file.Size;
  item.Compressed = packed;
  item.ZipCompressed = zipped;
  item.Selected = true;
  // The list shows the judged name, while Source still leads to the file as it is stored.
  Scan.FList.AddItem(judged, item);
  ++Scan.FCount;
  ++FoundInDir;
}

void TCleanupScan::TWalk::FinishFolder(const TStoredFolder&)
{
  // The entry goes only if it is still the last one, so that removing it can't shift the index of
  // any other.
  if (FoundInDir == 0 && DirEntry >= 0 && DirEntry == Scan.FList.Count() - 1)
    Scan.FList.RemoveEntry(DirEntry);
  DirEntry = -1;
  if (Scan.FHooks.ShowFound)
    Scan.FHooks.ShowFound(FoundText(Scan.FCount));
}

// ------------------------------------------------------------- TCleanupScan

TCleanupScan::TCleanupScan(const TCleanupTask& task, TFileTransferList& list, const TTnSettings& settings,
                           const QDate& today, TCleanupScanHooks hooks)
    : FTask(task), FList(list), FSettings(settings), FHooks(std::move(hooks)),
      FAge(CleanupAgeSelection(task.AgeMode, task.TimeCount, LocalQtFromDateTime(task.Date).date(), today,
                               task.Subject == CleanSubjects::RootDirs)),
      FSecLimit(SecCopyLimit(task.SecAge.Count, task.SecAge.Unit, today)), FTypeMode(task.TypeMode),
      FTypes(task.TypeList()), FBakMasks(Inverted(task.BakSec), NoneOf(task.SyncSec), settings),
      FSyncMasks(NoneOf(task.BakSec), Inverted(task.SyncSec), settings)
{
  // With the date in the names deciding, every age passes.
  if (task.Subject == CleanSubjects::SecCopies && task.SecAge.Active)
    FAge = CleanupAgeSelection(CleanAgeModes::All, 1, QDate(), today, false);
}

QString TCleanupScan::TypeText() const
{
  switch (FTypeMode) {
  case 1: return SafeFormat(_("of type \"%s\""), {FTask.TypeListText});
  case 2: return SafeFormat(_("except for types \"%s\""), {FTask.TypeListText});
  default: return _("all");
  }
}

QString CompareFolderProblem(const QString& dir)
{
  QString reason;
  TStatInfo st;
  TDirScan scan;
  int code = SysErr::Success;
  // The order counts. An unmounted volume may leave an empty folder at its mount point; tested
  // only for existence it would pass, and every file of the backup would look orphaned. The last
  // test opens the folder, as one that exists may still be unreadable. An empty result means the
  // folder can be compared with.
  if (dir.isEmpty())
    reason = _("The task names none");
  else if (const QString volume = AbsentVolumeFolder(dir); !volume.isEmpty())
    reason = SafeFormat(_("The volume \"%s\" is not mounted"), {volume});
  else if ((code = StatPath(dir, true, &st)) == SysErr::FileNotFound || code == SysErr::PathNotFound)
    reason = SafeFormat(_("\"%s\" does not exist"), {dir});
  else if (code == SysErr::Success && !st.IsDir())
    reason = SafeFormat(_("\"%s\" is not a folder"), {dir});
  else if (code != SysErr::Success || (code = scan.Open(dir)) != SysErr::Success)
    reason = SafeFormat(_("\"%s\" cannot be read (%s)"), {dir, SysErrorMessage(code)});
  return reason.isEmpty() ? reason : SafeFormat(_("%s: the folder to compare with is not available"), {reason});
}

bool TCleanupScan::ComparesWithOrigin() const
{
  return FTask.SyncMode != CleanSyncModes::Off && FTask.Subject != CleanSubjects::RootDirs &&
         !(FTask.Subject == CleanSubjects::SecCopies && FTask.SecAge.Active);
}

bool TCleanupScan::OriginAvailable(const QString& dir)
{
  FOriginProblem = CompareFolderProblem(dir);
  return FOriginProblem.isEmpty();
}

bool TCleanupScan::ScanRoots(const QString& dir)
{
  // Only OriginAvailable sets this, and some ways through the scan never call it, so a reason from
  // an earlier scan has to go first.
  FOriginProblem.clear();
  const QString top = ExcludeTrailingPathDelimiter(dir);
  if (FTask.Subject == CleanSubjects::RootDirs) {
    ScanRootDirs(top);
    return true;
  }
  if (FTask.Subject == CleanSubjects::Files && FTask.SyncMode == CleanSyncModes::Origin)
    return ScanToOrigin(top);
  const QString syncRoot =
      FTask.SyncMode == CleanSyncModes::Off ? QString() : ExcludeTrailingPathDelimiter(FTask.SyncDir);
  // True with nothing scanned: false is kept for a backup in which no drive folder was found, and
  // the reason stands in FOriginProblem.
  if (ComparesWithOrigin() && !OriginAvailable(syncRoot))
    return true;
  ScanCleanupDir(top, syncRoot);
  return true;
}

void TCleanupScan::ScanCleanupDir(const QString& root, const QString& syncRoot)
{
  if (FFtp) {
    TFtpFolderReader reader(*FFtp, root);
    TWalk walk(*this, reader, syncRoot);
    reader.Walk(walk);
    return;
  }
  TLocalFolderReader reader(root);
  TWalk walk(*this, reader, syncRoot);
  reader.Walk(walk);
}

bool TCleanupScan::ScanToOrigin(const QString& dir)
{
  const QString mask = FTask.DriveIdent.isEmpty() ? GetDriveFolderMask() : FTask.DriveIdent;
  // The backup folder lies inside a drive folder: the rest of its path
  // below that drive's mount point is the origin.
  const QStringList parts = dir.split(u'/');
  // The first part of the path that names a drive wins. If "X" stands for "/data", the folder
  // "/bak/X/docs" is compared with "/data/docs".
  for (int i = 0; i < parts.size(); ++i) {
    const QString drive = DriveOfFolderName(GetMaskedDriveLetter(parts[i], mask));
    if (drive.isEmpty())
      continue;
    QString origin = ExcludeTrailingPathDelimiter(JoinPath(drive, parts.mid(i + 1).join(u'/')));
    // Taking off the trailing delimiter may leave nothing of "/", and an empty origin would be
    // refused as one the task doesn't name.
    if (origin.isEmpty())
      origin = QStringLiteral("/");
    if (!OriginAvailable(origin))
      return true;
    FList.AddItem(origin + QStringLiteral(" <=>"), TFileType::ftTarget, QString(), QString(), 0, 0);
    ScanCleanupDir(dir, origin);
    return true;
  }
  // No part of the path names a drive, so the drive folders are looked for directly below the
  // backup folder, each with its own origin.
  bool found = false;
  const QStringList names =
      FFtp ? FtpFolders(dir) : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    if (FHooks.Stopped && FHooks.Stopped())
      break;
    TStatInfo st;
    // Each drive folder by its own absolute path.
    const QString path = FFtp ? JoinFtpPath(dir, name) : JoinPath(dir, name);
    const QString drive = DriveOfFolderName(GetMaskedDriveLetter(name, mask));
    if (drive.isEmpty() || (!FFtp && (StatPath(path, false, &st) != SysErr::Success || st.IsLink())))
      continue;
    // A drive of a single character, such as "/", is kept whole, since trimming could empty it.
    const QString origin = drive.size() > 1 ? ExcludeTrailingPathDelimiter(drive) : drive;
    // One drive missing stops the whole run: nothing of it is judged.
    if (!OriginAvailable(origin))
      return true;
    FList.AddItem(origin + QStringLiteral(" <=>"), TFileType::ftTarget, QString(), QString(), 0, 0);
    ScanCleanupDir(path, origin);
    found = true;
  }
  return found;
}

QStringList TCleanupScan::FtpFolders(const QString& dir) const
{
  TDirectoryList dirs;
  QStringList names;
  // A folder that can't be listed looks the same as one without subfolders: both give an empty
  // list.
  if (!FFtp->ChangeToDir(dir) || !FFtp->GetDirList(dirs))
    return names;
  for (int i = 0; i < dirs.Count(); ++i)
    names << dirs.Name(i);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
  return names;
}

namespace {

// The newest listed time below the server folder dir (own when it holds
// nothing or cannot be read).
qint64 NewestTimeOnServer(TExtFtp& ftp, const QString& dir, qint64 own, const std::function<bool()>& stopped)
{
  TFileList files;
  TDirectoryList dirs;
  // Both lists are read in full before going deeper, because each call below changes the
  // connection's current directory. For the same reason every folder is entered by its joined
  // path.
  if (!ftp.ChangeToDir(dir) || !ftp.GetFileList(files) || !ftp.GetDirList(dirs))
    return own;
  qint64 newest = 0;
  bool any = false;
  const auto note = [&](qint64 t) {
    newest = any ? std::max(newest, t) : t;
    any = true;
  };
  for (int i = 0; i < files.Count(); ++i)
    note(FtpListedUnixTime(files.Info(i)));
  for (int i = 0; i < dirs.Count(); ++i) {
    if (stopped && stopped())
      break;
    const qint64 t = FtpListedUnixTime(dirs.Info(i));
    // As in NewestTimeIn, the listed time of a subfolder counts only when nothing below it could
    // be noted.
    note(NewestTimeOnServer(ftp, JoinFtpPath(dir, dirs.Name(i)), t, stopped));
  }
  return any ? newest : own;
}

}  // namespace

void TCleanupScan::ScanFtpRootDirs(const QString& root)
{
  TDirectoryList dirs;
  if (!FFtp->ChangeToDir(root) || !FFtp->GetDirList(dirs))
    return;
  // FtpFolders returns sorted names without times, so the listed times are kept here by name.
  QHash<QString, qint64> own;
  for (int i = 0; i < dirs.Count(); ++i)
    own.insert(dirs.Name(i), FtpListedUnixTime(dirs.Info(i)));
  for (const QString& name : FtpFolders(root)) {
    if (FHooks.Stopped && FHooks.Stopped())
      return;
    const QString path = JoinFtpPath(root, name);
    qint64 time = 0;
    // A date in the name takes precedence and spares listing the whole tree on the server; only
    // undated folders are searched for their newest time.
    if (!DateInName(name, time))
      time = NewestTimeOnServer(*FFtp, path, own.value(name), FHooks.Stopped);
    if (!MatchesAge(FAge.Type, time, FAge.Ref) || !FTask.DFilter.MatchesFilter(RemoveFileExt(name)))
      continue;
    FList.AddAndSelectItem(name, TFileType::ftDir, path, QString(),
                           DateTimeFromQt(QDateTime::fromSecsSinceEpoch(time).toLocalTime()), int(faDirectory));
    ++FCount;
    if (FHooks.ShowFound)
      FHooks.ShowFound(FoundText(FCount));
  }
}

void TCleanupScan::ScanRootDirs(const QString& root)
{
  if (FFtp) {
    ScanFtpRootDirs(root);
    return;
  }
  TDirScan scan;
  if (scan.Open(root) != SysErr::Success)
    return;
  std::vector<QString> names;
  while (scan.Next())
    names.push_back(QFile::decodeName(scan.Name()));
  // Sorted first, so that the list doesn't depend on the order in which the file system returns
  // the names.
  std::sort(names.begin(), names.end());
  for (const QString& name : names) {
    if (FHooks.Stopped && FHooks.Stopped())
      return;
    const QString path = JoinPath(root, name);
    TStatInfo st;
    // Plain files at the top are not part of this selection, and a link is skipped even if it
    // leads to a folder.
    if (StatPath(path, false, &st) != SysErr::Success || !st.IsDir() || st.IsLink())
      continue;
    qint64 time = 0;
    // A folder named "2024-05-17" is as old as its name says, even if something in it was changed
    // later.
    if (!DateInName(name, time))
      time = NewestTimeIn(path, st.WriteTime.tv_sec, FHooks.Stopped);
    if (!MatchesAge(FAge.Type, time, FAge.Ref) || !FTask.DFilter.MatchesFilter(RemoveFileExt(name)))
      continue;
    const qint64 attr = FileGetAttr(path, false);
    // The entry carries the time the folder was judged by, not its own write time. If its
    // attributes can't be read, it is still marked as a directory.
    FList.AddAndSelectItem(name, TFileType::ftDir, path, QString(),
                           DateTimeFromQt(QDateTime::fromSecsSinceEpoch(time).toLocalTime()),
                           attr < 0 ? int(faDirectory) : int(attr));
    ++FCount;
    if (FHooks.ShowFound)
      FHooks.ShowFound(FoundText(FCount));
  }
}

qint64 TCleanupScan::ApplyFreeSpace(qint64 targetBytes, qint64 freeBytes)
{
  std::vector<int> files;
  for (int i = 0; i < FList.Count(); ++i)
    if (FList.GetFileType(i) == TFileType::ftFile)
      files.push_back(i);
  // Files with equal times keep their order in the list, so the same list always gives the same
  // choice.
  std::stable_sort(files.begin(), files.end(), [this](int a, int b) {
    return FList.FileTransferInfo(a).FTimeStamp < FList.FileTransferInfo(b).FTimeStamp;
  });
  // Oldest first, until what goes brings the free space to the target.
  const qint64 need = targetBytes - freeBytes;
  // With a target of 100 and 70 free, 30 are needed: of files of 20, 15 and 40, oldest first, the
  // first two are marked and the sum is 35.
  std::vector<bool> keep(size_t(FList.Count()), false);
  qint64 sum = 0;
  for (const int i : files) {
    // With a target of 0 or less, or enough space already free, nothing is marked and the loop
    // below takes every file off the list.
    if (targetBytes <= 0 || sum >= need)
      break;
    keep[size_t(i)] = true;
    sum += FList.FileTransferInfo(i).FSize;
  }
  // Runs backwards so that the indexes in keep still fit the entries not yet visited. Folder
  // entries stay, even when all their files go.
  for (int i = FList.Count() - 1; i >= 0; --i)
    if (FList.GetFileType(i) == TFileType::ftFile && !keep[size_t(i)]) {
      FList.RemoveEntry(i);
      --FCount;
    }
  // May exceed the need by part of the last file, or fall short of it when all files together are
  // too small.
  return sum;
}
