/*
 * Reads and writes extended attributes and copies owner, mode and POSIX access lists, by path or
 * by open descriptor. The attribute readers hand a small wrapper of the system call to ReadSized,
 * which finds a buffer size that fits; the list functions then split the result into names. The
 * security functions keep a fixed order, owner, then mode, then any access lists, and stop at the
 * first failure, with the steps before it left in place.
 */
#include "platform/XAttrs.h"

#include "platform/AclHolder.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <acl/libacl.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

// The number of listxattrat, the same on every architecture.
constexpr long kListXAttrAt = 465;

int XAttrError()
{
  // ENOTSUP is EOPNOTSUPP on Linux, which maps to NotSupported.
  return LastSysError();
}

// Runs a size query and a fill call until the value fits; a first try
// into a page-sized buffer saves the query for the usual small values.
template <typename Call>
int ReadSized(Call call, QByteArray* value)
{
  // call must behave like getxattr: with a null buffer and size 0 it returns the size needed, and
  // on failure -1 with errno set. Clearing first means that a failure leaves value empty.
  value->clear();
  {
    char page[4096];
    const ssize_t n = call(page, sizeof page);
    if (n >= 0) {
      *value = QByteArray(page, n);
      return SysErr::Success;
    }
    // ERANGE says that the value is larger than the buffer; any other error is final. A value of
    // 5000 bytes fails here, is then measured as 5000 and read in the first round of the loop.
    if (errno != ERANGE)
      return XAttrError();
  }
  // Another process can enlarge the value between the query and the fill, which gives ERANGE
  // again; eight rounds are the limit before InsufficientBuffer.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0)
      return XAttrError();
    QByteArray buf(size, Qt::Uninitialized);
    const ssize_t n = call(size > 0 ? buf.data() : nullptr, static_cast<size_t>(size));
    if (n >= 0) {
      // The value may have shrunk since the query, so only the n bytes written count.
      buf.truncate(n);
      *value = buf;
      return SysErr::Success;
    }
    if (errno != ERANGE)
      return XAttrError();
  }
  return SysErr::InsufficientBuffer;
}

// The names of a list call: each ends with a NUL.
void SplitNames(const QByteArray& list, QStringList* names)
{
  // "user.a\0user.b\0" splits into three parts, the last one empty and skipped. This appends, so
  // callers clear names first.
  for (const QByteArray& name : list.split('\0'))
    if (!name.isEmpty())
      names->append(QString::fromUtf8(name));
}

// On EPERM this falls back from owner and group to the group alone, and takes EPERM there as
// success too. An ordinary user who copies a file of root:staff stays the owner of the copy, and
// the copy gets the group staff only if the user is a member of it.
int CopyOwner(const QByteArray& dest, uid_t owner, gid_t group)
{
  if (::chown(dest.constData(), owner, group) == 0)
    return SysErr::Success;
  if (errno != EPERM)
    return LastSysError();
  // Not allowed to give the file away: keep at least the group where we may.
  if (::chown(dest.constData(), static_cast<uid_t>(-1), group) != 0 && errno != EPERM)
    return LastSysError();
  return SysErr::Success;
}

// The descriptor form of CopyOwner, with the same fallback.
int CopyOwnerOfHandle(int dest, uid_t owner, gid_t group)
{
  if (::fchown(dest, owner, group) == 0)
    return SysErr::Success;
  if (errno != EPERM)
    return LastSysError();
  if (::fchown(dest, static_cast<uid_t>(-1), group) != 0 && errno != EPERM)
    return LastSysError();
  return SysErr::Success;
}

// The access list of acl onto what set applies it to; a file system
// without lists is fine when the mode expresses the list fully.
template <typename Set>
int PutAccessList(acl_t acl, mode_t mode, Set set)
{
  if (set(acl) == 0)
    return SysErr::Success;
  // Saved at once, as acl_equiv_mode may change errno.
  const int err = errno;
  mode_t equiv = 0;
  // acl_equiv_mode gives 0 only for a list without named users, named groups or a mask. The list
  // rw-, r--, r-- makes equiv 0644, which equals 0100644 & 0777, so the chmod before has done the
  // work; a list that names another user stays an error.
  if (err == ENOTSUP && acl_equiv_mode(acl, &equiv) == 0 && equiv == (mode & 0777))
    return SysErr::Success;
  return ErrnoToSysError(err);
}

int CopyAccessList(const QByteArray& source, const QByteArray& dest, mode_t mode)
{
  TAclHolder acl;
  acl.Acl = acl_get_file(source.constData(), ACL_TYPE_ACCESS);
  if (!acl.Acl)
    return errno == ENOTSUP ? SysErr::Success : LastSysError();  // the mode says it all
  return PutAccessList(acl.Acl, mode, [&](acl_t a) { return acl_set_file(dest.constData(), ACL_TYPE_ACCESS, a); });
}

int CopyDefaultList(const QByteArray& source, const QByteArray& dest)
{
  TAclHolder acl;
  acl.Acl = acl_get_file(source.constData(), ACL_TYPE_DEFAULT);
  if (!acl.Acl)
    return errno == ENOTSUP ? SysErr::Success : LastSysError();
  // A folder without a default list reads as a list of no entries. dest may have inherited one
  // from its parent, so it is deleted rather than left.
  if (acl_entries(acl.Acl) <= 0) {
    if (acl_delete_def_file(dest.constData()) == 0 || errno == ENOTSUP)
      return SysErr::Success;
    return LastSysError();
  }
  // ENOTSUP is no success here: mode bits cannot express a default list, so it would be lost.
  return acl_set_file(dest.constData(), ACL_TYPE_DEFAULT, acl.Acl) == 0 ? SysErr::Success : LastSysError();
}

}  // namespace

int ListXAttrs(const QString& path, bool followLink, QStringList* names)
{
  names->clear();
  const QByteArray native = NativePath(path);
  QByteArray list;
  const int code = ReadSized(
      [&](char* buf, size_t size) {
        return followLink ? ::listxattr(native.constData(), buf, size)
                          : ::llistxattr(native.constData(), buf, size);
      },
      &list);
  if (code == SysErr::Success)
    SplitNames(list, names);
  return code;
}

int GetXAttr(const QString& path, const QString& name, bool followLink, QByteArray* value)
{
  // Converted outside the lambda, since ReadSized may run that several times.
  const QByteArray native = NativePath(path);
  const QByteArray key = name.toUtf8();
  return ReadSized(
      [&](char* buf, size_t size) {
        return followLink ? ::getxattr(native.constData(), key.constData(), buf, size)
                          : ::lgetxattr(native.constData(), key.constData(), buf, size);
      },
      value);
}

int SetXAttr(const QString& path, const QString& name, const QByteArray& value, bool followLink)
{
  const QByteArray native = NativePath(path);
  const QByteArray key = name.toUtf8();
  // Flags of 0 create the attribute or replace its value.
  const int rc = followLink ? ::setxattr(native.constData(), key.constData(), value.constData(), value.size(), 0)
                            : ::lsetxattr(native.constData(), key.constData(), value.constData(), value.size(), 0);
  return rc == 0 ? SysErr::Success : XAttrError();
}

int RemoveXAttr(const QString& path, const QString& name, bool followLink)
{
  const QByteArray native = NativePath(path);
  const QByteArray key = name.toUtf8();
  const int rc = followLink ? ::removexattr(native.constData(), key.constData())
                            : ::lremovexattr(native.constData(), key.constData());
  // ENODATA means there is no such attribute, so a removal can be repeated.
  return rc == 0 || errno == ENODATA ? SysErr::Success : XAttrError();
}

int ListHandleXAttrs(int fd, QStringList* names)
{
  names->clear();
  QByteArray list;
  const int code = ReadSized([&](char* buf, size_t size) { return ::flistxattr(fd, buf, size); }, &list);
  if (code == SysErr::Success)
    SplitNames(list, names);
  return code;
}

int ListXAttrsAt(int dirFd, const char* name, QStringList* names)
{
  names->clear();
  // Linux 6.13 and later; older kernels say ENOSYS, sandboxes that filter
  // calls they do not know EPERM (which listxattr never says itself): once,
  // and they are not asked again.
  static std::atomic<bool> atKnown{true};
  QByteArray list;
  int code = SysErr::NotSupported;
  if (atKnown.load(std::memory_order_relaxed)) {
    // Keeps the raw errno of the last call, since the kernel's refusal must be told apart from
    // other errors.
    int err = 0;
    code = ReadSized(
        [&](char* buf, size_t size) {
          const auto n = ssize_t(::syscall(kListXAttrAt, dirFd, name, AT_SYMLINK_NOFOLLOW, buf, size));
          err = n < 0 ? errno : 0;
          return n;
        },
        &list);
    if (err == ENOSYS || err == EPERM)
      atKnown.store(false, std::memory_order_relaxed);
  }
  // Tested again instead of using else: the call that has just found listxattrat missing goes on
  // to the /proc path at once. Relaxed order is enough, as the flag guards no other data.
  if (!atKnown.load(std::memory_order_relaxed)) {
    const QByteArray full = NativePath(ProcFdPath(dirFd)) + '/' + name;
    code = ReadSized([&](char* buf, size_t size) { return ::llistxattr(full.constData(), buf, size); }, &list);
  }
  if (code == SysErr::Success)
    SplitNames(list, names);
  return code;
}

int GetHandleXAttr(int fd, const QString& name, QByteArray* value)
{
  const QByteArray key = name.toUtf8();
  return ReadSized([&](char* buf, size_t size) { return ::fgetxattr(fd, key.constData(), buf, size); }, value);
}

int SetHandleXAttr(int fd, const QString& name, const QByteArray& value)
{
  const QByteArray key = name.toUtf8();
  return ::fsetxattr(fd, key.constData(), value.constData(), value.size(), 0) == 0 ? SysErr::Success
                                                                                    : XAttrError();
}

int RemoveHandleXAttr(int fd, const QString& name)
{
  const QByteArray key = name.toUtf8();
  return ::fremovexattr(fd, key.constData()) == 0 || errno == ENODATA ? SysErr::Success : XAttrError();
}

int CopySecurity(const QString& source, const QString& dest)
{
  const QByteArray src = NativePath(source);
  const QByteArray dst = NativePath(dest);
  struct stat st {};
  if (::stat(src.constData(), &st) != 0)
    return LastSysError();
  // chown clears set-id bits, so the mode follows it.
  int code = CopyOwner(dst, st.st_uid, st.st_gid);
  // 07777 keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes
  // 0644. The access list must come after, since a chmod on a file with an extended list changes
  // its mask entry.
  if (code == SysErr::Success && ::chmod(dst.constData(), st.st_mode & 07777) != 0)
    code = LastSysError();
  if (code == SysErr::Success)
    code = CopyAccessList(src, dst, st.st_mode);
  // Only folders can have a default list.
  if (code == SysErr::Success && S_ISDIR(st.st_mode))
    code = CopyDefaultList(src, dst);
  return code;
}

int SetPathSecurity(const QString& path, uid_t owner, gid_t group, mode_t mode)
{
  const QByteArray native = NativePath(path);
  // chown clears set-id bits, so the mode follows it.
  int code = CopyOwner(native, owner, group);
  if (code == SysErr::Success && ::chmod(native.constData(), mode & 07777) != 0)
    code = LastSysError();
  return code;
}

int CopyHandleSecurity(int source, int dest, uid_t owner, gid_t group, mode_t mode, bool withAcl)
{
  // fchown clears set-id bits, so the mode follows it.
  int code = CopyOwnerOfHandle(dest, owner, group);
  if (code == SysErr::Success && ::fchmod(dest, mode & 07777) != 0)
    code = LastSysError();
  if (code != SysErr::Success || !withAcl)
    return code;
  // acl_get_fd reads the access list alone; a folder's default list is not carried over here.
  TAclHolder acl;
  acl.Acl = acl_get_fd(source);
  if (!acl.Acl)
    return errno == ENOTSUP ? SysErr::Success : LastSysError();
  return PutAccessList(acl.Acl, mode, [&](acl_t a) { return acl_set_fd(dest, a); });
}
