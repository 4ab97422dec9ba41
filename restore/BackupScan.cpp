// Unit BackupScan: what all scans share, the names of security copies, and
// the scan of the separate-files layout.

#include "restore/BackupScan.h"

#include "backup/SecurityCopies.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/TempNames.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "restore/BackupReader.h"
#include "restore/FtpFolderReader.h"
#include "restore/OwnFiles.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreTask.h"
#include "restore/TnFileList.h"
#include "transfer/ExtFileTools.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int kShortRoot = 50;
constexpr int kShortStatus = 75;

// A suffix pattern as the expression of the names it gives: placeholders
// as their digits, "#" as the version number (a pattern without one gets
// the number appended), before an extension or at the end.
QRegularExpression SuffixExpression(const QString& pattern, bool behindName)
{
  // The digit parts are regular expression text and go into the body unescaped, unlike the
  // ordinary characters of a pattern.
  static const struct {
    QLatin1String Token;
    QLatin1String Digits;
  } kPlaceholders[] = {{QLatin1String("%fdate%"), QLatin1String("\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d")},
                       {QLatin1String("%bdate%"), QLatin1String("\\d{4}.\\d\\d.\\d\\d")},
                       {QLatin1String("%btime%"), QLatin1String("\\d\\d-\\d\\d-\\d\\d")}};
  QString body;
  bool counter = false;
  // The loop has no step of its own: a placeholder advances by the length of its token, anything
  // else by one character.
  for (qsizetype i = 0; i < pattern.size();) {
    bool placeholder = false;
    for (const auto& p : kPlaceholders)
      if (QStringView(pattern).mid(i).startsWith(p.Token, Qt::CaseInsensitive)) {
        body += p.Digits;
        i += p.Token.size();
        placeholder = true;
        break;
      }
    if (placeholder)
      continue;
    if (pattern[i] == u'#') {
      body += QStringLiteral("\\d{1,2}");
      counter = true;
    } else {
      body += QRegularExpression::escape(pattern.mid(i, 1));
    }
    ++i;
  }
  if (!counter)
    body += QStringLiteral("\\d{0,2}");
  // The lookahead leaves the extension out of the match, so cutting the match keeps it. The
  // pattern "bak" finds ".bak3" in "letter.bak3.txt", which becomes "letter.txt".
  const QString end = behindName ? QStringLiteral("$") : QStringLiteral("(?=\\.[^.]*$|$)");
  return QRegularExpression(QStringLiteral("\\.") + body + end, QRegularExpression::CaseInsensitiveOption);
}

// The name with the last copy suffix of pattern cut out; as it is without one.
QString CutSuffix(const QString& name, const QString& pattern)
{
  // A leading "+" says that the suffix stands behind the extension: "+bak" turns "letter.txt.bak2"
  // into "letter.txt". The sign itself is not part of the name.
  const bool behind = pattern.startsWith(u'+');
  const QString bare = behind ? pattern.mid(1) : pattern;
  if (bare.isEmpty())
    return name;
  const QRegularExpression re = SuffixExpression(bare, behind);
  QRegularExpressionMatch last;
  // Only the last match is cut, so one call undoes one suffix: with "bak", "a.bak.bak" becomes
  // "a.bak".
  for (auto it = re.globalMatch(name); it.hasNext();)
    last = it.next();
  // The whole name is never a suffix: ".bak" stays a file.
  if (!last.hasMatch() || last.capturedStart() == 0)
    return name;
  return name.left(last.capturedStart()) + name.mid(last.capturedEnd());
}

// Drops each part of the path that begins with the prefix, whatever its case: with "old",
// "work/old1/x" becomes "work/x". cut is only ever set to true here, so the caller must start it
// as false.
QString CutDirs(const QString& subDir, const TSecSettings& sec, bool& cut)
{
  if (!sec.Selection.Contains(TSecSelection::ssDirs) || sec.DirPrefix.isEmpty())
    return subDir;
  QStringList kept;
  for (const QString& part : subDir.split(u'/', Qt::SkipEmptyParts)) {
    if (part.startsWith(sec.DirPrefix, Qt::CaseInsensitive))
      cut = true;
    else
      kept.append(part);
  }
  return kept.join(u'/');
}

QString JoinDir(const QString& dir, const QString& name)
{
  // The top folder has an empty name; it is returned without a trailing delimiter, as the joined
  // paths are.
  if (name.isEmpty())
    return ExcludeTrailingPathDelimiter(dir);
  return JoinPath(ExcludeTrailingPathDelimiter(dir), name);
}

}  // namespace

QString RemoveSecDirs(const QString& subDir, const TSecSettings& bakSec, const TSecSettings& syncSec)
{
  bool cut = false;
  const QString result = CutDirs(subDir, bakSec, cut);
  // The synchronisation settings get their turn only if the backup settings cut nothing, so one
  // path is never shortened by both.
  return cut ? result : CutDirs(subDir, syncSec, cut);
}

QString RemoveSecSuffix(const QString& fileName, const TSecSettings& bakSec, const TSecSettings& syncSec)
{
  if (bakSec.Selection.Contains(TSecSelection::ssFiles))
    for (const QString& pattern : bakSec.FileSuffix.split(u';', Qt::SkipEmptyParts)) {
      // The first pattern that changes the name ends the search, so at most one suffix comes off.
      // The backup settings hold a list separated by ";", the synchronisation settings a single
      // pattern.
      const QString cut = CutSuffix(fileName, pattern);
      if (cut != fileName)
        return cut;
    }
  if (syncSec.Selection.Contains(TSecSelection::ssFiles) && !syncSec.FileSuffix.isEmpty())
    return CutSuffix(fileName, syncSec.FileSuffix);
  return fileName;
}

// Unlike RemoveSecSuffix this does not ask whether security copies of files are selected: the
// patterns alone decide. With "bak", "Data.bak2.zip" belongs to "Data.zip". A name that no pattern
// changes is its own base.
QString ArchiveBaseName(const QString& zipName, const TSecSettings& bak)
{
  for (const QString& pattern : bak.FileSuffix.split(u';', Qt::SkipEmptyParts)) {
    const QString cut = CutSuffix(zipName, pattern);
    if (cut != zipName)
      return cut;
  }
  return zipName;
}

namespace {

qint64 WriteTimeNs(const QString& path)
{
  TStatInfo st;
  // Links are not followed and so are not regular files: they give -1 like a missing file, which
  // keeps them out of the choice in ChosenArchive.
  if (StatPath(path, false, &st) != 0 || !st.IsRegular())
    return -1;
  return qint64(st.WriteTime.tv_sec) * 1000000000 + st.WriteTime.tv_nsec;
}

// The archive of the base name and its old versions in folder dir.
void CollectVersions(const QString& dir, const QString& base, const TSecSettings& bak, QStringList& paths)
{
  const QDir folder(dir);
  // The direct comparison is needed because a base may itself look like a version: "a.bak.bak.zip"
  // has the base "a.bak.zip", whose own base would be "a.zip".
  for (const QString& name : folder.entryList({QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden))
    if (name == base || ArchiveBaseName(name, bak) == base)
      paths << folder.filePath(name);
}

}  // namespace

QString ChosenArchive(const QString& dir, const TArchiveChoice& choice, const TSecSettings& bak)
{
  // Without a reference time the current archive is meant. Its path is returned without a check
  // that it exists.
  if (!choice.AsOf)
    return JoinPath(ExcludeTrailingPathDelimiter(dir), choice.Base);
  QStringList paths;
  CollectVersions(dir, choice.Base, bak, paths);
  // Old versions may lie in a version folder of the archive's folder.
  if (!bak.DirPrefix.isEmpty())
    for (const QString& sub : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
      if (sub.startsWith(bak.DirPrefix, Qt::CaseInsensitive) && !QFileInfo(JoinPath(dir, sub)).isSymLink())
        CollectVersions(JoinPath(dir, sub), choice.Base, bak, paths);
  // Stays empty when no version is old enough, so the caller must be ready for an empty path.
  QString chosen;
  qint64 newest = -1;
  for (const QString& path : paths) {
    const qint64 t = WriteTimeNs(path);
    // With versions written at 10, 20 and 30 and a reference of 20, the inclusive choice is 20 and
    // the exclusive one 10.
    const bool before = choice.Inclusive ? t <= choice.RefNs : t < choice.RefNs;
    // Of two versions with the same time the one found first stays, and the archive's own folder
    // is searched before the version folders.
    if (t >= 0 && before && t > newest) {
      newest = t;
      chosen = path;
    }
  }
  return chosen;
}

bool IsSafeFileName(const QString& name)
{
  try {
    // A name passes only if SafeRelativePath leaves it unchanged. One that it would have to alter
    // is refused, as is one with a folder part, since the result is joined directly to a
    // destination folder.
    const QString safe = SafeRelativePath(name);
    return safe == name && !safe.contains(u'/');
  } catch (const EUnsafeNameError&) {
    return false;
  }
}

// ---------------------------------------------------------------- TBackupScan

TBackupScan::TBackupScan(TRestoreContext& context, TFileTransferList& list)
    : TBackupScan(context, list, GetAgeSelection(context.Task.AgeMode, context.Task.TimeCount, context.Task.Date))
{
}

TBackupScan::TBackupScan(TRestoreContext& context, TFileTransferList& list, const TAgeSelection& age)
    : FContext(context), FList(list), FAge(age)
{
  const TRestoreTask& t = context.Task;
  FOverwrite = TOverwriteRule{t.Overwrite, t.DeltaTime, t.DstIgnore};
  // Without security copies FSec keeps its default state, and the task's suffix and folder
  // patterns are not handed to it.
  if (t.SecurityCopies)
    FSec = TSecCopyFilter(t.BakSec, t.SyncSec, context.Settings);
  // The list may already hold entries when the scan is created; they must be known before Merge
  // looks up a destination.
  IndexList();
}

void TBackupScan::IndexList()
{
  FDestIndex.clear();
  // Going backwards lets a lower index replace a higher one, so the first entry of a destination
  // is the one found, as NoteDest keeps it too.
  for (int i = FList.Count() - 1; i >= 0; --i) {
    const QString& dest = FList.FileTransferInfo(i).FDest;
    if (!dest.isEmpty())
      FDestIndex.insert(dest, i);
  }
}

void TBackupScan::NoteDest(const QString& dest, int index)
{
  if (!FDestIndex.contains(dest))
    FDestIndex.insert(dest, index);
}

TArchiveChoice TBackupScan::ChooseArchives(const QString& dir, const QString& zipName) const
{
  const TRestoreTask& t = FContext.Task;
  TArchiveChoice c;
  c.Base = ArchiveBaseName(zipName, t.BakSec);
  if (c.Base != zipName) {
    // An old version chosen itself: the backup as it was when it was written.
    c.AsOf = true;
    c.Inclusive = true;
    // The time of the chosen version is the limit, and Inclusive lets that version itself qualify.
    // If it cannot be read the limit is -1, and ChosenArchive then finds nothing.
    c.RefNs = WriteTimeNs(JoinPath(ExcludeTrailingPathDelimiter(dir), zipName));
  } else if (t.SecurityCopies && (FAge.Type == TAgeType::Older || FAge.Type == TAgeType::OnDay)) {
    c.AsOf = true;
    // The limit is exclusive and in nanoseconds. For a single day it is the end of that day: a
    // reference of 1000000 seconds becomes 1086400 times 1000000000. The types All and Since leave
    // AsOf unset and use the current archive.
    c.RefNs = (FAge.Type == TAgeType::OnDay ? FAge.Ref + 86400 : FAge.Ref) * 1000000000;
  }
  return c;
}

void TBackupScan::NoteMapped(const QString& dest)
{
  // The cleaned path makes different spellings of one destination, such as "a//b" and "a/b", a
  // single entry.
  FMapped.insert(QDir::cleanPath(dest));
}

// Decides whether a file goes into the list. ageOk is reported separately, because with ignoreAge
// a file outside the age range can still get true; Merge then needs to know that it may only serve
// as a placeholder.
bool TBackupScan::Considered(const QString& restoredName, qint64 unixTime, const QString& dest, bool ignoreAge,
                             bool& ageOk)
{
  ageOk = MatchesAge(FAge.Type, unixTime, FAge.Ref);
  if (!FContext.Task.RFilter.MatchesFilter(restoredName) || (!ageOk && !ignoreAge))
    return false;
  if (FOverwrite.Takes(unixTime, dest))
    return true;
  // Only files that passed the filter and the age test and then lost to the file at the
  // destination are counted as skipped. The order also spares looking up destinations of files
  // that are out anyway.
  ++FSkipped;
  return false;
}

int TBackupScan::AddFolderEntries(const TStoredFolder& folder, const QString& dest)
{
  const QString shortPath = ShortenPath(folder.Path, kShortRoot);
  // The index of the ftDir entry is returned so that FinishFolder can tell whether any entry
  // followed it.
  int dirEntry = -1;
  if (folder.SubDir.isEmpty()) {
    FList.AddItem(shortPath, TFileType::ftRoot, folder.Path, dest, folder.TimeStamp, folder.Attr);
    dirEntry = FList.AddAndSelectItem(QStringLiteral("./"), TFileType::ftDir, folder.Path, dest, folder.TimeStamp,
                                      folder.Attr);
  } else {
    // As long as no file is selected, a subfolder gets a heading line of its own before its
    // directory entry; after the first selected file only the directory entry is added.
    if (FSelected == 0)
      FList.AddItem(shortPath, TFileType::ftSubRoot, folder.Path, dest, folder.TimeStamp, folder.Attr);
    dirEntry = FList.AddAndSelectItem(QStringLiteral("./") + folder.SubDir, TFileType::ftDir, folder.Path, dest,
                                      folder.TimeStamp, folder.Attr);
  }
  ShowStatus(_("Directory") + QStringLiteral(": ") + ShortenPath(folder.Path, kShortStatus));
  return dirEntry;
}

void TBackupScan::ShowStatus(const QString& text) const
{
  FContext.Observer.SetStatus(1, text);
}

void TBackupScan::ShowFound() const
{
  FContext.Observer.SetStatus(
      2, _("Found: ") + FormatCountText(_("No files"), _("1 file"), _("%u files"), FSelected, true));
}

// ---------------------------------------------------------------- layout 0

namespace {

// What the separate-files scan makes of one stored file.
struct TRestoredForm {
  TFileType Kind = TFileType::ftFile;
  QString Name;        // restored name
  qint64 UnixTime = 0;
  int Attr = 0;
  qint64 USize = 0;
  bool Compressed = false;
  // Means something only together with Compressed: true for a zip copy, false for a gzip copy.
  bool ZipCompressed = false;
  bool Encrypted = false;
  QString Unsafe;      // a header name that cannot be used
  QString Damage;      // why a packed copy cannot be unpacked
};

// Maps each stored file to the name it is restored under and merges the versions that share a
// destination. EnterFolder sets the destination and the directory entry that File and FinishFolder
// then use, so this relies on the reader handing over all files of a folder before it enters the
// next one.
class TSeparateFilesScan : public TBackupVisitor {
public:
  TSeparateFilesScan(TBackupScan& scan, const TBackupReader& reader, QString destDir, bool withLinks)
      : FScan(scan), FReader(reader), FDestDir(std::move(destDir)), FWithLinks(withLinks)
  {
  }

  bool EnterFolder(const TStoredFolder& folder) override;
  void File(const TStoredFolder& folder, const TStoredFile& file) override;
  void SkippedLink(const TStoredFolder& folder, const QString& name) override;
  void FinishFolder(const TStoredFolder& folder) override;
  bool Stopped() const override { return FScan.Context().Stopped(); }

private:
  TRestoredForm FormOf(const TStoredFile& file, TOwnFile own, TGzFileInfo& info) const;
  void Merge(const TStoredFile& file, const TRestoredForm& form, bool ageOk);

  TBackupScan& FScan;
  const TBackupReader& FReader;
  QString FDestDir;
  bool FWithLinks;
  QString FFolderDest;  // destination of the folder entered last
  int FDirEntry = -1;   // its ftDir entry
};

bool TSeparateFilesScan::EnterFolder(const TStoredFolder& folder)
{
  const TRestoreTask& t = FScan.Context().Task;
  const bool top = folder.SubDir.isEmpty();
  if (folder.IsLink) {
    FScan.List().AddNote(SafeFormat(_("Skipped - symbolic link in the backup: \"%s\""), {folder.Path}));
    return false;
  }
  // The top is the user's choice and is not tested against the excluded folder names.
  if (!top && FScan.SecFilter().ExcludesDir(ExtractFileName(folder.SubDir)))
    return false;
  // With security copies a version folder maps to the folder it was made from: with the prefix
  // "old", files of "work/old1" get destinations in "work". That is how Merge comes to see the
  // versions of one file together.
  const QString sub = t.SecurityCopies ? RemoveSecDirs(folder.SubDir, t.BakSec, t.SyncSec) : folder.SubDir;
  FFolderDest = JoinDir(FDestDir, sub);
  FDirEntry = FScan.AddFolderEntries(folder, FFolderDest);
  return true;
}

TRestoredForm TSeparateFilesScan::FormOf(const TStoredFile& file, TOwnFile own, TGzFileInfo& info) const
{
  const TRestoreTask& t = FScan.Context().Task;
  TRestoredForm form;
  form.Kind = own == TOwnFile::LinkDescriptor ? TFileType::ftLink : TFileType::ftFile;
  form.Name = file.Name;
  form.UnixTime = file.UnixTime;
  form.Attr = file.Attr;
  form.USize = file.USize;
  // A link descriptor keeps its stored name, time and size; the unpacking and suffix rules below
  // do not apply to it.
  if (form.Kind == TFileType::ftLink)
    return form;
  const auto fromHeader = [&](bool zip) {
    const QString stripped = RemoveFileExt(file.Name);
    // The name in the header wins, as the stored name may carry a version suffix. Without one the
    // stored name loses its last extension: "letter.txt.gz" gives "letter.txt".
    const QString name = info.Filename.isEmpty() ? stripped : info.Filename;
    if (!IsSafeFileName(name)) {
      form.Unsafe = name;
      return;
    }
    form.Name = name;
    // Time and size must be those of the original, since age, overwrite rule and the choice
    // between versions all work on them. Attr stays that of the stored file.
    form.UnixTime = info.UnixTime;
    form.Encrypted = info.Encrypted;
    form.USize = info.USize;
    form.Compressed = true;
    form.ZipCompressed = zip;
  };
  // A copy that cannot be read, or whose name leads outside, is reported
  // and never restored in its packed form; a ".gz" the source held itself
  // was backed up as it stands and comes back so.
  const auto probed = [&](TCopyProbe probe, const QString& reason, bool zip) {
    // True means that the form is settled, be it usable, unsafe or damaged. False lets the file go
    // on as an ordinary one under its stored name.
    switch (probe) {
    case TCopyProbe::Copy: fromHeader(zip); return true;
    case TCopyProbe::UnsafeName: form.Unsafe = info.Filename.isEmpty() ? reason : info.Filename; return true;
    case TCopyProbe::Damaged:
      form.Name = RemoveFileExt(file.Name);
      form.Damage = reason;
      return true;
    case TCopyProbe::OtherFile: break;
    }
    return false;
  };
  QString reason;
  const bool gz = own == TOwnFile::GzCopy;
  const bool zip = own == TOwnFile::ZipCopy;
  // Without damage reports the header alone decides, and a copy whose header cannot be read goes
  // on as a plain file. With them the probe also supplies the reason for the message.
  if (!FScan.Context().ReportDamage) {
    if (t.GzUnPack && gz && FReader.ReadGzHeader(file, info) && info.OwnCopy) {
      fromHeader(false);
      return form;
    }
    if (t.ZipUnpack && zip && FReader.ReadZipCopyHeader(file, info) == 0) {
      fromHeader(true);
      return form;
    }
  } else if ((t.GzUnPack && gz && probed(FReader.ProbeGzCopy(file, info, reason), reason, false)) ||
             (t.ZipUnpack && zip && probed(FReader.ProbeZipCopy(file, info, reason), reason, true))) {
    return form;
  }
  // An ".enc" without the mark is a user's file; a damaged one is reported
  // by a restore and compared as it stands by a verification.
  const TCopyProbe enc = own == TOwnFile::EncCopy ? FReader.ProbeEncCopy(file, info, reason) : TCopyProbe::OtherFile;
  if (enc == TCopyProbe::Damaged && FScan.Context().ReportDamage) {
    form.Name = RemoveFileExt(file.Name);
    form.Damage = reason;
    return form;
  }
  if (enc != TCopyProbe::OtherFile) {
    form.Encrypted = true;
    // The four characters are ".enc": "letter.txt.enc" becomes "letter.txt".
    form.Name = file.Name.left(file.Name.size() - 4);
    // A damaged copy gets here only when damage is not reported. It has no usable header data, so
    // the listing's time, attributes and size stay.
    if (enc == TCopyProbe::Copy) {
      form.UnixTime = info.UnixTime;
      form.Attr = info.Attr;
      form.USize = info.USize;
    }
  }
  // Versions of plain and encrypted copies carry their suffix in the
  // stored name; a packed copy's header names the file itself.
  if (t.SecurityCopies)
    form.Name = RemoveSecSuffix(form.Name, t.BakSec, t.SyncSec);
  return form;
}

void TSeparateFilesScan::File(const TStoredFolder& folder, const TStoredFile& file)
{
  FScan.Context().Observer.Idle();
  if (FScan.Context().OnStoredFile)
    FScan.Context().OnStoredFile();
  const TRestoreTask& t = FScan.Context().Task;
  const bool atRoot = folder.SubDir.isEmpty();
  const TOwnFile candidate = OwnFileCandidate(file.Name, atRoot);
  // Time stamp files and temporary files belong to the program, not to the user's data, and are
  // dropped by name before any content is read.
  if (candidate == TOwnFile::TimeStamp || IsTempFileName(file.Name))
    return;
  if (FScan.SecFilter().ExcludesFile(file.Name))
    return;
  // A descriptor only where the content says so; packed and encrypted
  // copies are probed where the task unpacks them (FormOf).
  TGzFileInfo info;
  const TOwnFile own = candidate == TOwnFile::LinkDescriptor ? FReader.OwnFile(file, atRoot, info) : candidate;
  if (!FWithLinks && own == TOwnFile::LinkDescriptor)
    return;
  const TRestoredForm form = FormOf(file, own, info);
  if (!form.Unsafe.isEmpty()) {
    FScan.List().AddError(SafeFormat(_("The name \"%s\" stored in \"%s\" leads outside its folder: not restored"),
                                     {form.Unsafe, file.Source}));
    return;
  }
  const QString dest = JoinPath(FFolderDest, form.Name);
  // Noted before the damage, filter, age and overwrite tests, so a destination is recorded even
  // when its file is not restored in the end.
  FScan.NoteMapped(dest);
  const bool secCopies = t.SecurityCopies;
  if (!form.Damage.isEmpty()) {
    // Only a copy the task would take is reported; the file at its
    // destination stays as it is.
    if (FScan.Context().Task.RFilter.MatchesFilter(form.Name) &&
        (secCopies || MatchesAge(FScan.Age().Type, form.UnixTime, FScan.Age().Ref)))
      FScan.List().AddError(
          SafeFormat(_("The stored copy \"%s\" cannot be unpacked: %s"), {file.Source, form.Damage}));
    return;
  }
  bool ageOk = false;
  // With security copies the age is ignored here: a version outside the age range still enters the
  // list as a placeholder that a fitting version can fill.
  if (FScan.Considered(form.Name, form.UnixTime, dest, secCopies, ageOk))
    Merge(file, form, ageOk);
}

void TSeparateFilesScan::SkippedLink(const TStoredFolder& folder, const QString& name)
{
  FScan.List().AddNote(SafeFormat(_("Skipped - symbolic link in the backup: \"%s\""),
                                  {JoinPath(folder.Path, name)}));
}

void TSeparateFilesScan::Merge(const TStoredFile& file, const TRestoredForm& form, bool ageOk)
{
  TFileTransferList& list = FScan.List();
  const QString dest = JoinPath(FFolderDest, form.Name);
  // ftNone marks the placeholder: the destination is known, but no version within the age range
  // was found yet. It is not counted as selected.
  const TFileType kind = !ageOk ? TFileType::ftNone : form.Kind;
  TFileTransferItem item{.Type = kind,
                         .Source = file.Source,
                         .Dest = dest,
                         .TimeStamp = double(form.UnixTime) / 86400.0 + UnixDateDelta,
                         .Attr = form.Attr,
                         .USize = form.USize,
                         .FSize = file.Size,
                         .Compressed = form.Compressed,
                         .ZipCompressed = form.ZipCompressed,
                         .Encrypted = form.Encrypted,
                         .Selected = true};
  const int index = FScan.IndexOfDest(dest);
  // The first version seen of a destination always makes the entry; later ones can only replace
  // its content.
  if (index < 0) {
    FScan.NoteDest(dest, list.AddItem(form.Name, item));
    if (kind != TFileType::ftNone)
      FScan.CountSelected();
    return;
  }
  TFileTransferInfo& old = list.FileTransferInfo(index);
  const bool placeholder = old.FType == TFileType::ftNone;
  // The newest version that fits the age wins, in any order of arrival. With versions of day 1, 5
  // and 9 and "older than day 7", day 9 may leave a placeholder, day 5 fills it or replaces day 1,
  // and day 1 never replaces day 5. An entry of type ftLink is not replaced.
  if (!ageOk || !(placeholder || (old.FType == TFileType::ftFile && old.FTimeStamp < item.TimeStamp)))
    return;
  // The entry keeps its place and its display name: only what it restores changes.
  TFileTransferInfo replaced(item);
  // An entry that was deselected stays so when a newer version replaces it, while a filled
  // placeholder becomes selected.
  replaced.IsSelected = old.IsSelected || placeholder;
  old = replaced;
  // A replaced file was counted when it was added; only a filled placeholder is new to the count.
  if (placeholder)
    FScan.CountSelected();
}

void TSeparateFilesScan::FinishFolder(const TStoredFolder& folder)
{
  FScan.ShowFound();
  TFileTransferList& list = FScan.List();
  // If the directory entry is still the last one, no file of this folder added an entry. That
  // includes a folder with nothing but subfolders, as these follow later, and one whose files only
  // replaced entries of other folders. The top is never marked empty.
  if (!folder.SubDir.isEmpty() && FDirEntry == list.Count() - 1)
    list.SetFileType(FDirEntry, TFileType::ftEmpty);
}

}  // namespace

void TBackupScan::ScanBackupDir(const QString& backupDir, const QString& destDir, bool withLinks)
{
  if (FContext.Stopped())
    return;
  // Without ReadAttributes each file is listed as faNormal, which saves a further look at it.
  TLocalFolderReader reader(backupDir, FContext.ReadAttributes);
  TSeparateFilesScan visitor(*this, reader, destDir, withLinks);
  reader.Walk(visitor);
}

bool TBackupScan::ScanFtpDir(TExtFtp& ftp, const QString& top, const QString& destDir, bool withLinks)
{
  // A stop by the user is not a failure; false is returned only when the walk reports an error.
  if (FContext.Stopped())
    return true;
  TFtpFolderReader reader(ftp, top);
  TSeparateFilesScan visitor(*this, reader, destDir, withLinks);
  return reader.Walk(visitor) == 0;
}
