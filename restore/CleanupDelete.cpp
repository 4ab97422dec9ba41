/*
 * Deletes files, whole trees and emptied folders below one root, working on open folder
 * descriptors rather than on paths. A public call first turns its path into one relative to the
 * root, then opens the parent folder beneath the root and acts on the last name through that
 * handle. The recursive helpers pass each open folder down as parentFd, and carry rel along only
 * for its last name and the log text. Errors come back as codes or are added to the caller's
 * counters, so one entry that fails does not end the walk. The stop callback is asked between
 * entries, and what has been deleted by then stays deleted.
 */
#include "restore/CleanupDelete.h"

#include "backup/RunLog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "platform/PathBeneath.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

const QString kIndent = QStringLiteral("      ");

// Mode comes from a stat that does not follow links, so a link shows up as a link and not as the
// file or folder it points to.
struct TEntry {
  QByteArray Name;
  mode_t Mode = 0;
};

// The entries of the open folder fd (the descriptor stays the caller's).
std::vector<TEntry> EntriesOf(int fd)
{
  std::vector<TEntry> entries;
  // closedir also closes the descriptor it was given, so the stream gets a copy and fd stays
  // usable for fstatat and for the caller. The copy shares fd's read position, which is why each
  // descriptor in this code is listed only once.
  const int copy = ::dup(fd);
  if (copy < 0)
    return entries;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return entries;
  }
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    if (name == "." || name == "..")
      continue;
    struct stat st {};
    // An entry that vanished since readdir, or cannot be examined, is left out of the list.
    if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      entries.push_back({name, st.st_mode});
  }
  ::closedir(d);
  return entries;
}

// name is a single component, so O_NOFOLLOW covers the whole step: a link in that place makes the
// open fail.
int OpenDirAt(int parentFd, const QByteArray& name)
{
  return ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QString Sub(const QString& rel, const QByteArray& name)
{
  const QString n = QFile::decodeName(name);
  return rel.isEmpty() ? n : rel + u'/' + n;
}

// Without a slash lastIndexOf gives -1, so mid(0) takes the whole of rel; "a/b.txt" gives "b.txt".
QByteArray LastName(const QString& rel)
{
  return QFile::encodeName(rel.mid(rel.lastIndexOf(u'/') + 1));
}

// "a/b.txt" gives "a"; "b.txt" gives an empty string, for an entry directly in the root.
QString ParentOf(const QString& rel)
{
  const qsizetype slash = rel.lastIndexOf(u'/');
  return slash < 0 ? QString() : rel.left(slash);
}

QString FilesText(int count)
{
  return FormatCountText(_("No files"), _("1 file"), _("%u files"), count, true);
}

// Links and special files add nothing, and neither does a subfolder that cannot be opened.
int CountAt(int fd)
{
  int count = 0;
  for (const TEntry& e : EntriesOf(fd)) {
    if (S_ISREG(e.Mode)) {
      ++count;
    } else if (S_ISDIR(e.Mode)) {
      const TFileHandle sub(OpenDirAt(fd, e.Name));
      if (sub.IsOpen())
        count += CountAt(sub.Get());
    }
  }
  return count;
}

}  // namespace

int CountTreeFiles(const QString& dir)
{
  const TFileHandle fd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return fd.IsOpen() ? CountAt(fd.Get()) : 0;
}

TCleanupDeleter::TCleanupDeleter(QString root, TRunLog& log, std::function<bool()> stopped)
    : FRoot(ExcludeTrailingPathDelimiter(QDir::cleanPath(root))), FLog(log), FStopped(std::move(stopped))
{
}

// A comparison of cleaned text only; links are dealt with later, when the parent is opened. With
// root "/bak", "/bak/a/../b.txt" gives "b.txt", while "/bakery/x" fails on the slash in the prefix
// and "/bak" itself is refused.
bool TCleanupDeleter::Relative(const QString& path, QString& rel) const
{
  const QString p = QDir::cleanPath(path);
  // The root "/" already ends in its slash; another one would make a prefix that no cleaned path
  // starts with.
  const QString prefix = FRoot == u"/" ? FRoot : FRoot + u'/';
  if (!p.startsWith(prefix) || p.size() == prefix.size())
    return false;
  rel = p.mid(prefix.size());
  return !rel.split(u'/').contains(QStringLiteral(".."));
}

int TCleanupDeleter::DeleteFile(const QString& path, bool toTrash) const
{
  QString rel;
  if (!Relative(path, rel))
    return SysErr::InvalidName;
  TDirBeneath dir;
  // From here on the file is reached through the handle of this folder and its bare name, so the
  // check and the unlink work in the same folder even if the path above it is changed meanwhile.
  if (const int code = dir.Open(FRoot, ParentOf(rel), false))
    return code;
  const QByteArray name = LastName(rel);
  struct stat st {};
  if (::fstatat(dir.Handle(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return LastSysError();
  if (!S_ISREG(st.st_mode))
    return S_ISLNK(st.st_mode) ? LinkBeneathError() : SysErr::AccessDenied;
  if (toTrash)
    return ShellDeleteFile(nullptr, JoinPath(dir.Path(), QFile::decodeName(name)), true, true);
  return ::unlinkat(dir.Handle(), name.constData(), 0) == 0 ? SysErr::Success : LastSysError();
}

bool TCleanupDeleter::DeleteDir(const QString& path, bool toTrash, bool keepDir, TTreeCounts& counts) const
{
  QString rel;
  TDirBeneath parent;
  if (!Relative(path, rel) || parent.Open(FRoot, ParentOf(rel), false) != SysErr::Success) {
    ++counts.Errors;
    return false;
  }
  const QByteArray name = LastName(rel);
  struct stat st {};
  if (::fstatat(parent.Handle(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    ++counts.Errors;
    return false;
  }
  if (toTrash) {
    const QString checked = JoinPath(parent.Path(), QFile::decodeName(name));
    // Counted before the move, since the tree is no longer at this path afterwards. keepDir plays
    // no part here: the trash takes the folder whole.
    const int files = CountTreeFiles(checked);
    if (ShellDeleteDir(nullptr, checked, true, true) != SysErr::Success) {
      ++counts.Errors;
      return false;
    }
    counts.Files += files;
    return true;
  }
  const bool ok = DeleteTreeAt(parent.Handle(), rel, !keepDir, counts);
  if (keepDir)
    return ok;
  // DeleteTreeAt also returns true for a folder that still holds a link or where a stop came in
  // between, so only a folder that can no longer be found counts as gone.
  return ::fstatat(parent.Handle(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Goes depth first: subfolders, then the files of this folder, then the folder itself, which can
// be removed only once it is empty. A failure below makes the result false, but the siblings are
// still worked through.
bool TCleanupDeleter::DeleteTreeAt(int parentFd, const QString& rel, bool delDir, TTreeCounts& counts) const
{
  const QByteArray name = LastName(rel);
  const TFileHandle fd(OpenDirAt(parentFd, name));
  if (!fd.IsOpen())
    return true;  // gone, or a link: never entered
  bool ok = true;
  const std::vector<TEntry> entries = EntriesOf(fd.Get());
  for (const TEntry& e : entries)
    if (S_ISDIR(e.Mode) && !Stopped() && !DeleteTreeAt(fd.Get(), Sub(rel, e.Name), true, counts))
      ok = false;
  if (Stopped())
    return ok;
  for (const TEntry& e : entries) {
    if (Stopped())
      break;
    // Links stay: what they point to is not the backup's.
    if (S_ISDIR(e.Mode) || S_ISLNK(e.Mode))
      continue;
    const QString shown = Sub(rel, e.Name);
    if (::unlinkat(fd.Get(), e.Name.constData(), 0) == 0) {
      ++counts.Files;
      FLog.WriteToLog(TLogLevel::Verbose, kIndent + SafeFormat(_("File was deleted: \"%s\""), {shown}));
    } else {
      const int code = LastSysError();
      ++counts.Errors;
      ok = false;
      FLog.WriteErrorToLog(TLogGroup::Cleanup, SafeFormat(_("Error deleting file: \"%s\""), {shown}), code);
    }
  }
  if (!delDir)
    return ok;
  if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0) {
    // A folder directly below the root has no slash in rel; its deletion is left for the caller to
    // report.
    if (rel.contains(u'/'))
      FLog.WriteToLog(TLogLevel::Verbose, kIndent + SafeFormat(_("Empty directory was deleted: \"%s\""), {rel}));
  } else if (errno == ENOTEMPTY || errno == EEXIST) {
    // Expected where a link was left in place, so it is logged as a detail and not counted as an
    // error.
    FLog.WriteToLog(TLogLevel::Verbose, kIndent + SafeFormat(_("Directory is not empty: \"%s\""), {rel}));
  } else {
    const int code = LastSysError();
    ++counts.Errors;
    FLog.WriteErrorToLog(TLogGroup::Cleanup, SafeFormat(_("Error deleting directory: \"%s\""), {rel}), code);
    ok = false;
  }
  return ok;
}

void TCleanupDeleter::RemoveEmptyDirs(bool delRoot, int& errors) const
{
  const TFileHandle top(::open(QFile::encodeName(FRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.IsOpen())
    return;
  // Counts whatever stays in the root: files, links and subfolders that could not be removed. Only
  // at 0 may the root itself go.
  int remaining = 0;
  for (const TEntry& e : EntriesOf(top.Get())) {
    if (Stopped())
      return;
    if (!S_ISDIR(e.Mode) || !RemoveEmptyAt(top.Get(), Sub(QString(), e.Name), true, errors))
      ++remaining;
  }
  if (Stopped())
    return;
  if (remaining > 0) {
    FLog.WriteToLog(TLogLevel::Verbose, kIndent + SafeFormat(_("Directory is not empty: \"%s\"") + QStringLiteral(" (%s)"),
                                                             {FRoot, FilesText(remaining)}));
  } else if (delRoot) {
    if (::rmdir(QFile::encodeName(FRoot).constData()) == 0) {
      FLog.WriteToLog(TLogLevel::Verbose, kIndent + SafeFormat(_("Empty directory was deleted: \"%s\""), {FRoot}));
    } else {
      const int code = LastSysError();
      ++errors;
      FLog.WriteErrorToLog(TLogGroup::Cleanup, SafeFormat(_("Error deleting directory: \"%s\""), {FRoot}), code);
    }
  }
}

// True tells the parent that this entry no longer holds it back. A folder that vanished in the
// meantime counts as removed too; a stop gives false, so no folder above is removed either.
bool TCleanupDeleter::RemoveEmptyAt(int parentFd, const QString& rel, bool delThis, int& errors) const
{
  const QByteArray name = LastName(rel);
  const TFileHandle fd(OpenDirAt(parentFd, name));
  if (!fd.IsOpen())
    return errno == ENOENT;
  int remaining = 0;
  for (const TEntry& e : EntriesOf(fd.Get())) {
    if (Stopped())
      return false;
    if (!S_ISDIR(e.Mode) || !RemoveEmptyAt(fd.Get(), Sub(rel, e.Name), true, errors))
      ++remaining;
  }
  if (Stopped())
    return false;
  const QString shown = JoinPath(FRoot, rel);
  if (remaining > 0) {
    FLog.WriteToLog(TLogLevel::Verbose, kIndent + SafeFormat(_("Directory is not empty: \"%s\"") + QStringLiteral(" (%s)"),
                                                             {shown, FilesText(remaining)}));
    return false;
  }
  if (!delThis)
    return true;
  // Removes an empty folder only: a file that arrived after the listing makes this fail instead of
  // being lost.
  if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0) {
    FLog.WriteToLog(TLogLevel::Verbose, kIndent + SafeFormat(_("Empty directory was deleted: \"%s\""), {shown}));
    return true;
  }
  const int code = LastSysError();
  ++errors;
  FLog.WriteErrorToLog(TLogGroup::Cleanup, SafeFormat(_("Error deleting directory: \"%s\""), {shown}), code);
  return false;
}
