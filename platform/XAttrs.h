#pragma once
// Extended attributes and POSIX access lists of files.
//
// Results are 0 or the suite error number; a file system without extended
// attributes gives SysErr::NotSupported. Names are the full attribute names
// ("user.comment"). Stateless; any thread may call these.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The prefix of the attributes in which the suite keeps what Linux lacks
// (the archive mark, system and other flags); they are no data streams.
inline constexpr char SuiteXAttrPrefix[] = "user.tarnwick.";
// The prefix of attributes that user programs may set.
inline constexpr char UserXAttrPrefix[] = "user.";

// The names of all extended attributes of path that this process may read.
int ListXAttrs(const QString& path, bool followLink, QStringList* names);
int GetXAttr(const QString& path, const QString& name, bool followLink, QByteArray* value);
int SetXAttr(const QString& path, const QString& name, const QByteArray& value, bool followLink);
// Removing an attribute that is not there is no failure.
int RemoveXAttr(const QString& path, const QString& name, bool followLink);

// The attribute names of an open file, in one call where they fit in a page.
int ListHandleXAttrs(int fd, QStringList* names);
// The attribute names of name in the open folder dirFd, a link not
// followed: one call relative to the folder where the kernel has it
// (listxattrat), else through the folder's descriptor in /proc.
int ListXAttrsAt(int dirFd, const char* name, QStringList* names);
int GetHandleXAttr(int fd, const QString& name, QByteArray* value);
int SetHandleXAttr(int fd, const QString& name, const QByteArray& value);
int RemoveHandleXAttr(int fd, const QString& name);

// Gives dest the owner, group, mode and POSIX access lists of source (the
// default list too for folders); links are followed. Owner and group are
// carried over as far as this process may give them away, like cp -p does.
// An access list that dest's file system cannot hold fails with
// NotSupported; one that the mode expresses fully needs no list support.
int CopySecurity(const QString& source, const QString& dest);
// The same between open files, source described by its stat values; the
// access list is read and written only when withAcl (the source has one
// beyond its mode bits), else the mode bits say it all.
int CopyHandleSecurity(int source, int dest, uid_t owner, gid_t group, mode_t mode, bool withAcl);
// Owner and group (as far as this process may give them away), then the
// mode with its set-id and sticky bits, onto path; links are followed.
int SetPathSecurity(const QString& path, uid_t owner, gid_t group, mode_t mode);
// The name of the extended attribute that holds a file's access list.
inline constexpr char AccessAclXAttr[] = "system.posix_acl_access";
