/*
 * Takes paths and file names apart, joins and compares them as plain text, and matches names
 * against wildcard masks. The comparisons first put a closing "/" on both sides, so "/a" equals
 * "/a/" and "/data2" is not below "/data". ExtractFileDrive knows the three kinds of absolute path
 * and carries IsDriveRoot, RemoveDrive and GetExistingDir; LastDotOfName carries the extension
 * functions in the same way. GetExistingDir is the one that asks the file system through
 * QFileInfo, and SafeRelativePath the one with a throw of its own.
 */
#include "foundation/PathUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// 1-based position of the last "/" before any trailing one; 0 when none.
qsizetype LastDelimiterPos(const QString& path)
{
  // The search starts before a closing "/": for "/a/b/" end becomes 4, the "/" at index 2 is found
  // and the result is 3.
  qsizetype end = path.size();
  if (end > 1 && path.endsWith(PathDelim))
    --end;
  const qsizetype i = path.lastIndexOf(PathDelim, end - 1);
  return i < 0 ? 0 : i + 1;
}

bool IsInvalidNameChar(QChar c)
{
  static const QString kInvalid = QStringLiteral("\"*/:<>?\\|");
  return c.unicode() < 0x20 || kInvalid.contains(c);
}

// Works on one UTF-16 unit, as the whole mask matching does, so a character outside the basic
// plane takes two "?".
QChar FoldCase(QChar c)
{
  return c.toCaseFolded();
}

// Matches a "[...]" set at mask[m]; sets m behind it. False when malformed.
bool MatchSet(QStringView mask, qsizetype& m, QChar c, bool* matched)
{
  // c must come in folded already. m and matched are written only when the set is closed, so
  // FileMatchesMask can still take the "[" as itself after a failure.
  qsizetype i = m + 1;
  bool negate = false;
  if (i < mask.size() && mask[i] == u'!') {
    negate = true;
    ++i;
  }
  bool hit = false;
  const qsizetype start = i;
  // A "]" right after "[" or "[!" is a member and does not close the set: "[]a]" matches "]" and
  // "a".
  for (; i < mask.size() && (mask[i] != u']' || i == start); ++i) {
    const QChar lo = FoldCase(mask[i]);
    // A "-" makes a range only with a member on both sides; in "[a-]" it stands for itself.
    if (i + 2 < mask.size() && mask[i + 1] == u'-' && mask[i + 2] != u']') {
      const QChar hi = FoldCase(mask[i + 2]);
      hit = hit || (c >= lo && c <= hi);
      i += 2;
    } else {
      hit = hit || c == lo;
    }
  }
  if (i >= mask.size())
    return false;
  m = i + 1;
  *matched = hit != negate;
  return true;
}

}  // namespace

// A leading dot counts too: ".profile" gives 0, so the whole name is its extension. Stopping at
// "/" keeps the dot of a folder out: "a.b/c" gives -1.
qsizetype LastDotOfName(QStringView name)
{
  // One backward pass: the selection of a run asks this for every file.
  for (qsizetype i = name.size() - 1; i >= 0; --i) {
    if (name[i] == u'.')
      return i;
    if (name[i] == PathDelim)
      break;
  }
  return -1;
}

QString AddPathDelimiter(const QString& path)
{
  if (path.isEmpty() || path.endsWith(PathDelim))
    return path;
  return path + PathDelim;
}

QString ExcludeTrailingPathDelimiter(const QString& path)
{
  // Takes off a whole run of closing delimiters, "/a//" to "/a", but stops at one character so
  // that the root survives.
  QString p = path;
  while (p.size() > 1 && p.endsWith(PathDelim))
    p.chop(1);
  return p;
}

bool IsSamePath(const QString& path1, const QString& path2)
{
  return AddPathDelimiter(path1) == AddPathDelimiter(path2);
}

// Unlike IsSamePath, two empty names are not the same directory here.
bool IsSameDir(const QString& dir1, const QString& dir2)
{
  return !dir1.isEmpty() && AddPathDelimiter(dir1) == AddPathDelimiter(dir2);
}

bool IsSubPath(const QString& dir, const QString& path)
{
  return !dir.isEmpty() && AddPathDelimiter(path).startsWith(AddPathDelimiter(dir));
}

bool IsUrlPath(const QString& path)
{
  static const QRegularExpression kUrl(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  return kUrl.match(path).hasMatch();
}

bool IsAbsolutePath(const QString& path)
{
  return path.startsWith(PathDelim) || path.startsWith(u':') || IsUrlPath(path);
}

QString ExtractFileDrive(const QString& path)
{
  if (path.startsWith(PathDelim))
    return MountOf(QDir::cleanPath(path)).MountPoint;
  if (path.startsWith(u':')) {
    const qsizetype end = path.indexOf(u':', 1);
    return end < 0 ? QString() : path.left(end + 1);
  }
  if (IsUrlPath(path)) {
    // scheme://host/share
    const qsizetype hostStart = path.indexOf(QStringLiteral("://")) + 3;
    const qsizetype shareStart = path.indexOf(PathDelim, hostStart);
    if (shareStart < 0)
      return path;
    const qsizetype shareEnd = path.indexOf(PathDelim, shareStart + 1);
    return shareEnd < 0 ? ExcludeTrailingPathDelimiter(path) : path.left(shareEnd);
  }
  return QString();
}

// An empty path counts as a root. Any other relative path does not, because its drive is empty.
bool IsDriveRoot(const QString& path)
{
  if (path.isEmpty())
    return true;
  return ExcludeTrailingPathDelimiter(path) == ExcludeTrailingPathDelimiter(ExtractFileDrive(path));
}

QString JoinPath(const QString& path, const QString& name)
{
  if (path.isEmpty())
    return name;
  if (name.isEmpty())
    return path;
  return AddPathDelimiter(path) + name;
}

QString MakeAbsolutePath(const QString& baseDir, const QString& path)
{
  return IsAbsolutePath(path) ? path : AddPathDelimiter(baseDir) + path;
}

QString ExpandPathCanonical(const QString& baseDir, const QString& path)
{
  if (IsAbsolutePath(path))
    return path;
  // An empty base means the root here, while MakeAbsolutePath leaves the path relative in that
  // case.
  const QString joined = (baseDir.isEmpty() ? QString(PathDelim) : AddPathDelimiter(baseDir)) + path;
  QString clean = QDir::cleanPath(joined);
  // cleanPath drops a closing "/", so the mark of a folder is put back.
  if (path.endsWith(PathDelim))
    clean = AddPathDelimiter(clean);
  return clean;
}

// A path outside baseDir comes back unchanged, so the result can still be absolute.
QString MakeRelativePath(const QString& baseDir, const QString& path)
{
  if (AddPathDelimiter(baseDir) == AddPathDelimiter(path))
    return QString();
  if (IsSubPath(baseDir, path))
    return path.mid(AddPathDelimiter(baseDir).size());
  return path;
}

QString RemoveDrive(const QString& path)
{
  const QString drive = ExtractFileDrive(path);
  return drive.isEmpty() ? path : MakeRelativePath(drive, path);
}

QString GetCommonPath(const QString& path1, const QString& path2)
{
  const QString a = AddPathDelimiter(path1);
  const QString b = AddPathDelimiter(path2);
  qsizetype common = 0;  // length of the shared part, closing "/" included
  for (;;) {
    // Compares one component per round. For "/a/b" and "/a/c" common grows from 0 to 1 to 3, then
    // "b" and "c" differ and the result is "/a/". Whole components are compared, so "/ab" and
    // "/ac" share only "/".
    const qsizetype ia = a.indexOf(PathDelim, common);
    const qsizetype ib = b.indexOf(PathDelim, common);
    if (ia < 0 || ia != ib || QStringView(a).mid(common, ia - common) != QStringView(b).mid(common, ib - common))
      break;
    common = ia + 1;
  }
  // Cut from path1 without the added "/": two equal paths "/a/b" give "/a/b", although common is
  // 5.
  return path1.left(common);
}

// The root and a single relative name are their own parent; GetExistingDir uses that to end its
// walk.
QString GetParentDir(const QString& path)
{
  if (path == QString(PathDelim))
    return path;
  const QString p = ExcludeTrailingPathDelimiter(path);
  const qsizetype i = p.lastIndexOf(PathDelim);
  if (i > 0)
    return p.left(i);
  if (i == 0)
    return QString(PathDelim);  // the parent of "/x" is the root
  return p;
}

// Unlike ExtractFileName, "/a/b/" gives "b" here and not an empty name. The root gives an empty
// one.
QString ExtractLastDirName(const QString& path)
{
  const QString p = ExcludeTrailingPathDelimiter(path);
  return p.mid(p.lastIndexOf(PathDelim) + 1);
}

QString GetExistingDir(const QString& dir, const QString& def)
{
  if (dir.isEmpty() || !IsAbsolutePath(dir))
    return def;
  if (QFileInfo(dir).isDir())
    return dir;
  // Walking up a network path can block for long; so can a stale mount.
  if (IsUrlPath(dir) || (dir.startsWith(PathDelim) && IsNetworkFsType(MountOf(QDir::cleanPath(dir)).FsType)))
    return def;
  const QString drive = ExtractFileDrive(dir);
  QString cur = dir;
  while (!cur.isEmpty() && !QFileInfo(cur).isDir()) {
    // The walk does not leave the drive: when its root is no directory either, def is the answer
    // and not a folder of the file system above it.
    if (ExcludeTrailingPathDelimiter(cur) == ExcludeTrailingPathDelimiter(drive)) {
      cur.clear();
      break;
    }
    const QString parent = GetParentDir(cur);
    cur = parent == cur ? QString() : parent;
  }
  return cur.isEmpty() ? def : cur;
}

QString ShortenPath(const QString& path, int maxLen)
{
  if (maxLen <= 3 || path.size() < maxLen)
    return path;
  const qsizetype len = path.size();
  const QString tail = QStringLiteral("...") + path.right(maxLen - 3);
  const qsizetype p = LastDelimiterPos(path);  // 1-based
  if (p == 0)
    return tail;
  // Tries to keep as many leading folders as fit, dropping one more each round. At q = 0 the loop
  // must end by itself, since lastIndexOf takes a start of -1 as the last character and would
  // search the whole path again.
  for (qsizetype q = path.lastIndexOf(PathDelim, p - 2); q >= 0; q = q > 0 ? path.lastIndexOf(PathDelim, q - 1) : -1) {
    const qsizetype q1 = q + 1;  // 1-based
    // The length is q1 for the head, 3 for the dots and len - p + 1 for the last name with its
    // "/". "/home/user/docs/file.txt" (24, p = 16) with maxLen 20 needs 23 for q1 = 11, then 18
    // for q1 = 6, and becomes "/home/.../file.txt".
    if (len - p + q1 + 4 <= maxLen)
      return path.left(q1) + QStringLiteral("...") + path.mid(p - 1);
  }
  return tail;
}

QString ExtractFileName(const QString& path)
{
  return path.mid(path.lastIndexOf(PathDelim) + 1);
}

QString ExtractFilePath(const QString& path)
{
  return path.left(path.lastIndexOf(PathDelim) + 1);
}

// Without a "/" the folder is empty; for "/x" it is "/", which would be lost if the delimiter were
// cut off as usual.
QString ExtractFileDir(const QString& path)
{
  const qsizetype i = path.lastIndexOf(PathDelim);
  if (i < 0)
    return QString();
  return i == 0 ? QString(PathDelim) : path.left(i);
}

QString ExtractFileExt(const QString& name)
{
  const qsizetype dot = LastDotOfName(name);
  return dot < 0 ? QString() : name.mid(dot);
}

QString ExtractExtNoDot(const QString& name)
{
  const qsizetype dot = LastDotOfName(name);
  return dot < 0 ? QString() : name.mid(dot + 1);
}

QString RemoveFileExt(const QString& name)
{
  const qsizetype dot = LastDotOfName(name);
  return dot < 0 ? name : name.left(dot);
}

// An empty ext, or a lone ".", takes the extension away.
QString ReplaceFileExt(const QString& name, const QString& ext)
{
  if (name.isEmpty())
    return name;
  const QString e = ext.startsWith(u'.') ? ext.mid(1) : ext;
  return e.isEmpty() ? RemoveFileExt(name) : RemoveFileExt(name) + u'.' + e;
}

QString ApplyFileExt(const QString& name, const QString& ext, int mode)
{
  if (name.isEmpty() || ext.isEmpty())
    return name;
  if (mode == 1)
    return ReplaceFileExt(name, ext);
  // Only the same extension counts as present: with "txt", "a.TXT" stays and "a.bak" becomes
  // "a.bak.txt".
  if (mode == 0) {
    const QString cur = ExtractExtNoDot(name);
    if (!cur.isEmpty() && cur.compare(ext, Qt::CaseInsensitive) == 0)
      return name;
  }
  // A closing dot is dropped so that "a." becomes "a.txt" and not "a..txt".
  QString n = name;
  if (n.endsWith(u'.'))
    n.chop(1);
  return ext.startsWith(u'.') ? n + ext : n + u'.' + ext;
}

QString AppendSuffixAndExt(const QString& name, const QString& suffix, const QString& ext)
{
  QString r = RemoveFileExt(name) + suffix;
  if (!ext.isEmpty())
    r += ext.startsWith(u'.') ? ext : u'.' + ext;
  return r;
}

// Only the last extension counts: "-1" put into "a.tar.gz" gives "a.tar-1.gz".
QString InsertBeforeExt(const QString& name, const QString& text)
{
  return AppendSuffixAndExt(name, text, ExtractExtNoDot(name));
}

QString CompleteFileName(const QString& dir, const QString& name, const QString& defExt)
{
  const QString ext = defExt.startsWith(u'.') ? defExt.mid(1) : defExt;
  QString n = name;
  if (!n.contains(u'.') && !ext.isEmpty())
    n += u'.' + ext;
  if (IsAbsolutePath(n) || dir.isEmpty())
    return n;
  return AddPathDelimiter(dir) + n;
}

bool FileMatchesMask(QStringView mask, QStringView fileName)
{
  if (mask.isEmpty())
    return false;
  // Iterative matching with one back-track point for the last "*".
  qsizetype m = 0, n = 0, starM = -1, starN = 0;
  // starM is the last "*" seen and starN the place in the name where the text after it is being
  // tried. "*" needs no dot of its own, but "*.*" does not match a name without one.
  while (n < fileName.size()) {
    const QChar c = FoldCase(fileName[n]);
    if (m < mask.size() && mask[m] == u'*') {
      starM = m++;
      starN = n;
      continue;
    }
    if (m < mask.size()) {
      if (mask[m] == u'?') {
        ++m;
        ++n;
        continue;
      }
      if (mask[m] == u'[') {
        qsizetype after = m;
        bool hit = false;
        if (MatchSet(mask, after, c, &hit)) {
          if (hit) {
            m = after;
            ++n;
            continue;
          }
        } else if (c == u'[') {  // a lone "[" stands for itself
          ++m;
          ++n;
          continue;
        }
      } else if (FoldCase(mask[m]) == c) {
        ++m;
        ++n;
        continue;
      }
    }
    // On a mismatch the last "*" swallows one more character and the rest of the mask starts over.
    // With "*.c" and "a.b.c" the try at index 1 fails on "b"; the one at index 3 succeeds. Earlier
    // stars need no second try, as their earliest match leaves the most room.
    if (starM < 0)
      return false;
    m = starM + 1;
    n = ++starN;
  }
  // The name is used up; what is left of the mask may only be stars, which match nothing.
  while (m < mask.size() && mask[m] == u'*')
    ++m;
  return m == mask.size();
}

bool IsValidMask(const QString& mask)
{
  // MatchSet serves only to step over each set here; the character and the hit do not matter.
  for (qsizetype m = 0; m < mask.size();) {
    bool hit = false;
    if (mask[m] != u'[')
      ++m;
    else if (!MatchSet(mask, m, QChar(), &hit))
      return false;
  }
  return true;
}

// An empty name, "." and ".." pass, since only characters are checked.
bool IsValidFileName(const QString& name)
{
  for (const QChar c : name)
    if (IsInvalidNameChar(c))
      return false;
  return true;
}

QString ReplaceInvalidFileChars(const QString& s, QChar replacement)
{
  QString r = s;
  for (QChar& c : r)
    if (IsInvalidNameChar(c))
      c = replacement;
  return r;
}

QString SafePathComponent(const QString& s)
{
  if (s == u"." || s == u"..")
    return QString(s.size(), u'_');
  return ReplaceInvalidFileChars(s, u'_');
}

// An empty name is allowed, so IsRealDirName is true for it as well.
bool IsDirNameAllowed(const QString& name, const QString& excludedFirstChars)
{
  if (name == u"." || name == u"..")
    return false;
  return name.isEmpty() || !excludedFirstChars.contains(name[0]);
}

bool IsRealDirName(const QString& name)
{
  return IsDirNameAllowed(name, QString());
}

QString ReplaceFirstChar(const QString& s, const QString& chars)
{
  if (s.isEmpty() || chars.isEmpty())
    return s;
  return chars[0] + s.mid(1);
}

QString SafeRelativePath(const QString& name)
{
  // Builds the exception and leaves the throw to the caller. A NUL is written as "\0" so that the
  // message shows it.
  auto refuse = [&name](const char* why) {
    QString shown = name;
    shown.replace(QChar(0), QStringLiteral("\\0"));
    return EUnsafeNameError(SafeFormat(_("Unsafe name \"%s\": %s"), {shown, _(why)}));
  };
  if (name.contains(QChar(0)))
    throw refuse(N_("it holds a NUL character"));
  const QString& n = name;
  if (n.startsWith(PathDelim))
    throw refuse(N_("it is absolute"));
  QStringList parts;
  for (const QString& part : n.split(PathDelim, Qt::SkipEmptyParts)) {
    // Refused wherever it stands, even in "a/../b", which would stay inside the folder.
    if (part == u"..")
      throw refuse(N_("it leads to a parent folder"));
    if (part != u".")
      parts.append(part);
  }
  // Reached by an empty name and by "./", whose parts were all dropped.
  if (parts.isEmpty())
    throw refuse(N_("it names no file"));
  QString result = parts.join(PathDelim);
  if (n.endsWith(PathDelim))
    result += PathDelim;
  return result;
}
