#pragma once
// Links, named data streams, security and directory scans: what a plain
// copy of an entry loses, and the questions the runs ask of a folder.
//
// Junctions and symbolic links are both symbolic links here (a junction is
// a link to a folder with an absolute target). Named data streams are the
// user extended attributes (see WinApiUtils.h); security is owner, group,
// mode and POSIX access lists. Scans never enter a symbolic link, and a tree
// delete removes a link as the link, never what it points to. Every
// operation reports through its result (0 or the suite error number, or a
// Boolean); none raises. Stateless; any thread may call these.

#include <QString>

struct TRemoveTally;  // platform/FileSys.h

bool IsReparsePoint(const QString& FileName);
bool HasDirAttr(const QString& Path);
// 0 not found, 1 junction, 2 symbolic link, 3 anything else. Links read
// back as symbolic links (2).
int GetReparseKind(const QString& Path);
QString ResolveLinkTarget(const QString& LinkName);
// Only when Attr (the caller's attribute value) is not -1 and has the link
// bit is the disk asked; true when Kind is not 0.
bool GetLinkTargetEx(const QString& Path, qint64 Attr, QString& Target, int& Kind);
bool GetLinkTarget(const QString& Path, qint64 Attr, QString& Target);
// Makes Dir a link to the folder Target (made absolute). 0, DirNotEmpty when
// Dir is a non-empty folder, PathNotFound when Target is no existing folder
// (nothing is created then), or the error.
int CreateJunction(const QString& Dir, const QString& Target);

// 0 when every named stream was copied; HandleEof when the entry has no
// stream at all (a folder without attributes); else the first error.
int CopyDataStreams(const QString& Source, const QString& Dest);
int CopyFileSecurity(const QString& Source, const QString& Dest);

bool IsDirEmpty(const QString& Dir);
bool HasNoSubDirs(const QString& Dir);
bool CanListDirectory(const QString& Dir, int& ErrorCode);
bool IsDirAccessible(const QString& Dir);
// True only for "not found", "path not found" and "invalid name".
bool IsMissingPath(const QString& Path);
// Files of Dir with extension Ext (with or without its dot; empty: all),
// with those of its subfolders when Recursive. Links to folders are not
// entered.
int CountFiles(const QString& Dir, bool Recursive, const QString& Ext);
// Deletes everything below Dir, and Dir too when DeleteRoot; true when
// nothing failed. What could not be deleted stays with its folders.
bool DeleteDirTree(const QString& Dir, bool DeleteRoot);
// The same, counting the folders and files deleted and what failed.
bool DeleteDirTree(const QString& Dir, bool DeleteRoot, TRemoveTally& Tally);
