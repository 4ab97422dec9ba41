/*
 * Works out where the replaced copy of a destination file goes, makes room there and moves it in.
 * OldVersionDir gives the folder and MakeVersionName the parts of the name; KeepAsOldVersion then
 * rotates the existing versions and hands the freed path to KeepReplacedCopy. VersionDirsOf and
 * VersionMasks go the other way and describe where versions already written can be found, so a
 * change to the naming has to be made on both sides. No state is kept between calls: which
 * versions exist is asked of the file system each time, and renames and version deletions go
 * through the caller's TVersionOps.
 */
#include "backup/OldVersions.h"

#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "foundation/FileActions.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/SafeFile.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <cerrno>
#include <unistd.h>

namespace {

QString WithSlash(QString dir)
{
  if (!dir.endsWith(u'/'))
    dir += u'/';
  return dir;
}

// Path of dir below base, without leading or trailing "/"; empty when dir is base.
QString PathBelow(const QString& base, const QString& dir)
{
  // Both paths get a slash before the comparison, so "/a/bc" does not pass as lying below "/a/b".
  // With base "/a/b", the folder "/a/b/c/d" gives "c/d". A folder outside base gives an empty
  // result too, the same as base itself.
  const QString b = WithSlash(base);
  const QString d = WithSlash(dir);
  if (!d.startsWith(b))
    return QString();
  QString rest = d.mid(b.size());
  if (rest.endsWith(u'/'))
    rest.chop(1);
  return rest;
}

QString Join(QStringList parts)
{
  // Empty parts are dropped so that they leave no doubled slash: "/b", "", "old" becomes "/b/old".
  parts.removeAll(QString());
  return parts.join(u'/');
}

bool Exists(const QString& path)
{
  return FileExists(path, false);
}

}  // namespace

TVersionOps PlainVersionOps()
{
  TVersionOps ops;
  ops.CreateDir = [](const QString& dir) { return ForceDirectories(dir); };
  ops.Delete = [](const QString&, const QString& file) { return DeleteFileIfExists(file, true) == 0; };
  ops.Rename = [](const QString&, const QString& from, const QString& to) { return RenamePath(from, to); };
  ops.DeleteOlder = [](const QString& dir, const QString& mask, TDateTime date) {
    DeleteOlderFiles(dir, mask, date);
  };
  return ops;
}

QString OldVersionDir(const TSecSettings& sec, const QString& destDir, const QString& dstRoot,
                      const QString& baseDir, const QDate& today)
{
  // One folder name whatever the task file says: never a way out of the destination.
  QString verName = SafePathComponent(sec.DirPrefix + sec.DirSuffix);
  switch (sec.DirMode) {
  case TSecDirMode::sdNone:
    return WithSlash(destDir);
  case TSecDirMode::sdSubDir:
    return WithSlash(Join({destDir, verName}));
  case TSecDirMode::sdSepDir:
    // With dstRoot "/b/c", destDir "/b/c/docs" and the name "old" this is "/b/c/old/docs": the
    // tree below dstRoot is repeated inside the version folder.
    return WithSlash(Join({dstRoot, verName, PathBelow(dstRoot, destDir)}));
  case TSecDirMode::sdRootDate:
    verName += u'-' + today.toString(QStringLiteral("yyyy-MM-dd"));
    [[fallthrough]];
  case TSecDirMode::sdRootDrive: {
    // The version folder sits inside the first folder below baseDir. With baseDir "/b", destDir
    // "/b/c/docs" and the name "old" the result is "/b/c/old/docs"; sdRootDate arrives here with
    // the date already added to the name.
    const QString below = PathBelow(baseDir, destDir);
    const qsizetype slash = below.indexOf(u'/');
    const QString drive = slash < 0 ? below : below.left(slash);
    const QString rest = slash < 0 ? QString() : below.mid(slash + 1);
    return WithSlash(Join({baseDir, drive, verName, rest}));
  }
  case TSecDirMode::sdRootDir:
    return WithSlash(Join({baseDir, verName, PathBelow(baseDir, destDir)}));
  }
  return WithSlash(destDir);
}

QStringList VersionDirsOf(const TSecSettings& sec, const QString& destDir, const QString& dstRoot,
                          const QString& baseDir)
{
  const QString verName = sec.DirPrefix + sec.DirSuffix;
  // An unusable name ends the search here, before it can become part of a path to look in.
  if (sec.DirMode == TSecDirMode::sdNone || verName.isEmpty() || verName.contains(u'/') || verName == u"." ||
      verName == u"..")
    return {};
  QString parent, rest;
  QString mask = verName;
  switch (sec.DirMode) {
  case TSecDirMode::sdNone: return {};
  case TSecDirMode::sdSubDir: parent = destDir; break;
  case TSecDirMode::sdSepDir:
    parent = dstRoot;
    rest = PathBelow(dstRoot, destDir);
    break;
  case TSecDirMode::sdRootDate:
    mask += QStringLiteral("-\?\?\?\?-\?\?-\?\?");  // the date as a mask
    [[fallthrough]];
  case TSecDirMode::sdRootDrive: {
    const QString below = PathBelow(baseDir, destDir);
    const qsizetype slash = below.indexOf(u'/');
    // The same split as in OldVersionDir: the first folder below baseDir holds the version folder,
    // and the remainder is repeated inside it.
    parent = Join({baseDir, slash < 0 ? below : below.left(slash)});
    rest = slash < 0 ? QString() : below.mid(slash + 1);
    break;
  }
  case TSecDirMode::sdRootDir:
    parent = baseDir;
    rest = PathBelow(baseDir, destDir);
    break;
  }
  QStringList names;
  if (sec.DirMode == TSecDirMode::sdRootDate) {
    const QStringList found =
        QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : found)
      if (FileMatchesMask(mask, name))
        names.append(name);
  } else {
    names.append(verName);
  }
  QStringList dirs;
  for (const QString& name : names) {
    const QFileInfo dir(Join({parent, name}));
    // isDir follows links, so the link test is needed as well. Only the version folder itself is
    // tested; the path with rest added may not exist.
    if (dir.isDir() && !dir.isSymLink())
      dirs.append(WithSlash(Join({parent, name, rest})));
  }
  return dirs;
}

QStringList VersionMasks(const TSecSettings& sec, const QString& destName, const QString& ext)
{
  const QString suffix = sec.FileSuffix.isEmpty() ? QString() : SuffixToMask(u'.' + sec.FileSuffix);
  if (sec.MaxHist < 2)
    return {InsertBeforeExt(destName, suffix) + ext};
  // Numbers right after the name ("a1.txt") could be another file's versions.
  if (suffix.isEmpty())
    return {};
  QStringList masks;
  for (const QString& digits : {QStringLiteral("?"), QStringLiteral("??")}) {
    QString numbered = suffix;
    if (numbered.contains(u'#'))
      numbered.replace(u'#', digits);
    else
      numbered += digits;
    masks.append(InsertBeforeExt(destName, numbered) + ext);
  }
  return masks;
}

QString TVersionName::Numbered(int n, int digits) const
{
  // digits is a minimum width: 3 gives "3" or "03", while 12 gives "12" in both cases.
  const QString number = QStringLiteral("%1").arg(n, digits, 10, QChar(u'0'));
  QString suffix = Suffix;
  if (suffix.contains(u'#'))
    suffix.replace(u'#', number);
  else
    suffix += number;  // a pattern without a counter still needs distinct names
  return VerDir + InsertBeforeExt(Name, suffix) + Ext;
}

QString TVersionName::Dated() const
{
  return VerDir + InsertBeforeExt(Name, Suffix) + Ext;
}

TVersionName MakeVersionName(const TSecSettings& sec, const QString& verDir, const QString& destName,
                             const QString& dest, const QDateTime& replacedTime, const TTnSecCopySettings& defaults)
{
  TVersionName v;
  v.VerDir = WithSlash(verDir);
  v.Name = ExtractFileName(destName);
  // dest must be destName with the ending added: "/d/a.txt" and "/d/a.txt.gz" give ".gz".
  v.Ext = dest == destName ? QString() : dest.mid(destName.size());
  // In a separate version folder an empty file suffix leaves Suffix and Mask empty, so a dated
  // version keeps the plain file name. Beside the original that name would be the copy's own, so
  // sdNone always gets a suffix.
  if (sec.DirMode == TSecDirMode::sdNone || !sec.FileSuffix.isEmpty()) {
    const QString suffix = ExpandBakFileSuffix(sec.FileSuffix, replacedTime, defaults, QDateTime::currentDateTime());
    v.Suffix = u'.' + (suffix.isEmpty() ? suffix : SafePathComponent(suffix));
    v.Mask = SuffixToMask(u'.' + sec.FileSuffix);
  }
  return v;
}

bool ShiftVersionsUp(int maxHist, const std::function<QString(int n)>& present,
                     const std::function<QString(int n)>& name,
                     const std::function<int(const QString& from, const QString& to)>& rename)
{
  // gap ends as the first missing number, or maxHist when all below it exist. With maxHist 5 and
  // versions 1, 2 and 4 present it is 3: 2 becomes 3, 1 becomes 2, and 4 stays.
  int gap = 1;
  while (gap < maxHist && !present(gap).isEmpty())
    ++gap;
  // Going down from the gap, each target has just been vacated; counting upwards would write
  // version 1 over version 2.
  for (int n = gap - 1; n >= 1; --n)
    if (rename(present(n), name(n + 1)) != 0)
      return false;
  return true;
}

QString RotateOldVersions(const TSecSettings& sec, const TVersionName& names, TDateTime now,
                          const TVersionOps& ops)
{
  // Times count in days, and floor cuts the time of day: now 100.6 with two weeks gives 86.
  const TDateTime ageLimit = sec.AgeInWeeks > 0 ? std::floor(now) - 7.0 * sec.AgeInWeeks : 0;
  if (sec.MaxHist < 2) {
    if (sec.AgeInWeeks > 0)
      ops.DeleteOlder(names.VerDir, InsertBeforeExt(names.Name, names.Mask) + names.Ext, ageLimit);
    return names.Dated();
  }
  // 3 - digits below is the other spelling, 2 for 1 and 1 for 2. From 10 on both give the same
  // path, so the one-digit form is skipped.
  const int digits = sec.MaxHist < 10 ? 1 : 2;
  // Version n as it is spelt at the destination (a version written while
  // MaxHist was 10 or more has two digits), or empty.
  const auto present = [&](int n) {
    for (const int d : {digits, 3 - digits}) {
      const QString path = names.Numbered(n, d);
      if ((d == digits || n < 10) && Exists(path))
        return path;
    }
    return QString();
  };
  // Versions past the age limit are dropped rather than moved up, while at
  // least MinHist stay.
  if (sec.AgeInWeeks > 0)
    for (int n = qMax(1, sec.MinHist); n < sec.MaxHist; ++n)
      if (const QString old = present(n); !old.isEmpty() && FileAgeOrZero(old, false) <= ageLimit)
        ops.Delete(names.VerDir, old);
  // present finds a file in either spelling, while the new name uses the current width, so a
  // version that moves up also takes the current spelling.
  const bool shifted = ShiftVersionsUp(
      sec.MaxHist, present, [&](int n) { return names.Numbered(n, digits); },
      [&](const QString& from, const QString& to) { return ops.Rename(names.VerDir, from, to); });
  // Numbers above MaxHist remain when the setting was lowered. Two digits end at 99, and this runs
  // even after a failed shift.
  for (int n = sec.MaxHist + 1; n <= 99; ++n) {
    for (int d = 1; d <= 2; ++d) {
      if (n >= 10 && d == 1)
        continue;
      const QString stale = names.Numbered(n, d);
      if (Exists(stale))
        ops.Delete(names.VerDir, stale);
    }
  }
  // A version that could not move up keeps its place; nothing goes over it.
  return shifted && !Exists(names.Numbered(1, digits)) ? names.Numbered(1, digits) : QString();
}

bool IsKeptAlready(const QString& dest, const QString& oldPath)
{
  TStatInfo a, b;
  // Equal device and inode mean two names of one file. If either path cannot be read the answer is
  // false, so a missing version 1 leads to a normal rotation.
  return StatPath(dest, false, &a) == 0 && StatPath(oldPath, false, &b) == 0 && a.Device == b.Device &&
         a.Inode == b.Inode;
}

QString KeepAsOldVersion(const TSecSettings& sec, const TVersionName& names, const QString& dest, TDateTime now,
                         const TVersionOps& ops)
{
  // A run stopped after it kept the copy and before the new copy took its
  // name left version 1 as a second name of the copy: it is kept already.
  if (sec.MaxHist >= 2) {
    // This has to come before the rotation, which would move the second name up as if it were a
    // version of its own and could push the oldest one out.
    const QString newest = names.Numbered(1, sec.MaxHist < 10 ? 1 : 2);
    if (IsKeptAlready(dest, newest))
      return newest;
  }
  const QString old = RotateOldVersions(sec, names, now, ops);
  // With no free name dest is left untouched. If keeping fails after the rotation, number 1 stays
  // free and the next run finds the gap there, so nothing moves up twice.
  if (old.isEmpty() || KeepReplacedCopy(dest, old, ops) != 0)
    return QString();
  return old;
}

int KeepReplacedCopy(const QString& dest, const QString& oldPath, const TVersionOps& ops)
{
  QString linkPath;
  // The file only reserves an unused name in the folder of oldPath. It is removed again before the
  // link is made, since link fails on a name that exists.
  TFileHandle reserved(CreateUniqueFile(ExtractFileDir(oldPath), oldPath, 0600, &linkPath));
  if (reserved.IsOpen()) {
    reserved.Close();
    ::unlink(NativePath(linkPath).constData());
    if (::link(NativePath(dest).constData(), NativePath(linkPath).constData()) == 0) {
      // link cannot replace an existing file but rename can, hence the detour through a temporary
      // name. If the rename fails, the extra name is removed and dest still has its own.
      const int error = ops.Rename(ExtractFileDir(oldPath), linkPath, oldPath);
      if (error == 0)
        return 0;
      ::unlink(NativePath(linkPath).constData());
    }
  }
  return ops.Rename(ExtractFileDir(dest), dest, oldPath);
}
