/*
 * Brings a folder's owner, extended attributes, access lists and mode in line with a wanted state.
 * FolderMetaOf packs that state from a source folder, and FinishFolderMeta compares it with the
 * folder's statx and applies it through a single descriptor. The order matters: owner first, then
 * attributes, then lists, and the mode last, because the earlier steps can change mode bits. A
 * step that fails is noted through Keep and the later ones still run.
 */
#include "platform/FolderMeta.h"

#include "platform/AclHolder.h"
#include "platform/SysErrors.h"
#include "platform/XAttrs.h"

#include <acl/libacl.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QStringList>

namespace {

// The user attributes that are data of the folder, not the suite's marks.
bool IsStreamName(const QString& name)
{
  return name.startsWith(QLatin1String(UserXAttrPrefix)) && !name.startsWith(QLatin1String(SuiteXAttrPrefix));
}

bool IsAclName(const QString& name)
{
  return name.startsWith(QLatin1String("system.posix_acl_"));
}

bool HasAclNames(const QStringList& names)
{
  for (const QString& n : names)
    if (IsAclName(n))
      return true;
  return false;
}


// Takes code only while first is still Success, so neither a later failure nor a later success
// hides the first error.
void Keep(int& first, int code)
{
  if (first == SysErr::Success)
    first = code;
}

// The folder open at fd as a path the list calls of libacl take.
QByteArray HandlePath(int fd, const QString& dir)
{
  // acl_get_fd and acl_set_fd handle the access list only, so the default list needs a path. The
  // /proc path keeps naming the open folder even after a rename.
  if (::access("/proc/self/fd", F_OK) == 0)
    return NativePath(ProcFdPath(fd));
  return NativePath(dir);
}

// One list type of source onto the folder: set where it differs, a
// default list that the source lacks removed.
int CopyList(const QByteArray& source, const QByteArray& dest, int fd, acl_type_t type)
{
  const TAclHolder from(acl_get_file(source.constData(), type));
  // A source file system without access lists has nothing to copy: that counts as success and the
  // folder's lists stay as they are.
  if (!from.Acl)
    return errno == ENOTSUP ? SysErr::Success : LastSysError();
  const TAclHolder now(type == ACL_TYPE_ACCESS ? acl_get_fd(fd) : acl_get_file(dest.constData(), type));
  // When the present list could not be read or compared, the code goes on and writes the source's
  // list.
  if (now.Acl && acl_cmp(from.Acl, now.Acl) == 0)
    return SysErr::Success;
  // For a folder without a default list acl_get_file gives an empty list, not null, so it is the
  // entry count that tells.
  if (type == ACL_TYPE_DEFAULT && acl_entries(from.Acl) <= 0)
    return acl_delete_def_file(dest.constData()) == 0 ? SysErr::Success : LastSysError();
  const int rc =
      type == ACL_TYPE_ACCESS ? acl_set_fd(fd, from.Acl) : acl_set_file(dest.constData(), type, from.Acl);
  return rc == 0 ? SysErr::Success : LastSysError();
}

// Two passes: the first sets what is missing or different, the second removes what the source
// lacks. With a and b on the source, and an equal b and a c on the folder, a is set, b skipped and
// c removed. Names that IsStreamName refuses are left alone, so the suite's marks on the folder
// survive.
int CopyStreams(const QString& source, const QStringList& sourceNames, int fd, const QStringList& destNames)
{
  int first = SysErr::Success;
  for (const QString& name : sourceNames) {
    if (!IsStreamName(name))
      continue;
    QByteArray value;
    int code = GetXAttr(source, name, true, &value);
    if (code == SysErr::Success) {
      QByteArray there;
      if (destNames.contains(name) && GetHandleXAttr(fd, name, &there) == SysErr::Success && there == value)
        continue;
      code = SetHandleXAttr(fd, name, value);
    }
    Keep(first, code);
  }
  for (const QString& name : destNames)
    if (IsStreamName(name) && !sourceNames.contains(name))
      Keep(first, RemoveHandleXAttr(fd, name));
  return first;
}

bool IsRoot()
{
  return ::geteuid() == 0;
}

// The umask, read without changing it (umask() would, for every thread).
mode_t ProcessUmask()
{
  QByteArray status;
  if (const TFileHandle fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)); fd.IsOpen()) {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd.Get(), buf, sizeof buf)) > 0;)
      status.append(buf, qsizetype(n));
  }
  // The leading newline ties the match to the start of a line, and 7 is the length of the whole
  // pattern. From "Umask:", a tab and "0022" the rest trims to "0022", read as octal 022.
  const qsizetype at = status.indexOf("\nUmask:");
  if (at >= 0) {
    bool ok = false;
    const uint mask = status.mid(at + 7, status.indexOf('\n', at + 1) - at - 7).trimmed().toUInt(&ok, 8);
    if (ok)
      return mode_t(mask & 0777);
  }
  // umask() tells the old mask only by setting a new one, so the old one is put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

int GiveDefaultFolderMode(int dirFd)
{
  // Worked out at the first call and kept, so a later change of the umask has no effect here.
  // fchmod ignores the umask, hence the subtraction: 022 gives 0755.
  static const mode_t mode = 0777 & ~ProcessUmask();
  return ::fchmod(dirFd, mode) == 0 ? SysErr::Success : LastSysError();
}

TFolderMeta FolderMetaOf(const QString& source, const TStatInfo& st, bool security, bool streams)
{
  TFolderMeta meta;
  meta.HasMode = true;
  // Drops the file type bits: 040755 becomes 0755.
  meta.Mode = st.Mode & 07777;
  meta.HasOwner = security;
  meta.Owner = st.Owner;
  meta.Group = st.Group;
  meta.Source = source;
  meta.Acls = security;
  meta.Streams = streams;
  return meta;
}

int FinishFolderMeta(const QString& dir, int dirFd, const TStatInfo& current, const TFolderMeta& meta)
{
  // Owner and mode can be compared from the statx at hand, lists and attributes cannot, so a
  // request for those always goes on to open the folder.
  const bool owner = meta.HasOwner && (current.Owner != meta.Owner || current.Group != meta.Group);
  const bool lists = !meta.Source.isEmpty() && (meta.Acls || meta.Streams);
  const bool mode = meta.HasMode && (current.Mode & 07777) != meta.Mode;
  if (!owner && !lists && !mode)
    return SysErr::Success;
  // Declared out here so that a descriptor opened below lasts to the end of the function; one
  // passed in by the caller is not closed.
  TFileHandle own;
  int fd = dirFd;
  if (fd < 0) {
    own = TFileHandle(::open(NativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!own.IsOpen())
      return LastSysError();
    fd = own.Get();
  }
  int first = SysErr::Success;
  if (owner && ::fchown(fd, meta.Owner, meta.Group) != 0) {
    // Not allowed to give it away: the group at least where we may.
    if (errno != EPERM)
      Keep(first, LastSysError());
    else if (::fchown(fd, uid_t(-1), meta.Group) != 0 && errno != EPERM)
      Keep(first, LastSysError());
  }
  mode_t now = current.Mode & 07777;
  // True once the owner's write bit was added just for the attribute copy. It forces the last
  // fchmod even without HasMode: 0555 becomes 0755 for the copy and returns to 0555.
  bool opened = false;
  if (lists) {
    QStringList sourceNames, destNames;
    int code = ListXAttrs(meta.Source, true, &sourceNames);
    if (code == SysErr::Success)
      code = ListHandleXAttrs(fd, &destNames);
    if (code == SysErr::NotSupported) {
      // Neither side has attributes to give: the mode says it all.
      code = SysErr::Success;
    } else if (code == SysErr::Success) {
      if (meta.Streams) {
        // The owner needs write access to change user attributes.
        opened = (now & S_IWUSR) == 0 && !IsRoot() && ::fchmod(fd, now | S_IWUSR) == 0;
        if (opened)
          now |= S_IWUSR;
        code = CopyStreams(meta.Source, sourceNames, fd, destNames);
      }
      // One side having a list is enough: if only the folder has one, the copy reduces it to what
      // the source's mode bits say.
      if (meta.Acls && (HasAclNames(sourceNames) || HasAclNames(destNames))) {
        const QByteArray source = NativePath(meta.Source);
        const QByteArray dest = HandlePath(fd, dir);
        Keep(code, CopyList(source, dest, fd, ACL_TYPE_ACCESS));
        Keep(code, CopyList(source, dest, fd, ACL_TYPE_DEFAULT));
        // No real mode equals this value, so the statx below is sure to run; should that fail, a
        // wanted mode is still written.
        now = ~mode_t(0);  // an access list sets the group bits: read again below
      }
    }
    Keep(first, code);
  }
  if (owner || now != (current.Mode & 07777)) {
    // chown may have cleared set-id bits, a list the group bits.
    TStatInfo st;
    if (StatHandle(fd, &st) == SysErr::Success)
      now = st.Mode & 07777;
  }
  // Without a mode to give, the folder's mode from before is the one to return to, though only if
  // the write bit was added above.
  const mode_t wanted = meta.HasMode ? meta.Mode : current.Mode & 07777;
  if ((meta.HasMode || opened) && now != wanted && ::fchmod(fd, wanted) != 0)
    Keep(first, LastSysError());
  return first;
}

int FinishFolderMeta(const QString& dir, const TFolderMeta& meta)
{
  TStatInfo st;
  if (const int code = StatPath(dir, false, &st))
    return code;
  // The statx does not follow links, so a symbolic link to a folder ends here too.
  if (!st.IsDir())
    return SysErr::PathNotFound;
  return FinishFolderMeta(dir, -1, st, meta);
}

int KeepFolderWritable(int dirFd)
{
  // Root passes the permission bits anyway.
  if (IsRoot())
    return SysErr::Success;
  struct stat st {};
  if (::fstat(dirFd, &st) != 0)
    return LastSysError();
  // Only the owner may change the mode, so another user's folder is left as it is and the writes
  // into it show whether they are allowed.
  if (st.st_uid != ::geteuid() || (st.st_mode & S_IRWXU) == S_IRWXU)
    return SysErr::Success;
  return ::fchmod(dirFd, (st.st_mode & 07777) | S_IRWXU) == 0 ? SysErr::Success : LastSysError();
}
