#pragma once
// Links, user extended attributes, security and directory scans: what a plain
// copy of an entry loses, and the questions the runs ask of a folder.
//
// Junctions and symbolic links are both symbolic links here (a junction is
// a link to a folder with an absolute target). The attributes copied are
// the user extended attributes (see SystemUtils.h); security is owner, group,
// mode and POSIX access lists. Scans never enter a symbolic link, and a tree
// delete removes a link as the link, never what it points to. Every
// operation reports through its result (0 or the suite error number, or a
// Boolean); none raises. Stateless; any thread may call these.

#include <QString>

struct TRemoveTally;  // platform/FileSys.h

bool IsReparsePoint(const QString& fileName);
bool HasDirAttr(const QString& path);
// 0 not found, 1 junction, 2 symbolic link, 3 anything else. Links read
// back as symbolic links (2).
int GetReparseKind(const QString& path);
QString ResolveLinkTarget(const QString& linkName);
// Only when attr (the caller's attribute value) is not -1 and has the link
// bit is the disk asked; true when kind is not 0.
bool GetLinkTargetEx(const QString& givenPath, qint64 attr, QString& target, int& kind);
bool GetLinkTarget(const QString& path, qint64 attr, QString& target);
// Makes givenDir a link to the folder givenTarget (made absolute). 0, DirNotEmpty when
// givenDir is a non-empty folder, PathNotFound when givenTarget is no existing folder
// (nothing is created then), or the error.
int CreateJunction(const QString& givenDir, const QString& givenTarget);

// 0 when every user extended attribute was copied; HandleEof when the
// entry has neither content nor attributes (a folder without attributes);
// else the first error.
int CopyUserXattrs(const QString& source, const QString& dest);
int CopyFileSecurity(const QString& source, const QString& dest);

bool IsDirEmpty(const QString& dir);
bool HasNoSubDirs(const QString& dir);
bool CanListDirectory(const QString& dir, int& errorCode);
bool IsDirAccessible(const QString& dir);
// True only for "not found", "path not found" and "invalid name".
bool IsMissingPath(const QString& path);
// Files of dir with extension ext (with or without its dot; empty: all),
// with those of its subfolders when recursive. Links to folders are not
// entered.
int CountFiles(const QString& dir, bool recursive, const QString& ext);
// Deletes everything below dir, and dir too when deleteRoot; true when
// nothing failed. What could not be deleted stays with its folders.
bool DeleteDirTree(const QString& dir, bool deleteRoot);
// The same, counting the folders and files deleted and what failed.
bool DeleteDirTree(const QString& dir, bool deleteRoot, TRemoveTally& tally);
