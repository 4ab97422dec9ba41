#pragma once
// Path and file-name helpers of all programs.
//
// Paths are native POSIX paths: "/" is the only delimiter and names compare
// with case. The "drive" of an absolute path is the mount point that holds
// it (from the mount table, without touching the file system); the drive of
// an address such as "smb://server/share/x" is "smb://server/share", and of
// the volume-name form ":label:/x" it is ":label:". Relative paths have no
// drive. Wildcard masks still match without regard to case. Stateless; any
// thread may call these.

#include "foundation/Exceptions.h"

#include <QString>

inline constexpr QChar PathDelim = u'/';

// Path with a trailing "/"; an empty path stays empty.
QString AddPathDelimiter(const QString& path);
// Path without a trailing "/"; "/" itself stays.
QString ExcludeTrailingPathDelimiter(const QString& path);

bool IsSamePath(const QString& path1, const QString& path2);
bool IsSameDir(const QString& dir1, const QString& dir2);
// A directory counts as lying below itself.
bool IsSubPath(const QString& dir, const QString& path);
bool IsDriveRoot(const QString& path);
// Begins with "/", is a volume-name path (":label:...") or an address ("scheme://...").
bool IsAbsolutePath(const QString& path);
// An address such as "smb://server/share/x".
bool IsUrlPath(const QString& path);

QString JoinPath(const QString& path, const QString& name);
QString MakeAbsolutePath(const QString& baseDir, const QString& path);
// "." and ".." resolved; path unchanged when it is absolute already.
QString ExpandPathCanonical(const QString& baseDir, const QString& path);
QString MakeRelativePath(const QString& baseDir, const QString& path);
QString ExtractFileDrive(const QString& path);
QString RemoveDrive(const QString& path);
QString GetCommonPath(const QString& path1, const QString& path2);
QString GetParentDir(const QString& path);
QString ExtractLastDirName(const QString& path);
// Dir when it exists, else its nearest existing parent, else def.
QString GetExistingDir(const QString& dir, const QString& def);
// Never longer than maxLen (for maxLen above 3).
QString ShortenPath(const QString& path, int maxLen);

// The name after the last "/", the folder before it (with "/"), and without it.
QString ExtractFileName(const QString& path);
QString ExtractFilePath(const QString& path);
QString ExtractFileDir(const QString& path);
// The position of the dot that begins the extension of the last name; -1
// when it has none.
qsizetype LastDotOfName(QStringView name);
// The extension with its dot ("" when none).
QString ExtractFileExt(const QString& name);
QString ExtractExtNoDot(const QString& name);
QString RemoveFileExt(const QString& name);
QString ReplaceFileExt(const QString& name, const QString& ext);
// mode 0: add when missing, 1: replace, 2 (and any other): always add.
QString ApplyFileExt(const QString& name, const QString& ext, int mode);
QString AppendSuffixAndExt(const QString& name, const QString& suffix, const QString& ext);
QString InsertBeforeExt(const QString& name, const QString& text);
QString CompleteFileName(const QString& dir, const QString& name, const QString& defExt);

// "*" any run, "?" one character, "[a-z]" / "[!a]" sets; without regard to case.
// Allocates nothing: the selection of a run calls it for every file.
bool FileMatchesMask(QStringView mask, QStringView fileName);
inline bool FileMatchesMask(const QString& mask, const QString& fileName)
{
  return FileMatchesMask(QStringView(mask), QStringView(fileName));
}
// False for a mask with a "[" set that is never closed (FileMatchesMask
// takes such a "[" as itself).
bool IsValidMask(const QString& mask);
// Names that every file system the suite writes to takes: no control
// characters and none of  " * / : < > ? \ |
bool IsValidFileName(const QString& name);
QString ReplaceInvalidFileChars(const QString& s, QChar replacement);
// A value from outside (a volume label, an environment variable, a name)
// made fit to stand as one name in a path: invalid characters (the "/"
// among them) become "_", and "." or ".." becomes "_" or "__".
QString SafePathComponent(const QString& s);
bool IsDirNameAllowed(const QString& name, const QString& excludedFirstChars);
bool IsRealDirName(const QString& name);
QString ReplaceFirstChar(const QString& s, const QString& chars);

// A name that came from outside and would lead out of its folder.
TN_DECLARE_EXCEPTION(EUnsafeNameError, Exception);

// A name from outside (an archive entry, a packed file's header, a listing)
// as a path relative to the folder it is written into. Only "/" separates
// folders ("\" is a character of a Linux name; readers of formats where it
// separates them turn it into "/" first); empty and "." components are dropped; a trailing separator (a folder)
// stays as one "/". Raises EUnsafeNameError for a NUL, an absolute name, a
// ".." component, or a name with nothing left.
QString SafeRelativePath(const QString& name);
