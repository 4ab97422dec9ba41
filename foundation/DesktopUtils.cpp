// Known folders, program folders, file operations and libraries.

#include "foundation/DesktopUtils.h"

#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SystemUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace {

// 1 << 20 is 1,048,576 bytes, handed to CopyFileChecked as its buffer size.
constexpr qint64 kShellCopyBuffer = 1 << 20;

// Stays empty when Qt knows no such location, so callers that append a subfolder must test for
// that first. Without a trailing "/" they can append "/name" directly.
QString Writable(QStandardPaths::StandardLocation location)
{
  return ExcludeTrailingPathDelimiter(QStandardPaths::writableLocation(location));
}

// The entry itself: a link as the link, a folder with everything in it.
int DeleteEntry(const QString& path)
{
  TStatInfo info;
  // With false the entry itself is looked at, so a link to a folder is not IsDir and goes to
  // RemoveFile, leaving the folder behind it alone.
  int code = StatPath(path, false, &info);
  if (code != SysErr::Success)
    return code;
  if (!info.IsDir())
    return RemoveFile(path);
  // The tree removal tells only whether it worked, so any failure inside it is reported as
  // AccessDenied.
  return RemoveTreeNoFollow(path, true) ? SysErr::Success : SysErr::AccessDenied;
}

// The user's trash with its two folders, made when missing: the trash call
// of the library moves a file to where the current folder happens to be
// when it cannot make them itself.
int MakeHomeTrash()
{
  const QString data = Writable(QStandardPaths::GenericDataLocation);
  // An empty base would turn the paths below into "/Trash/files" and "/Trash/info" at the root of
  // the file system.
  if (data.isEmpty())
    return SysErr::PathNotFound;
  for (const char* sub : {"/Trash/files", "/Trash/info"}) {
    if (const int code = MakeDirs(data + QLatin1String(sub)); code != SysErr::Success)
      return code;
  }
  // Only the owner may enter the trash. The mode is set on every call, so a folder that already
  // existed gets it too.
  return SetPathMode(data + QStringLiteral("/Trash"), 0700);
}

// A place inside a trash as the freedesktop rules name them: "files" of the
// home trash, of "$topdir/.Trash/$uid" or of "$topdir/.Trash-$uid".
bool IsTrashFilesEntry(const QString& inTrash)
{
  // An empty or relative path cannot be placed in a trash, so it is turned down before its parents
  // are taken.
  if (!inTrash.startsWith(u'/'))
    return false;
  // This is the folder holding the entry, and the trash is one level higher:
  // "/mnt/d/.Trash-1000/files/a.txt" gives files "/mnt/d/.Trash-1000/files" and trash
  // "/mnt/d/.Trash-1000", which matches for user id 1000.
  const QFileInfo files(QFileInfo(inTrash).absolutePath());
  if (files.fileName() != QLatin1String("files"))
    return false;
  const QString trash = files.absolutePath();
  const QString uid = QString::number(::getuid());
  return trash == Writable(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash") ||
         QFileInfo(trash).fileName() == QStringLiteral(".Trash-") + uid ||
         trash.endsWith(QStringLiteral("/.Trash/") + uid);
}

// Trashes in four steps: check that the entry exists, prepare the home trash, let Qt move the
// entry, then verify where it landed. Qt's success alone is not taken as proof.
int MoveToTrash(const QString& path)
{
  TStatInfo info;
  int code = StatPath(path, false, &info);
  if (code != SysErr::Success)
    return code;
  if ((code = MakeHomeTrash()) != SysErr::Success)
    return code;
  QString inTrash;
  // Cleared so that a value left by an earlier call is not reported as the reason; if it is still
  // 0 after a failure, AccessDenied stands in.
  errno = 0;
  if (!QFile::moveToTrash(path, &inTrash))
    return errno != 0 ? LastSysError() : SysErr::AccessDenied;
  if (!IsTrashFilesEntry(inTrash) || StatPath(inTrash, false, &info) != SysErr::Success) {
    // Not in a trash after all: the entry goes back where it was, and the
    // note about it goes too.
    if (!inTrash.isEmpty() && RenamePath(inTrash, path) == SysErr::Success) {
      // The note lies beside "files": for ".../Trash/files/a.txt" the path built here is
      // ".../Trash/info/a.txt.trashinfo". It is removed only after the entry was moved back.
      const QFileInfo moved(inTrash);
      RemoveFile(QFileInfo(moved.absolutePath()).absolutePath() + QStringLiteral("/info/") + moved.fileName() +
                 QStringLiteral(".trashinfo"));
    }
    return SysErr::AccessDenied;
  }
  return SysErr::Success;
}

// Follows a link at source, so the file it points to is copied; MoveEntry and DeleteEntry look at
// the link itself.
int CopyOneFile(const QString& source, const QString& dest)
{
  TStatInfo info;
  int code = StatPath(source, true, &info);
  if (code != SysErr::Success)
    return code;
  if (info.IsDir())
    return SysErr::NotSupported;
  // A dest without a folder part gives an empty dir, and there is nothing to make.
  const QString dir = ExtractFileDir(dest);
  if (!dir.isEmpty() && (code = MakeDirs(dir)) != SysErr::Success)
    return code;
  try {
    CopyFileChecked(source, dest, -1, kShellCopyBuffer);
  } catch (const ECopyError& e) {
    // A code of 0 would read as success to callers, so an exception without a code becomes
    // InvalidFunction.
    return e.ErrorCode() != 0 ? e.ErrorCode() : SysErr::InvalidFunction;
  }
  return SysErr::Success;
}

// Tries a rename first, which handles files, folders and links alike on one device, and copies
// only when the rename cannot cross devices.
int MoveEntry(const QString& source, const QString& dest)
{
  TStatInfo info;
  int code = StatPath(source, false, &info);
  if (code != SysErr::Success)
    return code;
  const QString dir = ExtractFileDir(dest);
  if (!dir.isEmpty() && (code = MakeDirs(dir)) != SysErr::Success)
    return code;
  code = RenamePath(source, dest);
  // Success and all other errors end here. A folder or a link across devices also ends here, with
  // NotSameDevice, since CopyOneFile handles neither as itself.
  if (code != SysErr::NotSameDevice || !info.IsRegular())
    return code;
  // Across devices a file moves as a complete copy and then the deletion.
  if ((code = CopyOneFile(source, dest)) != SysErr::Success)
    return code;
  // Reached only after a successful copy, so a failed one leaves the source in place. If this
  // deletion fails, its code is returned and both files exist.
  return RemoveFile(source);
}

}  // namespace

// --- Folders ---------------------------------------------------------------------

QString GetKnownFolder(TKnownFolder folderId)
{
  switch (folderId) {
  case TKnownFolder::Documents: return Writable(QStandardPaths::DocumentsLocation);
  case TKnownFolder::RoamingAppData: return Writable(QStandardPaths::GenericConfigLocation);
  case TKnownFolder::Pictures: return Writable(QStandardPaths::PicturesLocation);
  case TKnownFolder::Videos: return Writable(QStandardPaths::MoviesLocation);
  case TKnownFolder::Music: return Writable(QStandardPaths::MusicLocation);
  case TKnownFolder::Desktop: return Writable(QStandardPaths::DesktopLocation);
  case TKnownFolder::Startup: {
    const QString config = Writable(QStandardPaths::GenericConfigLocation);
    // The empty test keeps a missing configuration folder from becoming "/autostart" at the root.
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
  }
  case TKnownFolder::Favorites: return QString();
  case TKnownFolder::ProgramData: return GetAllUsersProfileDir();
  case TKnownFolder::ProgramFiles:
  case TKnownFolder::ProgramFilesX86: return QStringLiteral("/opt");
  case TKnownFolder::ProgramFilesCommon:
  case TKnownFolder::ProgramFilesCommonX86: return QStringLiteral("/usr/lib");
  }
  // Reached only for a number cast to the enumeration that matches none of its names.
  return QString();
}

// Maps the numbers onto GetKnownFolder, so both ways of asking give the same folder; an unlisted
// number gives an empty string.
QString GetShellFolder(int csidl)
{
  switch (csidl) {
  case CSIDL_DESKTOP: return GetKnownFolder(TKnownFolder::Desktop);
  case CSIDL_PERSONAL: return GetKnownFolder(TKnownFolder::Documents);
  case CSIDL_FAVORITES: return GetKnownFolder(TKnownFolder::Favorites);
  case CSIDL_STARTUP: return GetKnownFolder(TKnownFolder::Startup);
  case CSIDL_MYMUSIC: return GetKnownFolder(TKnownFolder::Music);
  case CSIDL_MYVIDEO: return GetKnownFolder(TKnownFolder::Videos);
  case CSIDL_APPDATA: return GetKnownFolder(TKnownFolder::RoamingAppData);
  case CSIDL_COMMON_APPDATA: return GetKnownFolder(TKnownFolder::ProgramData);
  case CSIDL_PROGRAM_FILES: return GetKnownFolder(TKnownFolder::ProgramFiles);
  case CSIDL_MYPICTURES: return GetKnownFolder(TKnownFolder::Pictures);
  case CSIDL_PROGRAM_FILESX86: return GetKnownFolder(TKnownFolder::ProgramFilesX86);
  case CSIDL_PROGRAM_FILES_COMMON: return GetKnownFolder(TKnownFolder::ProgramFilesCommon);
  case CSIDL_PROGRAM_FILES_COMMONX86: return GetKnownFolder(TKnownFolder::ProgramFilesCommonX86);
  default: return QString();
  }
}

QString GetDocumentsFolder() { return GetKnownFolder(TKnownFolder::Documents); }
QString GetAppDataFolder() { return GetKnownFolder(TKnownFolder::RoamingAppData); }
QString GetPicturesFolder() { return GetKnownFolder(TKnownFolder::Pictures); }
QString GetVideosFolder() { return GetKnownFolder(TKnownFolder::Videos); }
QString GetMusicFolder() { return GetKnownFolder(TKnownFolder::Music); }
QString GetDesktopFolder() { return GetKnownFolder(TKnownFolder::Desktop); }
QString GetStartupFolder() { return GetKnownFolder(TKnownFolder::Startup); }
QString GetFavoritesFolder() { return GetKnownFolder(TKnownFolder::Favorites); }
QString GetCommonAppDataFolder() { return GetKnownFolder(TKnownFolder::ProgramData); }

QString GetProgramFilesFolder(int kind)
{
  // Stays null for kind 1 and for unknown kinds, which skip the environment and go straight to the
  // fixed folders.
  const char* variable = nullptr;
  switch (kind) {
  case 2: variable = "ProgramFiles(x86)"; break;
  case 3: variable = "CommonProgramFiles(x86)"; break;
  case 4: variable = "ProgramW6432"; break;
  case 5: variable = "CommonProgramW6432"; break;
  default: break;
  }
  if (variable) {
    const QString value = qEnvironmentVariable(variable);
    // A variable that is set but empty counts as missing.
    if (!value.isEmpty())
      return ExcludeTrailingPathDelimiter(value);
  }
  // Kind 4 has no case of its own and shares the default with unknown kinds: without its variable
  // it gives "/opt", while kind 5 gives "/usr/lib".
  switch (kind) {
  case 2: return GetKnownFolder(TKnownFolder::ProgramFilesX86);
  case 3: return GetKnownFolder(TKnownFolder::ProgramFilesCommonX86);
  case 1:
  case 5: return GetKnownFolder(TKnownFolder::ProgramFilesCommon);
  default: return GetKnownFolder(TKnownFolder::ProgramFiles);
  }
}

// --- File operations ---------------------------------------------------------------

int ShellItemOperation(QObject*, const QString& source, const QString& dest, int op, quint32 flags)
{
  if (source.isEmpty())
    return SysErr::FileNotFound;
  // Deletion comes before the test of dest because ShellDeleteFile and ShellDeleteDir pass an
  // empty one. FOF_ALLOWUNDO is the only flag that changes what happens here.
  if (op == FO_DELETE)
    return (flags & FOF_ALLOWUNDO) ? MoveToTrash(source) : DeleteEntry(source);
  if (dest.isEmpty())
    return SysErr::PathNotFound;
  return op == FO_COPY ? CopyOneFile(source, dest) : MoveEntry(source, dest);
}

int ShellCopyFile(QObject* owner, const QString& source, const QString& dest, bool silent)
{
  // The flags are read only for FO_DELETE, so silent makes no difference to a copy.
  return ShellItemOperation(owner, source, dest, FO_COPY, silent ? 0x102694 : 0x2080);
}

int ShellDeleteFile(QObject* owner, const QString& fileName, bool toRecycleBin, bool silent)
{
  // 0x2080 is FOF_NO_CONNECTED_ELEMENTS (0x2000) with FOF_FILESONLY (0x0080). Neither this value
  // nor the silent bits 0x100614 contain FOF_ALLOWUNDO (0x0040), so toRecycleBin alone decides
  // between trash and deletion.
  quint32 flags = 0x2080;
  if (toRecycleBin)
    flags |= FOF_ALLOWUNDO;
  if (silent)
    flags |= 0x100614;
  return ShellItemOperation(owner, fileName, QString(), FO_DELETE, flags);
}

int ShellDeleteDir(QObject* owner, const QString& dir, bool toRecycleBin, bool silent)
{
  // FOF_FILESONLY is left out here, as the entry is meant to be a folder.
  quint32 flags = 0x2000;
  if (toRecycleBin)
    flags |= FOF_ALLOWUNDO;
  if (silent)
    flags |= 0x100614;
  return ShellItemOperation(owner, ExcludeTrailingPathDelimiter(dir), QString(), FO_DELETE, flags);
}

int ShellFileOperation(QObject* owner, const QString& source, const QString& dest, const QString&, int op,
                       quint32 flags)
{
  // The mask keeps the low 16 bits: FOF_ALLOWUNDO (0x0040) passes, FOFX_EARLYFAILURE (0x100000) is
  // dropped.
  return ShellItemOperation(owner, source, dest, op, flags & 0xFFFF);
}

// --- Libraries ---------------------------------------------------------------------

bool FindShellLibrary(const QString& name, TShellLibrary& library)
{
  // Reset first, so a false result leaves the caller with an empty library and no old folders.
  library = TShellLibrary();
  static const struct {
    const char* Name;
    TKnownFolder Folder;
  } kLibraries[] = {{"Documents", TKnownFolder::Documents},
                    {"Music", TKnownFolder::Music},
                    {"Pictures", TKnownFolder::Pictures},
                    {"Videos", TKnownFolder::Videos}};
  for (const auto& lib : kLibraries) {
    if (name.compare(QLatin1String(lib.Name), Qt::CaseInsensitive) != 0)
      continue;
    const QString folder = GetKnownFolder(lib.Folder);
    TStatInfo info;
    // The name has matched and no later row can match it, so a missing folder ends the search at
    // once.
    if (folder.isEmpty() || StatPath(folder, true, &info) != SysErr::Success || !info.IsDir())
      return false;
    // The name comes from the table: asking for "music" returns "Music".
    library.Name = QLatin1String(lib.Name);
    library.Folders = QStringList{folder};
    return true;
  }
  return false;
}

bool GetLibraryFolders(const QString& name, QStringList& list)
{
  TShellLibrary library;
  if (!FindShellLibrary(name, library))
    return false;
  // Appends, so a caller can collect several libraries in one list; on failure the list keeps what
  // it had.
  list += library.Folders;
  return true;
}
