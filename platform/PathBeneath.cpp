#include "platform/PathBeneath.h"

#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// ENOSYS on kernels before 5.6 (and in sandboxes that filter it), E2BIG or
// EINVAL where the structure or a flag is unknown: the walk does the same.
bool Openat2Unavailable(int err)
{
  return err == ENOSYS || err == E2BIG || err == EINVAL || err == EPERM;
}

int Openat2Beneath(int rootFd, const QByteArray& rel, int* err)
{
  open_how how{};
  how.flags = kDirFlags | O_NOFOLLOW;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, rootFd, rel.constData(), &how, sizeof how);
  *err = fd < 0 ? errno : 0;
  return int(fd);
}

// errno of a component that could not be entered: a link (ELOOP from
// O_NOFOLLOW | O_DIRECTORY), a file (ENOTDIR), or something else.
int ComponentError(int dirFd, const QByteArray& name, int err)
{
  if (err == ENOTDIR || err == ELOOP) {
    struct stat st {};
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return S_ISLNK(st.st_mode) ? LinkBeneathError() : SysErr::AlreadyExists;
  }
  return err == ENOENT ? SysErr::PathNotFound : ErrnoToSysError(err);
}

// One component after the other, each opened without following a link,
// made first where it is missing and create asks for it; made counts the
// levels made.
int WalkBeneath(int rootFd, const QStringList& parts, bool create, mode_t dirMode, TFileHandle& out, int& made)
{
  TFileHandle current(DuplicateHandle(rootFd));
  if (!current.IsOpen())
    return LastSysError();
  for (const QString& part : parts) {
    const QByteArray name = NativePath(part);
    int fd = ::openat(current.Get(), name.constData(), kDirFlags | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && create) {
      if (::mkdirat(current.Get(), name.constData(), dirMode) == 0)
        ++made;
      else if (errno != EEXIST)
        return LastSysError();
      fd = ::openat(current.Get(), name.constData(), kDirFlags | O_NOFOLLOW);
    }
    if (fd < 0)
      return ComponentError(current.Get(), name, errno);
    current = TFileHandle(fd);
  }
  out = std::move(current);
  return SysErr::Success;
}

// The components of rel, or false for one that is no plain name.
bool SplitRelative(const QString& rel, QStringList& parts)
{
  if (rel.startsWith(u'/') || rel.contains(QChar(0)))
    return false;
  parts = rel.split(u'/', Qt::SkipEmptyParts);
  for (const QString& part : parts)
    if (part == u"." || part == u"..")
      return false;
  return true;
}

bool ProcFdUsable()
{
  static const bool usable = [] {
    struct stat st {};
    return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
  }();
  return usable;
}

int OpenParts(int rootFd, const QStringList& parts, bool create, mode_t dirMode, TFileHandle& opened, int& made)
{
  if (parts.isEmpty()) {
    opened = TFileHandle(DuplicateHandle(rootFd));
    return opened.IsOpen() ? SysErr::Success : LastSysError();
  }
  int err = 0;
  const int fd = Openat2Beneath(rootFd, NativePath(parts.join(u'/')), &err);
  if (fd >= 0) {
    opened = TFileHandle(fd);
    return SysErr::Success;
  }
  if (Openat2Unavailable(err) || err == ENOENT || err == ELOOP || err == ENOTDIR || err == EXDEV)
    // The walk makes what is missing and tells a link from a file.
    return WalkBeneath(rootFd, parts, create, dirMode, opened, made);
  return ErrnoToSysError(err);
}

}  // namespace

int LinkBeneathError()
{
  return ErrnoToSysError(ELOOP);
}

int OpenDirBeneath(int rootFd, const QString& rel, TFileHandle& opened)
{
  QStringList parts;
  if (!SplitRelative(rel, parts))
    return SysErr::InvalidName;
  int made = 0;
  return OpenParts(rootFd, parts, false, 0, opened, made);
}

int TDirBeneath::Open(const QString& root, const QString& rel, bool create, mode_t dirMode)
{
  Close();
  QStringList parts;
  if (!SplitRelative(rel, parts))
    return SysErr::InvalidName;
  const TFileHandle rootDir(::open(NativePath(root.isEmpty() ? QStringLiteral(".") : root).constData(), kDirFlags));
  if (!rootDir.IsOpen())
    return LastSysError();
  TFileHandle opened;
  if (const int code = OpenParts(rootDir.Get(), parts, create, dirMode, opened, FMadeLevels);
      code != SysErr::Success)
    return code;
  FHandle = std::move(opened);
  QString base = root;
  while (base.size() > 1 && base.endsWith(u'/'))
    base.chop(1);
  FPath = parts.isEmpty() ? base : base + u'/' + parts.join(u'/');
  FFdPath = ProcFdUsable() ? ProcFdPath(FHandle.Get()) : QString();
  return SysErr::Success;
}

void TDirBeneath::Close()
{
  FMadeLevels = 0;
  FHandle.Close();
  FPath.clear();
  FFdPath.clear();
}

QString TDirBeneath::PathOf(const QString& name) const
{
  const QString& dir = FFdPath.isEmpty() ? FPath : FFdPath;
  return name.isEmpty() ? dir : dir + u'/' + name;
}

QString TDirBeneath::Shown(const QString& text) const
{
  // Most texts name no path at all: no pattern to build for them.
  if (FFdPath.isEmpty() || !text.contains(FFdPath))
    return text;
  QString shown = text;
  // Not followed by a digit: fd 1 must not catch fd 12.
  shown.replace(QRegularExpression(QRegularExpression::escape(FFdPath) + QStringLiteral("(?![0-9])")), FPath);
  return shown;
}

int TDirBeneath::MakeLink(const QString& name, const QString& target) const
{
  const QByteArray n = NativePath(name);
  const QByteArray t = NativePath(target);
  if (::symlinkat(t.constData(), Handle(), n.constData()) == 0)
    return SysErr::Success;
  if (errno != EEXIST)
    return LastSysError();
  struct stat st {};
  if (::fstatat(Handle(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return LastSysError();
  if (S_ISDIR(st.st_mode)) {
    if (::unlinkat(Handle(), n.constData(), AT_REMOVEDIR) != 0)
      return errno == ENOTEMPTY || errno == EEXIST ? SysErr::DirNotEmpty : LastSysError();
  } else if (S_ISLNK(st.st_mode)) {
    if (::unlinkat(Handle(), n.constData(), 0) != 0)
      return LastSysError();
  } else {
    return SysErr::AlreadyExists;
  }
  return ::symlinkat(t.constData(), Handle(), n.constData()) == 0 ? SysErr::Success : LastSysError();
}
